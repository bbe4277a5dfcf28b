/*
 * Reaches the parser through the XML module: parse and canParse load it on demand, and rootElement
 * searches the tree a parsed document carries.
 */
#include "xml/XMLDocument.h"

#include "xml/XMLModule.h"

namespace Orvex {

std::unique_ptr<XMLDocument> XMLDocument::parse(std::string_view bytes, const Options& options, Failure* failure)
{
    String reason;
    const XMLModule* module = loadModule<XMLModule>(&reason);
    if (!module) {
        if (failure)
            failure->unavailable = reason;
        return nullptr;
    }
    return module->parse(bytes, options, failure);
}

bool XMLDocument::canParse(String* reason)
{
    return loadModule<XMLModule>(reason) != nullptr;
}

const XMLNode* XMLDocument::rootElement() const
{
    // Comments or instructions may stand before the root, so taking the first child is not enough.
    for (const XMLNode& child : m_tree.children) {
        if (child.kind == XMLNode::Kind::Element)
            return &child;
    }
    return nullptr;
}

} // namespace Orvex
