// The shown alerts brought back in line with the database after changes
// (the refresh worker's passes, run here on the test thread), and overdue
// alerts raised by a change.
#include "AlertTestSupport.h"
#include "alerts/AlertDbDelegate.h"
#include "alerts/AlertsMgr.h"

#include <string>
#include <vector>

namespace Lumera::Test {
namespace {

// Checks how shown alerts follow the tables: a test puts an alert up, changes rows behind the
// manager's back and then calls the event or alert pass directly, as no refresh handlers are
// installed here. A pass may answer with an update, a removal, a new alert or nothing. The clock
// stands still throughout, so due, ahead and ended are all offsets from one fixed moment.
constexpr __int64 kHourMs = 3600000;

class AlertsRefreshTest : public AlertsFixture {
protected:
    AlertsMgr& Mgr() { return AlertsMgr::GetInstance(); }

    // Event 1 with its alert due now and shown; returns the row id.
    __int64 ShowEventAlert()
    {
        EventRow event = EventRow::WithId(1);
        event.title = "Design review";
        AddEvent(event);
        // An alarm time equal to now already counts as due; the event starts in ten minutes and
        // ends in an hour, so it is neither early nor over.
        const __int64 id = AddAlert(1, clock_.Now(), clock_.Now() + 600000, clock_.Now() + kHourMs);
        Mgr().ProcessUnhandledAlerts();
        EXPECT_EQ(glintboard_.Kinds(), std::vector<std::string>{"add"});
        // Drops the "add", so that callers count only what their own change causes.
        glintboard_.Clear();
        return id;
    }

    // Works on event 1 only, the one ShowEventAlert creates. A failed ASSERT_TRUE leaves just this
    // helper; the calling test runs on.
    void UpdateEvent(const std::string& column, const std::string& value)
    {
        Row<std::any> row;
        row.Set(column, value);
        ASSERT_TRUE(Engine()->Update(Db::kEventsTable, "id = 1", row));
    }

    GlintboardPeer glintboard_;
};

TEST_F(AlertsRefreshTest, EditedEventDetailsGoOutAsOneUpdate)
{
    ShowEventAlert();
    UpdateEvent(Db::kTitle, "Design review (moved)");
    // The event had no link before, so this adds a button as well as new text: "Join" comes first
    // and the count goes from one to two.
    UpdateEvent(Db::kMeetingLink, "https://meet.example.com/j/1");

    Mgr().OnEventTableChange();

    const auto messages = glintboard_.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["bzType"], "update");
    // An "update" uses a different header text from an "add", which says "Calendar"; the fixture
    // sets both.
    EXPECT_EQ(messages[0]["headerAppname"], "Corvel Calendar");
    EXPECT_EQ(messages[0]["notification"]["contentTitle"], "Design review (moved)");
    EXPECT_EQ(messages[0]["notification"]["actions"][0]["title"], "Join");
    EXPECT_EQ(messages[0]["notification"]["actions"].size(), 2u);
    ASSERT_EQ(Mgr().ShownAlerts().size(), 1u);

    Mgr().OnEventTableChange();  // nothing differs any more
    EXPECT_EQ(glintboard_.Messages().size(), 1u);
}

TEST_F(AlertsRefreshTest, MovedOccurrenceUpdatesTheContentText)
{
    const __int64 id = ShowEventAlert();
    Row<std::any> times;
    // Only the alert row is changed, not the event, so the new text has to come from the row's own
    // begin and end. LocalMillis keeps the expected hours tied to the fixture's time zone.
    times.Set(Db::kBegin, LocalMillis(2026, 3, 2, 11, 0));
    times.Set(Db::kEnd, LocalMillis(2026, 3, 2, 12, 30));
    ASSERT_TRUE(Engine()->Update(Db::kAlertsTable, "id = " + std::to_string(id), times));

    Mgr().OnAlertTableChange();

    const auto messages = glintboard_.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["notification"]["contentText"], "11:00 - 12:30");
}

TEST_F(AlertsRefreshTest, DeletedEventIsWithdrawnWithoutAStateWrite)
{
    ShowEventAlert();
    ASSERT_TRUE(Engine()->Delete(Db::kEventsTable, "id = 1"));

    Mgr().OnAlertTableChange();

    EXPECT_EQ(glintboard_.Messages(), std::vector<nlohmann::json>{nlohmann::json::parse(
                                          R"({"bzType":"remove","messageId":"1"})")});
    EXPECT_TRUE(Mgr().ShownAlerts().empty());
    // The alert row outlives its event and keeps its state. The second connection is allowed
    // because the pass ran on this thread and no service thread is writing.
    EXPECT_EQ(Reader().Count("select count(*) from CalendarAlerts where state = 1"), 1);
}

TEST_F(AlertsRefreshTest, ReplacedRowIsShownCompleteInPlaceOfTheOldOne)
{
    const __int64 old = ShowEventAlert();
    ASSERT_TRUE(Engine()->Delete(Db::kAlertsTable, "id = " + std::to_string(old)));
    // Inserted before the due row and therefore with the lower id, so taking the event's first row
    // without checking its alarm time would pick the wrong one.
    AddAlert(1, clock_.Now() + 60000, clock_.Now(), clock_.Now() + kHourMs);  // not yet due
    const __int64 due = AddAlert(1, clock_.Now() - 1000, clock_.Now(), clock_.Now() + kHourMs);

    // As after the event's update (a change of its rows alone would first
    // raise the due row as a new alert).
    Mgr().OnEventTableChange();

    const auto messages = glintboard_.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["bzType"], "update");
    const auto& notification = messages[0]["notification"];
    EXPECT_EQ(notification["sbnKey"], std::to_string(due));
    EXPECT_EQ(notification["contentTitle"], "Design review");
    EXPECT_EQ(notification["actions"].size(), 1u);
    EXPECT_EQ(StateOf(due), FIRED);

    // Its button works: remind again from the replacement.
    Mgr().OnAlertClickedFromGlintboard("1", 0);
    EXPECT_EQ(StateOf(due), HANDLED);
}

// Each candidate fails for one reason: the first is not due for another minute, the second is
// overdue but ended an hour ago. With no usable row left the alert is removed, and both rows stay
// PENDING.
TEST_F(AlertsRefreshTest, ReplacedRowWithoutADueSuccessorIsWithdrawn)
{
    const __int64 old = ShowEventAlert();
    ASSERT_TRUE(Engine()->Delete(Db::kAlertsTable, "id = " + std::to_string(old)));
    const __int64 ahead = AddAlert(1, clock_.Now() + 60000, clock_.Now(), clock_.Now() + kHourMs);
    const __int64 ended = AddAlert(1, clock_.Now() - 60000, clock_.Now() - 2 * kHourMs, clock_.Now() - kHourMs);

    Mgr().OnEventTableChange();

    EXPECT_EQ(glintboard_.Kinds(), std::vector<std::string>{"remove"});
    EXPECT_EQ(StateOf(ahead), PENDING);
    EXPECT_EQ(StateOf(ended), PENDING);
    EXPECT_TRUE(Mgr().ShownAlerts().empty());
}

TEST_F(AlertsRefreshTest, OccurrenceEndedInTheTableIsWithdrawn)
{
    const __int64 id = ShowEventAlert();
    Row<std::any> end;
    // One millisecond in the past is enough to count as ended.
    end.Set(Db::kEnd, clock_.Now() - 1);
    ASSERT_TRUE(Engine()->Update(Db::kAlertsTable, "id = " + std::to_string(id), end));

    Mgr().OnAlertTableChange();

    EXPECT_EQ(glintboard_.Kinds(), std::vector<std::string>{"remove"});
    // Withdrawal by a refresh leaves the row FIRED, unlike expiry on a tick, which writes EXPIRED.
    EXPECT_EQ(StateOf(id), FIRED);
}

TEST_F(AlertsRefreshTest, OverdueAlertsOfRunningOccurrencesAreRaisedOnce)
{
    AddEvent(EventRow::WithId(1));
    AddEvent(EventRow::WithId(2));
    // Event 1: an ended occurrence's row comes first by alarm time; the
    // running one must still be raised.
    const __int64 endedRow = AddAlert(1, clock_.Now() - 3 * kHourMs, clock_.Now() - 3 * kHourMs, clock_.Now() - kHourMs);
    const __int64 running = AddAlert(1, clock_.Now() - 60000, clock_.Now(), clock_.Now() + kHourMs);
    // Due a minute ago but over since 1 ms, so event 2 must not be raised at all.
    const __int64 ended = AddAlert(2, clock_.Now() - 60000, clock_.Now() - kHourMs, clock_.Now() - 1);

    Mgr().OnAlertTableChange();
    // The second pass finds the running row already FIRED and must not add it again.
    Mgr().OnAlertTableChange();

    const auto messages = glintboard_.Messages();
    ASSERT_EQ(messages.size(), 1u);
    ASSERT_EQ(messages[0]["notifications"].size(), 1u);
    EXPECT_EQ(messages[0]["notifications"][0]["sbnKey"], std::to_string(running));
    EXPECT_FALSE(messages[0]["notifications"][0]["contentText"].get<std::string>().empty());
    EXPECT_EQ(StateOf(running), FIRED);
    EXPECT_EQ(StateOf(endedRow), PENDING);
    EXPECT_EQ(StateOf(ended), PENDING);
}

// Both passes must cope with an empty shown list and empty tables without sending an empty
// message.
TEST_F(AlertsRefreshTest, ChangeWithNothingShownSendsNothing)
{
    Mgr().OnEventTableChange();
    Mgr().OnAlertTableChange();
    EXPECT_TRUE(glintboard_.Messages().empty());
}

}  // namespace
}  // namespace Lumera::Test
