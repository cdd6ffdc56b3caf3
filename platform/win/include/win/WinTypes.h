// The few Windows types and calls the service was written against, mapped
// onto the C++ standard library and POSIX. Reentrant; any thread.
#pragma once

#include <cstdint>

// Every integer stored in a row cell or read from JSON is exactly this type.
using __int64 = std::int64_t;

using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using UINT = std::uint32_t;
using BOOL = int;
using DWORD_PTR = std::uintptr_t;
using HRESULT = std::int32_t;

// Macros, as on Windows, so that a C header defining them too agrees.
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Broken-down local time as Windows' GetLocalTime fills it.
struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;      // 1..12
    WORD wDayOfWeek;  // 0 = Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// Fills st with the current local time.
void GetLocalTime(SYSTEMTIME* st);

// Blocks the calling thread for the given number of milliseconds.
void Sleep(DWORD milliseconds);
