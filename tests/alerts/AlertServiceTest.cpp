// The alert service on the hand-driven timer: ticks raise due alerts, the
// refresh worker raises overdue ones after a change, a stop leaves no tick
// and no pass behind and withdraws what is shown, a restart resumes; and
// the plug-in's tear-down still reaches the notification centre.
#include "AlertTestSupport.h"
#include "alerts/AlertDbDelegate.h"
#include "alerts/AlertService.h"
#include "alerts/AlertsMgr.h"
#include "brindle/HttpUtil.h"
#include "plugin/LumeraServicePlugin.h"
#include "win/WinTimer.h"

#include <chrono>
#include <string>
#include <vector>

namespace Lumera::Test {
namespace {

using std::chrono::milliseconds;
constexpr __int64 kHourMs = 3600000;

class AlertServiceTest : public AlertsFixture {
protected:
    AlertService& Service() { return AlertService::GetInstance(); }

    // Moves the service's clock and the timer's together; the ticks due run
    // on this thread. Returns the number of ticks.
    int Advance(__int64 ms)
    {
        clock_.Advance(ms);
        return timer_.Advance(milliseconds(ms));
    }
    bool WorkerIdle() { return AlertDbDelegate::GetInstance().RefreshWorker().WaitIdle(); }

    Win::TimerTestMode timer_;
    GlintboardPeer glintboard_;
};

TEST_F(AlertServiceTest, TicksRaiseDueAlertsUntilStoppedAndAgainAfterARestart)
{
    AddEvent(EventRow::WithId(1));
    AddEvent(EventRow::WithId(2));
    AddEvent(EventRow::WithId(3));
    const __int64 t = clock_.Now();
    AddAlert(1, t + 2000, t + 2000, t + kHourMs);
    const __int64 afterStop = AddAlert(2, t + 5000, t + 5000, t + kHourMs);
    AddAlert(3, t + 9000, t + 9000, t + kHourMs);

    EXPECT_FALSE(Service().IsAlertServiceRunning());
    EXPECT_TRUE(log_->Contains("either no account or privacy not agreed"));
    EXPECT_TRUE(Service().Init());
    EXPECT_TRUE(Service().Init());  // once per process
    log_->Clear();
    EXPECT_FALSE(Service().IsAlertServiceRunning());
    EXPECT_TRUE(log_->Contains("[CalendarService] Alert Service is not running."));
    EXPECT_FALSE(log_->Contains("either no account"));

    EXPECT_EQ(Advance(1000), 1);
    EXPECT_EQ(Advance(1000), 1);
    ASSERT_TRUE(WorkerIdle());
    EXPECT_EQ(glintboard_.Kinds(), std::vector<std::string>{"add"});

    Service().StopService();
    EXPECT_EQ(glintboard_.Kinds(), (std::vector<std::string>{"add", "removeAll"}));
    EXPECT_EQ(Advance(4000), 0);
    EXPECT_EQ(StateOf(afterStop), PENDING);
    Service().StopService();  // nothing shown: nothing sent
    EXPECT_EQ(glintboard_.Messages().size(), 2u);

    // The restart raises, once and together, the alert that was withdrawn
    // unanswered by the stop and the one that fell due while stopped.
    Service().LaunchService();
    ASSERT_TRUE(WorkerIdle());
    auto messages = glintboard_.Messages();
    ASSERT_EQ(messages.size(), 3u);
    ASSERT_EQ(messages[2]["notifications"].size(), 2u);
    EXPECT_EQ(messages[2]["notifications"][0]["messageId"], "1");
    EXPECT_EQ(messages[2]["notifications"][1]["messageId"], "2");
    EXPECT_EQ(StateOf(afterStop), FIRED);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Advance(1000), 1);
    }
    ASSERT_TRUE(WorkerIdle());
    EXPECT_EQ(glintboard_.Kinds(), (std::vector<std::string>{"add", "removeAll", "add", "add"}));
    ASSERT_EQ(AlertsMgr::GetInstance().ShownAlerts().size(), 3u);
    EXPECT_EQ(AlertsMgr::GetInstance().ShownAlerts()[2].eventId, 3);
    Service().StopService();
}

TEST_F(AlertServiceTest, OverdueAlertWrittenAfterTheStartIsRaisedOnceByTheWorker)
{
    AddEvent(EventRow::WithId(1));
    Service().Init();
    EXPECT_EQ(Advance(1000), 1);
    const __int64 start = Service().GetServiceStartTime();

    // A sync stores an event whose reminder lies behind the clock.
    const __int64 id = AddAlert(1, start + 500, clock_.Now() + 600000, clock_.Now() + kHourMs);
    ASSERT_TRUE(glintboard_.Peer().WaitFor(MessageIds::kMsgToGlintboard));
    ASSERT_TRUE(WorkerIdle());
    EXPECT_EQ(Advance(1000), 1);
    ASSERT_TRUE(WorkerIdle());

    const auto messages = glintboard_.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["notifications"][0]["sbnKey"], std::to_string(id));
    EXPECT_EQ(messages[0]["notifications"][0]["contentTitle"], "Design review");
    EXPECT_EQ(StateOf(id), FIRED);
    Service().StopService();
}

TEST_F(AlertServiceTest, StartRaisesOnceWhatTheLastRunLeftDueOrUnanswered)
{
    // Rows as a run that died left them: an alert that fell due while the
    // service was down, one on screen and never answered, and ones that
    // must stay quiet.
    const __int64 t = clock_.Now();
    for (__int64 id = 1; id <= 5; ++id) {
        AddEvent(EventRow::WithId(id));
    }
    const __int64 dueMeanwhile = AddAlert(1, t - 10 * 60000, t + 5 * 60000, t + kHourMs);
    const __int64 unanswered = AddAlert(2, t - 20 * 60000, t - 5 * 60000, t + kHourMs, FIRED);
    const __int64 olderOfTwo = AddAlert(2, t - 30 * 60000, t - 5 * 60000, t + kHourMs, FIRED);
    const __int64 ended = AddAlert(3, t - 2 * kHourMs, t - 2 * kHourMs, t - kHourMs, FIRED);
    const __int64 handled = AddAlert(4, t - 60000, t, t + kHourMs, HANDLED);
    const __int64 ahead = AddAlert(5, t + 60000, t + 60000, t + kHourMs);

    ASSERT_TRUE(Service().Init());
    ASSERT_TRUE(WorkerIdle());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Advance(1000), 1);
    }
    ASSERT_TRUE(WorkerIdle());

    const auto messages = glintboard_.Messages();
    ASSERT_EQ(messages.size(), 1u);
    ASSERT_EQ(messages[0]["notifications"].size(), 2u);
    EXPECT_EQ(messages[0]["notifications"][0]["sbnKey"], std::to_string(unanswered));
    EXPECT_EQ(messages[0]["notifications"][1]["sbnKey"], std::to_string(dueMeanwhile));
    EXPECT_EQ(StateOf(dueMeanwhile), FIRED);
    EXPECT_EQ(StateOf(olderOfTwo), FIRED);
    EXPECT_EQ(StateOf(ended), FIRED);
    EXPECT_EQ(StateOf(handled), HANDLED);
    EXPECT_EQ(StateOf(ahead), PENDING);
    EXPECT_EQ(AlertsMgr::GetInstance().ShownAlerts().size(), 2u);
    Service().StopService();
}

TEST_F(AlertServiceTest, PluginTearDownWithdrawsTheShownAlertsAndLeavesNoTick)
{
    HttpUtil::SetTransport([](const HttpUtil::Request&, std::string&, std::string& error) {
        error = "offline";
        return HttpUtil::kTransportFailed;
    });
    AddEvent(EventRow::WithId(4));
    AddAlert(4, clock_.Now() + 1000, clock_.Now() + 1000, clock_.Now() + kHourMs);
    AddAlert(4, clock_.Now() + 5000, clock_.Now() + 5000, clock_.Now() + kHourMs);
    LumeraServicePlugin plugin;
    ASSERT_TRUE(plugin.Init(nullptr));
    EXPECT_EQ(Advance(1000), 1);
    ASSERT_TRUE(WorkerIdle());
    glintboard_.Clear();

    ASSERT_TRUE(plugin.UnInit());

    EXPECT_EQ(glintboard_.Messages(),
              std::vector<nlohmann::json>{nlohmann::json::parse(R"({"bzType":"removeAll","messageIds":["4"]})")});
    EXPECT_EQ(Advance(10000), 0);
    EXPECT_TRUE(AlertsMgr::GetInstance().ShownAlerts().empty());
    HttpUtil::SetTransport(nullptr);
}

}  // namespace
}  // namespace Lumera::Test
