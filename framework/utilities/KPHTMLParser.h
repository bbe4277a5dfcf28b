#pragma once

#include "utilities/KPHTMLElement.h"
#include <memory>
#include <string_view>
#include <vector>

// The HTML query layer: a document parsed as HTML (the forgiving parser) or as XML (xml/XMLDocument.h), and
// XPath 1.0 queries over it that answer elements. Documents come from outside: nothing is fetched while parsing,
// external entities are not loaded or expanded, and no DTD is read.
class KPHTMLParser final {
public:
    KPHTMLParser(std::string_view bytes, bool isXML);
    ~KPHTMLParser();
    KPHTMLParser(const KPHTMLParser&) = delete;
    KPHTMLParser& operator=(const KPHTMLParser&) = delete;

    bool isValid() const { return m_document != nullptr; }
    // The nodes the query matches, in document order; none for a query that does not compile or a result
    // that is not a node set.
    std::vector<Orvex::RefPtr<KPHTMLElement>> search(const Orvex::String& xpath) const;

private:
    struct Document;
    std::unique_ptr<Document> m_document;
};
