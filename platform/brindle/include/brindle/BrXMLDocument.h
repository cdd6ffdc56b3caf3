// An XML document read from a file, over tinyxml2. Owns the parsed tree that
// its elements point into; not copyable. One thread at a time.
#pragma once

#include "brindle/BrXmlElement.h"

#include <memory>
#include <string>

namespace tinyxml2 {
class XMLDocument;
}

// Result of loading a document; 0 means loaded.
enum BrXmlError {
    BR_XML_SUCCESS = 0,
    BR_XML_ERROR_FILE_NOT_FOUND = 1,
    BR_XML_ERROR_FILE_READ = 2,
    BR_XML_ERROR_PARSING = 3,
};

class BrXMLDocument {
public:
    BrXMLDocument();
    ~BrXMLDocument();
    BrXMLDocument(const BrXMLDocument&) = delete;
    BrXMLDocument& operator=(const BrXMLDocument&) = delete;

    // Reads and parses the file at the full path; elements from an earlier
    // load become invalid.
    BrXmlError LoadFile(const std::string& path);
    // First top-level element of that name; "" matches any name.
    BrXmlElement FirstNode(const std::string& name) const;

private:
    std::unique_ptr<tinyxml2::XMLDocument> doc_;
};
