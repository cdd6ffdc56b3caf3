// Hermetic surroundings for one test: a temporary folder holding the
// application-data, program-data and module folders (pointed to by the
// service's environment overrides) and a fixed time zone. Restores the
// previous environment and removes the folder when destroyed. Main thread.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace Lumera::Test {

class TestEnvironment {
public:
    // Creates the folders and sets TZ to timeZone (an IANA name).
    explicit TestEnvironment(const std::string& timeZone = "Asia/Shanghai");
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    const std::filesystem::path& Root() const { return root_; }
    const std::filesystem::path& AppDataDir() const { return appData_; }
    const std::filesystem::path& ProgramDataDir() const { return programData_; }
    // The module folder; it holds a copy of the build's config/ folder.
    const std::filesystem::path& ModuleDir() const { return module_; }

    // Sets the process time zone (TZ and tzset()).
    void SetTimeZone(const std::string& timeZone);
    // Sets or, with nullopt, unsets an environment variable until destruction.
    void SetEnv(const std::string& name, const std::optional<std::string>& value);

private:
    std::filesystem::path root_;
    std::filesystem::path appData_;
    std::filesystem::path programData_;
    std::filesystem::path module_;
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace Lumera::Test
