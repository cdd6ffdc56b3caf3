// The layout engine's failure. Every stage reports a broken precondition by
// logging it and throwing this; the calculation catches it and returns an
// empty result, so it never leaves the library through calculateCoordinates.
#pragma once

#include "calendarlayout/LayoutExport.h"

#include <cstdint>
#include <exception>
#include <string>

class LUMERA_LAYOUT_EXPORT MyException : public std::exception {
public:
    enum Code : uint32_t {
        NULLPTR_ERROR = 0,
        TIME_ORDER_ERROR = 1,
        INPUT_TYPE_ERROR = 2,
        RUN_CONDITION_ERROR = 3,
        EMPTY_LIST_ERROR = 4,
    };

    MyException(uint32_t code, std::string message);
    MyException(const MyException&) = default;
    MyException& operator=(const MyException&) = default;
    MyException(MyException&&) noexcept = default;
    MyException& operator=(MyException&&) noexcept = default;
    ~MyException() override;

    uint32_t code() const noexcept { return code_; }
    const char* what() const noexcept override;

private:
    uint32_t code_;
    std::string message_;
};
