/*
 * Checks the plug-in manager, which maps names to creator functions taken from tables.
 * RegisterPlugin reads a table up to an entry with an empty name, CreatePlugin runs the creator
 * for a name, and UnRegisterPlugin withdraws what that table brought in. The registrations are
 * shared by the whole process, so every test withdraws its tables before it ends.
 */
#include "kesto/KestoPluginsManager.h"

#include "win/WinModule.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Does nothing but carry a label that tells which table's creator made it.
class NamedPlugin : public KestoPlugin {
public:
    explicit NamedPlugin(std::string kind) : kind_(std::move(kind)) {}
    virtual ~NamedPlugin() = default;
    bool Init(InitContext*) override { return true; }
    bool UnInit() override { return true; }
    bool Start() override { return true; }
    bool Stop() override { return true; }
    const std::string& Kind() const { return kind_; }

private:
    std::string kind_;
};

// Captures the label by value, because the creator is called long after the argument is gone.
PluginFactoryEntry::Creator Making(const std::string& kind)
{
    return [kind] { return std::static_pointer_cast<KestoPlugin>(std::make_shared<NamedPlugin>(kind)); };
}

// A dynamic_cast of a null pointer gives null, so an empty plug-in and one of another type both
// read "(none)".
std::string KindOf(const std::shared_ptr<KestoPlugin>& plugin)
{
    const auto* named = dynamic_cast<const NamedPlugin*>(plugin.get());
    return named != nullptr ? named->Kind() : std::string("(none)");
}

}  // namespace

TEST(KestoPluginsManager, RegistersCreatesRefusesALiveNameAndUnregisters)
{
    // A null creator alone does not end the table: Host.Broken is passed over and reading goes on.
    // The empty name ends it, so Host.AfterTheEnd is never registered.
    const PluginFactoryEntry first[] = {
        {"Host.Calendar", Making("calendar v1")},
        {"Host.Notes", Making("notes")},
        {"Host.Broken", nullptr},  // no creator: skipped
        {"", nullptr},
        {"Host.AfterTheEnd", Making("never")},
    };
    ASSERT_TRUE(RegisterPlugin(first));
    EXPECT_EQ(GetRegisteredPluginNames(), (std::vector<std::string>{"Host.Calendar", "Host.Notes"}));

    const auto a = CreatePlugin("Host.Calendar");
    // Each call runs the creator anew, so the two plug-ins are different objects.
    const auto b = CreatePlugin("Host.Calendar");
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(KindOf(a), "calendar v1");
    EXPECT_EQ(CreatePlugin("Host.Unknown"), nullptr);
    EXPECT_EQ(CreatePlugin("Host.AfterTheEnd"), nullptr);

    // A later table cannot take a live name: the first registration stays
    // (its creator is not destroyed), and withdrawing the later table leaves
    // it alone. The same table again changes nothing.
    const PluginFactoryEntry second[] = {{"Host.Calendar", Making("calendar v2")}, {"", nullptr}};
    EXPECT_FALSE(RegisterPlugin(second));
    EXPECT_EQ(KindOf(CreatePlugin("Host.Calendar")), "calendar v1");
    EXPECT_TRUE(RegisterPlugin(first));
    ASSERT_TRUE(UnRegisterPlugin(second));
    EXPECT_EQ(KindOf(CreatePlugin("Host.Calendar")), "calendar v1");
    // Once the first table is withdrawn the name is free again.
    ASSERT_TRUE(UnRegisterPlugin(first));
    EXPECT_TRUE(GetRegisteredPluginNames().empty());
    ASSERT_TRUE(RegisterPlugin(second));
    EXPECT_EQ(GetRegisteredPluginNames(), (std::vector<std::string>{"Host.Calendar"}));
    EXPECT_EQ(KindOf(CreatePlugin("Host.Calendar")), "calendar v2");

    ASSERT_TRUE(UnRegisterPlugin(second));
    EXPECT_TRUE(GetRegisteredPluginNames().empty());
    EXPECT_EQ(CreatePlugin("Host.Calendar"), nullptr);
    // Plug-ins made earlier live on with their owners.
    EXPECT_EQ(KindOf(a), "calendar v1");
}

TEST(KestoPluginsManager, RefusesANullTableAndSurvivesAFailingFactory)
{
    EXPECT_FALSE(RegisterPlugin(nullptr));
    EXPECT_FALSE(UnRegisterPlugin(nullptr));
    const PluginFactoryEntry table[] = {
        {"Host.Throws", [] () -> std::shared_ptr<KestoPlugin> { throw std::runtime_error("no memory"); }},
        {"Host.Empty", [] { return std::shared_ptr<KestoPlugin>(); }},
        {"", nullptr},
    };
    ASSERT_TRUE(RegisterPlugin(table));
    // A creator that throws and one that returns nothing look the same to the caller: a null
    // plug-in and no exception.
    EXPECT_EQ(CreatePlugin("Host.Throws"), nullptr);
    EXPECT_EQ(CreatePlugin("Host.Empty"), nullptr);
    UnRegisterPlugin(table);
}

TEST(KestoPluginsManager, APluginLibraryFindsTheLoadedManagerByItsWindowsName)
{
    // This program links the manager, as the host does.
    const HMODULE manager = GetModuleHandleW(L"KestoPluginsManager.dll");
    ASSERT_NE(manager, nullptr);
    // GetProcAddress returns a generic function pointer, which must be cast back to the function's
    // real type before it is called.
    const auto registerPlugin = reinterpret_cast<KestoRegisterFunction>(GetProcAddress(manager, "RegisterPlugin"));
    const auto unregisterPlugin = reinterpret_cast<KestoRegisterFunction>(GetProcAddress(manager, "UnRegisterPlugin"));
    // Equal addresses show that the lookup by name reached the manager linked into this program,
    // so a table registered through the pointer is visible to the direct CreatePlugin call below.
    ASSERT_EQ(registerPlugin, &RegisterPlugin);
    ASSERT_EQ(unregisterPlugin, &UnRegisterPlugin);
    const PluginFactoryEntry table[] = {{"Host.ByName", Making("by name")}, {"", nullptr}};
    ASSERT_TRUE(registerPlugin(table));
    EXPECT_EQ(KindOf(CreatePlugin("Host.ByName")), "by name");
    ASSERT_TRUE(unregisterPlugin(table));
}
