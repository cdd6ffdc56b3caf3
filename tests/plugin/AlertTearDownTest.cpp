// The plug-in's tear-down reaches the notification centre with the last
// "removeAll" and leaves no tick behind.
#include "AlertTestSupport.h"
#include "alerts/AlertsMgr.h"
#include "brindle/HttpUtil.h"
#include "plugin/LumeraServicePlugin.h"

#include <string>
#include <vector>

namespace Lumera::Test {
namespace {

constexpr __int64 kHourMs = 3600000;

using AlertTearDownTest = TimedAlertsFixture;

TEST_F(AlertTearDownTest, PluginTearDownWithdrawsTheShownAlertsAndLeavesNoTick)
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
