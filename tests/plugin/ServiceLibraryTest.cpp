// The service library in a test host that has the plug-in manager loaded, as
// the real host does: attach, create, Init, answer on the bus, UnInit,
// detach, unload, and nothing left running.
#include "ServiceLibraryHost.h"

#include "messaging/MessageIds.h"
#include "testsupport/TestEnvironment.h"

#include <kesto/KestoPluginsManager.h>
#include <quaylink/QuaylinkTestKit.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

namespace {

using namespace Lumera::MessageIds;
using Lumera::Test::ServiceLibrary;
using Quaylink::Test::FakePeer;
using Quaylink::Test::WaitIdle;

// Registered and both CreatePlugin calls look the service up by this exact text, so it has to
// match the name under which the library registers itself.
constexpr const char* kPluginName = "KestoMessageCenter.LumeraService";

// Asks the manager that this host has loaded, not the library, so the answer follows what Attach
// added to the manager's table and what Detach took out of it.
bool Registered()
{
    const auto names = GetRegisteredPluginNames();
    return std::find(names.begin(), names.end(), kPluginName) != names.end();
}

TEST(ServiceLibrary, OnlyTheEntryPointsAndTheAlertServiceLeaveTheLibrary)
{
    // The two long names are the mangled forms of Lumera::AlertService::GetInstance() and
    // IsAlertServiceRunning(). They are compared as raw symbol text, so a changed namespace, class
    // name or parameter list needs a new string here.
    const std::set<std::string> allowed = {
        "DllMain", "InitializePluginModule", "UninitializePluginModule",
        "_ZN6Lumera12AlertService11GetInstanceEv", "_ZN6Lumera12AlertService21IsAlertServiceRunningEv"};
    const auto exported = Lumera::Test::DynamicSymbols(LUMERA_SERVICE_LIBRARY);
    for (const char* entry : {"DllMain", "InitializePluginModule", "UninitializePluginModule"}) {
        EXPECT_TRUE(exported.count(entry)) << entry;
    }
    // The reverse check: a symbol that becomes visible by accident fails here. The two
    // AlertService names are permitted but not required, since the loop above demands just the
    // three entry points.
    for (const auto& [name, type] : exported) {
        EXPECT_TRUE(allowed.count(name)) << name;
    }
}

TEST(ServiceLibrary, LoadsRegistersAnswersOnTheBusAndUnloadsWithoutAThreadLeft)
{
    Lumera::Test::TestEnvironment env;
    FakePeer ui(kModuleCalendarUi);
    ASSERT_TRUE(WaitIdle());
    // Counted once the peer exists and the bus is idle, so that their threads are in this number
    // and in the one compared at the end.
    const int threadsBefore = Lumera::Test::ThreadCount();
    {
        ServiceLibrary library(LUMERA_SERVICE_LIBRARY);
        ASSERT_TRUE(library.Loaded()) << library.Error();
        ASSERT_EQ(library.Attach(), 1);
        EXPECT_TRUE(Registered());
        {
            std::shared_ptr<KestoPlugin> plugin = CreatePlugin(kPluginName);
            std::shared_ptr<KestoPlugin> other = CreatePlugin(kPluginName);
            ASSERT_TRUE(plugin && other);
            EXPECT_NE(plugin, other);
            EXPECT_TRUE(plugin->Init(nullptr));
            EXPECT_TRUE(other->Init(nullptr));
            ASSERT_TRUE(ui.WaitFor(kMsgServiceStatus));

            ASSERT_TRUE(ui.Post(kModuleService, kMsgGetSettingContent));
            Quaylink::Test::Message reply;
            ASSERT_TRUE(ui.WaitFor(kMsgSettingContent, &reply));
            EXPECT_EQ(reply.payload, R"({"ShowAllEvents":0})");
            ASSERT_TRUE(WaitIdle());
            // Both plug-in objects were initialised, yet one status message is expected. The
            // WaitIdle before it gives a late second one time to arrive and be counted.
            EXPECT_EQ(ui.ReceivedOf(kMsgServiceStatus).size(), 1u);

            EXPECT_TRUE(plugin->Start());
            EXPECT_TRUE(plugin->Stop());
            EXPECT_TRUE(plugin->UnInit());
            // The plug-in objects' code lives in the library: released before it goes.
        }
        // UnInit was called on one of the two objects only, and that is enough to silence the
        // service: the request brings no new status, so the count stays at 1.
        ASSERT_TRUE(ui.Post(kModuleService, kMsgServiceStatusRequest));
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(ui.ReceivedOf(kMsgServiceStatus).size(), 1u);

        EXPECT_EQ(library.Detach(), 1);
        EXPECT_FALSE(Registered());
        EXPECT_TRUE(library.Unload());
    }
    EXPECT_EQ(Lumera::Test::ThreadCount(), threadsBefore);
    EXPECT_TRUE(Lumera::Test::IsLoaded("libKestoPluginsManager.so"));
}

TEST(ServiceLibrary, DetachWithoutInitStopsNothingAndWithdrawsTheTable)
{
    Lumera::Test::TestEnvironment env;
    // No peer is created here, so the baseline holds just the threads of the environment. The
    // library shares its scope, which is why Unload is called explicitly before the second count.
    const int threadsBefore = Lumera::Test::ThreadCount();
    ServiceLibrary library(LUMERA_SERVICE_LIBRARY);
    ASSERT_TRUE(library.Loaded()) << library.Error();
    ASSERT_EQ(library.Attach(), 1);
    EXPECT_EQ(library.Detach(), 1);
    EXPECT_FALSE(Registered());
    EXPECT_TRUE(library.Unload());
    EXPECT_EQ(Lumera::Test::ThreadCount(), threadsBefore);
}

}  // namespace
