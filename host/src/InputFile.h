// Reads a file that comes from outside the program (a sample calendar, a
// record of a folder cloud): only a regular file is opened, never a FIFO,
// a device or a folder (which could block or be endless), and only up to a
// size bound. Any thread.
#pragma once

#include <cstdint>
#include <string>

namespace LumeraHost {

class InputFile {
public:
    static constexpr std::uintmax_t kDefaultMaxBytes = 16u << 20;

    InputFile() = delete;

    // The whole file into text; false with a one-line reason (naming the
    // path) in error when it is missing, not a regular file, larger than
    // maxBytes or unreadable.
    static bool Read(const std::string& path, std::string& text, std::string& error,
                     std::uintmax_t maxBytes = kDefaultMaxBytes);
};

}  // namespace LumeraHost
