// The lunar calendar's data for 1900 to 2100, index year - 1900, generated
// from the data files in src/time/data/ (scripts/gen_lunar_tables.py).
#pragma once

#include <cstdint>

namespace Lumera::LunarTables {

constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2100;
constexpr int kYearCount = kLastYear - kFirstYear + 1;

// Bits 0-3: the leap month (0 = none); bit 16 - m: lunar month m (1-12) has
// 30 days, else 29; bit 16: the leap month has 30 days.
extern const std::uint32_t kLunarYearInfo[kYearCount];

// 30 hexadecimal digits: six groups of five; group k written in decimal has
// six digits, the days of month of terms 4k+1 (one digit), 4k+2 (two),
// 4k+3 (one) and 4k+4 (two). Terms 2m-1 and 2m fall in Gregorian month m.
extern const char* const kSolarTermInfo[kYearCount];

}  // namespace Lumera::LunarTables
