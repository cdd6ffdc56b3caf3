#include "win/ModuleSystem.h"
#include "win/WinModule.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// The folder of the test program, where the build puts the test module.
std::string ProgramFolder()
{
    return std::filesystem::canonical("/proc/self/exe").parent_path().string();
}

// Plays a loader: records every call and keeps reference counts.
class FakeModules : public Win::ModuleSystem {
public:
    void* Open(const std::string& path, bool onlyIfLoaded) override
    {
        opened.push_back(path);
        const auto it = refs.find(path);
        if (it == refs.end()) {
            if (onlyIfLoaded || loadable.count(path) == 0) {
                return nullptr;
            }
            refs[path] = 0;
        }
        ++refs[path];
        return &refs[path];  // stable address per module
    }
    bool Close(void* handle) override
    {
        for (auto it = refs.begin(); it != refs.end(); ++it) {
            if (&it->second == handle) {
                if (--it->second == 0) {
                    refs.erase(it);
                }
                return true;
            }
        }
        return false;
    }
    void* Symbol(void*, const char*) override { return nullptr; }
    bool ExecutablePath(std::string& path) override
    {
        path = exe;
        return !exe.empty();
    }
    bool ModulePath(void*, std::string&) override { return false; }

    std::map<std::string, int> refs;
    std::map<std::string, bool> loadable;
    std::vector<std::string> opened;
    std::string exe;
};

}  // namespace

TEST(WinModule, LoadsLooksUpAndFreesAModuleNamedTheWindowsWay)
{
    const std::wstring path = Wide(ProgramFolder()) + L"\\WinTestModule.dll";
    EXPECT_EQ(GetModuleHandleW(L"WinTestModule.dll"), nullptr);

    const HMODULE module = LoadLibraryW(path.c_str());
    ASSERT_NE(module, nullptr);
    using Answer = int (*)();
    const auto answer = reinterpret_cast<Answer>(GetProcAddress(module, "WinTestModuleAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);

    wchar_t buffer[PATH_MAX] = {};
    const DWORD len = GetModuleFileNameW(module, buffer, PATH_MAX);
    EXPECT_EQ(Narrow(std::wstring(buffer, len)), ProgramFolder() + "/libWinTestModule.so");

    // Finding it by name takes no reference of its own: one FreeLibrary
    // unloads it, however often it was looked up.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(GetModuleHandleW((Wide(ProgramFolder()) + L"/WinTestModule.dll").c_str()), module);
    }
    EXPECT_EQ(FreeLibrary(module), TRUE);
    EXPECT_EQ(GetModuleHandleW((Wide(ProgramFolder()) + L"/WinTestModule.dll").c_str()), nullptr);
    EXPECT_EQ(FreeLibrary(nullptr), FALSE);
    EXPECT_EQ(LoadLibraryW(L"NoSuchModule.dll"), nullptr);
}

TEST(WinModule, TheProgramsOwnPath)
{
    wchar_t buffer[PATH_MAX] = {};
    const DWORD len = GetModuleFileNameW(nullptr, buffer, PATH_MAX);
    ASSERT_GT(len, 0u);
    const std::string exe = std::filesystem::canonical("/proc/self/exe").string();
    EXPECT_EQ(Narrow(buffer), exe);
    EXPECT_NE(GetModuleHandleW(nullptr), nullptr);
    wchar_t again[PATH_MAX] = {};
    EXPECT_EQ(GetModuleFileNameW(GetModuleHandleW(nullptr), again, PATH_MAX), len);

    // A path that does not fit with its NUL is a failure, never a cut path.
    wchar_t small[PATH_MAX] = {};
    EXPECT_EQ(GetModuleFileNameW(nullptr, small, len), 0u);
    EXPECT_EQ(small[0], L'\0');
    EXPECT_EQ(GetModuleFileNameW(nullptr, small, len + 1), len);
}

TEST(WinModule, RemovesTheLastPathElement)
{
    const struct {
        const wchar_t* path;
        HRESULT result;
        const wchar_t* after;
    } cases[] = {
        {L"/opt/host/bin/host", S_OK, L"/opt/host/bin"},
        {L"C:\\Program Files\\Host\\host.exe", S_OK, L"C:\\Program Files\\Host"},
        {L"/host", S_OK, L"/"},
        {L"C:\\host.exe", S_OK, L"C:\\"},
        {L"host", S_OK, L""},
        {L"/", S_FALSE, L"/"},
        {L"C:\\", S_FALSE, L"C:\\"},
        {L"", S_FALSE, L""},
    };
    for (const auto& c : cases) {
        wchar_t buffer[260] = {};
        std::wcsncpy(buffer, c.path, 259);
        EXPECT_EQ(PathCchRemoveFileSpec(buffer, 260), c.result) << Narrow(c.path);
        EXPECT_EQ(std::wstring(buffer), c.after) << Narrow(c.path);
    }
    wchar_t unterminated[4] = {L'a', L'/', L'b', L'c'};
    EXPECT_EQ(PathCchRemoveFileSpec(unterminated, 4), E_INVALIDARG);
    EXPECT_EQ(PathCchRemoveFileSpec(nullptr, 260), E_INVALIDARG);
}

TEST(WinModule, TheLoaderCanBeReplaced)
{
    FakeModules fake;
    fake.exe = "/opt/host/bin/host";
    fake.loadable["/opt/host/bin/libKestoPluginsManager.so"] = true;
    Win::ScopedModuleSystem scoped(fake);

    EXPECT_EQ(GetModuleHandleW(L"KestoPluginsManager.dll"), nullptr);
    wchar_t folder[260] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, folder, 260), 0u);
    ASSERT_EQ(PathCchRemoveFileSpec(folder, 260), S_OK);
    const std::wstring path = std::wstring(folder) + L"\\KestoPluginsManager.dll";
    const HMODULE module = LoadLibraryW(path.c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(fake.refs["/opt/host/bin/libKestoPluginsManager.so"], 1);
    EXPECT_EQ(FreeLibrary(module), TRUE);
    EXPECT_TRUE(fake.refs.empty());
    EXPECT_EQ(fake.opened,
              (std::vector<std::string>{"libKestoPluginsManager.so", "/opt/host/bin/libKestoPluginsManager.so"}));
}
