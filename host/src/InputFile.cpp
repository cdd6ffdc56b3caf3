#include "InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace LumeraHost {

bool InputFile::Read(const std::string& path, std::string& text, std::string& error, std::uintmax_t maxBytes)
{
    // O_NONBLOCK: opening a FIFO without a writer must not hang; the type
    // is then checked on the open descriptor, so a swapped path cannot slip
    // past the check.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    if (!ok) {
        error = "cannot read " + path + ": " + std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        error = path + " is not a regular file";
        ok = false;
    } else if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
        error = path + " is larger than " + std::to_string(maxBytes) + " bytes";
        ok = false;
    }
    if (ok) {
        text.clear();
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                error = "cannot read " + path + ": " + std::strerror(errno);
                ok = false;
                break;
            }
            if (n == 0) {
                break;
            }
            // The file may grow while it is read.
            if (text.size() + static_cast<std::size_t>(n) > maxBytes) {
                error = path + " is larger than " + std::to_string(maxBytes) + " bytes";
                ok = false;
                break;
            }
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return ok;
}

bool InputFile::ParseJson(const std::string& text, nlohmann::json& value, std::string& reason, int maxDepth)
{
    // The callback sees every value with its depth; a too deep one is
    // dropped at once, so nothing deep is ever built.
    bool tooDeep = false;
    const nlohmann::json::parser_callback_t limit = [&tooDeep, maxDepth](int depth, nlohmann::json::parse_event_t event,
                                                                          nlohmann::json&) {
        if (depth >= maxDepth && (event == nlohmann::json::parse_event_t::object_start ||
                                  event == nlohmann::json::parse_event_t::array_start)) {
            tooDeep = true;
        }
        return !tooDeep;
    };
    nlohmann::json parsed = nlohmann::json::parse(text, limit, false);
    if (tooDeep) {
        reason = "nests deeper than " + std::to_string(maxDepth) + " levels";
        return false;
    }
    if (parsed.is_discarded()) {
        reason = "is not JSON";
        return false;
    }
    value = std::move(parsed);
    return true;
}

bool InputFile::ReadJson(const std::string& path, nlohmann::json& value, std::string& error, std::uintmax_t maxBytes)
{
    std::string text;
    if (!Read(path, text, error, maxBytes)) {
        return false;
    }
    std::string reason;
    if (!ParseJson(text, value, reason)) {
        error = path + " " + reason;
        return false;
    }
    return true;
}

}  // namespace LumeraHost
