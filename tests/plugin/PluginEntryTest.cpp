// The search for the plug-in manager and the registration, against a
// scripted module system: every branch of finding, loading and releasing.
#include "plugin/LumeraServicePlugin.h"
#include "plugin/PluginEntry.h"

#include <win/ModuleSystem.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Lumera::PluginEntry;

// The calls the entry made, in order.
std::vector<std::string> calls;
const PluginFactoryEntry* registeredTable = nullptr;

bool FakeRegister(const PluginFactoryEntry* table)
{
    calls.push_back("RegisterPlugin");
    registeredTable = table;
    return true;
}

bool FakeUnregister(const PluginFactoryEntry* table)
{
    calls.push_back("UnRegisterPlugin");
    EXPECT_EQ(table, FactoryTable());
    return true;
}

// A process whose manager is loaded already, lies beside the executable, or
// is missing; its entry points may be missing too.
class FakeModules : public Win::ModuleSystem {
public:
    bool loaded = false;        // loaded by the host
    bool besideExecutable = true;
    bool hasRegister = true;
    bool hasUnregister = true;
    std::string executable = "/opt/host/host-program";

    void* Open(const std::string& path, bool onlyIfLoaded) override
    {
        calls.push_back((onlyIfLoaded ? "find " : "load ") + path);
        if (onlyIfLoaded) {
            return loaded || references_ > 0 ? Manager() : nullptr;
        }
        if (path != "/opt/host/libKestoPluginsManager.so" || !besideExecutable) {
            return nullptr;
        }
        ++references_;
        return Manager();
    }
    bool Close(void* handle) override
    {
        if (handle == Manager() && calls.back().rfind("find ", 0) != 0) {
            calls.push_back("release");
            --references_;
        }
        return true;
    }
    void* Symbol(void*, const char* name) override
    {
        const std::string symbol = name;
        if (symbol == "RegisterPlugin" && hasRegister) {
            return reinterpret_cast<void*>(&FakeRegister);
        }
        if (symbol == "UnRegisterPlugin" && hasUnregister) {
            return reinterpret_cast<void*>(&FakeUnregister);
        }
        return nullptr;
    }
    bool ExecutablePath(std::string& path) override
    {
        path = executable;
        return !executable.empty();
    }
    bool ModulePath(void*, std::string&) override { return false; }

    int References() const { return references_; }

private:
    void* Manager() { return this; }
    int references_ = 0;
};

class PluginEntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        calls.clear();
        registeredTable = nullptr;
    }

    FakeModules modules_;
    Win::ScopedModuleSystem scoped_{modules_};
};

TEST_F(PluginEntryTest, TheTableHoldsTheNamedCreatorAndTheTerminator)
{
    const PluginFactoryEntry* table = FactoryTable();
    EXPECT_EQ(table[0].name, "KestoMessageCenter.LumeraService");
    ASSERT_TRUE(table[0].creator);
    EXPECT_TRUE(table[1].name.empty());
    EXPECT_FALSE(table[1].creator);
    const auto first = table[0].creator();
    const auto second = table[0].creator();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
}

TEST_F(PluginEntryTest, AManagerAlreadyLoadedIsUsedAndNeitherLoadedNorReleased)
{
    modules_.loaded = true;
    EXPECT_TRUE(RegisterWithHost(nullptr));
    EXPECT_EQ(registeredTable, FactoryTable());
    EXPECT_TRUE(UnregisterFromHost());
    EXPECT_EQ(calls, (std::vector<std::string>{"find libKestoPluginsManager.so", "RegisterPlugin",
                                               "find libKestoPluginsManager.so", "UnRegisterPlugin"}));
}

TEST_F(PluginEntryTest, AManagerLoadedHereStaysUntilTheTableIsWithdrawn)
{
    EXPECT_TRUE(RegisterWithHost(nullptr));
    EXPECT_EQ(modules_.References(), 1);
    EXPECT_TRUE(UnregisterFromHost());
    EXPECT_EQ(modules_.References(), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"find libKestoPluginsManager.so",
                                               "load /opt/host/libKestoPluginsManager.so", "RegisterPlugin",
                                               "find libKestoPluginsManager.so", "UnRegisterPlugin", "release"}));
}

TEST_F(PluginEntryTest, TheAttachFailsWhenTheManagerCannotBeHad)
{
    const struct {
        const char* name;
        std::string executable;
        bool besideExecutable;
        bool hasRegister;
    } cases[] = {
        {"executable path unknown", "", true, true},
        {"executable path without a folder to cut", "/", true, true},
        {"no manager beside the executable", "/opt/host/host-program", false, true},
        {"manager without RegisterPlugin", "/opt/host/host-program", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        modules_.executable = c.executable;
        modules_.besideExecutable = c.besideExecutable;
        modules_.hasRegister = c.hasRegister;
        EXPECT_FALSE(RegisterWithHost(nullptr));
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "RegisterPlugin"), 0);
        EXPECT_EQ(modules_.References(), 0);
        // The loader's detach after the failed attach reports success all the same.
        EXPECT_EQ(DllMain(nullptr, DLL_PROCESS_DETACH, nullptr), TRUE);
        EXPECT_EQ(modules_.References(), 0);
    }
}

TEST_F(PluginEntryTest, DetachWithAManagerWithoutUnRegisterPluginStillSucceeds)
{
    modules_.loaded = true;
    modules_.hasUnregister = false;
    EXPECT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), TRUE);
    EXPECT_FALSE(UnregisterFromHost());
    EXPECT_EQ(DllMain(nullptr, DLL_PROCESS_DETACH, nullptr), TRUE);
    EXPECT_EQ(DllMain(nullptr, DLL_THREAD_ATTACH, nullptr), TRUE);
}

}  // namespace
