// The user-interface library's string type, reduced to what the service
// reads: a value wrapper over wide text. Not synchronised; a value type.
#pragma once

#include <string>
#include <utility>

namespace DuiLib {

class CDuiString {
public:
    CDuiString() = default;
    CDuiString(const wchar_t* text) : text_(text != nullptr ? text : L"") {}  // NOLINT: implicit like the original
    CDuiString(std::wstring text) : text_(std::move(text)) {}                   // NOLINT
    CDuiString(const CDuiString&) = default;
    CDuiString(CDuiString&&) noexcept = default;
    CDuiString& operator=(const CDuiString&) = default;
    CDuiString& operator=(CDuiString&&) noexcept = default;
    ~CDuiString() = default;

    // NUL-terminated; valid while the string lives and is not changed.
    const wchar_t* GetData() const { return text_.c_str(); }
    int GetLength() const { return static_cast<int>(text_.size()); }
    bool IsEmpty() const { return text_.empty(); }
    const std::wstring& Str() const { return text_; }

    bool operator==(const CDuiString& other) const { return text_ == other.text_; }
    bool operator!=(const CDuiString& other) const { return text_ != other.text_; }

private:
    std::wstring text_;
};

}  // namespace DuiLib
