// The shown-alerts manager driven tick by tick (the alert service's tick
// work, run by hand with a fixed clock) against a temporary database, with
// the notification centre as a fake peer on the bus.
#include "AlertTestSupport.h"
#include "alerts/AlertDbDelegate.h"
#include "alerts/AlertService.h"
#include "alerts/AlertsMgr.h"

#include <string>
#include <vector>

namespace Lumera::Test {
namespace {

// Plays the alert service's life on one thread: tests insert event and alert rows, usually call
// RefreshNextAlertTime so the manager learns the next alarm, then move the clock and tick.
// Outcomes are read from three places that have to agree: the messages on the bus, the state
// column of the rows and the manager's own list of shown alerts. Rows written here do not reach
// the manager by themselves, because this fixture subscribes to no database changes. The spacing
// of ticks matters too, since a gap of more than three seconds is treated as a clock change.
constexpr __int64 kHourMs = 3600000;

class AlertsMgrTest : public AlertsFixture {
protected:
    AlertsMgr& Mgr() { return AlertsMgr::GetInstance(); }

    // One tick of the alert service at the clock's time.
    void Tick() { AlertService::GetInstance().QueryAndUpdateAlerts(); }
    // Sets an absolute time, so a test can also go backwards; the clock has to be set first
    // because the tick reads it.
    void TickAt(__int64 now)
    {
        clock_.Set(now);
        Tick();
    }

    // Keeps the manager's order, so comparisons with a literal vector also check the order of the
    // shown alerts.
    std::vector<__int64> ShownEvents()
    {
        std::vector<__int64> ids;
        for (const Alert& alert : Mgr().ShownAlerts()) {
            ids.push_back(alert.eventId);
        }
        return ids;
    }

    // Expects an "add": its messageId is the event id as text, while sbnKey is the alert row id.
    // An "update" carries a single "notification" object instead, and operator[] on a const json
    // must not be given a missing key.
    static std::vector<std::string> NotifiedEvents(const nlohmann::json& add)
    {
        std::vector<std::string> ids;
        for (const auto& notification : add["notifications"]) {
            ids.push_back(notification["messageId"]);
        }
        return ids;
    }

    // Being a member of the derived class, the peer is created after the base fixture's
    // environment and clock and destroyed before them.
    GlintboardPeer glintboard_;
};

TEST_F(AlertsMgrTest, AlertIsRaisedAtItsTimeOncePerEventAndExpiresWithItsEvent)
{
    const __int64 t = clock_.Now() + 5000;
    EventRow event = EventRow::WithId(7);
    event.title = "Design review";
    event.link = "https://meet.example.com/j/7";
    event.conflictTag = 2;
    AddEvent(event);
    const __int64 first = AddAlert(7, t, t + 10 * 60000, t + kHourMs);
    // Same event and same alarm time as the first row, so only the row id tells the two apart.
    const __int64 second = AddAlert(7, t, t + 10 * 60000, t + kHourMs);
    Mgr().RefreshNextAlertTime();
    EXPECT_EQ(Mgr().GetNextAlarmTime(), t);

    // One second early, nothing may go out. The ticks from here to t + 1000 are a second apart, so
    // none of them counts as a clock jump.
    TickAt(t - 1000);
    EXPECT_TRUE(glintboard_.Messages().empty());
    TickAt(t);
    TickAt(t + 1000);

    const auto messages = glintboard_.Messages();
    ASSERT_EQ(messages.size(), 1u);
    const auto& add = messages[0];
    EXPECT_EQ(add["bzType"], "add");
    EXPECT_EQ(add["headerAppname"], "Calendar");
    EXPECT_EQ(add["packageName"], "localCalendar");
    EXPECT_TRUE(add["smallIconPath"].get<std::string>().ends_with("/res/drawable/CalendarService/calendar_icon.png"));
    ASSERT_EQ(add["notifications"].size(), 1u);
    const auto& notification = add["notifications"][0];
    EXPECT_EQ(notification["sbnKey"], std::to_string(first));
    EXPECT_EQ(notification["messageId"], "7");
    EXPECT_EQ(notification["contentTitle"], "Design review");
    EXPECT_EQ(notification["importance"], 2);
    // Two buttons because the event has a meeting link; without one there is a single button.
    EXPECT_EQ(notification["actions"].size(), 2u);
    EXPECT_EQ(StateOf(first), FIRED);
    EXPECT_EQ(StateOf(second), FIRED);  // passed over as a duplicate, never offered again
    EXPECT_EQ(ShownEvents(), std::vector<__int64>{7});

    // The previous tick was at t + 1000, so this step of 3599000 ms is also a clock jump, and the
    // alert has to survive that path as well.
    TickAt(t + kHourMs);  // now == end: still running
    EXPECT_EQ(glintboard_.Messages().size(), 1u);
    TickAt(t + kHourMs + 1);
    const auto after = glintboard_.Messages();
    // Nothing was cleared in between, so the count covers the first "add" plus the new "remove".
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1], nlohmann::json::parse(R"({"bzType":"remove","messageId":"7"})"));
    EXPECT_EQ(StateOf(first), EXPIRED);
    EXPECT_TRUE(ShownEvents().empty());
}

TEST_F(AlertsMgrTest, TwoRemindersTwoSecondsApartAreBothShown)
{
    const __int64 t = clock_.Now() + 1000;
    AddEvent(EventRow::WithId(1));
    AddEvent(EventRow::WithId(2));
    AddAlert(1, t, t, t + kHourMs);
    // Falls due two ticks after the first alert. RefreshNextAlertTime is not called again, so the
    // tick that shows event 1 must leave the next alarm time at t + 2000 for this one to be found.
    const __int64 later = AddAlert(2, t + 2000, t, t + kHourMs);
    Mgr().RefreshNextAlertTime();

    for (__int64 now = t; now <= t + 3000; now += 1000) {
        TickAt(now);
    }

    EXPECT_EQ(glintboard_.Kinds(), (std::vector<std::string>{"add", "add"}));
    EXPECT_EQ(NotifiedEvents(glintboard_.Messages()[1]), std::vector<std::string>{"2"});
    EXPECT_EQ(ShownEvents(), (std::vector<__int64>{1, 2}));
    EXPECT_EQ(StateOf(later), FIRED);
}

// The two alerts are 20 and 10 minutes before the same start. The old one is withdrawn before the
// new one is added, as both use the event id as messageId.
TEST_F(AlertsMgrTest, NewAlertOfAShownEventReplacesIt)
{
    const __int64 t = clock_.Now() + 1000;
    AddEvent(EventRow::WithId(1));
    const __int64 first = AddAlert(1, t, t + 20 * 60000, t + kHourMs);
    const __int64 second = AddAlert(1, t + 10 * 60000, t + 20 * 60000, t + kHourMs);
    Mgr().RefreshNextAlertTime();
    TickAt(t);
    glintboard_.Clear();

    TickAt(t + 10 * 60000);

    const auto messages = glintboard_.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], nlohmann::json::parse(R"({"bzType":"remove","messageId":"1"})"));
    EXPECT_EQ(messages[1]["notifications"][0]["sbnKey"], std::to_string(second));
    EXPECT_EQ(Mgr().ShownAlerts().size(), 1u);
    EXPECT_EQ(Mgr().ShownAlerts()[0].id, second);
    // The replaced row stays FIRED, so it is not waiting to be offered again.
    EXPECT_EQ(StateOf(first), FIRED);
}

TEST_F(AlertsMgrTest, ClockSetBackWithdrawsAnAlertWhoseTimeHasNotCome)
{
    const __int64 t = clock_.Now() + 1000;
    AddEvent(EventRow::WithId(1));
    const __int64 id = AddAlert(1, t, t, t + kHourMs);
    Mgr().RefreshNextAlertTime();
    TickAt(t);
    TickAt(t + 1000);

    // Goes from t + 1000 back to t - 60000, 61 seconds in the wrong direction and now before the
    // alarm time.
    TickAt(t - 60000);

    EXPECT_TRUE(log_->Contains("[CalendarService] It seems system time has been changed"));
    EXPECT_EQ(glintboard_.Kinds(), (std::vector<std::string>{"add", "remove"}));
    EXPECT_EQ(StateOf(id), PENDING);
    EXPECT_TRUE(ShownEvents().empty());

    // Withdrawn for being early, it comes back when its time comes again.
    for (__int64 now = t - 2000; now <= t; now += 1000) {
        // Ticks at t - 2000, t - 1000 and t. The first is 58 seconds after the previous tick and
        // so a jump of its own; the last two are ordinary, and only the one at t may add the
        // alert.
        TickAt(now);
    }
    EXPECT_EQ(glintboard_.Kinds(), (std::vector<std::string>{"add", "remove", "add"}));
    EXPECT_EQ(StateOf(id), FIRED);
}

TEST_F(AlertsMgrTest, AlertShownAtItsExactAlarmTimeStaysShown)
{
    const __int64 t = clock_.Now() + 1000;
    AddEvent(EventRow::WithId(1));
    const __int64 id = AddAlert(1, t, t, t + kHourMs);
    clock_.Set(t);
    // The refresh shows it at alarmTime == now; a tick in the same
    // millisecond must not take it back as early.
    Mgr().ProcessUnhandledAlerts();
    Tick();
    TickAt(t + 1000);

    EXPECT_EQ(glintboard_.Kinds(), std::vector<std::string>{"add"});
    EXPECT_EQ(StateOf(id), FIRED);
    EXPECT_EQ(ShownEvents(), std::vector<__int64>{1});
}

// At t + 60000 event 1 is overdue but runs until t + 1 h, event 2 was due at t + 20000 but ended
// at t + 30000, and event 3 is not due for two hours. Only the first may be raised.
TEST_F(AlertsMgrTest, ClockJumpForwardRaisesTheSkippedAlertsOfRunningEvents)
{
    const __int64 t = clock_.Now();
    AddEvent(EventRow::WithId(1));
    AddEvent(EventRow::WithId(2));
    AddEvent(EventRow::WithId(3));
    const __int64 running = AddAlert(1, t + 10000, t + 10000, t + kHourMs);
    const __int64 ended = AddAlert(2, t + 20000, t + 20000, t + 30000);
    const __int64 ahead = AddAlert(3, t + 2 * kHourMs, t + 2 * kHourMs, t + 3 * kHourMs);
    Mgr().RefreshNextAlertTime();
    TickAt(t);
    TickAt(t + 1000);

    TickAt(t + 60000);  // e.g. a resume after sleep

    const auto messages = glintboard_.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(NotifiedEvents(messages[0]), std::vector<std::string>{"1"});
    EXPECT_EQ(StateOf(running), FIRED);
    EXPECT_EQ(StateOf(ended), PENDING);
    EXPECT_EQ(StateOf(ahead), PENDING);
    // The ended row is still PENDING, yet it must not hold the next alarm time in the past.
    EXPECT_EQ(Mgr().GetNextAlarmTime(), t + 2 * kHourMs);

    TickAt(t + 61000);
    EXPECT_EQ(glintboard_.Messages().size(), 1u);
}

// The limit is inclusive: t to t + 3000 is 3000 ms and passes, t + 3000 to t + 6001 is 3001 ms and
// is logged as a change.
TEST_F(AlertsMgrTest, TicksAtMostThreeSecondsApartAreNoJump)
{
    const __int64 t = clock_.Now();
    TickAt(t);
    TickAt(t + 3000);
    EXPECT_FALSE(log_->Contains("[CalendarService] It seems system time has been changed"));
    TickAt(t + 6001);
    EXPECT_TRUE(log_->Contains("[CalendarService] It seems system time has been changed"));
}

TEST_F(AlertsMgrTest, AlertEndingWithinThreeSecondsIsNotShownAndStaysPending)
{
    const __int64 t = clock_.Now() + 1000;
    AddEvent(EventRow::WithId(1));
    AddEvent(EventRow::WithId(2));
    // Exactly 3000 ms are left at the tick, which is too few; the other row has 3001 ms and is
    // shown. Both began an hour ago, so only the end differs in effect.
    const __int64 ending = AddAlert(1, t, t - kHourMs, t + 3000);
    const __int64 shown = AddAlert(2, t, t - kHourMs, t + 3001);
    Mgr().RefreshNextAlertTime();

    TickAt(t);

    const auto messages = glintboard_.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(NotifiedEvents(messages[0]), std::vector<std::string>{"2"});
    EXPECT_EQ(StateOf(ending), PENDING);
    EXPECT_EQ(StateOf(shown), FIRED);
}

TEST_F(AlertsMgrTest, CleanUpSendsOneRemoveAllForTheShownEventsOnly)
{
    // With nothing shown there must be no "removeAll" with an empty list.
    Mgr().CleanUpAlerts();
    EXPECT_TRUE(glintboard_.Messages().empty());

    const __int64 t = clock_.Now() + 1000;
    AddEvent(EventRow::WithId(4));
    AddEvent(EventRow::WithId(9));
    const __int64 a = AddAlert(4, t, t, t + kHourMs);
    const __int64 b = AddAlert(9, t, t, t + kHourMs);
    Mgr().RefreshNextAlertTime();
    TickAt(t);
    glintboard_.Clear();

    Mgr().CleanUpAlerts();
    // The first call has emptied the shown list, so this one finds nothing to send.
    Mgr().CleanUpAlerts();

    const auto messages = glintboard_.Messages();
    ASSERT_EQ(messages.size(), 1u);
    // The order of keys does not matter when json objects are compared, but the order of
    // messageIds does. The rows stay FIRED: clearing the display is not a state change.
    EXPECT_EQ(messages[0], nlohmann::json::parse(R"({"bzType":"removeAll","messageIds":["4","9"]})"));
    EXPECT_EQ(StateOf(a), FIRED);
    EXPECT_EQ(StateOf(b), FIRED);
}

TEST_F(AlertsMgrTest, InvalidUtf8FromTheDatabaseStillGoesOut)
{
    const __int64 t = clock_.Now() + 1000;
    EventRow event = EventRow::WithId(1);
    // The bytes ff and fe never occur in valid UTF-8, and a strict json serialiser throws on them.
    event.title = "Review \xff\xfe";
    AddEvent(event);
    AddAlert(1, t, t, t + kHourMs);
    Mgr().RefreshNextAlertTime();

    TickAt(t);

    const auto messages = glintboard_.Messages();
    ASSERT_EQ(messages.size(), 1u);
    // U+FFFD appears twice, encoded as EF BF BD, once for each bad byte; the valid text before it
    // is untouched.
    EXPECT_EQ(messages[0]["notifications"][0]["contentTitle"], "Review \xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace Lumera::Test
