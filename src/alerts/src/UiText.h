// The localised user-interface texts the alert code shows (button titles,
// notification headers), as UTF-8. Any thread.
#pragma once

#include <string>

namespace Lumera::AlertText {

inline constexpr const char* kCalendar = "IDS_CALENDAR";
inline constexpr const char* kCorvelCalendar = "IDS_CORVEL_CALENDAR";
inline constexpr const char* kJoinMeeting = "IDS_CORVEL_CALENDAR_JOIN_MEETING";
inline constexpr const char* kDelayRemind = "IDS_CORVEL_CALENDAR_DELAY_REMIND";

// The text of a string id in the current UI language; "" when unknown.
std::string Localised(const char* id);

}  // namespace Lumera::AlertText
