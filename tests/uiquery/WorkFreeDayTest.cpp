// The year's working and free days after a brief query: sent when the
// holiday data was refreshed or when forced, never from a failed query.
#include "UiQueryTestSupport.h"

#include "brindle/HttpUtil.h"
#include "calendardata/HolidayServiceSettings.h"
#include "common/CalendarServiceUtils.h"
#include "messaging/MessageIds.h"

#include <quaylink/QuaylinkTestKit.h>

namespace {

using namespace Lumera::MessageIds;
using Quaylink::Test::FakePeer;
using Quaylink::Test::Tap;
using Quaylink::Test::WaitIdle;

class WorkFreeDayTest : public Lumera::Test::UiQueryTest {
protected:
    WorkFreeDayTest()
    {
        env_.SetEnv(Lumera::HolidayServiceSettings::kHostVariable, "holiday.test");
        Lumera::CalendarServiceUtils::SetClock([] { return Lumera::Test::LocalMillis(2026, 1, 10, 9); });
        HttpUtil::SetTransport([this](const HttpUtil::Request&, std::string& body, std::string& error) {
            ++downloads_;
            if (!serviceUp_) {
                error = "HTTP status 503";
                return 503;
            }
            body = R"({"year":2026,"version":"1","workday":[1767225600000,1767312000000],"freeday":[1767398400000]})";
            return 0;
        });
    }
    ~WorkFreeDayTest() override
    {
        HttpUtil::SetTransport(nullptr);
        Lumera::CalendarServiceUtils::SetClock(nullptr);
    }

    // The days the service posted since the last call.
    std::vector<std::string> SentDays()
    {
        EXPECT_TRUE(WaitIdle());
        std::vector<std::string> days;
        for (const auto& record : tap_.Records()) {
            if (record.message.sender == kModuleService) {
                EXPECT_EQ(record.message.item.msgId, kMsgWorkFreeDay);
                days.push_back(record.message.payload);
            }
        }
        tap_.Clear();
        return days;
    }

    Tap tap_;
    FakePeer ui_{kModuleCalendarUi};
    bool serviceUp_ = true;
    int downloads_ = 0;
};

TEST_F(WorkFreeDayTest, SentWhenRefreshedOrForcedNeverFromAFailedQuery)
{
    const std::string days = R"({"freeday":[1767398400000],"workday":[1767225600000,1767312000000]})";
    serviceUp_ = false;
    helper_.SendWorkFreeDay(true);
    EXPECT_TRUE(SentDays().empty());

    serviceUp_ = true;
    helper_.SendWorkFreeDay(false);
    EXPECT_EQ(SentDays(), std::vector<std::string>{days});

    helper_.SendWorkFreeDay(false);
    EXPECT_TRUE(SentDays().empty());
    helper_.SendWorkFreeDay(true);
    EXPECT_EQ(SentDays(), std::vector<std::string>{days});
    EXPECT_GE(downloads_, 1);
}

}  // namespace
