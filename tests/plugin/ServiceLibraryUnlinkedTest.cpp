// The service library in a test host that has not loaded the plug-in
// manager: the service finds it beside the executable and keeps it while
// registered; a manager without RegisterPlugin fails the attach.
#include "ServiceLibraryHost.h"

#include "messaging/MessageIds.h"
#include "testsupport/TestEnvironment.h"

#include <kesto/KestoPluginsManager.h>
#include <quaylink/QuaylinkTestKit.h>

#include <gtest/gtest.h>

namespace {

using namespace Lumera::MessageIds;
using Lumera::Test::IsLoaded;
using Lumera::Test::ServiceLibrary;
using Quaylink::Test::FakePeer;
using Quaylink::Test::WaitIdle;

constexpr const char* kManager = "libKestoPluginsManager.so";

// The host-side call of the manager, found in the loaded manager by its
// (C++) symbol name, as this host does not link the manager.
std::shared_ptr<KestoPlugin> CreateFromLoadedManager(const std::string& name)
{
    void* manager = dlopen(kManager, RTLD_NOW | RTLD_NOLOAD);
    if (manager == nullptr) {
        return nullptr;
    }
    using Create = decltype(&CreatePlugin);
    auto create = reinterpret_cast<Create>(dlsym(manager, "_Z12CreatePluginRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"));
    std::shared_ptr<KestoPlugin> plugin = create != nullptr ? create(name) : nullptr;
    dlclose(manager);
    return plugin;
}

TEST(ServiceLibraryUnlinked, TheServiceLoadsTheManagerBesideTheExecutableAndReleasesItAfterWithdrawing)
{
    Lumera::Test::TestEnvironment env;
    FakePeer ui(kModuleCalendarUi);
    ASSERT_TRUE(WaitIdle());
    ASSERT_FALSE(IsLoaded(kManager));
    const int threadsBefore = Lumera::Test::ThreadCount();
    {
        ServiceLibrary library(LUMERA_SERVICE_LIBRARY);
        ASSERT_TRUE(library.Loaded()) << library.Error();
        ASSERT_EQ(library.Attach(), 1);
        // Still loaded, or the registration just reported would be gone.
        ASSERT_TRUE(IsLoaded(kManager));
        {
            std::shared_ptr<KestoPlugin> plugin = CreateFromLoadedManager("KestoMessageCenter.LumeraService");
            ASSERT_TRUE(plugin);
            EXPECT_TRUE(plugin->Init(nullptr));
            EXPECT_TRUE(ui.WaitFor(kMsgServiceStatus));
            EXPECT_TRUE(plugin->UnInit());
        }
        EXPECT_EQ(library.Detach(), 1);
        // Released: gone, unless the loader pins it (a debug build's unique objects).
        if (!Lumera::Test::NeverUnloaded(LUMERA_MANAGER_LIBRARY)) {
            EXPECT_FALSE(IsLoaded(kManager));
        }
        EXPECT_TRUE(library.Unload());
    }
    EXPECT_EQ(Lumera::Test::ThreadCount(), threadsBefore);
}

TEST(ServiceLibraryUnlinked, AManagerWithoutRegisterPluginFailsTheAttach)
{
    Lumera::Test::TestEnvironment env;
    void* fake = dlopen(LUMERA_FAKE_MANAGER, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(fake, nullptr) << dlerror();
    const auto unregisterCalls = reinterpret_cast<int (*)()>(dlsym(fake, "FakeManagerUnregisterCalls"));
    ASSERT_NE(unregisterCalls, nullptr);
    {
        ServiceLibrary library(LUMERA_SERVICE_LIBRARY);
        ASSERT_TRUE(library.Loaded()) << library.Error();
        EXPECT_EQ(library.Attach(), 0);
        // The loader's detach after a failed attach still withdraws the table.
        EXPECT_EQ(library.Detach(), 1);
        EXPECT_EQ(unregisterCalls(), 1);
        EXPECT_TRUE(library.Unload());
    }
    // A manager the host loaded is left loaded.
    EXPECT_TRUE(IsLoaded(LUMERA_FAKE_MANAGER));
    dlclose(fake);
}

}  // namespace
