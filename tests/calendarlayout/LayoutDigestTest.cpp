// Generated days over several views, reduced to one digest per view: the
// rectangles of every day and every message the calculation logged (the
// per-event lines carry the group, level and relation of each event). The
// digests were taken from the engine before its internals were made
// faster; any change to what the engine produces shows here, while the
// worked examples and the property test say whether the change is right.
#include "LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <random>
#include <vector>

namespace Lumera::Layout {
namespace {

using Intervals = std::vector<std::vector<uint32_t>>;

// FNV-1a over the bytes it is given.
class Digest {
public:
    void Add(const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            value_ = (value_ ^ bytes[i]) * 1099511628211ull;
        }
    }
    void Add(uint32_t number) { Add(&number, sizeof number); }
    uint64_t value() const { return value_; }

private:
    uint64_t value_ = 14695981039346656037ull;
};

Digest& LogDigest()
{
    static Digest digest;
    return digest;
}

void DigestingCallback(LogLevel level, const char* /*tag*/, const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    LogDigest().Add(static_cast<uint32_t>(level));
    LogDigest().Add(buffer, length > 0 ? std::min<std::size_t>(static_cast<std::size_t>(length), sizeof buffer - 1) : 0);
}

// Bounded draws from the raw generator, so that the days do not depend on
// how a standard library implements its distributions.
uint32_t Draw(std::mt19937& random, uint32_t low, uint32_t high)
{
    return low + static_cast<uint32_t>(random() % (static_cast<uint64_t>(high) - low + 1));
}

// Quiet and busy days of 1 to 60 events in windows of one hour to a whole
// day, starts sometimes on a quarter-hour grid so that equal starts and
// equal events occur, and whole days of 200 events between 07:00 and 22:00.
Intervals MakeDay(std::mt19937& random, int round)
{
    Intervals day;
    if (round % 10 == 9) {
        for (int i = 0; i < 200; ++i) {
            const uint32_t start = Draw(random, 420, 1320);
            day.push_back({start, start + Draw(random, 15, 180)});
        }
        return day;
    }
    const uint32_t count = Draw(random, 1, 60);
    const uint32_t window = Draw(random, 60, 1440);
    const uint32_t grid = Draw(random, 0, 2) == 0 ? 15 : 1;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t start = Draw(random, 0, window - 1) / grid * grid;
        uint32_t length = 0;
        switch (Draw(random, 0, 3)) {
        case 0: length = Draw(random, 1, 30); break;
        case 1: length = Draw(random, 25, 90); break;
        case 2: length = Draw(random, 60, 240); break;
        default: length = Draw(random, 1, 600); break;
        }
        day.push_back({start, start + length});
    }
    return day;
}

struct DigestCase {
    const char* name;
    uint32_t UXwidth;
    uint32_t lengthPer30Min;
    uint32_t timeBias;
    int32_t rightMargin;
    uint32_t divLevelTime;
    uint32_t paraTime;
    uint32_t overlapTime;
    double overlapBias;
    uint64_t rectangles;
    uint64_t messages;
};

void PrintTo(const DigestCase& setup, std::ostream* out)
{
    *out << setup.name;
}

class LayoutDigestTest : public ::testing::TestWithParam<DigestCase> {
protected:
    void SetUp() override { Settings() = LayoutSettings{}; }
    void TearDown() override { Settings() = LayoutSettings{}; }
};

TEST_P(LayoutDigestTest, GeneratedDaysGiveTheRecordedLayout)
{
    const DigestCase& setup = GetParam();
    EngineHandle engine;
    ASSERT_TRUE(engine->setUXShape(1056, setup.UXwidth, setup.lengthPer30Min, setup.timeBias));
    ASSERT_TRUE(engine->setRightMargin(setup.rightMargin));
    ASSERT_TRUE(engine->setTimeAttribute(setup.divLevelTime, setup.paraTime, setup.overlapTime, setup.overlapBias));
    ASSERT_TRUE(engine->setLogCallback(DigestingCallback, nullptr));
    LogDigest() = Digest{};

    std::mt19937 random(7919u + setup.UXwidth + setup.divLevelTime);
    Digest rectangles;
    for (int round = 0; round < 2000; ++round) {
        const Intervals day = MakeDay(random, round);
        const std::vector<CalendarCoordinate> result = engine->calculateCoordinates(day);
        ASSERT_EQ(result.size(), day.size()) << "day " << round;
        rectangles.Add(static_cast<uint32_t>(result.size()));
        for (const CalendarCoordinate& box : result) {
            rectangles.Add(box.x);
            rectangles.Add(box.y);
            rectangles.Add(box.width);
            rectangles.Add(box.length);
        }
    }
    std::printf("%s: rectangles 0x%016" PRIx64 ", messages 0x%016" PRIx64 "\n", setup.name, rectangles.value(),
                LogDigest().value());
    EXPECT_EQ(rectangles.value(), setup.rectangles);
    EXPECT_EQ(LogDigest().value(), setup.messages);
}

INSTANTIATE_TEST_SUITE_P(
    Views, LayoutDigestTest,
    ::testing::Values(DigestCase{"DayView", 438, 22, 0, 0, 45, 90, 45, 0.3,
                                 0xfdcc2484e167d8e8ull, 0x196d6147e23f5b31ull},
                      DigestCase{"InitialSettings", 960, 40, 420, 0, 45, 90, 45, 0.3,
                                 0x93749f172b5c29c1ull, 0x3a801928e76fccb3ull},
                      DigestCase{"WithMargin", 438, 22, 0, 6, 45, 90, 45, 0.3,
                                 0xc0dd02ce00b80d83ull, 0xc6294b6b088f7014ull},
                      DigestCase{"ShortLevels", 438, 22, 0, 0, 20, 30, 15, 0.25,
                                 0x3df65bcae6ac0fb0ull, 0xd7187f7d7990f7ccull},
                      DigestCase{"LongLevels", 700, 30, 0, 0, 90, 120, 60, 0.6,
                                 0x2b880011ffcfa067ull, 0xa0d705d941b0009full},
                      DigestCase{"Wide", 960, 22, 0, 0, 45, 90, 30, 0.5,
                                 0x9fc49b6593130f27ull, 0x27bb83d28614e4c7ull},
                      DigestCase{"ManyColumnsNarrow", 100, 22, 0, 3, 30, 60, 20, 0.1,
                                 0x6a2c6641a0cbd93full, 0x0af4cceba307367full}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Lumera::Layout
