// A stand-in for the companion notes application: a registered program that
// records the arguments it was started with. For the tests of the notes
// launcher and of the handlers that reach it. Main thread.
#pragma once

#include "brindle/BrProcess.h"
#include "brindle/DERegistry.h"
#include "brindle/DEText.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace Lumera::Test {

// The notes application's Run value, as the launcher reads it.
inline bool RegisterNotesProgram(const std::string& path)
{
    return DE::Registry::SetValue(HKEY_USERS,
                                  BRPROCESS::GetCurrentUserSidstr() + L"\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
                                  L"velmontnote", DE::UTF8ToUnicode(path), KEY_ALL_ACCESS);
}

// Waits, bounded, until condition holds: a started program runs on its own.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class FakeNotesProgram {
public:
    // Writes the program into folder/notes and registers it.
    explicit FakeNotesProgram(const std::filesystem::path& folder)
        : program_(folder / "notes" / "velmont-notes"), record_(folder / "notes" / "words")
    {
        namespace fs = std::filesystem;
        fs::create_directories(program_.parent_path());
        // The record is renamed into place, so a reader never sees half of it.
        std::ofstream(program_) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record_.string() << ".tmp' && mv '"
                                << record_.string() << ".tmp' '" << record_.string() << "'\n";
        fs::permissions(program_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
        registered_ = RegisterNotesProgram(program_.string());
    }

    bool Registered() const { return registered_; }
    const std::filesystem::path& Program() const { return program_; }

    // The arguments of the last start, one a line, or "" when the program did
    // not write them in time; the record is then removed for the next start.
    std::string TakeWords() const
    {
        if (!WaitUntil([&] { return std::filesystem::exists(record_); })) {
            return {};
        }
        std::ostringstream words;
        words << std::ifstream(record_).rdbuf();
        std::filesystem::remove(record_);
        return words.str();
    }

private:
    std::filesystem::path program_;
    std::filesystem::path record_;
    bool registered_ = false;
};

}  // namespace Lumera::Test
