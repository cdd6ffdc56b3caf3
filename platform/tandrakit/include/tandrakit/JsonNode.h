// One JSON value (null, object, array, string, number or boolean): the
// document type at every boundary of the service. A value type; an object
// keeps its members sorted by name, so the text it writes lists them in
// ascending byte order whatever the order of setting. Not synchronised: a
// node belongs to one thread at a time.
//
// Of the typed getters and setters for plain values (the member templates)
// only the specialisations declared below exist.
#pragma once

#include "win/WinTypes.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <exception>
#include <map>
#include <type_traits>
#include <string>
#include <vector>

class JsonNode {
public:
    // An empty node (JSON null); it becomes an object on the first keyed
    // AddValue and an array on the first appending AddValue.
    JsonNode() = default;
    explicit JsonNode(const nlohmann::json& value);
    JsonNode(const JsonNode&) = default;
    JsonNode(JsonNode&&) noexcept = default;
    JsonNode& operator=(const JsonNode&) = default;
    JsonNode& operator=(JsonNode&&) noexcept = default;
    ~JsonNode() = default;

    // Arrays and objects nested deeper than this are refused by Parse: the
    // JSON library copies, compares and writes values recursively, so a
    // deeper document would exhaust the stack.
    static constexpr int kMaxDepth = 512;

    // Whether the brackets of text nest deeper than limit, brackets inside
    // strings not counted: one pass over the bytes, nothing built. Exact for
    // valid JSON; for other text the parser gives the verdict.
    static bool NestsDeeperThan(const std::string& text, int limit);

    // True when text is one JSON document, nested at most kMaxDepth deep,
    // which the node then holds; on false the node holds no value (null).
    bool Parse(const std::string& text);

    // Compact JSON text (no blanks, members sorted); invalid UTF-8 in a
    // string is replaced, never thrown.
    std::string GetJsonStr() const;

    // Member name = node's value, replacing an existing member. Throws the
    // JSON library's type error when this node holds a non-object value.
    void AddValue(const std::string& name, const JsonNode& node);
    // Appends node's value to this array (null becomes an array first).
    void AddValue(const JsonNode& node);
    // Member name = array of the nodes' values, in vector order.
    void AddValue(const std::string& name, const std::vector<JsonNode>& nodes);
    // Member name = array of the numbers, in vector order.
    void AddValue(const std::string& name, const std::vector<__int64>& values);
    // Member name = the characters up to the terminating zero (a literal
    // such as "" gives the empty string, never null; nullptr gives null).
    void AddValue(const std::string& name, const char* text);

    // Every member of this object as name to node, in name order; false when
    // the node is not an object.
    bool GetValue(std::map<std::string, JsonNode>& out) const;
    // The elements of this array, in order, replacing out; false when the
    // node is not an array.
    bool GetValue(std::vector<JsonNode>& out) const;

    // Typed access to member name. False, out untouched, when the node is no
    // object, the member is missing or does not convert; never throws.
    template <typename T>
    bool GetValue(const std::string& name, T& out) const;
    // Typed access to the node's own value.
    template <typename T>
    bool GetValue(T& out) const;
    // Member name = value (a null node becomes an object first).
    template <typename T>
    void AddValue(const std::string& name, const T& value);
    // Appends value to this array (a null node becomes an array first).
    template <typename T>
    void AddValue(const T& value);

    bool IsNull() const { return value_.is_null(); }
    bool IsObject() const { return value_.is_object(); }
    bool IsArray() const { return value_.is_array(); }
    const nlohmann::json& Json() const { return value_; }

private:
    // Member name when this node is an object that has it, else nullptr.
    const nlohmann::json* FindMember(const std::string& name) const;
    // Member name read through read(member); false when it is missing, read
    // refuses it or anything throws.
    template <typename Read>
    bool ReadMember(const std::string& name, Read read) const noexcept
    {
        try {
            const nlohmann::json* member = FindMember(name);
            return member != nullptr && read(*member);
        } catch (const std::exception&) {
            return false;
        }
    }

    nlohmann::json value_;
};

// Character arrays (a fixed text field of a record): the characters up to
// the terminating zero. Every other type has a specialisation below or none.
template <typename T>
void JsonNode::AddValue(const std::string& name, const T& value)
{
    static_assert(std::is_array_v<T> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>,
                  "JsonNode::AddValue: no typed setter for this type");
    AddValue(name, static_cast<const char*>(value));
}

// The typed access.
template <> bool JsonNode::GetValue<int>(const std::string& name, int& out) const;
template <> bool JsonNode::GetValue<__int64>(const std::string& name, __int64& out) const;
template <> bool JsonNode::GetValue<std::string>(const std::string& name, std::string& out) const;
template <> bool JsonNode::GetValue<std::vector<std::string>>(const std::string& name, std::vector<std::string>& out) const;
template <> bool JsonNode::GetValue<std::vector<__int64>>(const std::string& name, std::vector<__int64>& out) const;
template <> bool JsonNode::GetValue<std::string>(std::string& out) const;
template <> bool JsonNode::GetValue<__int64>(__int64& out) const;
template <> bool JsonNode::GetValue<std::vector<__int64>>(std::vector<__int64>& out) const;
template <> bool JsonNode::GetValue<std::map<std::string, __int64>>(std::map<std::string, __int64>& out) const;
template <> bool JsonNode::GetValue<std::map<std::string, nlohmann::json>>(std::map<std::string, nlohmann::json>& out) const;

template <> void JsonNode::AddValue<__int64>(const std::string& name, const __int64& value);
template <> void JsonNode::AddValue<int>(const std::string& name, const int& value);
template <> void JsonNode::AddValue<std::string>(const std::string& name, const std::string& value);
template <> void JsonNode::AddValue<std::nullptr_t>(const std::string& name, const std::nullptr_t& value);
template <> void JsonNode::AddValue<__int64>(const __int64& value);

