#include "calendarlayout/MyException.h"

#include <utility>

MyException::MyException(uint32_t code, std::string message) : code_(code), message_(std::move(message)) {}

MyException::~MyException() = default;

const char* MyException::what() const noexcept
{
    return message_.c_str();
}
