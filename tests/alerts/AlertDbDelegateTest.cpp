// The alert table access on a temporary database: the due searches with
// their bounds and one-alert-per-event rule, the single-row reads and
// writes, and the refresh worker woken by the engine's change callbacks.
#include "AlertTestSupport.h"
#include "alerts/AlertDbDelegate.h"
#include "logging/Logging.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

namespace Lumera::Test {
namespace {

class AlertDbDelegateTest : public AlertsFixture {
protected:
    AlertDbDelegate& Db() { return AlertDbDelegate::GetInstance(); }

    static std::vector<__int64> Ids(const std::vector<Alert>& alerts)
    {
        std::vector<__int64> ids;
        for (const Alert& alert : alerts) {
            ids.push_back(alert.id);
        }
        return ids;
    }
};

TEST_F(AlertDbDelegateTest, UnhandledAlertsTakeTheWindowInclusiveAndTheEarliestRowPerEvent)
{
    const __int64 t = clock_.Now();
    const __int64 end = t + 3600000;
    const __int64 later = AddAlert(1, t + 1000, t, end);
    const __int64 earliest = AddAlert(1, t, t, end);
    const __int64 atEnd = AddAlert(2, t + 3000, t, end);
    AddAlert(3, t - 1, t, end);
    AddAlert(3, t + 3001, t, end);
    AddAlert(4, t + 10, t, end, FIRED);
    AddAlert(4, t + 10, t, end, HANDLED);

    const std::vector<Alert> due = Db().GetUnhandledAlerts(t, t + 3000);

    EXPECT_EQ(Ids(due), (std::vector<__int64>{earliest, atEnd}));
    EXPECT_EQ(StateOf(later), FIRED);
    EXPECT_EQ(Ids(Db().GetUnhandledAlerts(t, t + 3000)), Ids(due));  // the passed-over row is settled
    EXPECT_EQ(due[0].eventId, 1);
    EXPECT_EQ(due[0].begin, t);
    EXPECT_EQ(due[0].end, end);
    EXPECT_EQ(due[0].alarmTime, t);
}

TEST_F(AlertDbDelegateTest, RunningFilterLeavesEndedRowsPendingBeforeThePick)
{
    const __int64 t = clock_.Now();
    const __int64 ended = AddAlert(1, t - 7200000, t - 7200000, t - 3600000);
    const __int64 running = AddAlert(1, t - 60000, t, t + 3600000);

    const std::vector<Alert> due = Db().GetUnhandledAlerts(t - 86400000, t, t);

    EXPECT_EQ(Ids(due), std::vector<__int64>{running});
    EXPECT_EQ(StateOf(ended), PENDING);
}

TEST_F(AlertDbDelegateTest, NextAlarmTimeIsTheFirstPendingOneFromNow)
{
    const __int64 t = clock_.Now();
    EXPECT_EQ(Db().FindNextAlarmTime(), -1);
    EXPECT_TRUE(log_->Contains("[CalendarService] failed to query next time"));

    AddAlert(1, t - 1, t, t + 1000);
    AddAlert(1, t + 50, t, t + 1000, FIRED);
    AddAlert(1, t + 60, t, t + 1000, HANDLED);
    AddAlert(1, t + 70, t, t + 1000, EXPIRED);
    AddAlert(2, t + 500, t, t + 1000);
    EXPECT_EQ(Db().FindNextAlarmTime(), t + 500);
    AddAlert(3, t, t, t + 1000);
    EXPECT_EQ(Db().FindNextAlarmTime(), t);
}

TEST_F(AlertDbDelegateTest, AlertsOfOneEventComeEarliestFirstInTheAskedState)
{
    const __int64 t = clock_.Now();
    const __int64 third = AddAlert(5, t + 300, t, t + 1000);
    const __int64 first = AddAlert(5, t + 100, t, t + 1000);
    AddAlert(5, t + 150, t, t + 1000, FIRED);
    const __int64 second = AddAlert(5, t + 200, t, t + 1000);
    AddAlert(6, t + 100, t, t + 1000);

    EXPECT_EQ(Ids(Db().GetAlertsByCondition(5, PENDING)), (std::vector<__int64>{first, second, third}));
    EXPECT_TRUE(Db().GetAlertsByCondition(7, PENDING).empty());
}

TEST_F(AlertDbDelegateTest, SingleRowReadsFindAnyStateAndKeepFieldsOfNullColumns)
{
    const __int64 t = clock_.Now();
    EventRow event;
    event.id = 8;
    event.title = "Sync";
    event.location = "Room 9";
    event.conflictTag = 2;
    AddEvent(event);
    const __int64 id = AddAlert(8, t, t + 600000, t + 1200000, EXPIRED);

    Alert alert;
    alert.meetingLink = "kept";
    ASSERT_TRUE(Db().GetAlertInfoFromAlertTable(id, alert));
    ASSERT_TRUE(Db().GetAlertInfoFromEventTable(8, alert));
    EXPECT_EQ(alert.id, id);
    EXPECT_EQ(alert.eventId, 8);
    EXPECT_EQ(alert.begin, t + 600000);
    EXPECT_EQ(alert.end, t + 1200000);
    EXPECT_EQ(alert.alarmTime, t);
    EXPECT_EQ(alert.title, "Sync");
    EXPECT_EQ(alert.eventLocation, "Room 9");
    EXPECT_EQ(alert.importance, 2);
    EXPECT_EQ(alert.meetingLink, "kept");

    EXPECT_FALSE(Db().GetAlertInfoFromAlertTable(id + 1, alert));
    EXPECT_FALSE(Db().GetAlertInfoFromEventTable(9, alert));
}

TEST_F(AlertDbDelegateTest, StateChangeOfAMissingRowFailsAndNotifiesNobody)
{
    const __int64 id = AddAlert(1, clock_.Now(), clock_.Now(), clock_.Now() + 1000);
    int notices = 0;
    Engine()->RegisterNotification(Db::kAlertsTable, [&](std::any, NOTIFY_TYPE) { ++notices; });

    EXPECT_FALSE(Db().SetAlertState(id + 1, HANDLED));
    EXPECT_TRUE(log_->Contains("[CalendarService] failed to update new state in DB"));
    EXPECT_EQ(notices, 0);
    EXPECT_FALSE(Db().AddNewAlert(id + 1, 1, 2));
    EXPECT_EQ(Reader().Rows("CalendarAlerts"), 1);

    EXPECT_TRUE(Db().SetAlertState(id, HANDLED));
    EXPECT_EQ(notices, 1);
}

TEST(AlertDbDelegateNoEngineTest, EngineThatDoesNotStartIsReportedOnceAndRefusesQueries)
{
    TestEnvironment env;
    auto log = Logging::CapturingAppender::Install();
    std::filesystem::remove(env.ModuleDir() / "config" / "calendarDBconf.xml");

    AlertDbDelegate& db = AlertDbDelegate::GetInstance();

    EXPECT_EQ(log->Count("[CalendarService] the alert database did not start"), 1);
    EXPECT_EQ(db.FindNextAlarmTime(), -1);
    EXPECT_TRUE(db.GetUnhandledAlerts(0, 1).empty());
    EXPECT_FALSE(db.SetAlertState(1, FIRED));
}

// Counts the worker's passes and lets the test wait for the one that saw
// the database as it wants it.
class PassRecorder {
public:
    void Record(bool alerts, __int64 alertRows)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        (alerts ? alertPasses_ : eventPasses_)++;
        lastAlertRows_ = alertRows;
        changed_.notify_all();
    }
    bool WaitForRows(__int64 rows)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return lastAlertRows_ == rows; });
    }
    bool WaitForPasses(int alertPasses, int eventPasses)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20),
                                 [&] { return alertPasses_ == alertPasses && eventPasses_ == eventPasses; });
    }
    int AlertPasses() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return alertPasses_;
    }
    int EventPasses() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return eventPasses_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int alertPasses_ = 0;
    int eventPasses_ = 0;
    __int64 lastAlertRows_ = -1;
};

class RefreshWorkerTest : public AlertDbDelegateTest {
protected:
    void SetUp() override
    {
        Db().SetRefreshHandlers([this] { recorder_.Record(true, AlertRows()); },
                                [this] { recorder_.Record(false, AlertRows()); });
        ASSERT_TRUE(Db().SubscribeDbChange());
    }
    void TearDown() override { Db().StopRefreshWorker(); }

    // Read through the engine, so a pass waits for an open transaction.
    __int64 AlertRows()
    {
        RowSet<std::any> rows;
        Engine()->QueryList(Db::kAlertsTable, "id", "", rows);
        return rows.GetSetSize();
    }

    static int Threads()
    {
        int count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
            ++count;
        }
        return count;
    }

    PassRecorder recorder_;
};

TEST_F(RefreshWorkerTest, BurstOfAlertWritesIsCoalescedIntoAFewPassesWithoutThreads)
{
    GetLogger().setLogLevel(log4cplus::WARN_LOG_LEVEL);  // 10,000 writes' debug lines are no help here
    const int threadsBefore = Threads();
    auto engine = Engine();
    const __int64 t = clock_.Now();
    constexpr int kWrites = 10000;
    ASSERT_TRUE(engine->BeginTransaction());
    int maxThreads = 0;
    for (int i = 0; i < kWrites; ++i) {
        Row<std::any> row;
        row.Set(Db::kEventId, 1 + i % 50);
        row.Set(Db::kState, 0);
        row.Set(Db::kAlarmTime, t + i);
        ASSERT_TRUE(engine->Insert(Db::kAlertsTable, row));
        if (i % 1000 == 0) {
            maxThreads = std::max(maxThreads, Threads());
        }
    }
    ASSERT_TRUE(engine->EndTransaction());

    ASSERT_TRUE(recorder_.WaitForRows(kWrites));
    EXPECT_LE(recorder_.AlertPasses(), 3);
    EXPECT_EQ(recorder_.EventPasses(), 0);
    EXPECT_LE(maxThreads, threadsBefore);
}

TEST_F(RefreshWorkerTest, EventUpdatesWakeTheEventPassAndInsertsOrDeletesNothing)
{
    AddEvent(EventRow::WithId(3));
    ASSERT_TRUE(Engine()->Delete(Db::kEventsTable, "id = 3"));
    AddEvent(EventRow::WithId(4));
    Row<std::any> title;
    title.Set(Db::kTitle, std::string("Renamed"));
    ASSERT_TRUE(Engine()->Update(Db::kEventsTable, "id = 4", title));
    ASSERT_TRUE(recorder_.WaitForPasses(0, 1));

    AddAlert(4, clock_.Now(), clock_.Now(), clock_.Now() + 1000);
    ASSERT_TRUE(recorder_.WaitForPasses(1, 1));
}

TEST_F(RefreshWorkerTest, NothingRunsOnceTheWorkerIsStoppedUntilItIsStartedAgain)
{
    AddAlert(1, clock_.Now(), clock_.Now(), clock_.Now() + 1000);
    ASSERT_TRUE(recorder_.WaitForRows(1));
    const int passes = recorder_.AlertPasses();

    Db().StopRefreshWorker();
    AddAlert(1, clock_.Now(), clock_.Now(), clock_.Now() + 1000);
    Row<std::any> title;
    AddEvent(EventRow::WithId(2));
    title.Set(Db::kTitle, std::string("Renamed"));
    ASSERT_TRUE(Engine()->Update(Db::kEventsTable, "id = 2", title));
    EXPECT_EQ(recorder_.AlertPasses(), passes);
    EXPECT_EQ(recorder_.EventPasses(), 0);

    // A restart subscribes nothing twice: one write, one mark.
    ASSERT_TRUE(Db().SubscribeDbChange());
    AddAlert(1, clock_.Now(), clock_.Now(), clock_.Now() + 1000);
    ASSERT_TRUE(recorder_.WaitForRows(3));
    EXPECT_EQ(recorder_.EventPasses(), 0);
}

}  // namespace
}  // namespace Lumera::Test
