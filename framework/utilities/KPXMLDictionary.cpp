#include "utilities/KPXMLDictionary.h"

#include "runtime/Array.h"
#include "utilities/NSStringExtended.h"
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <memory>

using namespace Orvex;

namespace {

String xmlDictionaryText(const xmlChar* text)
{
    return text ? String(std::string_view(reinterpret_cast<const char*>(text))) : String();
}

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
Value xmlDictionaryValue(xmlNodePtr element, int depth)
{
    auto dictionary = Dictionary::create();
    bool hasStructure = element->properties != nullptr;
    for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next) {
        xmlChar* value = xmlNodeListGetString(element->doc, attribute->children, 1);
        dictionary->set(String("_") + xmlDictionaryText(attribute->name), Value(xmlDictionaryText(value)));
        xmlFree(value);
    }
    std::vector<String> texts;
    for (xmlNodePtr child = element->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            hasStructure = true;
            // Deeper than any real document: the rest is left out rather than exhausting the stack.
            if (depth >= 256)
                continue;
            Value value = xmlDictionaryValue(child, depth + 1);
            if (value)
                xmlDictionaryAdd(*dictionary, xmlDictionaryText(child->name), std::move(value));
        } else if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            String text = xmlDictionaryText(child->content).trimmed();
            if (!text.isEmpty())
                texts.push_back(text);
        }
    }
    if (!hasStructure) {
        String text;
        for (const String& piece : texts)
            text = text.isNull() ? piece : text + piece;
        return text.isEmpty() ? Value() : Value(text);
    }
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
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> document(
        xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA | XML_PARSE_RECOVER),
        xmlFreeDoc);
    xmlNodePtr root = document ? xmlDocGetRootElement(document.get()) : nullptr;
    if (!root)
        return nullptr;
    Value value = xmlDictionaryValue(root, 0);
    RefPtr<Dictionary> result;
    if (auto* dictionary = value.as<Dictionary>()) {
        result = dictionary;
    } else {
        result = Dictionary::create();
        if (value)
            result->set("__text", value);
    }
    // The root's name goes first, as the reader meets it.
    auto named = Dictionary::create();
    named->set("__name", Value(xmlDictionaryText(root->name)));
    for (const auto& [key, entry] : result->entries())
        named->set(key, entry);
    return named;
}
