/*
 * Reads an outline in one pass, line by line, while remembering the current project. Each task
 * line is parsed into a dictionary and appended to that project's "tasks" array, which makeProject
 * always creates, so the append can rely on it.
 */
#include "utilities/NSStringTaskPaper.h"

#include "runtime/Dictionary.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

namespace NSStringTaskPaper {

static RefPtr<Dictionary> parseTask(const String& line)
{
    auto task = Dictionary::create();
    // Drops the leading "-" and splits at "@": "- Call @due(May) @home" gives the title "Call" and
    // the tags "due(May)" and "home".
    RefPtr<Array> pieces
        = NSStringExtended::componentsSeparatedByString(NSStringExtended::trim(line.substring(1)), "@");
    for (size_t i = 1; i < pieces->count(); ++i) {
        String tag = NSStringExtended::trim(pieces->at(i).string());
        int32_t open = NSStringExtended::indexOf(tag, "(");
        int32_t close = NSStringExtended::indexOf(tag, ")");
        // For "due(May)", open is 3 and close is 7, so the name is "due" and the value is the 3
        // units "May". Without a "(" before the first ")", the whole tag becomes the name with an
        // empty value.
        if (open >= 0 && close >= 0 && open < close)
            task->set(tag.substring(0, static_cast<size_t>(open)),
                tag.substring(static_cast<size_t>(open) + 1, static_cast<size_t>(close - open - 1)));
        else
            task->set(tag, String::empty());
    }
    // Set after the tags, so a tag named "title" never survives.
    task->set(String("title"), NSStringExtended::trim(pieces->at(0).string()));
    return task;
}

static RefPtr<Dictionary> makeProject(const String& title)
{
    auto project = Dictionary::create();
    if (!title.isNull())
        project->set(String("title"), title);
    project->set(String("tasks"), Array::create());
    return project;
}

RefPtr<Array> parseTaskPaper(const String& text)
{
    if (text.isNull())
        return nullptr;
    auto projects = Array::create();
    RefPtr<Dictionary> current;
    String currentTitle;
    RefPtr<Array> lines = NSStringExtended::componentsSeparatedByString(text, "\n");
    for (const Value& rawLine : *lines) {
        String line = NSStringExtended::trim(rawLine.string());
        // Tested before the colon, so "- Buy:" is a task and not a project.
        if (line.startsWith("-")) {
            if (!current) {
                current = makeProject(String());
                projects->append(current);
            }
            current->get(String("tasks")).asArray()->append(parseTask(line));
        } else if (line.endsWith(":")) {
            String name = line.substring(0, line.length() - 1);
            // Repeating the current project's title continues that project. Only the latest title
            // is compared, so the same name after another project starts a new one.
            if (current && !currentTitle.isNull() && name == currentTitle)
                continue;
            current = makeProject(name);
            currentTitle = name;
            projects->append(current);
        }
    }
    return projects;
}

} // namespace NSStringTaskPaper
