// The alert record: its content text, its buttons, the notification object
// and the two actions, written through the real storage engine.
#include "AlertTestSupport.h"
#include "alerts/Alert.h"
#include "alerts/AlertDbDelegate.h"

#include <string>
#include <vector>

namespace Lumera::Test {
namespace {

class AlertTest : public AlertsFixture {};

TEST(AlertContentTest, ShowsLocalHoursAndMinutesOnly)
{
    TestEnvironment env;
    const std::vector<std::pair<const char*, std::vector<std::string>>> zones = {
        {"Asia/Shanghai", {"20260302T090559", "20260302T103000", "09:05 - 10:30"}},
        {"Asia/Shanghai", {"20260302T233000", "20260303T001500", "23:30 - 00:15"}},
        // Across the spring-forward hour: the end is already daylight time.
        {"America/New_York", {"20260308T013000", "20260308T031500", "01:30 - 03:15"}},
        {"America/New_York", {"20261101T013000", "20261101T023000", "01:30 - 02:30"}},
    };
    for (const auto& [zone, c] : zones) {
        env.SetTimeZone(zone);
        Alert alert;
        alert.begin = LocalMillis(c[0]);
        alert.end = LocalMillis(c[1]);
        alert.InitAlertContent();
        EXPECT_EQ(alert.content, c[2]) << zone << " " << c[0];
    }
}

TEST_F(AlertTest, NotificationObjectByteForByte)
{
    Alert alert;
    alert.id = 42;
    alert.eventId = 7;
    alert.begin = LocalMillis(2026, 3, 2, 9, 5);
    alert.end = LocalMillis(2026, 3, 2, 10, 30);
    alert.alarmTime = 1772413200000;
    alert.importance = 2;
    alert.title = "Design review";

    Alert plain = alert;
    plain.InitValues();
    EXPECT_EQ(plain.EncodeNotification().dump(),
              R"({"actions":[{"intent":0,"title":"Later"}],"conflictTag":true,"contentText":"09:05 - 10:30",)"
              R"("contentTitle":"Design review","importance":2,"messageId":"7","sbnKey":"42","when":1772413200000})");

    Alert linked = alert;
    linked.meetingLink = "https://meet.example.com/j/1";
    linked.InitValues();
    EXPECT_EQ(linked.EncodeNotification().dump(),
              R"({"actions":[{"intent":0,"title":"Join"},{"intent":1,"title":"Later"}],"conflictTag":true,)"
              R"("contentText":"09:05 - 10:30","contentTitle":"Design review","importance":2,"messageId":"7",)"
              R"("sbnKey":"42","when":1772413200000})");

    // Never through InitValues: no buttons, no conflict flag.
    EXPECT_EQ(Alert().EncodeNotification().dump(),
              R"({"actions":[],"conflictTag":false,"contentText":"","contentTitle":"","importance":0,)"
              R"("messageId":"0","sbnKey":"0","when":0})");
}

TEST_F(AlertTest, RemindAgainMarksHandledAndAddsCopyDueInFiveMinutes)
{
    AddEvent({});
    const __int64 begin = clock_.Now() + 10 * Db::kMillisPerMinute;
    const __int64 id = AddAlert(1, clock_.Now(), begin, begin + 3600000);
    Alert alert;
    ASSERT_TRUE(AlertDbDelegate::GetInstance().GetAlertInfoFromAlertTable(id, alert));
    alert.InitValues();
    clock_.Advance(1234);

    alert.HandleActions(0);

    EXPECT_EQ(StateOf(id), HANDLED);
    const auto copies = Reader().Select(
        "select event_id, state, minutes, begin, end, alarmTime, creationTime, createReason, receivedTime, "
        "notifyTime from CalendarAlerts where id <> " +
        std::to_string(id));
    ASSERT_EQ(copies.size(), 1u);
    const std::vector<std::string> expected = {"1",
                                               "0",
                                               "0",
                                               std::to_string(begin),
                                               std::to_string(begin + 3600000),
                                               std::to_string(clock_.Now() + 300000),
                                               std::to_string(clock_.Now()),
                                               "1",
                                               "0",
                                               "0"};
    EXPECT_EQ(copies[0], expected);
}

TEST_F(AlertTest, FailedRemindAgainCopyLeavesTheAlertAsItWas)
{
    AddSchemaIndex(env_, Db::kAlertsTable, "idx_refuse_copy_a",
                   "event_id); CREATE TRIGGER IF NOT EXISTS refuse_copy BEFORE INSERT ON CalendarAlerts "
                   "WHEN NEW.createReason = 1 BEGIN SELECT RAISE(ABORT, 'refused'); END; "
                   "CREATE INDEX IF NOT EXISTS idx_refuse_copy_b ON CalendarAlerts(event_id");
    AddEvent({});
    const __int64 id = AddAlert(1, clock_.Now(), clock_.Now(), clock_.Now() + 3600000);
    Alert alert;
    alert.id = id;
    alert.InitValues();

    alert.HandleActions(0);

    EXPECT_EQ(StateOf(id), PENDING);
    EXPECT_EQ(Reader().Rows("CalendarAlerts"), 1);
    EXPECT_TRUE(log_->Contains("[CalendarService] OnDelayRemind result:false"));
}

TEST_F(AlertTest, JoinMeetingMarksHandledAndOpensOnlyTheLink)
{
    std::vector<std::vector<std::string>> opened;
    CalendarServiceUtils::SetLauncher([&](const std::vector<std::string>& argv) {
        opened.push_back(argv);
        return 0;
    });
    AddEvent({});
    const __int64 linkedId = AddAlert(1, clock_.Now(), clock_.Now(), clock_.Now() + 3600000);
    const __int64 plainId = AddAlert(1, clock_.Now(), clock_.Now(), clock_.Now() + 3600000);

    Alert linked;
    linked.id = linkedId;
    linked.meetingLink = "https://meet.example.com/j/1";
    linked.InitValues();
    linked.HandleActions(0);

    Alert plain;
    plain.id = plainId;
    plain.OnJoinMeeting();

    EXPECT_EQ(StateOf(linkedId), HANDLED);
    EXPECT_EQ(StateOf(plainId), HANDLED);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].back(), "https://meet.example.com/j/1");
    EXPECT_TRUE(log_->Contains("[CalendarService] There's no meeting link for this event"));
    EXPECT_EQ(Reader().Rows("CalendarAlerts"), 2);
    CalendarServiceUtils::SetLauncher(nullptr);
}

TEST_F(AlertTest, ClickOutsideTheButtonsChangesNothing)
{
    AddEvent({});
    const __int64 id = AddAlert(1, clock_.Now(), clock_.Now(), clock_.Now() + 3600000);
    Alert alert;
    alert.id = id;
    alert.meetingLink = "https://meet.example.com/j/1";
    alert.InitValues();

    for (const int clickId : {-1, 2, 1000}) {
        alert.HandleActions(clickId);
    }

    EXPECT_EQ(log_->Count("[CalendarService] wrong input btn intent"), 3);
    EXPECT_EQ(StateOf(id), PENDING);
    EXPECT_EQ(Reader().Rows("CalendarAlerts"), 1);
}

TEST_F(AlertTest, RemindAgainOfAMissingRowWritesNothing)
{
    Alert alert;
    alert.id = 99;
    alert.InitValues();
    alert.HandleActions(0);
    EXPECT_EQ(Reader().Rows("CalendarAlerts"), 0);
    EXPECT_TRUE(log_->Contains("[CalendarService] OnDelayRemind result:false"));
}

TEST(AlertInfoChangeTest, ComparesOnlyTheShownDetails)
{
    Alert base;
    base.title = "a";
    base.begin = 1;
    base.end = 2;
    base.meetingLink = "https://x.example";
    base.eventLocation = "Room 1";
    base.importance = 0;

    struct Case {
        const char* what;
        void (*change)(Alert&);
        bool changed;
    };
    const Case cases[] = {
        {"nothing", [](Alert&) {}, false},
        {"alarm time", [](Alert& a) { a.alarmTime = 5; }, false},
        {"content", [](Alert& a) { a.content = "x"; }, false},
        {"ids", [](Alert& a) { a.id = 9; a.eventId = 9; a.createReason = 1; }, false},
        {"title", [](Alert& a) { a.title = "b"; }, true},
        {"begin", [](Alert& a) { a.begin = 3; }, true},
        {"end", [](Alert& a) { a.end = 3; }, true},
        {"link", [](Alert& a) { a.meetingLink.clear(); }, true},
        {"location", [](Alert& a) { a.eventLocation = "Room 2"; }, true},
        {"importance", [](Alert& a) { a.importance = 2; }, true},
    };
    for (const Case& c : cases) {
        Alert other = base;
        c.change(other);
        EXPECT_EQ(base.IsAlertInfoChanged(other), c.changed) << c.what;
    }
}

}  // namespace
}  // namespace Lumera::Test
