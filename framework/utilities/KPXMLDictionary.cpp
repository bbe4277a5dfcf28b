/*
 * Turns an XML document into nested dictionaries: attributes under "_" and their name, child
 * elements under their own name, text under "__text". The document is parsed in recovering mode,
 * then one recursive walk builds each element's value from its children's. The root's entries are
 * finally copied into a new dictionary after "__name".
 */
#include "utilities/KPXMLDictionary.h"

#include "runtime/Array.h"
#include "utilities/NSStringExtended.h"
#include "xml/XMLDocument.h"

using namespace Orvex;

namespace {

// The first value is stored bare, and a second under the same key turns the entry into an array:
// "1", then ["1", "2"]. Element values are texts or dictionaries, so an array found here is a list
// gathered earlier.
void xmlDictionaryAdd(Dictionary& dictionary, const String& key, Value value)
{
    Value existing = dictionary.get(key);
    if (!existing) {
        dictionary.set(key, std::move(value));
        return;
    }
    if (auto* list = existing.as<Array>(); list && list->isMutable()) {
        list->append(std::move(value));
        return;
    }
    dictionary.set(key, Value(Array::create({ existing, std::move(value) })));
}

// The element's dictionary, or its text when it has neither attributes nor child elements.
Value xmlDictionaryValue(const XMLNode& element, int depth)
{
    auto dictionary = Dictionary::create();
    bool hasStructure = !element.attributes.empty();
    for (const XMLNode::Attribute& attribute : element.attributes)
        dictionary->set(String("_") + String(attribute.name), Value(String(attribute.value)));
    std::vector<String> texts;
    for (const XMLNode& child : element.children) {
        if (child.kind == XMLNode::Kind::Element) {
            // Set before the depth check, so an element whose children are cut off still becomes a
            // dictionary rather than a text.
            hasStructure = true;
            // Deeper than any real document: the rest is left out rather than exhausting the stack.
            if (depth >= 256)
                continue;
            // An empty child without attributes has no value and leaves no key: <a><b/></a> gives
            // an empty dictionary for a.
            Value value = xmlDictionaryValue(child, depth + 1);
            if (value)
                xmlDictionaryAdd(*dictionary, String(child.name), std::move(value));
        } else if (child.kind == XMLNode::Kind::Text || child.kind == XMLNode::Kind::CDATA) {
            // Indentation between tags trims to nothing and is not counted as text.
            String text = String(child.text).trimmed();
            if (!text.isEmpty())
                texts.push_back(text);
        }
    }
    if (!hasStructure) {
        // The pieces are joined without a separator, after trimming: "a" and "b" give "ab".
        String text;
        for (const String& piece : texts)
            text = text.isNull() ? piece : text + piece;
        return text.isEmpty() ? Value() : Value(text);
    }
    // Beside child elements the pieces stay apart, in document order: <p>x<b/>y</p> gives "__text"
    // as ["x", "y"], while a single piece is stored bare.
    if (texts.size() == 1) {
        dictionary->set("__text", Value(texts[0]));
    } else if (texts.size() > 1) {
        std::vector<Value> list(texts.begin(), texts.end());
        dictionary->set("__text", Value(Array::create(std::move(list))));
    }
    return Value(dictionary);
}

} // namespace

RefPtr<Dictionary> KPXMLDictionary::dictionaryWithXMLData(std::string_view bytes)
{
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX))
        return nullptr;
    XMLDocument::Options options;
    options.cdataAsText = true;
    options.recover = true;
    auto document = XMLDocument::parse(bytes, options);
    const XMLNode* root = document ? document->rootElement() : nullptr;
    if (!root)
        return nullptr;
    Value value = xmlDictionaryValue(*root, 0);
    RefPtr<Dictionary> result;
    // A root with only text comes back as a text, and an empty one as nothing, so both are wrapped
    // here: <r>hi</r> ends as "__name" r and "__text" hi.
    if (auto* dictionary = value.as<Dictionary>()) {
        result = dictionary;
    } else {
        result = Dictionary::create();
        if (value)
            result->set("__text", value);
    }
    // The root's name goes first, as the reader meets it.
    auto named = Dictionary::create();
    named->set("__name", Value(String(root->name)));
    for (const auto& [key, entry] : result->entries())
        named->set(key, entry);
    return named;
}
