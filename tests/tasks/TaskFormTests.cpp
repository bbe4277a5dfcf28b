// How a task shows itself: its editor form built from the table, its titles and its descriptions.

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "engine/KPTask.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyDescriptorGroup.h"
#include "forms/KPPropertyEditor_Note.h"
#include "forms/KPPropertyEditor_Stepper.h"
#include "forms/KPPropertyEditor_Variable.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "support/TestSupport.h"
#include "text/AttributedString.h"
#include <bit>
#include <gtest/gtest.h>

using namespace Orvex;

// A kind that edits the base form (hides rows, describes "defaultValue" anew, adds a row to the second
// base group) and appends a group of its own; a second titles itself after its output variable.
class FormTestKind final : public KPTask {
    ORVEX_OBJECT(FormTestKind, KPTask)
public:
    // Both setters go through setField, which looks up the member's flags and drops the
    // descriptions derived from it. Assigning the members directly would leave a stale description
    // behind.
    void setNote(Orvex::String note) { setField<&FormTestKind::m_note>(std::move(note)); }
    void setLevel(int64_t level) { setField<&FormTestKind::m_level>(level); }
    // Reads a pointer to data member as a byte offset, which is how flagsOfMember identifies a
    // field. This depends on an ABI that stores such pointers as plain offsets; std::bit_cast
    // refuses to compile if the sizes differ.
    static std::ptrdiff_t noteOffset() { return std::bit_cast<std::ptrdiff_t>(&FormTestKind::m_note); }
    static std::ptrdiff_t levelOffset() { return std::bit_cast<std::ptrdiff_t>(&FormTestKind::m_level); }

    // Sets the default type of the output variable's editor: "Number" here, where the base task
    // has "String".
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override
    {
        return KPVariableClass::variableClass(&Classes::NSNumber());
    }
    // An empty answer makes the description fall back to the function form, such as "result =
    // formTest(input)". With the note "total" and level 2 the markup is "Note <var>total</var> at
    // <num>2</num>", which reads "Note total at 2" once the tags are gone.
    Orvex::String descriptionMarkup() const override
    {
        return m_note.isEmpty() ? Orvex::String() : "Note <var>" + m_note + "</var> at <num>" + Orvex::String::number(m_level) + "</num>";
    }

private:
    Orvex::String m_note;
    // The tests count on this start value: a description read before setLevel ends in "at 2".
    int64_t m_level { 2 };
};

// The order of the table calls matters. inGroup(1) directs the next field to the second base
// group, counting from zero, and group("Options") opens a new group for the fields after it.
// Declaring "level" before that call would put its row in the base group.
ORVEX_DEFINE_CLASS(FormTestKind,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Form Test", .taskFunctionName = "formTest" });
    table.hide(KPTaskRows::input | KPTaskRows::alwaysPrompt);
    table.redescribe(KPPropertyRecipe("defaultValue", "Expression", KPEditors::note("'input' if left blank", 2)).ofClass("NSString"));
    table.inGroup(1);
    table.field<&FormTestKind::m_note>("note").expanded().form("Note", KPEditors::text("text", 2), KPPropertyRecipe::Mandatory);
    table.group("Options");
    table.field<&FormTestKind::m_level>("level").form("Level", KPEditors::stepper(1, 5, 1)))

class VoidTestKind : public KPTask {
    ORVEX_OBJECT(VoidTestKind, KPTask)
};

// Being void removes the "$out = " part from the description, and useDisplayTitleFromVariable lets
// the output variable supply a missing title.
ORVEX_DEFINE_CLASS(VoidTestKind,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Void Test", .taskFunctionName = "voidTest", .isVoidTaskFunction = true,
        .useDisplayTitleFromVariable = true }))

// Answers only its title: the rest are its ancestor's.
class VoidTestKindVariant final : public VoidTestKind {
    ORVEX_OBJECT(VoidTestKindVariant, VoidTestKind)
};

// The function name, the void answer and the title rule are left unset here, so they must be found
// in VoidTestKind's record.
ORVEX_DEFINE_CLASS(VoidTestKindVariant,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Variant", .canCancel = true }))

namespace {

// Writes the form as one line per group so that a whole layout can be compared at once. The
// group's title stands in brackets, then the row names follow in order, with "-" for hidden, "!"
// for mandatory and "*" for advanced. A hidden advanced row "formGroup" becomes "formGroup-*".
std::vector<std::string> layout(KPTask& task)
{
    std::vector<std::string> lines;
    for (const auto& element : *task.propertyDescriptors()) {
        auto* group = element.as<KPPropertyDescriptorGroup>();
        std::string line = "[" + group->displayName().utf8() + "]";
        for (const auto& item : *group->propertyDescriptors()) {
            auto* descriptor = item.as<KPPropertyDescriptor>();
            line += " " + descriptor->name().utf8() + (descriptor->hidden() ? "-" : "")
                + (descriptor->mandatory() ? "!" : "") + (descriptor->advanced() ? "*" : "");
        }
        lines.push_back(line);
    }
    return lines;
}

// Gives each test its own home directory and a fresh system context, so that nothing kept there
// passes from one test to the next.
class TaskForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The variable is set before the reset, so that a context built afterwards finds the
        // temporary directory and not the user's home.
        setenv("ORVEX_HOME", m_root.path().c_str(), 1);
        KPSystemActionContext::reset();
    }
    void TearDown() override
    {
        // The reset comes first, while the variable is still set and the directory still exists.
        // The directory is a member of the fixture and goes only after TearDown has returned.
        KPSystemActionContext::reset();
        unsetenv("ORVEX_HOME");
    }

private:
    OrvexTest::TemporaryDirectory m_root;
};

} // namespace

TEST_F(TaskForm, TheBaseFormHasFourGroups)
{
    auto task = make<KPTask>();
    // Hidden rows are part of the expected layout: the form keeps them and marks them, so a kind
    // that hides a row does not shift its neighbours.
    EXPECT_EQ(layout(*task),
        (std::vector<std::string> { "[] title*", "[] localInVariable* localOutVariable* defaultValue*",
            "[] mandatory* alwaysPrompt* showProgress-*", "[Form Group] formGroup-* formGroupDescription-*" }));

    auto title = task->propertyDescriptorByName("title");
    EXPECT_EQ(title->displayName(), "Title");
    EXPECT_EQ(title->propertyClass(), &Classes::NSString());
    auto input = task->propertyDescriptorByName("localInVariable");
    auto* inputEditor = dynamic_cast<KPPropertyEditor_Variable*>(input->propertyEditor().get());
    // Asserted, not just expected, because the next lines use the pointer and the cast gives null
    // for any other editor class.
    ASSERT_TRUE(inputEditor);
    EXPECT_EQ(inputEditor->variableKeyboardType(), 7);
    EXPECT_EQ(inputEditor->prompt(), "variable");
    auto* outputEditor = dynamic_cast<KPPropertyEditor_Variable*>(task->propertyDescriptorByName("localOutVariable")->propertyEditor().get());
    ASSERT_TRUE(outputEditor);
    EXPECT_EQ(outputEditor->defaultVariableType()->description(), "String");
    EXPECT_EQ(task->propertyDescriptorByName("defaultValue")->propertyClass(), &Classes::NSString());
    auto mandatory = task->propertyDescriptorByName("mandatory");
    EXPECT_EQ(mandatory->propertyClass(), &Classes::NSNumber());
    EXPECT_EQ(mandatory->defaultValue(), Value(false));
    EXPECT_EQ(task->propertyDescriptorByName("formGroupDescription")->propertyEditor()->defaultHeight(), 132);

    // Built once; each task has editors of its own.
    EXPECT_EQ(task->propertyDescriptors().get(), task->propertyDescriptors().get());
    // Only the editors are compared here. Two tasks sharing one would let an edit in one form
    // reach the other.
    EXPECT_NE(make<KPTask>()->propertyDescriptorByName("title")->propertyEditor(), title->propertyEditor());
}

TEST_F(TaskForm, KindsEditTheBaseFormAndAppendTheirOwn)
{
    auto task = make<FormTestKind>();
    // Each difference from the base layout comes from one table call. The two rows named in hide()
    // gain "-" but keep their places. "defaultValue" loses its "*" because the new recipe does not
    // ask for advanced. "note!" follows it as the row added to group 1, and "[Options]" comes
    // after the four base groups.
    EXPECT_EQ(layout(*task),
        (std::vector<std::string> { "[] title*", "[] localInVariable-* localOutVariable* defaultValue note!",
            "[] mandatory* alwaysPrompt-* showProgress-*", "[Form Group] formGroup-* formGroupDescription-*",
            "[Options] level" }));
    auto expression = task->propertyDescriptorByName("defaultValue");
    EXPECT_EQ(expression->displayName(), "Expression");
    EXPECT_TRUE(expression->propertyEditor()->isKindOf(KPPropertyEditor_Note::staticClass()));
    EXPECT_EQ(task->propertyDescriptorByName("level")->propertyClass(), &Classes::NSNumber());
    EXPECT_TRUE(task->propertyDescriptorByName("level")->propertyEditor()->isKindOf(KPPropertyEditor_Stepper::staticClass()));
    auto* outputEditor = dynamic_cast<KPPropertyEditor_Variable*>(task->propertyDescriptorByName("localOutVariable")->propertyEditor().get());
    EXPECT_EQ(outputEditor->defaultVariableType()->description(), "Number");

    // Hidden rows are found by name until they are removed from their group.
    auto formGroup = task->propertyDescriptorByName("formGroup");
    ASSERT_TRUE(formGroup);
    // Index 3 is the fourth base group, "[Form Group]". The kind's own "Options" group stands
    // behind it at index 4.
    auto* lastBaseGroup = task->propertyDescriptors()->at(3).as<KPPropertyDescriptorGroup>();
    task->removePropertyDescriptor(*formGroup, *lastBaseGroup);
    EXPECT_FALSE(task->propertyDescriptorByName("formGroup"));

    auto extra = KPPropertyDescriptor::descriptorWithName("extra", "Extra", nullptr, nullptr);
    // With a group given, the index counts rows inside that group. The lookup that follows must
    // return the very descriptor that was inserted, not a copy.
    task->insertPropertyDescriptors(*Array::create({ extra }), *lastBaseGroup, 0);
    EXPECT_EQ(task->propertyDescriptorByName("extra"), extra);
    // Without a group, the index counts groups of the form, so the array must hold groups and not
    // rows. Four base groups, "Options" and "First" make the six expected below.
    task->insertPropertyDescriptors(*Array::create({ KPPropertyDescriptorGroup::groupWithDisplayName("First", Array::create()) }), 0);
    EXPECT_EQ(task->propertyDescriptors()->count(), 6u);
    EXPECT_EQ(task->propertyDescriptors()->at(0).as<KPPropertyDescriptorGroup>()->displayName(), "First");
}

TEST_F(TaskForm, UniquePropertyNamesPerInstance)
{
    auto task = make<KPTask>();
    String name = task->composeUniquePropertyName("choice");
    EXPECT_TRUE(name.startsWith("choice-"));
    // The prefix "choice-" takes 7 characters and the suffix 36, so the whole name has 43.
    EXPECT_EQ(name.length(), 7u + 36u);
    // The suffix belongs to the task object: asking again repeats the name, while a clone or
    // another new task gets a different one. Code that stores such a name must not expect it to
    // match after a clone.
    EXPECT_EQ(task->composeUniquePropertyName("choice"), name);
    auto copy = task->clone();
    EXPECT_NE(static_cast<KPTask*>(copy.get())->composeUniquePropertyName("choice"), name);
    EXPECT_NE(make<KPTask>()->composeUniquePropertyName("choice"), name);
}

TEST_F(TaskForm, DisplayTitles)
{
    auto task = make<FormTestKind>();
    // With no title set, the class's default title is shown.
    EXPECT_EQ(task->displayTitle(), "Form Test");
    task->setTitle("Plain");
    EXPECT_EQ(task->displayTitle(), "Plain");

    auto context = make<KPRuntimeActionContext>();
    context->setValueForVariable("name", "Ann");
    // The macro in the next title is resolved through this context, so it has to be attached
    // before the title is read.
    task->setRuntimeContext(context);
    task->setTitle("Hello $(name)");
    EXPECT_EQ(task->displayTitle(), "Hello Ann");
    // A title whose macro expands to nothing counts as missing, so the default title appears
    // instead of a blank.
    task->setTitle("$(unset)");
    EXPECT_EQ(task->displayTitle(), "Form Test");

    // Only kinds that ask for it are titled after their output.
    task->setTitle({});
    task->setOut("a:photoCount");
    EXPECT_EQ(task->displayTitle(), "Form Test");
    auto titled = make<VoidTestKind>();
    // The leading "+", the scope "a:" and the type "::Number" are all stripped before "photoCount"
    // is split into words.
    titled->setOut("+a:photoCount::Number");
    EXPECT_EQ(titled->displayTitle(), "Photo Count");

    // Words break at a space or where a capital starts a new word, and each is then capitalized. A
    // run of capitals stays together, so "lastURLs" gives "Last Urls" and not "Last U R Ls".
    const std::pair<const char*, const char*> fromVariable[] = { { "a:photoCount", "Photo Count" },
        { "lastURLs", "Last Urls" }, { "x", "X" }, { "f:my list", "My List" } };
    for (const auto& [variable, title] : fromVariable)
        EXPECT_EQ(KPTask::displayTitleFromVariable(variable), title) << variable;
    // A missing variable gives a null title, which is distinct from the empty string the reverse
    // conversion returns for an empty title.
    EXPECT_TRUE(KPTask::displayTitleFromVariable({}).isNull());
    // The reverse joins the words and lowers the first letter. It does not restore a scope: "Photo
    // Count" would come back without "a:".
    EXPECT_EQ(KPTask::variableFromDisplayTitle("Convert Date"), "convertDate");
    EXPECT_EQ(KPTask::variableFromDisplayTitle("crop photos now"), "cropPhotosNow");
    EXPECT_EQ(KPTask::variableFromDisplayTitle(""), "");
}

TEST_F(TaskForm, PlainDescriptionsAndTheirCache)
{
    auto task = make<FormTestKind>();
    // An output that was never named is shown as "$out". Reading the description before each
    // change also fills the cache, so the later lines prove that setOut and setIn drop it.
    EXPECT_EQ(task->description(), "$out = formTest(input)");
    task->setOut("result");
    EXPECT_EQ(task->description(), "result = formTest(input)");
    task->setIn("photo");
    // Naming an input that is not "input" or "$in" makes the function take no input.
    EXPECT_EQ(task->description(), "result = formTest()");
    task->setDescription("Mine");
    // Changing the output after a description was written must not bring the derived text back.
    task->setOut("other");
    EXPECT_EQ(task->description(), "Mine");

    auto plain = make<VoidTestKind>();
    // A void kind has nothing to assign, so neither "$out" nor an equals sign appears.
    EXPECT_EQ(plain->description(), "voidTest(input)");
    plain->setIn("x");
    EXPECT_EQ(plain->description(), "voidTest()");
}

TEST_F(TaskForm, StyledDescriptionsAndTags)
{
    auto task = make<FormTestKind>();
    // The name contains a "<" on purpose. It has to be escaped on its way into the markup, or the
    // parser would take "<b" for the start of a tag.
    task->setOut("a<b");
    auto styled = task->attributedDescription();
    ASSERT_TRUE(styled);
    EXPECT_EQ(styled->string(), "a<b = formTest(input)");

    // Only "<" is replaced in this example; the ampersands of "&&" stay as they are.
    EXPECT_EQ(KPTask::encodeExpression("1<2 && 3<4"), "1&lt;2 && 3&lt;4");
    // A full round trip: "$(x) < 3" is escaped to "$(x) &lt; 3", tagged, parsed into styled text
    // and decoded. The parentheses are added outside the tags to show that the text around an
    // expression survives.
    auto decoded = KPTask::decodeExpression(*KPTask::attributedDescriptionForString(
        "(" + KPTask::taggedExpression(KPTask::encodeExpression("$(x) < 3")) + ")"));
    EXPECT_EQ(decoded->string(), "($(x) < 3)");

    struct Case {
        const char* name;
        const char* defaultValue;
        bool isNumber;
        const char* plain;
        const char* tagged;
    };
    // The rows cover each mix of name and value. isNumber chooses between a bare <num> and a
    // quoted <text>. Without a value the parentheses go, and without a name only the value is
    // left. The name "-" is dropped from the tagged form but kept in the plain one, giving "-=7".
    const Case cases[] = {
        { "count", "3", true, "count=3", "<var>count</var> (<num>3</num>)" },
        { "name", "Ann", false, "name=Ann", "<var>name</var> (<text>\"Ann\"</text>)" },
        { "name", "", false, "name", "<var>name</var>" },
        { "", "Ann", false, "Ann", "<text>\"Ann\"</text>" },
        { "-", "7", true, "-=7", "<num>7</num>" },
        { "", "", false, "", "" },
    };
    for (const auto& test : cases) {
        EXPECT_EQ(KPTask::formatVariableDescription(test.name, test.defaultValue), test.plain) << test.name;
        EXPECT_EQ(KPTask::taggedFormatVariableDescription(test.name, test.defaultValue, test.isNumber), test.tagged) << test.name;
    }
}

TEST_F(TaskForm, AnswersComeFromTheClassRecordOrItsAncestors)
{
    auto plain = make<KPTask>();
    auto voidKind = make<VoidTestKind>();
    auto variant = make<VoidTestKindVariant>();
    struct Case {
        // The table holds bare pointers, so the three references above must live until the loop
        // ends.
        KPTask* task;
        const char* title;
        const char* function;
        bool isVoid;
        bool cancels;
        bool titleFromVariable;
    } cases[] = {
        { plain.get(), "", "task", false, false, false },
        { voidKind.get(), "Void Test", "voidTest", true, false, true },
        { variant.get(), "Variant", "voidTest", true, true, true },
    };
    // The third row shows the lookup answer by answer: the title and canCancel come from the
    // variant's own record, while the function name, void and title rule come from its ancestor.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(c.task->defaultTitle().utf8(), c.title);
        EXPECT_EQ(c.task->taskFunctionName(), c.function);
        EXPECT_EQ(c.task->isVoidTaskFunction(), c.isVoid);
        EXPECT_EQ(c.task->canCancel(), c.cancels);
        EXPECT_EQ(c.task->useDisplayTitleFromVariable(), c.titleFromVariable);
        // Unset answers keep the base's rules.
        EXPECT_TRUE(c.task->takesInput());
        EXPECT_FALSE(c.task->isParameterLessTaskFunction());
        EXPECT_TRUE(c.task->supportsCondition());
    }
}

TEST_F(TaskForm, TheGenericSetterDropsWhatWasDerivedFromItsField)
{
    // The setter finds its field's flags in the table: the note holds macros, the level does not.
    const KPFieldTable* table = KPFieldTable::of(FormTestKind::staticClass());
    ASSERT_TRUE(table);
    // "note" was declared with expanded() and carries that flag; "level" was declared without one,
    // so its flags are 0.
    EXPECT_EQ(table->flagsOfMember(FormTestKind::staticClass(), FormTestKind::noteOffset()), KPField::Expanded);
    EXPECT_EQ(table->flagsOfMember(FormTestKind::staticClass(), FormTestKind::levelOffset()), 0);

    // The plain and styled descriptions come from one markup and follow every change.
    auto task = KPTask::newTask<FormTestKind>(1);
    task->setOut("result");
    EXPECT_EQ(task->description(), "result = formTest(input)");
    task->setNote("total");
    EXPECT_EQ(task->description(), "Note total at 2");
    // Both forms are read here so that both are cached. The change of level below must then drop
    // both, even though that field has no flags.
    EXPECT_EQ(task->attributedDescription()->string(), "Note total at 2");
    task->setLevel(4);
    EXPECT_EQ(task->description(), "Note total at 4");
    EXPECT_EQ(task->attributedDescription()->string(), "Note total at 4");
    // A description the user wrote wins over the markup.
    task->setDescription("mine");
    // The note and level are still set, so the markup is not empty; the written description has to
    // win in the plain and the styled form alike.
    EXPECT_EQ(task->description(), "mine");
    EXPECT_EQ(task->attributedDescription()->string(), "mine");
}
