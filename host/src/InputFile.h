// Reads a file that comes from outside the program (a sample calendar, a
// record or the state of a folder cloud): only a regular file is opened,
// never a FIFO, a device or a folder (which could block or be endless),
// only up to a size bound, and JSON only up to a nesting depth (deeper
// documents exhaust the stack of whoever writes them out again). Any
// thread.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace LumeraHost {

class InputFile {
public:
    static constexpr std::uintmax_t kDefaultMaxBytes = 16u << 20;
    // Records and samples nest a few levels; this leaves ample room.
    static constexpr int kMaxDepth = 64;

    InputFile() = delete;

    // The whole file into text; false with a one-line reason (naming the
    // path) in error when it is missing, not a regular file, larger than
    // maxBytes or unreadable.
    static bool Read(const std::string& path, std::string& text, std::string& error,
                     std::uintmax_t maxBytes = kDefaultMaxBytes);

    // Parses text as JSON nested at most maxDepth arrays and objects deep;
    // false with a reason ("is not JSON", "nests deeper than 64 levels").
    static bool ParseJson(const std::string& text, nlohmann::json& value, std::string& reason,
                          int maxDepth = kMaxDepth);
    // Read, then ParseJson; the reason names the path.
    static bool ReadJson(const std::string& path, nlohmann::json& value, std::string& error,
                         std::uintmax_t maxBytes = kDefaultMaxBytes);
};

}  // namespace LumeraHost
