// The typed member access of JsonNode. Every getter reports a missing or
// mistyped value as false, leaves its output untouched (except where a
// vector getter says otherwise), and never throws or logs.
#include "tandrakit/JsonNumber.h"
#include "tandrakit/JsonNode.h"

#include <exception>

namespace {

bool ToInt(const nlohmann::json& v, int& out)
{
    if (v.is_boolean()) {
        out = v.get<bool>() ? 1 : 0;
        return true;
    }
    return Lumera::JsonNumberTo<int>(v, out);
}

bool ToInt64(const nlohmann::json& v, __int64& out)
{
    return Lumera::JsonNumberTo<__int64>(v, out);
}

bool ToString(const nlohmann::json& v, std::string& out)
{
    if (!v.is_string()) {
        return false;
    }
    out = v.get<std::string>();
    return true;
}

// Appends the elements of array to out, each through convert; stops with
// false at the first element that does not convert.
template <typename T, typename Convert>
bool AppendElements(const nlohmann::json& array, std::vector<T>& out, Convert convert)
{
    if (!array.is_array()) {
        return false;
    }
    for (const auto& element : array) {
        T value{};
        if (!convert(element, value)) {
            return false;
        }
        out.push_back(std::move(value));
    }
    return true;
}

}  // namespace

template <>
bool JsonNode::GetValue<int>(const std::string& name, int& out) const
{
    return ReadMember(name, [&out](const nlohmann::json& v) { return ToInt(v, out); });
}

template <>
bool JsonNode::GetValue<__int64>(const std::string& name, __int64& out) const
{
    return ReadMember(name, [&out](const nlohmann::json& v) { return ToInt64(v, out); });
}

template <>
bool JsonNode::GetValue<std::string>(const std::string& name, std::string& out) const
{
    return ReadMember(name, [&out](const nlohmann::json& v) { return ToString(v, out); });
}

// The list getters empty out first, whatever the member holds.
template <>
bool JsonNode::GetValue<std::vector<std::string>>(const std::string& name, std::vector<std::string>& out) const
{
    out.clear();
    return ReadMember(name, [&out](const nlohmann::json& v) { return AppendElements(v, out, ToString); });
}

template <>
bool JsonNode::GetValue<std::vector<__int64>>(const std::string& name, std::vector<__int64>& out) const
{
    out.clear();
    return ReadMember(name, [&out](const nlohmann::json& v) { return AppendElements(v, out, ToInt64); });
}

template <>
bool JsonNode::GetValue<std::string>(std::string& out) const
{
    try {
        return ToString(value_, out);
    } catch (const std::exception&) {
        return false;
    }
}

template <>
bool JsonNode::GetValue<__int64>(__int64& out) const
{
    try {
        return ToInt64(value_, out);
    } catch (const std::exception&) {
        return false;
    }
}

template <>
bool JsonNode::GetValue<std::vector<__int64>>(std::vector<__int64>& out) const
{
    try {
        // Appends to what out already holds.
        return AppendElements(value_, out, ToInt64);
    } catch (const std::exception&) {
        return false;
    }
}

template <>
bool JsonNode::GetValue<std::map<std::string, __int64>>(std::map<std::string, __int64>& out) const
{
    try {
        if (!value_.is_object()) {
            return false;
        }
        std::map<std::string, __int64> members;
        for (auto it = value_.begin(); it != value_.end(); ++it) {
            __int64 v = 0;
            if (!ToInt64(it.value(), v)) {
                return false;
            }
            members.emplace(it.key(), v);
        }
        out = std::move(members);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

template <>
bool JsonNode::GetValue<std::map<std::string, nlohmann::json>>(std::map<std::string, nlohmann::json>& out) const
{
    try {
        if (!value_.is_object()) {
            return false;
        }
        std::map<std::string, nlohmann::json> members;
        for (auto it = value_.begin(); it != value_.end(); ++it) {
            members.emplace(it.key(), it.value());
        }
        out = std::move(members);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

template <>
void JsonNode::AddValue<__int64>(const std::string& name, const __int64& value)
{
    value_[name] = value;
}

template <>
void JsonNode::AddValue<int>(const std::string& name, const int& value)
{
    value_[name] = value;
}

template <>
void JsonNode::AddValue<std::string>(const std::string& name, const std::string& value)
{
    value_[name] = value;
}

template <>
void JsonNode::AddValue<std::nullptr_t>(const std::string& name, const std::nullptr_t&)
{
    value_[name] = nullptr;
}

template <>
void JsonNode::AddValue<__int64>(const __int64& value)
{
    value_.push_back(value);
}
