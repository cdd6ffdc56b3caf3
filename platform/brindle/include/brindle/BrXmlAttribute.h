// One attribute of an XML element, as a small value object. Valid while the
// BrXMLDocument it came from lives; every call on a null attribute is safe.
#pragma once

#include <string>

namespace tinyxml2 {
class XMLAttribute;
}

class BrXmlAttribute {
public:
    BrXmlAttribute() = default;
    explicit BrXmlAttribute(const tinyxml2::XMLAttribute* attribute) : attribute_(attribute) {}

    // True when the attribute is missing.
    bool IsAttributeNull() const { return attribute_ == nullptr; }
    // The attribute's text; empty for a null attribute.
    std::string Value() const;

private:
    const tinyxml2::XMLAttribute* attribute_ = nullptr;
};
