// The whole service under the host's load on a hand-driven clock: hundreds
// of events in the folder cloud, a sync every 40 s with edits in the cloud
// (titles changed, events added and removed), a UI query every second and
// an answer to every notification. No alert may be lost or shown twice,
// threads and heap must not grow, and the unload must stop every service
// thread. LUMERA_SOAK_MINUTES sets the simulated time (3 in CI;
// scripts/soak.sh runs the long form).
#include "alerts/AlertDbDelegate.h"
#include "common/CalendarServiceUtils.h"
#include "messaging/MessageIds.h"
#include "plugin/LumeraServicePlugin.h"
#include "quaylink/QuaylinkTestKit.h"
#include "testsupport/TestEnvironment.h"
#include "win/WinTimer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
namespace Ids = Lumera::MessageIds;
using Quaylink::Test::FakePeer;

constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
// 2026-12-30 09:00 in Shanghai.
constexpr std::int64_t kStart = 1798592400000LL;

int SoakMinutes()
{
    const char* text = std::getenv("LUMERA_SOAK_MINUTES");
    const int minutes = text != nullptr ? std::atoi(text) : 3;
    return minutes > 0 ? minutes : 3;
}

int ThreadCount()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0) {
            return std::atoi(line.c_str() + 8);
        }
    }
    return -1;
}

// Heap bytes in use; 0 where the allocator does not tell (sanitizers).
std::size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

class SoakCloud {
public:
    explicit SoakCloud(fs::path root) : root_(std::move(root))
    {
        fs::create_directories(root_ / "accounts");
        fs::create_directories(root_ / "events");
        std::ofstream(root_ / "accounts" / "work.json") << R"({"id": 1, "account_name": "soak", "visible": 1})";
    }

    // An event beginning 5 min after alarm, with a reminder 5 min before.
    void Write(std::int64_t id, std::int64_t alarm, const std::string& title)
    {
        const nlohmann::json event = {{"id", id},           {"calendarId", 1},   {"title", title},
                                      {"dtstart", alarm + 5 * kMinute},        {"dtend", alarm + 35 * kMinute},
                                      {"rrule", ""},        {"exdate", ""},      {"allDay", 0},
                                      {"hasAlarm", 1},      {"conflictTag", 0},  {"eventTimezone", "Asia/Shanghai"},
                                      {"reminders", "[{\"minutes\":5,\"method\":1}]"}};
        std::ofstream(File(id)) << event.dump();
        alarms_[id] = alarm;
    }
    void Remove(std::int64_t id)
    {
        fs::remove(File(id));
        alarms_.erase(id);
    }
    const std::map<std::int64_t, std::int64_t>& Alarms() const { return alarms_; }

private:
    fs::path File(std::int64_t id) const { return root_ / "events" / ("soak-" + std::to_string(id) + ".json"); }

    fs::path root_;
    std::map<std::int64_t, std::int64_t> alarms_;  // event id -> alarm time, of the events in the cloud
};

// Everything the service does in answer to one step has happened.
void WaitServiceIdle()
{
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(Quaylink::Test::WaitIdle(std::chrono::seconds(30)));
        ASSERT_TRUE(Lumera::AlertDbDelegate::GetInstance().RefreshWorker().WaitIdle(std::chrono::seconds(30)));
    }
}

TEST(HostSoakTest, AlertsStayExactWhileSyncingQueryingAndAnswering)
{
    Lumera::Test::TestEnvironment env("Asia/Shanghai");
    env.SetEnv("LUMERA_CLOUD_DIR", (env.Root() / "cloud").string());
    const int minutes = SoakMinutes();
    const std::int64_t end = kStart + minutes * kMinute;
    const int events = std::max(30, minutes * 10);

    SoakCloud cloud(env.Root() / "cloud");
    const std::int64_t spacing = (minutes * kMinute - 40 * kSecond) / events;
    for (int i = 0; i < events; ++i) {
        cloud.Write(1000 + i, kStart + 20 * kSecond + i * spacing, "Soak " + std::to_string(i));
    }

    std::atomic<std::int64_t> now{kStart};
    Lumera::CalendarServiceUtils::SetClock([&now] { return now.load(); });
    Win::TimerTestMode timers;
    FakePeer ui(Ids::kModuleCalendarUi);
    FakePeer centre(Ids::kModuleNotificationCentre);
    FakePeer account(Ids::kModuleAccount);
    account.Answer(Ids::kMsgAccessTokenRequest, Ids::kMsgAccessTokenReply, std::string(1028, '\0') + "token");
    account.Answer(Ids::kMsgDeviceIdRequest, Ids::kMsgDeviceIdReply, std::string(832, '\0'));
    const int threadsBefore = ThreadCount();

    // The switch stays off, so that the sync loop never syncs at a moment
    // of its own choosing: the soak asks for every sync, which a sync
    // request does whatever the switch says.
    Lumera::LumeraServicePlugin plugin;
    ASSERT_TRUE(plugin.Init(nullptr));
    ASSERT_TRUE(ui.Post(Ids::kModuleService, Ids::kMsgCloudSyncRequest, std::string("0", 2)));
    WaitServiceIdle();
    ASSERT_EQ(ui.ReceivedOf(Ids::kMsgSyncEventEnd).size(), 1u);

    std::map<std::string, int> addsBySbnKey;            // alert id -> times added
    std::map<std::int64_t, int> addsByEvent;             // event id -> times added
    std::map<std::int64_t, std::int64_t> remindAgainAt;  // event id -> when the copy is due
    std::set<std::int64_t> removedBeforeDue;
    std::size_t seen = 0;
    int answered = 0;
    int queries = 0;
    int threadsWarm = 0;
    std::size_t heapWarm = 0;
    int syncs = 1;

    for (std::int64_t t = kStart + kSecond; t <= end; t += kSecond) {
        now = t;
        timers.Advance(std::chrono::milliseconds(kSecond));
        const std::int64_t second = (t - kStart) / kSecond;
        if (second % 40 == 0) {
            // Edits in the cloud, then the sync that takes them in.
            const int k = static_cast<int>(second / 40);
            for (int j = 0; j < 3; ++j) {
                const std::int64_t id = 1000 + (k * 7 + j * 13) % events;
                if (cloud.Alarms().count(id) != 0) {
                    cloud.Write(id, cloud.Alarms().at(id), "Soak " + std::to_string(id) + " edit " + std::to_string(k));
                }
            }
            cloud.Write(5000 + k, t + 70 * kSecond, "Added " + std::to_string(k));
            const std::int64_t doomed = 1000 + events - k;
            if (cloud.Alarms().count(doomed) != 0 && cloud.Alarms().at(doomed) > t + 10 * kSecond) {
                cloud.Remove(doomed);
                removedBeforeDue.insert(doomed);
            }
            ASSERT_TRUE(ui.Post(Ids::kModuleService, Ids::kMsgCloudSyncRequest, std::string("0", 2)));
            ++syncs;
        }
        const std::string brief = "{\"startDate\":" + std::to_string(kStart - 9 * 3600 * kSecond) +
                                  ",\"endDate\":" + std::to_string(kStart - 9 * 3600 * kSecond) + "}";
        ASSERT_TRUE(ui.Post(Ids::kModuleService, Ids::kMsgBriefQuery, brief + std::string(1, '\0')));
        ++queries;
        WaitServiceIdle();

        const auto notes = centre.ReceivedOf(Ids::kMsgToGlintboard);
        for (; seen < notes.size(); ++seen) {
            std::string text = notes[seen].payload;
            if (!text.empty() && text.back() == '\0') {
                text.pop_back();
            }
            const nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
            ASSERT_TRUE(message.is_object()) << text;
            if (message["bzType"] != "add") {
                continue;
            }
            for (const auto& shown : message["notifications"]) {
                const std::string messageId = shown["messageId"].get<std::string>();
                ++addsBySbnKey[shown["sbnKey"].get<std::string>()];
                const std::int64_t eventId = std::stoll(messageId);
                // Every seventh answer asks to be reminded again; the rest
                // dismiss.
                nlohmann::json response;
                if (++addsByEvent[eventId] == 1 && answered % 7 == 0) {
                    response = {{"bzType", "click"}, {"messageId", messageId},
                                {"clickId", static_cast<int>(shown["actions"].size()) - 1}};
                    remindAgainAt[eventId] = t + 5 * kMinute;
                } else {
                    response = {{"bzType", "remove"}, {"messageIds", {messageId}}};
                }
                ++answered;
                ASSERT_TRUE(centre.Post(Ids::kModuleService, Ids::kMsgNotificationResponse, response.dump()));
            }
        }
        WaitServiceIdle();
        if (t == kStart + 60 * kSecond) {
            threadsWarm = ThreadCount();
            heapWarm = HeapInUse();
        }
    }

    EXPECT_EQ(ui.ReceivedOf(Ids::kMsgBriefReply).size(), static_cast<std::size_t>(queries));
    EXPECT_EQ(ui.ReceivedOf(Ids::kMsgSyncEventEnd).size(), static_cast<std::size_t>(syncs));
    for (const auto& [key, count] : addsBySbnKey) {
        EXPECT_EQ(count, 1) << "alert " << key << " shown " << count << " times";
    }
    // The alerts due before the last few seconds, and only those, came.
    const std::int64_t settled = end - 5 * kSecond;
    int expected = 0;
    for (const auto& [eventId, alarm] : cloud.Alarms()) {
        const int due = (alarm <= settled ? 1 : 0) +
                        (remindAgainAt.count(eventId) != 0 && remindAgainAt[eventId] <= settled ? 1 : 0);
        expected += due;
        if (alarm <= settled) {
            EXPECT_EQ(addsByEvent[eventId], due) << "event " << eventId;
        }
    }
    for (const std::int64_t eventId : removedBeforeDue) {
        EXPECT_EQ(addsByEvent.count(eventId), 0u) << "removed event " << eventId << " was shown";
    }
    EXPECT_GE(answered, expected);
    EXPECT_GE(expected, events / 2);
    EXPECT_EQ(ThreadCount(), threadsWarm);
    if (heapWarm != 0) {
        EXPECT_LT(HeapInUse(), heapWarm + (8u << 20)) << "heap grew from " << heapWarm;
    }

    ASSERT_TRUE(plugin.UnInit());
    WaitServiceIdle();
    // The service's threads (refresh worker, sync loop) are gone. Two stay
    // until the process or library goes: the bus client's delivery thread of
    // the endpoint, and the timer dispatcher, both the platform's.
    EXPECT_EQ(ThreadCount(), threadsBefore + 2);
    Lumera::CalendarServiceUtils::SetClock(nullptr);
}

}  // namespace
