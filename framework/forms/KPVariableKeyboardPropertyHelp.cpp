/*
 * Builds the help page for a single property out of a larger help page. The row whose id is the
 * property is looked up in the parsed page, its cells become variables of a fresh action context,
 * and expanding the template page as a macro text puts them in place. Missing pages give null,
 * whereas a missing row still gives a page with substitute texts. Showing the result is a separate
 * step, so the markup can be built without a controller.
 */
#include "forms/KPVariableKeyboard.h"

#include "engine/KPActionContext.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "model/KPSettings.h"
#include "net/URL.h"
#include "runtime/Data.h"
#include "services/KPWebViewController.h"
#include "ui/ViewController.h"
#include "xml/XMLDocument.h"
#include <strings.h>

using namespace Orvex;

namespace {

// The element whose "id" attribute is the text, found by walking the tree: the id is never put into a
// query, so no name can change what is searched for.
const XMLNode* elementWithID(const XMLNode& parent, const std::string& id)
{
    // Searches depth first in document order, so the first of several equal ids wins; the parent
    // itself is not tested. The comparison is exact, including case. The pointer leads into the
    // tree and is valid only while the document lives.
    for (const XMLNode& node : parent.children) {
        if (node.kind != XMLNode::Kind::Element)
            continue;
        if (const std::string* value = node.attribute("id"); value && *value == id)
            return &node;
        if (const XMLNode* found = elementWithID(node, id))
            return found;
    }
    return nullptr;
}

String innerHTML(const XMLDocument& document, const XMLNode& element)
{
    // Joins the children only, so the cell's own tag is dropped: a cell holding <b>x</b> gives
    // just that bold markup.
    std::string markup;
    for (const XMLNode& child : element.children)
        markup += document.markup(child);
    return String(markup);
}

// The cell's text without its markup, escaped again to stand in the page's title.
String plainTextAsHTML(const XMLDocument& document, const XMLNode& element)
{
    std::string text;
    // Going byte by byte is fine for UTF-8, as the four escaped characters are ASCII and never
    // occur inside a longer sequence. The text "List<Int>" becomes "List&lt;Int&gt;".
    for (char unit : document.textContent(element)) {
        switch (unit) {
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
            text += unit;
        }
    }
    return String(text).trimmed();
}

} // namespace

RefPtr<KPWebViewController> KPVariableKeyboard::showHelpForProperty(
    const String& helpPage, const String& propertyID, RefPtr<ViewController> parent, bool present)
{
    String html = propertyHelpHTML(helpPage, propertyID);
    if (html.isNull())
        return nullptr;
    // The base is the folder of the help page the cells come from, so relative links and images in
    // their markup resolve as they do on that page.
    RefPtr<URL> base = URL::fileURLWithPath(PathText::deletingLastPathComponent(KPWebViewController::helpPagePath(helpPage)), true);
    return KPWebViewController::showWithHtmlString(html, base, std::move(parent), present, nullptr, String());
}

String KPVariableKeyboard::propertyHelpHTML(const String& helpPage, const String& propertyID)
{
    String pagePath = KPWebViewController::helpPagePath(helpPage);
    String templatePath = KPWebViewController::helpPagePath("property-template");
    // The template is as necessary as the help page: if either cannot be found or read, the result
    // is null.
    if (pagePath.isNull() || templatePath.isNull())
        return {};
    RefPtr<Data> page = FileSystem::readFile(pagePath);
    RefPtr<Data> pageTemplate = FileSystem::readFile(templatePath);
    if (!page || !pageTemplate)
        return {};
    std::string_view bytes = page->asStringView();
    XMLDocument::Options options;
    options.isHTML = true;
    options.encoding = "UTF-8";
    auto document = XMLDocument::parse(bytes, options);
    // These pointers lead into the document's tree, so the document must outlive them. A page that
    // cannot be parsed and a row that is not found both leave the list empty, and a filled list
    // implies that the document exists.
    std::vector<const XMLNode*> cells;
    if (document) {
        if (const XMLNode* row = elementWithID(document->tree(), propertyID.utf8())) {
            for (const XMLNode& child : row->children) {
                // HTML tag names ignore case, hence the comparison. Only direct "td" children
                // count, so a "th" in the row does not shift the columns.
                if (child.kind == XMLNode::Kind::Element && !::strcasecmp(child.name.c_str(), "td"))
                    cells.push_back(&child);
            }
        }
    }
    // Each column falls back by itself: a row with two cells supplies name, title and type but
    // gets the substitute description. Without a row the property id serves as the name and the
    // type is "-".
    String name = cells.empty() ? propertyID : innerHTML(*document, *cells[0]);
    String title = cells.empty() ? String() : plainTextAsHTML(*document, *cells[0]);
    String type = cells.size() > 1 ? innerHTML(*document, *cells[1]) : String("-");
    String description = cells.size() > 2 ? innerHTML(*document, *cells[2])
                                          : String("Oops! There's no help for that property. You may contact <a href=\"mailto:")
            + KPSettings::getInstance().supportEmail() + "\">support</a> for assistance.";

    // The template refers to these four variables by name, so renaming one here means changing the
    // template too. They must be set before the expansion below.
    auto context = make<KPActionContext>();
    context->setValueForVariable("propertyName", name);
    context->setValueForVariable("propertyType", type);
    context->setValueForVariable("propertyDescription", description);
    context->setValueForVariable("title", title);
    return context->expandMacro(String(pageTemplate->asStringView()), true);
}
