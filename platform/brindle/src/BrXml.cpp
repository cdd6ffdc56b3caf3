#include "brindle/BrXMLDocument.h"

#include <tinyxml2.h>

namespace {
const char* NameOrAny(const std::string& name)
{
    return name.empty() ? nullptr : name.c_str();
}
}  // namespace

std::string BrXmlAttribute::Value() const
{
    if (attribute_ == nullptr || attribute_->Value() == nullptr) {
        return {};
    }
    return attribute_->Value();
}

BrXmlElement BrXmlElement::FirstNode(const std::string& name) const
{
    if (element_ == nullptr) {
        return BrXmlElement();
    }
    return BrXmlElement(element_->FirstChildElement(NameOrAny(name)));
}

BrXmlElement BrXmlElement::NextSiblingElement(const std::string& name) const
{
    if (element_ == nullptr) {
        return BrXmlElement();
    }
    return BrXmlElement(element_->NextSiblingElement(NameOrAny(name)));
}

std::string BrXmlElement::Value() const
{
    if (element_ == nullptr || element_->GetText() == nullptr) {
        return {};
    }
    return element_->GetText();
}

std::string BrXmlElement::Name() const
{
    if (element_ == nullptr || element_->Name() == nullptr) {
        return {};
    }
    return element_->Name();
}

BrXmlAttribute BrXmlElement::FirstAttribute(const std::string& name) const
{
    if (element_ == nullptr || name.empty()) {
        return BrXmlAttribute();
    }
    for (const tinyxml2::XMLAttribute* a = element_->FirstAttribute(); a != nullptr; a = a->Next()) {
        if (name == a->Name()) {
            return BrXmlAttribute(a);
        }
    }
    return BrXmlAttribute();
}

BrXMLDocument::BrXMLDocument() : doc_(std::make_unique<tinyxml2::XMLDocument>()) {}

BrXMLDocument::~BrXMLDocument() = default;

BrXmlError BrXMLDocument::LoadFile(const std::string& path)
{
    doc_ = std::make_unique<tinyxml2::XMLDocument>();
    switch (doc_->LoadFile(path.c_str())) {
    case tinyxml2::XML_SUCCESS:
        return BR_XML_SUCCESS;
    case tinyxml2::XML_ERROR_FILE_NOT_FOUND:
        return BR_XML_ERROR_FILE_NOT_FOUND;
    case tinyxml2::XML_ERROR_FILE_COULD_NOT_BE_OPENED:
    case tinyxml2::XML_ERROR_FILE_READ_ERROR:
        return BR_XML_ERROR_FILE_READ;
    default:
        return BR_XML_ERROR_PARSING;
    }
}

BrXmlElement BrXMLDocument::FirstNode(const std::string& name) const
{
    return BrXmlElement(doc_->FirstChildElement(NameOrAny(name)));
}
