/*
 * Prints one stored object as text: labelled fields first, then its workflows with numbered tasks.
 * showCommand finds the object by the single argument, prints the fields that folders and actions
 * share, and goes on to workflows only for an action. printWorkflow turns each task element into
 * one line through taskLine.
 */
#include "HostCommands.h"

#include "engine/KPTask.h"
#include "engine/KPTasks.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPOpaqueRecord.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include <cstdio>

using namespace Orvex;

namespace {

void printField(const char* label, const String& value)
{
    // An empty value prints no line at all. Labels are padded to 13 columns, so "Description:",
    // with 12 characters, still leaves one space.
    if (!value.isEmpty())
        std::printf("%-13s%s\n", label, value.utf8().c_str());
}

// A task this build can make shows its own title; a kept record shows its class and stored title.
std::string taskLine(const Value& element)
{
    if (auto* task = element.as<KPTask>())
        return task->displayTitle().utf8();
    if (auto* record = element.as<KPOpaqueRecord>()) {
        std::string line = record->recordClassName().utf8();
        // Drops the 7 characters only at the start of the name: "KPTask_Wait" becomes "Wait",
        // other names stay whole.
        if (line.rfind("KPTask_", 0) == 0)
            line.erase(0, 7);
        String title = record->record().get("title").string();
        if (!title.isEmpty())
            line += " \"" + title.utf8() + "\"";
        String output = record->record().get("localOutVariable").string();
        if (!output.isEmpty())
            line += " -> " + output.utf8();
        return line;
    }
    return "?";
}

void printWorkflow(const KPTasks& workflow)
{
    String name = workflow.displayName().isEmpty() ? KPTasks::displayNameForTasksType(workflow.tasksType())
                                                   : workflow.displayName();
    std::printf("\n%s%s:\n", name.utf8().c_str(), workflow.disabled() ? " (disabled)" : "");
    size_t number = 0;
    for (const Value& element : *workflow.tasks())
        std::printf("  %zu. %s\n", ++number, taskLine(element).c_str());
    // The count is still 0 here only if the loop met no element.
    if (!number)
        std::printf("  (no tasks)\n");
}

} // namespace

int showCommand(const HostArguments& arguments)
{
    if (arguments.size() != 1)
        return HostStore::fail(2, "usage: orvex show UID|SHORTUID");
    // A non-zero status is returned as it is, before the object is touched.
    auto [store, object, status] = HostStore::openAndFind(arguments[0]);
    if (status)
        return status;

    printField("Name:", object->displayName());
    printField("UID:", object->uid());
    printField("Short UID:", object->shortUID());
    printField("Description:", object->description());
    // Whatever is not a KPAction is reported as a folder, after the shared fields.
    auto* action = dynamic_cast<KPAction*>(object.get());
    if (!action) {
        std::printf("%-13s%s\n", "Kind:", "folder");
        return 0;
    }
    printField("Tags:", action->tags());
    printField("Family:", action->family());
    printField("Author:", action->authorName());
    printField("Version:", action->version());
    if (RefPtr<Array> workflows = action->allWorkflows()) {
        for (const Value& element : *workflows) {
            if (auto* workflow = element.as<KPTasks>())
                printWorkflow(*workflow);
        }
    }
    return 0;
}
