/*
 * Generates the help as a set of HTML pages, partly from the fixed texts below and partly by
 * making an instance of every task class and asking it about itself. pages() collects value type
 * pages, workflow pages, the task list and the task pages in one map keyed by page name, and
 * writePages() stores each as a file. Page names come from KPHelpSupport, except for the "tasks"
 * page, and links between pages are those names with ".html" added. Text is escaped where it is
 * put into markup, and pageHTML expects to receive it that way.
 */
#include "services/KPHelpPageWriter.h"

#include "engine/KPTask.h"
#include "engine/KPTasks.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyDescriptorGroup.h"
#include "forms/KPPropertyEditor.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "model/KPVariableClass.h"
#include "model/KPVariableProperties.h"
#include "runtime/Array.h"
#include "runtime/ClassInfo.h"
#include "runtime/Dictionary.h"
#include "services/KPHelpSupport.h"
#include <algorithm>
#include <map>
#include <set>

using namespace Orvex;

namespace {

// Holds borrowed pointers only. The table's entries point to literals, but the fallback made in
// pages() points into a map key and is valid only while that map lives.
struct HelpTopic {
    const char* page;
    const char* title;
    const char* text;
};

// What each value type's page says the value holds.
constexpr HelpTopic valueTypeTopics[] = {
    { "type-account", "Account", "A custom account: the name and settings of an account of an outside service that you set up, whose own properties tasks read and write." },
    { "type-address", "Address", "A postal address: street, city, postal code, region and country, as a contact or a place has it." },
    { "type-array", "Array", "An ordered list of values of any type. Reach an element by its index, counted from 0: \"list[0]\"; \"list.count\" is the number of elements." },
    { "type-chat-conversation", "Chat Conversation", "A conversation of the chat screen: its title and its messages." },
    { "type-chat-message", "Chat Message", "One message of a chat conversation: who wrote it, when, and what it says." },
    { "type-clipboard", "Clipboard", "The clipboard that every program shares: what was last copied, as text, links, images or data." },
    { "type-contact", "Contact", "A person or company of your contacts: names, phone numbers, e-mail addresses, addresses and more." },
    { "type-contact-email", "Contact E-mail", "One e-mail address of a contact, with its label (home, work, ...)." },
    { "type-contact-instant-message", "Contact Instant Message", "One instant messaging account of a contact: the service, the user name and its label." },
    { "type-contact-phone", "Contact Phone", "One phone number of a contact, with its label (mobile, home, ...)." },
    { "type-contact-url", "Contact URL", "One web address of a contact, with its label." },
    { "type-data", "Data", "Bytes, such as the content of a file, with their type and a name." },
    { "type-date", "Date", "A moment in time. It is shown in your time zone and can be written with a date format." },
    { "type-deviceinfo", "Device Information", "What the system tells of this device: its name, model, system version, battery and screen." },
    { "type-event", "Event", "A calendar event: its title, start and end, location, notes, alarms and the calendar it belongs to." },
    { "type-group", "Group", "Values kept together under names, as a form's fields are." },
    { "type-httpelement", "HTML Element", "An element of a web page found by a query: its name, attributes, text and the elements inside it." },
    { "type-image", "Image", "A picture, with its size, scale and the metadata of its file." },
    { "type-location", "Location", "A place on Earth: latitude and longitude, with the address and name when known." },
    { "type-map", "Map", "Values under text keys. Reach a value by its key: \"map.key\" or \"map[key]\"; \"map.count\" is the number of keys." },
    { "type-mediaitem", "Media Item", "A song or other item of the music library: title, artist, album, length and artwork." },
    { "type-mediaitemcollection", "Media Item Collection", "Items of the music library together, such as an album or a playlist." },
    { "type-mediaquery", "Media Query", "A search of the music library: the conditions that choose its items and how they are grouped." },
    { "type-nfcpayload", "NFC Payload", "What an NFC tag holds: its records with their types and contents." },
    { "type-number", "Number", "A whole or decimal number, or a YES/NO value (1 and 0)." },
    { "type-photoclassificationresult", "Photo Classification", "What an image shows, as found by its classification: a label and how sure it is." },
    { "type-string", "Text", "A text of any length. Its properties give its length, its words, lines and more." },
    { "type-unknown", "Unknown Type", "The type of this variable is not known before the action runs: it holds whatever the task that sets it writes. Declare its type after \"::\" (as in \"name::String\") to have its properties offered." },
    { "type-url", "URL", "A link to a web page, a file or another program, with its parts (scheme, host, path, query)." },
};

// What each workflow type's page says the workflow is for.
constexpr std::pair<int64_t, const char*> workflowTopics[] = {
    { 1, "The workflow that runs when you start the action: from its icon, a link, a shortcut or another action." },
    { 4, "Runs once, when the action is installed, to set up what the action needs (variables, accounts, choices)." },
    { 8, "Runs on its own in the background, on the action's schedule or when a variable it is bound to changes. It cannot ask anything." },
    { 16, "Offered in the action's menu, for tasks you start now and then, such as settings or a reset." },
    { 32, "Runs when the action's glance is cleared." },
    { 128, "Runs in the widget, without opening the application." },
    { 256, "Runs with what you drop on the action's icon as its input." },
    { 512, "Runs inside the messages extension; its result is inserted into the conversation." },
};

// Works on single bytes, which is fine for UTF-8: the four replaced characters are ASCII and never
// occur inside a longer sequence. Because quotes are replaced too, the result can stand in a
// double-quoted attribute. Apply it once only, as a second pass would turn "&lt;" into "&amp;lt;".
std::string escaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char unit : text) {
        switch (unit) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += unit;
        }
    }
    return out;
}

std::string escapedString(const String& text)
{
    return escaped(std::string_view(text.utf8()));
}

// Puts title and body in as they are, so callers escape the title and build the body as finished
// markup. The title appears twice, in the head and as the heading.
std::string pageHTML(const std::string& title, const std::string& body)
{
    return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>"
        + title
        + "</title>\n<style>\nbody { font-family: sans-serif; margin: 16px; line-height: 1.4; }\n"
          "td { padding: 4px 8px; vertical-align: top; }\n.statement { font-family: monospace; white-space: pre-wrap; }\n</style>\n"
          "</head>\n<body>\n<h2>"
        + title + "</h2>\n" + body + "</body>\n</html>\n";
}

// "KPPropertyEditor_EmbeddedList" reads "Embedded List".
std::string editorKind(const KPPropertyEditor* editor)
{
    if (!editor)
        return "-";
    std::string name = editor->className().utf8();
    // Only what follows the last underscore is kept; a class name without one is used whole.
    if (auto underscore = name.rfind('_'); underscore != std::string::npos)
        name = name.substr(underscore + 1);
    std::string words;
    for (size_t index = 0; index < name.size(); ++index) {
        // A space goes in only where a capital follows a small letter, so a run of capitals stays
        // together: "URLField" remains "URLField". The casts are needed because passing a negative
        // char to these functions is undefined.
        if (index && std::isupper(static_cast<unsigned char>(name[index])) && std::islower(static_cast<unsigned char>(name[index - 1])))
            words += ' ';
        words += name[index];
    }
    return words;
}

// The task classes to document: those that can be made and whose name has the "KPTask" prefix.
// Both tasksPage() and pages() walk this list, so a change of the filter affects the table and the
// single pages alike.
std::vector<const ClassInfo*> taskClasses()
{
    std::vector<const ClassInfo*> classes;
    for (const ClassInfo* info : ClassInfo::allClasses()) {
        if (info->isSubclassOf(KPTask::staticClass()) && info->canMake() && info->name().startsWith("KPTask"))
            classes.push_back(info);
    }
    // Sorting by name makes the output independent of the order in which classes are registered,
    // and decides which class wins when two share a page name.
    std::sort(classes.begin(), classes.end(), [](auto* a, auto* b) { return a->name().utf8() < b->name().utf8(); });
    return classes;
}

// Makes a task only to be asked for its texts and properties; it is never performed here. The
// result is null when the made object is not a KPTask, and callers skip that class.
RefPtr<KPTask> newTaskOfClass(const ClassInfo& info)
{
    RefPtr<Object> made = info.make();
    RefPtr<KPTask> task(dynamic_cast<KPTask*>(made.get()));
    if (task)
        task->initializeNewTask(1);
    return task;
}

// Returns text that is already escaped, ready for pageHTML() or a table cell. A task without a
// display title goes by its class name.
std::string taskTitle(const ClassInfo& info, KPTask& task)
{
    String title = task.displayTitle();
    return escapedString(title.isEmpty() ? info.name() : title);
}

// Several classes can share one page, so their properties are merged into a single table in the
// order of classNames.
std::string valueTypePage(const HelpTopic& topic, const std::vector<String>& classNames)
{
    std::string body = "<p>" + escaped(std::string_view(topic.text)) + "</p>\n";
    std::set<std::string> seen;
    std::string rows;
    for (const String& className : classNames) {
        for (const auto& property : KPVariableProperties::variableProperties(ClassInfo::named(className))) {
            std::string name = property.name.utf8();
            // The first class to bring a name decides its row and type; later ones are dropped.
            // This also keeps the row ids unique within the page.
            if (!seen.insert(name).second)
                continue;
            // "*" stands for properties that are not known by name here, so it gets a fixed row
            // instead of a name and type.
            if (name == "*") {
                rows += "<tr id=\"*\"><td>(its own)</td><td>-</td><td>Every property the account defines.</td></tr>\n";
                continue;
            }
            String typeName = property.type ? property.type->description() : String();
            std::string type = typeName.isEmpty() ? std::string("-") : escapedString(typeName);
            rows += "<tr id=\"" + escaped(name) + "\"><td>" + escaped(name) + "</td><td>" + type + "</td></tr>\n";
        }
    }
    // A type without properties gets its description alone, with no heading over an empty table.
    if (!rows.empty())
        body += "<h3>Properties</h3>\n<table>\n" + rows + "</table>\n";
    return pageHTML(escaped(std::string_view(topic.title)), body);
}

std::string workflowPage(int64_t type, const char* text)
{
    return pageHTML(escapedString(KPTasks::displayNameForTasksType(type)), "<p>" + escaped(std::string_view(text)) + "</p>\n");
}

// Lists each task with a link to its page and its statement as a new task writes it. The row id is
// the class name, so a link can lead to "tasks.html#" followed by that name.
std::string tasksPage()
{
    std::string rows;
    for (const ClassInfo* info : taskClasses()) {
        RefPtr<KPTask> task = newTaskOfClass(*info);
        if (!task)
            continue;
        String page = KPHelpSupport::helpFileForTaskType(info->name());
        rows += "<tr id=\"" + escapedString(info->name()) + "\"><td><a href=\"" + escapedString(page) + ".html\">" + taskTitle(*info, *task)
            + "</a></td><td class=\"statement\">" + escapedString(task->dslStatementWithIndentLevel(0)) + "</td></tr>\n";
    }
    return pageHTML("Tasks",
        "<p>A workflow is a list of tasks, performed one after the other; each task reads its input, does its work "
        "and passes its output on. These are the tasks of this version.</p>\n<table>\n"
            + rows + "</table>\n");
}

// Shows the statement, the description if there is one, and then a table per property group. The
// task should be freshly initialized, since the statement and the descriptors are taken from its
// present state.
std::string taskPage(const ClassInfo& info, KPTask& task)
{
    std::string body = "<p class=\"statement\">" + escapedString(task.dslStatementWithIndentLevel(0)) + "</p>\n";
    String description = task.description();
    if (!description.isEmpty())
        body += "<p>" + escapedString(description) + "</p>\n";
    for (const Value& element : *task.propertyDescriptors()) {
        auto* group = element.as<KPPropertyDescriptorGroup>();
        if (!group || group->hidden() || !group->propertyDescriptors())
            continue;
        std::string rows;
        for (const Value& item : *group->propertyDescriptors()) {
            auto* descriptor = item.as<KPPropertyDescriptor>();
            if (!descriptor || descriptor->hidden())
                continue;
            // A property that names no class is shown as "any".
            std::string type = descriptor->propertyClass()
                ? escapedString(KPVariableClass::variableClassName(descriptor->propertyClass()))
                : std::string("any");
            // A required property edited with KPPropertyEditor_EmbeddedList reads "Edited with:
            // Embedded List; required."; one without an editor shows "-" in place of the kind.
            std::string what = "Edited with: " + editorKind(descriptor->propertyEditor().get()) + (descriptor->mandatory() ? "; required." : ".");
            rows += "<tr id=\"" + escapedString(descriptor->name()) + "\"><td>" + escapedString(descriptor->displayName()) + "</td><td>" + type
                + "</td><td>" + what + "</td></tr>\n";
        }
        // The rows are gathered before the heading is written so that a group whose properties are
        // all hidden leaves no trace on the page.
        if (rows.empty())
            continue;
        if (!group->displayName().isEmpty())
            body += "<h3>" + escapedString(group->displayName()) + "</h3>\n";
        if (!group->displayDescription().isEmpty())
            body += "<p>" + escapedString(group->displayDescription()) + "</p>\n";
        body += "<table>\n" + rows + "</table>\n";
    }
    return pageHTML(taskTitle(info, task), body);
}

} // namespace

std::vector<KPHelpPageWriter::Page> KPHelpPageWriter::pages()
{
    // Keyed by page name, which both removes duplicates and gives the result its sorted order.
    std::map<std::string, Page> made;
    // The first page under a name stays, so the order of the calls below is a ranking: value
    // types, workflows, the task list, then tasks. A task whose help file is already taken adds
    // nothing, and a page without a name is dropped.
    auto add = [&](const String& name, std::string html) {
        if (!name.isEmpty())
            made.try_emplace(name.utf8(), Page { name, std::move(html) });
    };

    // Turns the map from class to page around: if two classes both name "type-number", that page
    // is made once, with both classes in its list.
    std::map<std::string, std::vector<String>> classesOfPage;
    for (const auto& [className, page] : KPHelpSupport::type2HelpFileMap())
        classesOfPage[page.string().utf8()].push_back(className.string());
    for (const auto& [page, classNames] : classesOfPage) {
        auto topic = std::find_if(std::begin(valueTypeTopics), std::end(valueTypeTopics), [&](const auto& t) { return page == t.page; });
        // A page that the help map names but the table lacks still gets made, with its file name
        // as the title and an empty description.
        HelpTopic fallback { page.c_str(), page.c_str(), "" };
        add(String(page), valueTypePage(topic != std::end(valueTypeTopics) ? *topic : fallback, classNames));
    }
    for (const auto& [type, text] : workflowTopics)
        add(KPHelpSupport::helpFileForWorkflowType(type), workflowPage(type, text));
    add("tasks", tasksPage());
    for (const ClassInfo* info : taskClasses()) {
        if (RefPtr<KPTask> task = newTaskOfClass(*info))
            add(KPHelpSupport::helpFileForTaskType(info->name()), taskPage(*info, *task));
    }

    std::vector<Page> pages;
    // The pages are moved out to avoid copying their HTML; the map is not used afterwards.
    for (auto& [name, page] : made)
        pages.push_back(std::move(page));
    return pages;
}

// Gathers the page names that the help maps and the task classes refer to, sorted and without
// duplicates, and makes no page for it. Unlike pages(), it takes every entry of the workflow map,
// whether or not workflowTopics has a text for it, and does not add "tasks" itself.
std::vector<String> KPHelpPageWriter::namedPages()
{
    std::set<std::string> names;
    for (const auto& [className, page] : KPHelpSupport::type2HelpFileMap())
        names.insert(page.string().utf8());
    for (const auto& [type, page] : KPHelpSupport::helpFileForWorkflowTypeMap())
        names.insert(page.string().utf8());
    for (const ClassInfo* info : taskClasses())
        names.insert(KPHelpSupport::helpFileForTaskType(info->name()).utf8());
    std::vector<String> ordered;
    for (const auto& name : names)
        ordered.push_back(String(name));
    return ordered;
}

// Stops at the first failure with the reason in error. Pages written before that stay in the
// folder, so false can mean a partly written set.
bool KPHelpPageWriter::writePages(const String& folder, String* error)
{
    if (!FileSystem::createDirectory(folder, error))
        return false;
    for (const auto& page : pages()) {
        // The ".html" added here must match the links that tasksPage() writes.
        if (!FileSystem::writeAtomically(Paths::join(folder, page.name + ".html"), page.html, error))
            return false;
    }
    return true;
}
