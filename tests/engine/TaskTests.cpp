/*
 * Exercises a workflow task from field setters to printed statement, comparing stored records,
 * JSON text, variable names and statement text with literal expectations. Many tests walk a table
 * of rows, building a new task per row so that no field leaks from one case to the next. Storage
 * tests send tasks through store, clone and KPJSONSerializer and check what survives each path.
 * The compiled-field tests compare the addresses that references() returns, since sharing of one
 * form can't be seen from its content. One of them also runs whole actions through
 * KPWorkflowRunner on several threads, each run with its own action copy and context.
 */
#include "EngineTestKinds.h"
#include "engine/KPFlatWorkflow.h"
#include "engine/KPMacroText.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskReferences.h"
#include "engine/KPTasks.h"
#include "engine/KPVariableReference.h"
#include "engine/KPWorkflowRunner.h"
#include "engine/KPWorkflowRunnerClient.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "model/KPJSONSerializer.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Set.h"
#include "support/TestSupport.h"
#include "tasks/flow/KPTask_ControlFlowBlockEnd.h"
#include "tasks/flow/KPTask_ControlFlowBlockStart.h"
#include "tasks/flow/KPTask_Evaluate.h"
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace Orvex;

namespace {

// Keeps the order in which the record is iterated, so comparing the result with a literal list
// checks the order of the keys as well as their presence.
std::vector<String> keysOf(const Dictionary& record)
{
    std::vector<String> keys;
    for (const auto& [key, value] : record)
        keys.push_back(key.string());
    return keys;
}

// Accepts the upper-case form only: a lower-case "a" to "f" fails, as does a text without hyphens,
// which is 32 units long and stops at the length check.
bool isUUIDText(const String& text)
{
    if (text.length() != 36)
        return false;
    for (size_t i = 0; i < 36; ++i) {
        char16_t unit = text[i];
        bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        // The position decides which test applies: index 8 must hold a hyphen, while a hyphen at
        // index 7 is rejected because a hex digit is due there.
        if (hyphen ? unit != '-' : !((unit >= '0' && unit <= '9') || (unit >= 'A' && unit <= 'F')))
            return false;
    }
    return true;
}

} // namespace

TEST(Task, NewTaskStoresOnlyItsDefaults)
{
    auto task = make<KPTask>();
    auto record = task->store({});
    // Unset text fields such as title leave no key, but flags are written even when they are
    // false, as alwaysPrompt and mandatory show.
    EXPECT_EQ(keysOf(*record),
        (std::vector<String> { "$class$", "uid", "alwaysPrompt", "mandatory", "includeInDecoration", "disabled",
            "stopActionOnFail", "stopActionOnCancel", "showProgress" }));
    EXPECT_EQ(record->get("$class$"), Value("KPTask"));
    EXPECT_TRUE(isUUIDText(record->get("uid").string()));
    EXPECT_EQ(record->get("includeInDecoration"), Value(true));
    EXPECT_EQ(record->get("stopActionOnFail"), Value(true));
    EXPECT_EQ(record->get("stopActionOnCancel"), Value(true));
    EXPECT_EQ(record->get("showProgress"), Value(true));
    EXPECT_EQ(record->get("alwaysPrompt"), Value(false));
    // The uid is made per task, so two default tasks must differ in it even though their other
    // stored values agree.
    EXPECT_NE(make<KPTask>()->uid(), task->uid());
}

// Each flag is set to the opposite of its default, so a flag lost on the way would come back with
// its default value and be noticed.
TEST(Task, EveryKeyRoundTripsThroughJSONToIdenticalText)
{
    auto task = makeCrop("My $(name)");
    task->setFormGroup("group");
    task->setFormGroupDescription("The group");
    task->setIn("photo").setOut("+a:photos::Array of Image").setDefault(Value(Date(12.5)));
    task->setAlwaysPrompt(true);
    task->setMandatory(true);
    task->setDescription("Crops what it gets");
    task->setCondition("$(x) > 3");
    task->setHints("Pick a photo");
    task->setIncludeInDecoration(false);
    task->setDisabled(true);
    task->setStopActionOnFail(false);
    task->setStopActionOnCancel(false);
    task->setShowProgress(false);
    task->setPreLog("before");
    task->setPostLog("after");
    // Never stored: run state and editor state.
    task->setIncluded(true);
    task->setEditorTasksType(8);
    task->setProgressUserInterfaceStyle(1);

    auto record = task->store({});
    EXPECT_EQ(keysOf(*record),
        (std::vector<String> { "$class$", "uid", "title", "formGroup", "formGroupDescription", "localInVariable",
            "localOutVariable", "defaultValue", "alwaysPrompt", "mandatory", "description", "condition", "hints",
            "includeInDecoration", "disabled", "stopActionOnFail", "stopActionOnCancel", "showProgress", "preLog",
            "postLog" }));
    // JSON has no date type, so the date is stored as tagged text. The check on the loaded task
    // further down shows that this text turns back into a Date and doesn't stay a string.
    EXPECT_EQ(record->get("defaultValue"), Value("NSDate(12.500000)"));

    KPJSONSerializer serializer;
    String text = serializer.serializeToString(task, false);
    Value back = serializer.deSerializeFromString(text);
    auto* loaded = back.as<EngineTestCrop>();
    ASSERT_TRUE(loaded);
    // Comparing the whole text covers fields that have no check of their own below, and the key
    // order too.
    EXPECT_EQ(serializer.serializeToString(back, false), text);
    EXPECT_EQ(loaded->uid(), task->uid());
    EXPECT_EQ(loaded->title(), "My $(name)");
    EXPECT_EQ(loaded->localOutVariable(), "+a:photos::Array of Image");
    EXPECT_EQ(loaded->defaultValue(), Value(Date(12.5)));
    EXPECT_TRUE(loaded->descriptionSet());
    EXPECT_EQ(loaded->description(), "Crops what it gets");
    EXPECT_FALSE(loaded->showProgress());
    // The three values set as run and editor state fall back to their defaults: included true
    // becomes false, the editor type 8 becomes 0 and the progress style 1 becomes 2.
    EXPECT_FALSE(loaded->included());
    EXPECT_EQ(loaded->editorTasksType(), 0);
    EXPECT_EQ(loaded->progressUserInterfaceStyle(), 2);
}

TEST(Task, LoadingFillsDefaultsAndSetsOnlyStoredProperties)
{
    // Must exist before the records are loaded, as the last check looks for a message that is
    // logged during loading.
    OrvexTest::LogCapture log;
    KPJSONSerializer serializer;
    Value fresh = serializer.deSerializeFromString(R"json({"$class$":"EngineTestCrop","title":"t"})json");
    auto* withoutUid = fresh.as<EngineTestCrop>();
    ASSERT_TRUE(withoutUid);
    EXPECT_TRUE(isUUIDText(withoutUid->uid()));
    EXPECT_TRUE(withoutUid->stopActionOnFail());

    // Keys that are not stored properties, and values of the wrong type, are logged and skipped.
    Value guarded = serializer.deSerializeFromString(
        R"json({"$class$":"EngineTestCrop","uid":"U1","included":true,"editorTasksType":8,"taskUID":"T","disabled":"yes","defaultTitle":"x","mandatory":true})json");
    auto* task = guarded.as<EngineTestCrop>();
    ASSERT_TRUE(task);
    EXPECT_EQ(task->uid(), "U1");
    EXPECT_FALSE(task->included());
    EXPECT_EQ(task->editorTasksType(), 0);
    // The record's "T" must not replace the taskUID that the loaded task has for itself.
    EXPECT_NE(task->taskUID(), "T");
    // "yes" is text where a boolean is needed, so the flag keeps its default of false and the text
    // isn't read as true.
    EXPECT_FALSE(task->disabled());
    EXPECT_EQ(task->defaultTitle(), "Crop Photos");
    // This key is the last one in the record, after the ones that were refused, so its value shows
    // that a refused key doesn't end the loading.
    EXPECT_TRUE(task->mandatory());
    EXPECT_TRUE(log.contains("Exception occurred:"));
}

TEST(Task, SettersNormaliseEmptyTextAndKeepUserDescriptions)
{
    auto task = makeCrop("title");
    task->setIn("in").setOut("out").setDefault("value");
    // Clearing a field with empty text must equal never having set it: the key disappears from the
    // record. Both spellings of empty text, the literal and String::empty(), are tried.
    task->setTitle("");
    task->setLocalInVariable("");
    task->setLocalOutVariable(String::empty());
    task->setDefaultValue(String::empty());
    auto record = task->store({});
    // The description was never set here, so it must be absent as well; a text the task might
    // offer by itself doesn't belong in the record.
    for (const char* key : { "title", "localInVariable", "localOutVariable", "defaultValue", "description" })
        EXPECT_FALSE(record->contains(key)) << key;
    // Empty text is turned into null, so a reader of the title has one form of "not set" to deal
    // with.
    EXPECT_TRUE(task->title().isNull());

    // A number default is a value like any other.
    task->setDefaultValue(int32_t(0));
    EXPECT_EQ(task->store({})->get("defaultValue"), Value(0));

    // A description set by the user must survive a later change of another field, which is why the
    // output variable is changed before the text is read back.
    task->setDescription("mine");
    task->setLocalOutVariable("other");
    EXPECT_EQ(task->description(), "mine");
    EXPECT_EQ(task->store({})->get("description"), Value("mine"));
    // A null text takes the user's description back: the set flag drops and the key leaves the
    // record.
    task->setDescription(String());
    EXPECT_FALSE(task->descriptionSet());
    EXPECT_FALSE(task->store({})->contains("description"));
}

TEST(Task, ARecordKeepsItsUidAndOneWithoutGetsItsOwn)
{
    OrvexTest::LogCapture log;
    KPJSONSerializer serializer;
    // The rows part a missing uid from a bad one and an empty one. A missing uid and the number 5
    // both lead to a new UUID, but empty text is valid text and is kept as it is.
    struct Case {
        const char* record;
        const char* uid; // null: a new UUID of the task's own
    } cases[] = {
        { R"json({"$class$": "KPTask", "uid": "kept-uid", "title": "t"})json", "kept-uid" },
        { R"json({"title": "t", "$class$": "KPTask"})json", nullptr },
        { R"json({"$class$": "KPTask", "uid": 5})json", nullptr },
        { R"json({"$class$": "KPTask", "uid": ""})json", "" },
    };
    // Collects the generated uids so that they can be compared with each other after the loop.
    std::vector<String> made;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        auto task = serializer.deSerializeFromString(c.record).asRef<KPTask>();
        ASSERT_TRUE(task);
        if (c.uid) {
            EXPECT_EQ(task->uid(), c.uid);
        } else {
            EXPECT_TRUE(isUUIDText(task->uid())) << task->uid().utf8();
            made.push_back(task->uid());
        }
    }
    // Two rows expect a generated uid, the one without the key and the one with a number. The
    // count is asserted first because the next line indexes both entries.
    ASSERT_EQ(made.size(), 2u);
    EXPECT_NE(made[0], made[1]);
    // Tasks made afterwards, and tasks inside a record of another class, are not affected.
    EXPECT_TRUE(isUUIDText(make<KPTask>()->uid()));
    // The first inner task brings "a" and the second brings nothing, so a uid carried over from
    // one record to the next would show up in the second task.
    auto tasks = serializer.deSerializeFromString(
        R"json({"$class$": "KPTasks", "tasks": [{"$class$": "KPTask", "uid": "a"}, {"$class$": "KPTask"}]})json").asRef<KPTasks>();
    ASSERT_TRUE(tasks);
    ASSERT_EQ(tasks->tasks()->count(), 2u);
    EXPECT_EQ(tasks->tasks()->at(0).as<KPTask>()->uid(), "a");
    EXPECT_TRUE(isUUIDText(tasks->tasks()->at(1).as<KPTask>()->uid()));
}

// Sets fields away from their defaults before cloning, then splits them into what a copy takes
// over and what it must start without: links, editor state and its own taskUID.
TEST(Task, CloneCopiesSettingsAndUidButNoLinks)
{
    auto action = Dictionary::create();
    auto parent = make<KPTask>();
    auto task = makeCrop("title");
    task->setIn("in").setOut("out").setDefault("default");
    task->setAlwaysPrompt(true);
    task->setMandatory(true);
    task->setCondition("c");
    task->setHints("h");
    task->setIncludeInDecoration(false);
    task->setDisabled(true);
    task->setFormGroup("g");
    task->setFormGroupDescription("gd");
    task->setStopActionOnFail(false);
    task->setStopActionOnCancel(false);
    task->setPreLog("pre");
    task->setPostLog("post");
    task->setIncluded(true);
    task->setShowProgress(false);
    task->setEditorTasksType(8);
    task->setAction(action.get());
    task->setParentTask(parent.get());

    // Holds the copy for the rest of the test; the raw pointer taken from it below owns nothing.
    RefPtr<Object> made = task->clone();
    auto* copy = dynamic_cast<EngineTestCrop*>(made.get());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, task.get());
    // Every stored setting and the included flag are carried over.
    EXPECT_EQ(copy->store({})->description(), task->store({})->description());
    EXPECT_EQ(copy->uid(), task->uid());
    EXPECT_TRUE(copy->included());
    // The uid is shared by a task and its copies, while taskUID differs for each, so code that
    // must tell a copy from its source can't go by uid.
    EXPECT_NE(copy->taskUID(), task->taskUID());
    EXPECT_FALSE(copy->action());
    EXPECT_FALSE(copy->parentTask());
    EXPECT_EQ(copy->editorTasksType(), 0);
    // The copy must not mark a description as the user's when the source had none; the second
    // clone below shows that a real one is carried over.
    EXPECT_FALSE(copy->descriptionSet());

    task->setDescription("user text");
    RefPtr<Object> second = task->clone();
    EXPECT_EQ(static_cast<KPTask*>(second.get())->description(), "user text");
}

TEST(Task, WeakLinksDoNotKeepTheirTargetsAlive)
{
    auto task = make<KPTask>();
    {
        // This local holds the only strong reference, so the dictionary dies at the closing brace
        // and the task's link must then read as null. A strong link would still return it.
        auto action = Dictionary::create();
        task->setAction(action.get());
        EXPECT_EQ(task->action().get(), action.get());
    }
    EXPECT_FALSE(task->action());
}

TEST(Task, HasValueAndClassHelpers)
{
    auto task = make<KPTask>();
    // Empty text and empty containers count as no value, just like nil. Zero, false and an
    // explicit null do count, so the test is about absence and not about truth.
    struct Case {
        Value value;
        bool expected;
    } cases[] = {
        { Value(), false },
        { Value(String::empty()), false },
        { Value(Array::create()), false },
        { Value(Dictionary::create()), false },
        { Value(Set::create()), false },
        { Value(int32_t(0)), true },
        { Value(false), true },
        { Value("x"), true },
        { Value(Array::create({ 1 })), true },
        { Value::null(), true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(task->hasValue(c.value), c.expected) << c.value.description().utf8();

    // The type numbers are checked from both sides: 8, 1024 and 2048 are background types, and the
    // seven in the next loop must not be.
    for (int64_t type : { 8, 1024, 2048 })
        EXPECT_TRUE(KPTask::isBackgroundWorkflow(type));
    for (int64_t type : { 1, 4, 16, 32, 128, 256, 512 })
        EXPECT_FALSE(KPTask::isBackgroundWorkflow(type));
    EXPECT_TRUE(KPTask::isEmptyText(String()));
    EXPECT_TRUE(KPTask::isEmptyText(String::empty()));
    // A single space counts as text, so the helper doesn't trim before it decides.
    EXPECT_FALSE(KPTask::isEmptyText(" "));

    auto created = KPTask::newTask<EngineTestCrop>(1);
    EXPECT_TRUE(created->showProgress());
    EXPECT_TRUE(isUUIDText(KPTask::nextUUID()));
    EXPECT_FALSE(task->decorationAppUIDs());
    EXPECT_FALSE(task->accessRequired());
    // An unknown key reads as nil and doesn't throw, while the next check reaches a computed title
    // through the same key lookup.
    EXPECT_TRUE(Value(task).valueForKey("anything").isNil());
    EXPECT_EQ(Value(created).valueForKey("displayTitle"), Value("Crop Photos"));
}

// Names come out input field first, then output field, without mode prefix, index, path or type:
// "+a:list[2].name" gives "a:list". Names aren't made unique, so a counter in both fields is
// listed twice. A discarded output "-" and an entry with a type but no name, "::Number", add
// nothing.
TEST(TaskVariables, ListVariablesTable)
{
    struct Case {
        const char* in;
        const char* out;
        std::vector<String> names;
    } cases[] = {
        { "photo", nullptr, { "photo" } },
        { nullptr, nullptr, {} },
        { nullptr, "+a:list[2].name, (+)b|c, *d, ~e::Array of Image", { "a:list", "b", "c", "d", "e" } },
        { "x", "-", { "x" } },
        { "input", "result::Array", { "input", "result" } },
        { nullptr, "::Number", {} },
        { "a:x|s:y", nullptr, { "a:x", "s:y" } },
        { " f:counter[i] ", "f:counter[i]", { "f:counter", "f:counter" } },
        { "items.@count", " , x ,", { "items", "x" } },
    };
    for (const auto& c : cases) {
        auto task = make<KPTask>();
        // A null row pointer becomes a null text, which leaves the field unset.
        task->setLocalInVariable(c.in);
        task->setLocalOutVariable(c.out);
        EXPECT_EQ(task->listVariables(nullptr), c.names) << (c.in ? c.in : "") << " / " << (c.out ? c.out : "");
    }
}

// The type is the part between the first and second "::", trimmed, so "b :: Map of Contact ::
// ignored" gives "Map of Contact". An entry without a name declares its type for the input, so
// "::Number" answers for both "input" and "$in" but not for "$out".
TEST(TaskVariables, VariableTypeDeclarationTable)
{
    struct Case {
        const char* out;
        const char* name;
        std::optional<const char*> declared; // nullopt: not written; nullptr: the primary type
    } cases[] = {
        { "result::Array", "result", "Array" },
        { "result::Array", "$out", nullptr },
        { "result::Array", "input", nullptr },
        { "result::Array", "other", std::nullopt },
        { "::Number", "input", "Number" },
        { "::Number", "$in", "Number" },
        { "::Number", "$out", nullptr },
        { "+a, b :: Map of Contact :: ignored", "b", "Map of Contact" },
        { "+a, b::Map of Contact", "a", nullptr },
        { "(+)a:list::Array of String", "a:list", "Array of String" },
        { nullptr, "$out", nullptr },
        { nullptr, "x", std::nullopt },
    };
    for (const auto& c : cases) {
        auto task = make<KPTask>();
        task->setLocalOutVariable(c.out);
        auto declared = task->variableTypeDeclaration(c.name);
        SCOPED_TRACE(std::string(c.out ? c.out : "(none)") + " / " + c.name);
        // Has to be an ASSERT: the comparison below dereferences both optionals, and it is only
        // valid when the two agree on holding a value.
        ASSERT_EQ(declared.has_value(), c.declared.has_value());
        if (declared) {
            // A null pointer in the row stands for the primary type, which the task reports as a
            // null text.
            EXPECT_EQ(*declared, *c.declared ? String(*c.declared) : String());
        }
    }
}

TEST(TaskVariables, OutputFieldHelpers)
{
    // One prefix is removed and no more, so "++x" becomes "+x" and still counts as append. "(+)"
    // means prepend, and it must not be taken for "+" because of the plus inside it.
    struct Clean {
        const char* entry;
        const char* clean;
        bool append;
        bool prepend;
    } cleans[] = {
        { "x", "x", false, false },
        { "+x", "x", true, false },
        { "(+)x", "x", false, true },
        { "*x", "x", false, false },
        { "~x", "x", false, false },
        { "++x", "+x", true, false },
        { "-", "-", false, false },
    };
    for (const auto& c : cleans) {
        EXPECT_EQ(KPTask::cleanLocalOutVariable(c.entry), c.clean) << c.entry;
        EXPECT_EQ(KPTask::isAppendVariable(c.entry), c.append) << c.entry;
        EXPECT_EQ(KPTask::isPrependVariable(c.entry), c.prepend) << c.entry;
    }

    // The same-variable test ignores the mode prefix, so "x" and "+x" match, but the title keeps
    // the prefix as written. Entries without a name are shown as "output": "a, ::Array, +" becomes
    // "a, output::Array, output".
    struct Fields {
        const char* in;
        const char* out;
        bool same;
        const char* outTitle;
    } fields[] = {
        { nullptr, nullptr, true, "output" },
        { "x", "+x", true, "+x" },
        { "x", "y", false, "y" },
        { nullptr, "x", false, "x" },
        { "x", nullptr, false, "output" },
        { nullptr, "a, ::Array, +", false, "a, output::Array, output" },
    };
    for (const auto& f : fields) {
        auto task = make<KPTask>();
        task->setLocalInVariable(f.in);
        task->setLocalOutVariable(f.out);
        EXPECT_EQ(task->isInAndOutSame(), f.same) << (f.in ? f.in : "") << "/" << (f.out ? f.out : "");
        EXPECT_EQ(task->outVariableTitle(), f.outTitle);
    }

    auto task = make<KPTask>();
    EXPECT_EQ(task->inVariable(), "input");
    EXPECT_EQ(task->outVariable(), "$out");
    task->setIn("photo").setOut("-");
    EXPECT_EQ(task->inVariable(), "photo");
    EXPECT_EQ(task->outVariable(), "-");
    EXPECT_TRUE(KPTask::isInVariable("$in"));
    EXPECT_TRUE(KPTask::isInVariable("input"));
    EXPECT_FALSE(KPTask::isInVariable("$current"));
    EXPECT_EQ(KPTask::usageHistoryVariable("a:recent"), "a:recent-usageHistory");

    // Until a run context is attached, the output goes nowhere but the result follows the field's rules.
    EXPECT_TRUE(task->prepareValueForOutVariable("v", "-").isNil());
    // An empty array counts as no value, so the result is nil even though the field names a
    // variable; the text on the next line passes through unchanged.
    EXPECT_TRUE(task->prepareValueForOutVariable(Array::create(), "x").isNil());
    EXPECT_EQ(task->prepareValueForOutVariable("v", "x"), Value("v"));
}

TEST(TaskVariables, WhatTakesInput)
{
    // An unset input field reads the input, and so does one alternative of several, as in
    // "x|input". Otherwise a macro in the default text can do it. Spaces inside the brackets are
    // fine, but "$ (input)" is no macro, "inputs" is another name, and "input" after the equals
    // sign in "$(a:x=input)" doesn't count.
    struct Case {
        const char* in;
        const char* defaultText;
        bool takesInput;
    } cases[] = {
        { nullptr, nullptr, true },
        { "x", nullptr, false },
        { "x|input", nullptr, true },
        { "$in.count", nullptr, true },
        { "x", "$(input)", true },
        { "x", "Hello $( input.name = 3) there", true },
        { "x", "$(inputs)", false },
        { "x", "$(a:x=input)", false },
        { "x", "$ (input)", false },
        { "x", "$(a) $($in)", true },
    };
    for (const auto& c : cases) {
        auto task = make<KPTask>();
        task->setLocalInVariable(c.in);
        if (c.defaultText)
            task->setDefaultValue(c.defaultText);
        EXPECT_EQ(task->takesInput(), c.takesInput)
            << (c.in ? c.in : "") << " / " << (c.defaultText ? c.defaultText : "");
        EXPECT_EQ(task->isParameterLessTaskFunction(), !c.takesInput);
    }
    // Its input field is unset too, which makes a plain task read the input, so this class must
    // answer differently from the base.
    EXPECT_FALSE(make<KPTask_ControlFlowBlockEnd>()->takesInput());

    // A name inside single or double quotes is text and not a read. An escaped quote doesn't close
    // the string: in the fourth row the string runs on to the quote after b, and the input behind
    // it is found.
    struct Predicate {
        const char* text;
        bool reads;
    } predicates[] = {
        { "input > 3", true },
        { "name == \"input\"", false },
        { "name == 'input'", false },
        { R"("a\"b" == input)", true },
        { "$in.count == 2", true },
        { "inputs > 1", false },
        { "$(input) == 1", true },
        { "", false },
        { "x == \"a\" AND (input != nil)", true },
    };
    for (const auto& p : predicates)
        EXPECT_EQ(KPTask::takesInputInPredicateExpression(p.text), p.reads) << p.text;
    EXPECT_TRUE(KPTask::takesInputInExpression("a, input.count"));
    EXPECT_FALSE(KPTask::takesInputInExpression("a, inputs"));
}

TEST(TaskVariables, ClipboardTypes)
{
    // The type lists are compared as vectors, so the order is part of what is expected here.
    EXPECT_EQ(
        KPTask::textUTIs(), (std::vector<String> { "public.text", "public.utf8-plain-text", "public.plain-text" }));
    EXPECT_EQ(KPTask::imageUTIs(),
        (std::vector<String> { "public.image", "public.jpeg", "public.png", "public.tiff", "com.apple.uikit.image" }));
    EXPECT_EQ(KPTask::urlUTIs(), (std::vector<String> { "public.url", "public.text" }));
    // A plain task supports none of the text types, and says so with a null text.
    EXPECT_TRUE(make<KPTask>()->supportedUTI(KPTask::textUTIs()).isNull());
}

// A task keeps its fields compiled: reads and writes of a run go through these without parsing text,
// and changing a field makes them again.
TEST(TaskVariables, CompiledFields)
{
    auto task = makeCrop();
    // The odd spacing and mixed prefixes are deliberate: they show that entries are trimmed, types
    // are cut off and each mode is taken from its own entry.
    task->setIn("photo").setOut(" +list::Array, (+)first , ~raw,plain::Text,*star").setDefault("Hi $(name)");
    const auto& references = task->references();
    // Equal addresses show that the second call returned the form already made and did not compile
    // again.
    EXPECT_EQ(&task->references(), &references);
    EXPECT_EQ(references.input().text(), "photo");
    struct Expected {
        const char* name;
        KPTaskReferences::OutputMode mode;
    } expected[] = {
        { "list", KPTaskReferences::OutputMode::Append },
        { "first", KPTaskReferences::OutputMode::Prepend },
        { "raw", KPTaskReferences::OutputMode::Replace },
        { "plain", KPTaskReferences::OutputMode::Replace },
        { "star", KPTaskReferences::OutputMode::Replace },
    };
    // Guards the loop below, which indexes the compiled outputs by the position of the expected
    // rows.
    ASSERT_EQ(references.outputs().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(references.outputs()[i].reference->text(), expected[i].name);
        EXPECT_EQ(references.outputs()[i].mode, expected[i].mode);
    }
    ASSERT_TRUE(references.defaultText());
    EXPECT_EQ(references.defaultText()->macros().size(), 1u);
    EXPECT_FALSE(references.discardsOutput());

    // From here on references() is called anew for each check, because the reference taken above
    // belongs to the fields as they were before this change.
    task->setLocalOutVariable("-");
    task->setLocalInVariable("");
    EXPECT_TRUE(task->references().discardsOutput());
    EXPECT_TRUE(task->references().outputs().empty());
    // A cleared input field compiles to "$current", although inVariable() names an unset input
    // "input". The two must not be swapped for each other.
    EXPECT_EQ(task->references().input().text(), "$current");
    task->setDefaultValue(5);
    // A number has no macros to look for, so no compiled text is kept for it.
    EXPECT_FALSE(task->references().defaultText());

    // Assignment by key, as loading and the editors do it, drops them too.
    Value(task).setValueForKey("other", "localInVariable");
    EXPECT_EQ(task->references().input().text(), "other");
    Value(task).setValueForKey("Bye $(name)", "defaultValue");
    EXPECT_TRUE(task->references().defaultText());
}

namespace {

RefPtr<KPTask> taskCopyOf(const KPTask& task)
{
    // The clone is a temporary, so the new RefPtr has to take its own hold on it within this same
    // expression, before the temporary lets go.
    return RefPtr<KPTask>(static_cast<KPTask*>(task.clone().get()));
}

} // namespace

// A run works on a fresh copy of the stored action: the copies of a task read and fill one compiled
// form, until a field of one of them changes.
TEST(TaskVariables, CopiesShareCompiledFieldsUntilOneChanges)
{
    auto stored = makeCrop();
    stored->setIn("photo").setOut("list").setDefault("Hi $(name)");
    auto copy = taskCopyOf(*stored);
    auto copyOfCopy = taskCopyOf(*copy);
    // The middle copy compiles first, so the next two checks show the form reaching both the task
    // it came from and the copy made from it.
    const auto& compiled = copy->references();
    EXPECT_EQ(&stored->references(), &compiled);
    EXPECT_EQ(&copyOfCopy->references(), &compiled);

    // The change must part this copy from the shared form and not alter that form in place, or the
    // stored task would start writing to "other" as well.
    copy->setOut("other");
    ASSERT_EQ(copy->references().outputs().size(), 1u);
    EXPECT_EQ(copy->references().outputs().front().reference->text(), "other");
    EXPECT_EQ(&stored->references(), &compiled);
    EXPECT_EQ(stored->references().outputs().front().reference->text(), "list");
    // Sharing starts again from the changed copy: a new clone of it uses the new form and not the
    // one it left behind.
    EXPECT_EQ(&taskCopyOf(*copy)->references(), &copy->references());

    // The copy outlives the task it was made from with the forms they share.
    stored = nullptr;
    EXPECT_EQ(&copyOfCopy->references(), &compiled);
    EXPECT_EQ(copyOfCopy->references().input().text(), "photo");
}

// Runs on several threads copy the same stored tasks at once and compile on first use: each gets a
// whole form, all end with the one form that stayed, and every run computes its own result.
TEST(TaskVariables, RunsOnSeveralThreadsShareOneCompiledForm)
{
    constexpr int stepCount = 20;
    constexpr int threadCount = 4;
    std::vector<RefPtr<KPTask>> steps;
    for (int i = 0; i < stepCount; ++i) {
        auto step = KPTask::newTask<KPTask_Evaluate>(1);
        // The two spellings alternate over the steps. Both add 1 to n, and the result goes back
        // into n, so twenty steps in a row raise the start value by 20.
        step->setDefaultValue(Value(i % 2 ? "$(n)+1" : "$(n) + 1"));
        step->setLocalOutVariable("n");
        steps.push_back(step);
    }
    auto stored = KPAction::actionWithUid("8C1F4E2A-3B5D-4A6E-9F70-1A2B3C4D5E6F", "Shared forms", nullptr, 0, nullptr,
        KPTasks::tasksWithTaskArray(steps), nullptr);
    std::atomic<int> succeeded { 0 };
    std::vector<std::thread> threads;
    for (int thread = 0; thread < threadCount; ++thread) {
        // The start is captured by value because the loop counter changes while the threads run.
        // The other captures are references to locals that outlive the threads, as they are joined
        // below. Starts of 0, 1000, 2000 and 3000 keep the results of different threads apart.
        threads.emplace_back([&, start = thread * 1000] {
            for (int run = 0; run < 5; ++run) {
                // Each run has its own action copy and its own context, so the stored tasks and
                // their compiled forms are what the threads have in common.
                auto copy = RefPtr<KPAction>(static_cast<KPAction*>(stored->clone().get()));
                auto context = KPRuntimeActionContext::initWithAction(copy);
                KPWorkflowRunner::prepareRunContext(*context, *copy);
                context->setValueForVariable(String("n"), Value(int64_t(start + run)));
                KPFlatWorkflow workflow(KPWorkflowRunner::tasksForRun(*copy));
                KPWorkflowRunnerClient client;
                // With start 2000 and run 3, n begins at 2003 and must end at 2023. A step lost or
                // run on another thread's value would miss that number.
                bool counted = KPWorkflowRunner(*context, workflow, client).run().result == KPTaskResult::Success
                    && context->valueForVariable(String("n")).longLongValue() == start + run + stepCount;
                // The flag adds 0 or 1 to the atomic counter, and the one expectation on the total
                // is made on the main thread after the join.
                succeeded += counted;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(succeeded, threadCount * 5);
    // One more copy is made after the threads are done; its tasks must point to the same forms as
    // the stored steps, whichever thread compiled them.
    auto copy = RefPtr<KPAction>(static_cast<KPAction*>(stored->clone().get()));
    auto copies = KPWorkflowRunner::tasksForRun(*copy);
    ASSERT_EQ(copies.size(), steps.size());
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(&copies[i]->references(), &steps[i]->references()) << i;
}

TEST(TaskStatement, StatementsArgumentsAndComments)
{
    auto plain = make<KPTask>();
    EXPECT_EQ(plain->dslStatementWithIndentLevel(0), "task()");
    auto crop = makeCrop();
    // The indent level doesn't add spaces to a single statement; the list that holds it does the
    // indenting.
    EXPECT_EQ(crop->dslStatementWithIndentLevel(3), "cropPhotos()");
    EXPECT_TRUE(crop->dslStatementComment().isNull());
    crop->setIn("photo").setOut("result");
    EXPECT_EQ(crop->dslStatementWithIndentLevel(0), R"(cropPhotos(in = "photo", out = "result"))");
    crop->setIn(R"( say "hi" )");
    // The outer spaces are trimmed before quoting and the inner quotes are escaped, so the
    // argument can be read back as one string.
    EXPECT_EQ(crop->dslStatementWithIndentLevel(0), R"(cropPhotos(in = "say \"hi\"", out = "result"))");
    // Quoting trims spaces and tabs only, as NSStringExtended::escapeAndQuote does.
    crop->setIn("photo\n");
    EXPECT_EQ(crop->dslStatementWithIndentLevel(0), "cropPhotos(in = \"photo\n\", out = \"result\")");
    crop->setIn(R"( say "hi" )");
    crop->setTitle("Crop Photos");
    // A title equal to the default one tells the reader nothing new, so no comment is printed; the
    // next title differs and is shown.
    EXPECT_TRUE(crop->dslStatementComment().isNull());
    crop->setTitle("Square them");
    EXPECT_EQ(crop->dslStatementComment(), " // Square them");

    // Arguments given as values are printed without quotes: null becomes nil and text is trimmed.
    EXPECT_EQ(crop->dslStatement({ Value::null(), Value("  text "), Value(int32_t(3)) }), "cropPhotos(nil, text, 3)");
    EXPECT_EQ(KPTask::dslArgumentAsString("", "v"), "v");
    EXPECT_EQ(KPTask::dslArgumentAsString("n", "v"), "n = v");
    EXPECT_TRUE(KPTask::dslStatementComment(String::empty()).isNull());
}

TEST(TaskStatement, WorkflowText)
{
    EXPECT_EQ(make<KPTasks>()->dslStatement(), "[\n]");

    auto two = KPTasks::tasksWithTaskArray({ makeCrop(), makeCrop("Mine") });
    // The comma stands before the comment, since behind it the comment would swallow it, and the
    // last statement has none.
    EXPECT_EQ(two->dslStatement(), "[\n    cropPhotos(),\n    cropPhotos() // Mine\n]");

    auto workflow = KPTasks::tasksWithTaskArray(
        { makeCrop(), EngineTestIf::create({ makeCrop() }, { makeCrop("Other") }), makeCrop() });
    // Inside the branches even the last statement is followed by a comma, unlike in the outer
    // list. Each level indents by four spaces, and the brackets of a branch line up with the _if
    // they belong to.
    EXPECT_EQ(workflow->dslStatement(),
        "[\n"
        "    cropPhotos(),\n"
        "    _if(\"x\",\n"
        "    [\n"
        "        cropPhotos(),\n"
        "    ],\n"
        "    [ // else\n"
        "        cropPhotos(), // Other\n"
        "    ]),\n"
        "    cropPhotos()\n"
        "]");
}
