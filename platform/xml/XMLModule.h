#pragma once

#include "modules/ModuleLoader.h"
#include "xml/XMLDocument.h"

namespace Orvex {

// What the XML module (libxml2) offers; see modules/ModuleLoader.h.
struct XMLModule {
    static constexpr ModuleLoader::Description description { "liborvex-xml.so", "orvexXMLModule", 1,
        "XML and HTML documents" };

    int version { 0 };
    // As XMLDocument::parse, once the module is loaded.
    std::unique_ptr<XMLDocument> (*parse)(std::string_view, const XMLDocument::Options&, XMLDocument::Failure*) {
        nullptr
    };
};

} // namespace Orvex
