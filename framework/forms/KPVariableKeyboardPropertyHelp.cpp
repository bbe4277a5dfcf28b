#include "forms/KPVariableKeyboard.h"

#include "engine/KPActionContext.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "model/KPSettings.h"
#include "net/URL.h"
#include "runtime/Data.h"
#include "services/KPWebViewController.h"
#include "ui/ViewController.h"
#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <memory>

using namespace Orvex;

namespace {

struct HTMLDocumentDeleter {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
struct XMLBufferDeleter {
    void operator()(xmlBuffer* buffer) const { xmlBufferFree(buffer); }
};

// The element whose "id" attribute is the text, found by walking the tree: the id is never put into a
// query, so no name can change what is searched for.
xmlNode* elementWithID(xmlNode* node, const std::string& id)
{
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        if (xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>("id"))) {
            bool matches = id == reinterpret_cast<const char*>(value);
            xmlFree(value);
            if (matches)
                return node;
        }
        if (xmlNode* found = elementWithID(node->children, id))
            return found;
    }
    return nullptr;
}

String innerHTML(xmlDoc* document, xmlNode* element)
{
    std::unique_ptr<xmlBuffer, XMLBufferDeleter> buffer(xmlBufferCreate());
    for (xmlNode* child = element->children; child; child = child->next)
        htmlNodeDump(buffer.get(), document, child);
    return String(std::string_view(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())), xmlBufferLength(buffer.get())));
}

// The cell's text without its markup, escaped again to stand in the page's title.
String plainTextAsHTML(xmlNode* element)
{
    xmlChar* content = xmlNodeGetContent(element);
    if (!content)
        return {};
    std::string text;
    for (const char* unit = reinterpret_cast<const char*>(content); *unit; ++unit) {
        switch (*unit) {
        case '&':
            text += "&amp;";
            break;
        case '<':
            text += "&lt;";
            break;
        case '>':
            text += "&gt;";
            break;
        case '"':
            text += "&quot;";
            break;
        default:
            text += *unit;
        }
    }
    xmlFree(content);
    return String(text).trimmed();
}

} // namespace

RefPtr<KPWebViewController> KPVariableKeyboard::showHelpForProperty(
    const String& helpPage, const String& propertyID, RefPtr<ViewController> parent, bool present)
{
    String html = propertyHelpHTML(helpPage, propertyID);
    if (html.isNull())
        return nullptr;
    RefPtr<URL> base = URL::fileURLWithPath(PathText::deletingLastPathComponent(KPWebViewController::helpPagePath(helpPage)), true);
    return KPWebViewController::showWithHtmlString(html, base, std::move(parent), present, nullptr, String());
}

String KPVariableKeyboard::propertyHelpHTML(const String& helpPage, const String& propertyID)
{
    String pagePath = KPWebViewController::helpPagePath(helpPage);
    String templatePath = KPWebViewController::helpPagePath("property-template");
    if (pagePath.isNull() || templatePath.isNull())
        return {};
    RefPtr<Data> page = FileSystem::readFile(pagePath);
    RefPtr<Data> pageTemplate = FileSystem::readFile(templatePath);
    if (!page || !pageTemplate)
        return {};
    std::string_view bytes = page->asStringView();
    std::unique_ptr<xmlDoc, HTMLDocumentDeleter> document(htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()),
        pagePath.utf8().c_str(), "UTF-8", HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET));
    std::vector<xmlNode*> cells;
    if (document) {
        if (xmlNode* row = elementWithID(xmlDocGetRootElement(document.get()), propertyID.utf8())) {
            for (xmlNode* child = row->children; child; child = child->next) {
                if (child->type == XML_ELEMENT_NODE && xmlStrcasecmp(child->name, reinterpret_cast<const xmlChar*>("td")) == 0)
                    cells.push_back(child);
            }
        }
    }
    String name = cells.empty() ? propertyID : innerHTML(document.get(), cells[0]);
    String title = cells.empty() ? String() : plainTextAsHTML(cells[0]);
    String type = cells.size() > 1 ? innerHTML(document.get(), cells[1]) : String("-");
    String description = cells.size() > 2 ? innerHTML(document.get(), cells[2])
                                          : String("Oops! There's no help for that property. You may contact <a href=\"mailto:")
            + KPSettings::getInstance().supportEmail() + "\">support</a> for assistance.";

    auto context = make<KPActionContext>();
    context->setValueForVariable("propertyName", name);
    context->setValueForVariable("propertyType", type);
    context->setValueForVariable("propertyDescription", description);
    context->setValueForVariable("title", title);
    return context->expandMacro(String(pageTemplate->asStringView()), true);
}
