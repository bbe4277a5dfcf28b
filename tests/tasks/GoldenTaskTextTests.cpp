// What every task class shows and declares, against golden files that scripts/update-golden-tasks
// rewrites after a deliberate change: its descriptions and workflow-text statements; its class answers,
// the stored record of a new task in key order, and its editor form with each row's editor. A change to
// how classes are declared must leave both as they are.

#include "engine/KPTask.h"
#include "forms/KPFormTable.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyDescriptorGroup.h"
#include "forms/KPPropertyEditor_Choice.h"
#include "forms/KPPropertyEditor_EmbeddedList.h"
#include "forms/KPPropertyEditor_Stepper.h"
#include "forms/KPPropertyEditor_Text.h"
#include "model/KPFieldTable.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "services/KPAppDirectory.h"
#include "services/KPAppDirectoryLookup.h"
#include "support/TestSupport.h"
#include "text/AttributedString.h"
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace Orvex;

namespace {

// Two of the tests turn the task classes into one long text and hand it to expectGolden, which
// compares it byte for byte with a file in this folder or, on request, writes that file anew. Both
// texts are built the same way: install the app directory, walk the sorted class list, make and
// initialize a fresh task per class, and append its lines to a stream. The third test uses no
// golden file and checks form keys directly against the class information.
const std::filesystem::path goldenFolder = std::filesystem::path(ORVEX_SOURCE_DIR) / "tests/tasks/golden";

// The framework's task classes; the test kinds of this executable are named otherwise.
std::vector<const ClassInfo*> frameworkTaskClasses()
{
    // Callers use the result of make() unchecked and cast it straight to KPTask, so the filter
    // must keep out classes that cannot be made or that do not descend from it.
    std::vector<const ClassInfo*> classes;
    for (const ClassInfo* info : ClassInfo::allClasses()) {
        if (info->isSubclassOf(KPTask::staticClass()) && info->canMake() && info->name().startsWith("KPTask"))
            classes.push_back(info);
    }
    // Sorting by name keeps the golden text independent of the order in which allClasses lists the
    // classes.
    std::sort(classes.begin(), classes.end(), [](auto* a, auto* b) { return a->name().utf8() < b->name().utf8(); });
    return classes;
}

// Writes the statement and its comment on the label's line and the description below it. The
// styled text gets a third line only where its characters differ from the description. Labels are
// padded to eight characters to match the indent of the lines below.
void describe(std::ostream& out, const char* label, KPTask& task)
{
    out << label << task.dslStatementWithIndentLevel(0).utf8() << task.dslStatementComment().utf8() << "\n";
    String description = task.description();
    out << "        " << description.utf8() << "\n";
    auto styled = task.attributedDescription();
    if (styled && styled->string() != description)
        out << "        styled: " << styled->string().utf8() << "\n";
}

// The names of apps that titles and functions hold (browsers, calls, messages) come from the app
// directory shipped in the bundle.
struct ShippedAppDirectory {
    ShippedAppDirectory()
    {
        KPAppDirectory::releaseAppDirectory();
        KPAppDirectoryProvider::setAppDirectory(Orvex::make<KPAppDirectoryLookup>());
    }
    // Leaves the provider at null rather than at what was set before, so these scopes must not be
    // nested: the end of an inner one would take the directory from the outer.
    ~ShippedAppDirectory()
    {
        KPAppDirectoryProvider::setAppDirectory(nullptr);
        KPAppDirectory::releaseAppDirectory();
    }
};

std::string goldenText()
{
    // Declared before the loop so that it outlives every task made there.
    ShippedAppDirectory directory;
    std::ostringstream out;
    for (const ClassInfo* info : frameworkTaskClasses()) {
        RefPtr<Object> made = info->make();
        // A borrowed pointer: made holds the reference, so the task lives until the end of this
        // pass.
        auto* task = static_cast<KPTask*>(made.get());
        task->initializeNewTask(1);
        out << "== " << info->name().utf8() << " \"" << task->displayTitle().utf8() << "\"\n";
        describe(out, "new     ", *task);
        // The same task is described again, so the second block shows what an input, an output and
        // a title change. The heading and the first block must be written before this, while the
        // title is still the default.
        task->setIn("photo");
        task->setOut("result");
        task->setTitle("My Step");
        describe(out, "set up  ", *task);
    }
    return out.str();
}

// Starts with the editor's class name and adds details for four kinds of editor. The first cast
// that succeeds decides, and any other kind prints its class name alone.
std::string editorText(const KPPropertyEditor* editor)
{
    if (!editor)
        return "none";
    std::ostringstream out;
    out << editor->className().utf8();
    if (auto* text = dynamic_cast<const KPPropertyEditor_Text*>(editor)) {
        // A dash marks a null prompt, while an empty one leaves nothing after the equals sign, so
        // the golden file tells the two apart.
        out << " prompt=" << (text->prompt().isNull() ? std::string("-") : text->prompt().utf8()) << " variables="
            << text->variableKeyboardType() << " keyboard=" << text->keyboardType()
            << (text->allowSwitchKeyboardType() ? " switchable" : "") << (text->secure() ? " secure" : "");
    } else if (auto* stepper = dynamic_cast<const KPPropertyEditor_Stepper*>(editor)) {
        out << " " << stepper->minValue().description().utf8() << ".." << stepper->maxValue().description().utf8()
            << " by " << stepper->stepValue().description().utf8() << " " << stepper->valueFormat().utf8();
    } else if (auto* choice = dynamic_cast<const KPPropertyEditor_Choice*>(editor)) {
        // A missing list of choices prints 0, the same as an empty one.
        out << " type=" << choice->choiceType() << (choice->choiceModel() ? " model=" + choice->choiceModel()->className().utf8() : "")
            << " choices=" << (choice->choices() ? choice->choices()->count() : 0);
    } else if (auto* list = dynamic_cast<const KPPropertyEditor_EmbeddedList*>(editor)) {
        out << " dataType=" << list->dataType();
    }
    return out.str();
}

std::string formsText()
{
    ShippedAppDirectory directory;
    std::ostringstream out;
    for (const ClassInfo* info : frameworkTaskClasses()) {
        RefPtr<Object> made = info->make();
        auto* task = static_cast<KPTask*>(made.get());
        task->initializeNewTask(1);
        out << "== " << info->name().utf8() << "\n";
        // Yes-or-no answers print as 1 or 0, the stream's default for bool.
        out << "answers: title=" << task->defaultTitle().utf8() << " function=" << task->taskFunctionName().utf8()
            << " void=" << task->isVoidTaskFunction() << " parameterLess=" << task->isParameterLessTaskFunction()
            << " input=" << task->takesInput() << " cancel=" << task->canCancel() << " ui=" << task->hasUI()
            << " controlFlow=" << task->isControlFlowTask() << " details=" << task->shouldRenderInDetails()
            << " condition=" << task->supportsCondition() << " move=" << task->canMoveTask()
            << " insertBefore=" << task->canInsertNewTaskBefore() << " favorites=" << task->includeInFavorites()
            << " titleFromVariable=" << task->useDisplayTitleFromVariable() << "\n";
        out << "record:";
        auto record = task->store({});
        // Every key is printed, but an object value or the uid adds nothing after it. A changed
        // number therefore shows up in the comparison, while a change inside a stored object does
        // not.
        for (const auto& [key, value] : *record) {
            out << " " << key.string().utf8();
            // Identifiers are new for every task.
            if (!value.isObject() && key.string() != "uid")
                out << "=" << value.description().utf8();
        }
        out << "\n";
        const auto& groups = task->propertyDescriptors();
        // Groups and rows print in form order, so moving a row counts as a change just as renaming
        // it does.
        for (const auto& element : *groups) {
            auto* group = element.as<KPPropertyDescriptorGroup>();
            out << "group \"" << group->displayName().utf8() << "\"\n";
            for (const auto& row : *group->propertyDescriptors()) {
                auto* descriptor = row.as<KPPropertyDescriptor>();
                // Flags appear only when set, and a dash stands for a row without a property
                // class. A mandatory row named title would start: title "Title" NSString
                // mandatory, followed by a bar and its editor.
                out << "  " << descriptor->name().utf8() << " \"" << descriptor->displayName().utf8() << "\" "
                    << (descriptor->propertyClass() ? descriptor->propertyClass()->name().utf8() : std::string("-"))
                    << (descriptor->mandatory() ? " mandatory" : "") << (descriptor->advanced() ? " advanced" : "")
                    << (descriptor->hidden() ? " hidden" : "") << " | " << editorText(descriptor->propertyEditor().get()) << "\n";
            }
        }
    }
    return out.str();
}

// Compares the text with the golden file, or rewrites the file when asked to.
void expectGolden(const std::string& text, const char* name)
{
    std::filesystem::path file = goldenFolder / name;
    // Only the variable's presence counts, so even a value of 0 or an empty one rewrites the file.
    if (std::getenv("ORVEX_UPDATE_GOLDEN")) {
        // The temporary stream closes at the end of this statement, so the file is written before
        // the skip is reported. Binary mode here and in the read below keeps line ends
        // untranslated.
        std::ofstream(file, std::ios::binary) << text;
        GTEST_SKIP() << "rewrote " << file;
    }
    std::ifstream in(file, std::ios::binary);
    // A failed assertion returns from this function only, as does the skip above, which is why the
    // tests call it as their last step.
    ASSERT_TRUE(in) << file << " is missing: run scripts/update-golden-tasks";
    std::ostringstream recorded;
    recorded << in.rdbuf();
    EXPECT_EQ(text, recorded.str()) << name << " changed; if that is intended, run scripts/update-golden-tasks";
}

} // namespace

TEST(GoldenTaskText, EveryTaskClassDescribesAndPrintsItselfAsRecorded)
{
    expectGolden(goldenText(), "task-text.txt");
}

TEST(GoldenTaskText, EveryTaskClassDeclaresItsAnswersRecordAndFormAsRecorded)
{
    expectGolden(formsText(), "task-forms.txt");
}

// Rows are described, hidden and shown by key: a key that names no property of the class is a misspelling.
TEST(GoldenTaskText, EveryKeyAFormNamesIsAPropertyOfItsClass)
{
    // Looks at all classes, not just those the golden texts cover; those without a field table or
    // a form are passed over.
    for (const ClassInfo* info : ClassInfo::allClasses()) {
        const auto* table = dynamic_cast<const KPFieldTable*>(info->extension());
        if (!table || !table->form())
            continue;
        // EXPECT rather than ASSERT, so one run lists every misspelled key.
        for (const char* name : table->form()->names())
            EXPECT_TRUE(info->findProperty(String(name))) << info->name().utf8() << " names \"" << name << "\"";
    }
}
