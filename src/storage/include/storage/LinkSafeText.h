// Log form of a text that may hold links: every URL ("scheme://...") is cut
// to its scheme and host (user information dropped), so meeting links and
// their tokens never reach the log. Reentrant.
#pragma once

#include <string>
#include <string_view>

namespace Lumera {

// "join https://meet.example.com/j/123?pwd=x now" -> "join https://meet.example.com now"
std::string LinkSafeText(std::string_view text);

}  // namespace Lumera
