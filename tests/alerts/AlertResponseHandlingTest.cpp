// The notification centre's responses: every malformed text is refused
// with its reason and changes nothing; each well-formed kind reaches the
// shown alerts and the alert table.
#include "AlertTestSupport.h"
#include "alerts/AlertDbDelegate.h"
#include "alerts/AlertResponseHandling.h"
#include "alerts/AlertsMgr.h"

#include <string>
#include <vector>

namespace Lumera::Test {
namespace {

class AlertResponseTest : public AlertsFixture {
protected:
    // Shows a running alert of event eventId; returns its row id.
    __int64 Show(__int64 eventId)
    {
        AddEvent(EventRow::WithId(eventId));
        const __int64 id = AddAlert(eventId, clock_.Now(), clock_.Now(), clock_.Now() + 3600000);
        Alert alert;
        AlertDbDelegate::GetInstance().GetAlertInfoFromAlertTable(id, alert);
        AlertDbDelegate::GetInstance().GetAlertInfoFromEventTable(eventId, alert);
        alert.InitValues();
        std::vector<Alert> alerts{alert};
        AlertsMgr::GetInstance().AddAlerts(alerts);
        return id;
    }

    static void Respond(const std::string& text) { AlertResponseHandling::GetInstance().HandleAlertResponse(text); }
    static std::size_t Shown() { return AlertsMgr::GetInstance().ShownAlerts().size(); }
};

TEST_F(AlertResponseTest, MalformedResponsesAreRefusedWithTheirReasonAndChangeNothing)
{
    const __int64 id = Show(1);
    struct Case {
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        {"", "[CalendarService] empty response"},
        {"{\"bzType\":", "[CalendarService] response is not valid json."},
        {"{}", "[CalendarService] msg does not contain bztype."},
        {R"({"bzType":3})", "[CalendarService] msg does not contain bztype."},
        {R"(["click"])", "[CalendarService] msg does not contain bztype."},
        {R"({"bzType":"Click","messageId":"1","clickId":0})", "[CalendarService] unsupported bztype."},
        {R"({"bzType":"removeall"})", "[CalendarService] unsupported bztype."},
        {R"({"bzType":"click","messageId":1,"clickId":0})", "[CalendarService] failed to parse messageId"},
        {R"({"bzType":"click","messageId":"1","clickId":"0"})", "[CalendarService] failed to parse btn intent"},
        {R"({"bzType":"click","messageId":"1"})", "[CalendarService] failed to parse btn intent"},
        {R"({"bzType":"remove"})", "[CalendarService] failed to parse messageIds"},
        {R"({"bzType":"remove","messageIds":"1"})", "[CalendarService] failed to parse messageIds"},
        {R"({"bzType":"remove","messageIds":["1",2]})", "[CalendarService] failed to parse messageIds"},
    };
    for (const Case& c : cases) {
        log_->Clear();
        Respond(c.text);
        EXPECT_TRUE(log_->Contains(c.reason)) << c.text;
        EXPECT_EQ(Shown(), 1u) << c.text;
    }
    EXPECT_EQ(StateOf(id), FIRED);
    EXPECT_EQ(Reader().Rows("CalendarAlerts"), 1);
}

TEST_F(AlertResponseTest, ClickRunsTheButtonOfTheShownAlertOfThatEvent)
{
    const __int64 id = Show(42);
    Respond(R"({"bzType":"click","messageId":"042","clickId":0})");  // no such event text
    EXPECT_EQ(Shown(), 1u);

    Respond(R"({"bzType":"click","messageId":"42","clickId":0,"extra":true})");

    EXPECT_EQ(Shown(), 0u);
    EXPECT_EQ(StateOf(id), HANDLED);
    EXPECT_EQ(Reader().Count("select count(*) from CalendarAlerts where createReason = 1 and state = 0"), 1);
}

TEST_F(AlertResponseTest, ClickOnAWrongButtonOnlyTakesTheAlertOffTheList)
{
    const __int64 id = Show(1);
    Respond(R"({"bzType":"click","messageId":"1","clickId":5})");
    EXPECT_TRUE(log_->Contains("[CalendarService] wrong input btn intent"));
    EXPECT_EQ(Shown(), 0u);
    EXPECT_EQ(StateOf(id), FIRED);
}

TEST_F(AlertResponseTest, RemovalMarksEachNamedShownAlertHandled)
{
    const __int64 first = Show(1);
    const __int64 second = Show(2);
    const __int64 third = Show(3);

    Respond(R"({"bzType":"remove","messageIds":[]})");
    EXPECT_EQ(Shown(), 3u);
    Respond(R"({"bzType":"remove","messageIds":["9","3","1"]})");

    EXPECT_EQ(StateOf(first), HANDLED);
    EXPECT_EQ(StateOf(second), FIRED);
    EXPECT_EQ(StateOf(third), HANDLED);
    ASSERT_EQ(Shown(), 1u);
    EXPECT_EQ(AlertsMgr::GetInstance().ShownAlerts()[0].eventId, 2);
}

TEST_F(AlertResponseTest, ClearAllMarksEveryShownAlertHandled)
{
    const __int64 first = Show(1);
    const __int64 second = Show(2);

    Respond(R"({"bzType":"removeAll","messageIds":["1"]})");

    EXPECT_EQ(StateOf(first), HANDLED);
    EXPECT_EQ(StateOf(second), HANDLED);
    EXPECT_EQ(Shown(), 0u);
}

}  // namespace
}  // namespace Lumera::Test
