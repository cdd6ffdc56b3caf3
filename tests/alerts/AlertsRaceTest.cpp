// The tick, the refresh worker and a direct refresh reaching the same alert
// rows at the same moment, many rounds: every due alert reaches the
// notification centre in exactly one "add" and is never withdrawn.
#include "AlertTestSupport.h"
#include "alerts/AlertDbDelegate.h"
#include "alerts/AlertService.h"
#include "alerts/AlertsMgr.h"

#include <algorithm>
#include <barrier>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace Lumera::Test {
namespace {

constexpr __int64 kHourMs = 3600000;
constexpr __int64 kMinuteMs = 60000;

struct RaceCase {
    const char* name;
    int events;           // events with alerts due in one round
    int remindersEach;    // alerts per event, all past when the round runs
    __int64 jumpMs;       // how far the clock moves before the round's tick
    bool editDuringTick;  // an Events update lands while the tick runs
    int rounds;
};

class AlertsRaceTest : public AlertsFixture {
protected:
    AlertsRaceTest()
    {
        AlertDbDelegate& db = AlertDbDelegate::GetInstance();
        db.SetRefreshHandlers([] { AlertsMgr::GetInstance().OnAlertTableChange(); },
                              [] { AlertsMgr::GetInstance().OnEventTableChange(); });
        db.SubscribeDbChange();
    }
    ~AlertsRaceTest() override { AlertDbDelegate::GetInstance().StopRefreshWorker(); }

    static AlertsMgr& Mgr() { return AlertsMgr::GetInstance(); }
    static bool WorkerIdle() { return AlertDbDelegate::GetInstance().RefreshWorker().WaitIdle(); }

    // Runs rounds of c; returns how many alerts were shown other than once
    // and how many "remove" messages went out.
    void Run(const RaceCase& c, int rounds, int& wrongCount, int& removes)
    {
        wrongCount = 0;
        removes = 0;
        for (int round = 0; round < rounds; ++round) {
            // Half a second on is no jump; the tick then finds the round's
            // alarms due through the next alarm time taken at base.
            const __int64 base = clock_.Now();
            const __int64 now = base + std::max<__int64>(c.jumpMs, 500);
            std::vector<__int64> firstIds;  // the alert each event shows: its earliest
            auto engine = Engine();
            ASSERT_TRUE(engine->BeginTransaction());  // one commit for the round's rows
            for (int e = 0; e < c.events; ++e) {
                const __int64 eventId = nextEventId++;
                AddEvent(EventRow::WithId(eventId));
                const __int64 begin = now + 20 * kMinuteMs;
                for (int r = 0; r < c.remindersEach; ++r) {
                    const __int64 alarm = now - 100 - (c.remindersEach - 1 - r) * 5 * kMinuteMs;
                    const __int64 id = AddAlert(eventId, alarm, begin, begin + kHourMs);
                    if (r == 0) {
                        firstIds.push_back(id);
                    }
                }
            }
            ASSERT_TRUE(engine->CommitTransaction());
            AlertService::GetInstance().QueryAndUpdateAlerts();  // the tick before the jump
            ASSERT_TRUE(WorkerIdle());
            Mgr().RefreshNextAlertTime();
            glintboard_.Clear();
            clock_.Set(now);

            std::barrier start(c.editDuringTick ? 3 : 2);
            std::thread tick([&] {
                start.arrive_and_wait();
                AlertService::GetInstance().QueryAndUpdateAlerts();
            });
            std::thread refresh([&] {
                start.arrive_and_wait();
                Mgr().ProcessUnhandledAlerts();
            });
            std::thread edit;
            if (c.editDuringTick) {
                edit = std::thread([&] {
                    start.arrive_and_wait();
                    Row<std::any> row;
                    row.Set(Db::kTitle, std::string("Moved"));
                    Engine()->Update(Db::kEventsTable, "id = " + std::to_string(nextEventId - 1), row);
                });
            }
            tick.join();
            refresh.join();
            if (edit.joinable()) {
                edit.join();
            }
            ASSERT_TRUE(WorkerIdle());

            std::map<std::string, int> adds;
            for (const auto& message : glintboard_.Messages()) {
                if (message["bzType"] == "add") {
                    for (const auto& notification : message["notifications"]) {
                        ++adds[notification["messageId"].get<std::string>()];
                    }
                } else if (message["bzType"] == "remove") {
                    ++removes;
                }
            }
            for (int e = 0; e < c.events; ++e) {
                const std::string eventText = std::to_string(nextEventId - c.events + e);
                if (adds[eventText] != 1) {
                    ++wrongCount;
                }
            }
            for (const __int64 id : firstIds) {
                EXPECT_EQ(StateOf(id), FIRED);
            }
            // The user clears everything before the next round.
            Mgr().OnAlertCleanUpFromGlintboard();
            ASSERT_TRUE(WorkerIdle());
            clock_.Advance(1000);
            AlertService::GetInstance().QueryAndUpdateAlerts();  // the next round starts from a quiet tick
            ASSERT_TRUE(WorkerIdle());
        }
    }

    GlintboardPeer glintboard_;
    __int64 nextEventId = 1;
};

TEST_F(AlertsRaceTest, EachDueAlertIsShownOnceWhileTickAndRefreshRunTogether)
{
    const RaceCase cases[] = {
        {"two reminders of one event past after a jump", 1, 2, 20 * kMinuteMs, false, 6},
        {"forty alerts due at one instant", 40, 1, 0, false, 3},
        {"a jump over thirty missed alerts", 30, 1, 30 * kMinuteMs, false, 3},
        {"an event edit landing during the tick", 20, 1, 0, true, 3},
    };
    for (const RaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        int wrong = 0;
        int removes = 0;
        Run(c, c.rounds, wrong, removes);
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(removes, 0);
    }
}

}  // namespace
}  // namespace Lumera::Test
