// One XML element, as a small value object. Valid while the BrXMLDocument it
// came from lives; every call on a null element is safe and answers null or
// empty, so a loop over siblings ends on IsElementNull().
#pragma once

#include "brindle/BrXmlAttribute.h"

#include <string>

namespace tinyxml2 {
class XMLElement;
}

class BrXmlElement {
public:
    BrXmlElement() = default;
    explicit BrXmlElement(const tinyxml2::XMLElement* element) : element_(element) {}

    bool IsElementNull() const { return element_ == nullptr; }
    // First child element of that name; "" matches any name.
    BrXmlElement FirstNode(const std::string& name) const;
    // Next sibling element of that name; "" matches any name.
    BrXmlElement NextSiblingElement(const std::string& name) const;
    // The element's text (empty when it has none).
    std::string Value() const;
    // The element's tag name.
    std::string Name() const;
    BrXmlAttribute FirstAttribute(const std::string& name) const;

private:
    const tinyxml2::XMLElement* element_ = nullptr;
};
