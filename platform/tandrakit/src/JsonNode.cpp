#include "tandrakit/JsonNode.h"

bool JsonNode::NestsDeeperThan(const std::string& text, int limit)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return true;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

JsonNode::JsonNode(const nlohmann::json& value) : value_(value) {}

bool JsonNode::Parse(const std::string& text)
{
    if (NestsDeeperThan(text, kMaxDepth)) {
        value_ = nullptr;
        return false;
    }
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded()) {
        value_ = nullptr;
        return false;
    }
    value_ = std::move(parsed);
    return true;
}

std::string JsonNode::GetJsonStr() const
{
    return value_.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void JsonNode::AddValue(const std::string& name, const JsonNode& node)
{
    value_[name] = node.value_;
}

void JsonNode::AddValue(const JsonNode& node)
{
    value_.push_back(node.value_);
}

void JsonNode::AddValue(const std::string& name, const std::vector<JsonNode>& nodes)
{
    nlohmann::json array = nlohmann::json::array();
    for (const auto& node : nodes) {
        array.push_back(node.value_);
    }
    value_[name] = std::move(array);
}

void JsonNode::AddValue(const std::string& name, const std::vector<__int64>& values)
{
    nlohmann::json array = nlohmann::json::array();
    for (const __int64 v : values) {
        array.push_back(v);
    }
    value_[name] = std::move(array);
}

void JsonNode::AddValue(const std::string& name, const char* text)
{
    if (text == nullptr) {
        value_[name] = nullptr;
    } else {
        value_[name] = std::string(text);
    }
}

bool JsonNode::GetValue(std::map<std::string, JsonNode>& out) const
{
    if (!value_.is_object()) {
        return false;
    }
    std::map<std::string, JsonNode> members;
    for (auto it = value_.begin(); it != value_.end(); ++it) {
        members.emplace(it.key(), JsonNode(it.value()));
    }
    out = std::move(members);
    return true;
}

bool JsonNode::GetValue(std::vector<JsonNode>& out) const
{
    if (!value_.is_array()) {
        return false;
    }
    std::vector<JsonNode> elements;
    elements.reserve(value_.size());
    for (const auto& element : value_) {
        elements.emplace_back(element);
    }
    out = std::move(elements);
    return true;
}

const nlohmann::json* JsonNode::FindMember(const std::string& name) const
{
    if (!value_.is_object()) {
        return nullptr;
    }
    const auto it = value_.find(name);
    return it == value_.end() ? nullptr : &*it;
}
