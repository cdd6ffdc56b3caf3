/*
 * Builds a temporary folder tree, points environment variables at it and undoes both at the end.
 * Every variable change passes through SetEnv, which notes the earlier value in saved_ before its
 * first write. The destructor puts those values back and deletes the tree.
 */
#include "testsupport/TestEnvironment.h"

#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <system_error>

namespace Lumera::Test {

namespace {
std::optional<std::string> GetEnv(const std::string& name)
{
    const char* v = std::getenv(name.c_str());
    if (v == nullptr) {
        return std::nullopt;
    }
    return std::string(v);
}
}  // namespace

TestEnvironment::TestEnvironment(const std::string& timeZone)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "lumera-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so pattern holds the real folder name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    root_ = pattern;
    appData_ = root_ / "appdata";
    programData_ = root_ / "programdata";
    module_ = root_ / "module";
    std::filesystem::create_directories(appData_);
    std::filesystem::create_directories(programData_);
    std::filesystem::create_directories(module_);

    // The build puts config/ beside the test binaries; ctest names that folder.
    if (const auto built = GetEnv("LUMERA_MODULE_DIR")) {
        std::error_code ec;
        const std::filesystem::path config = std::filesystem::path(*built) / "config";
        if (std::filesystem::is_directory(config, ec)) {
            std::filesystem::copy(config, module_ / "config", std::filesystem::copy_options::recursive, ec);
        }
    }
    SetEnv("LUMERA_APPDATA_DIR", appData_.string());
    SetEnv("LUMERA_PROGRAMDATA_DIR", programData_.string());
    // The build's folder was read from this variable above, so redirecting it has to come after
    // the copy.
    SetEnv("LUMERA_MODULE_DIR", module_.string());
    SetTimeZone(timeZone);
}

TestEnvironment::~TestEnvironment()
{
    for (const auto& [name, value] : saved_) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    // TZ may have changed back in the loop, and tzset makes the C library take it up.
    tzset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

void TestEnvironment::SetTimeZone(const std::string& timeZone)
{
    SetEnv("TZ", timeZone);
    tzset();
}

void TestEnvironment::SetEnv(const std::string& name, const std::optional<std::string>& value)
{
    // Only the first change of a name is noted: TZ set twice still goes back to its value from
    // before the object.
    if (saved_.find(name) == saved_.end()) {
        saved_[name] = GetEnv(name);
    }
    if (value) {
        setenv(name.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
}

}  // namespace Lumera::Test
