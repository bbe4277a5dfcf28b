/*
 * Checks how an action finds the types of its variables, lists their names, collects the access
 * its tasks need, matches accepted inputs and picks an icon for a type. The type texts come first,
 * since declarations such as "count::Number" feed the later lookups. A variable's type is then
 * looked for in arguments, workflows and the values of the context, and the fixture's tests build
 * small workflows in which these sources compete. The workflow open in the editor is state shared
 * by all actions, so the fixture resets it after each test.
 */
#include "ActionTestSupport.h"
#include "ModelTestClasses.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPTasks.h"
#include "image/Image.h"
#include "model/KPActionIcon.h"
#include "model/KPVariableClass.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Set.h"
#include "services/KPBundleImage.h"
#include "tasks/flow/KPTask_ControlFlow.h"
#include "tasks/flow/KPTask_ControlFlowBlock.h"
#include <gtest/gtest.h>

using namespace Orvex;
using ModelTest::classNamed;
using Strings = std::vector<String>;

namespace {

// A task kind that gives no value.
class VariableTestVoidTask final : public KPTask {
    ORVEX_OBJECT(VariableTestVoidTask, KPTask)
public:
    // Type lookup passes over such a task even when its output text names a type.
    bool isVoidTaskFunction() const override { return true; }
};

// A task kind whose output is a number and that needs some access.
class VariableTestNumberTask final : public KPTask {
    ORVEX_OBJECT(VariableTestNumberTask, KPTask)
public:
    // Differs from the text type of a plain KPTask, so a test can see whether the task's own type
    // was used.
    RefPtr<KPVariableClass> primaryVariableType() const override
    {
        return KPVariableClass::variableClass(&Classes::NSNumber());
    }
    // Null until setAccess is called; tests that only need the number type leave it so.
    RefPtr<Set> accessRequired() const override { return m_access; }
    void setAccess(RefPtr<Set> access) { m_access = std::move(access); }

private:
    RefPtr<Set> m_access;
};

using ActionTest::typeName;

// The argument is the whole output text, so one task can write several names separated by commas,
// each with an optional type after "::".
template<typename T = KPTask> RefPtr<T> taskWritingTo(const char* output)
{
    auto task = make<T>();
    task->setOut(output);
    return task;
}

// The type is part of the "name" text, as in "count::Number", and not a key of its own.
RefPtr<Array> arguments(std::initializer_list<const char*> declarations)
{
    auto list = Array::create();
    for (const char* declaration : declarations)
        list->append(Dictionary::create({ { "name", declaration }, { "value", "" } }));
    return list;
}

// The default type 1 is that of a main workflow; callers pass 4 for an installation workflow and
// other numbers for added ones. Without a uid the workflow keeps what it was created with.
RefPtr<KPTasks> workflowOf(std::vector<RefPtr<KPTask>> tasks, int64_t type = 1, const char* uid = nullptr)
{
    auto workflow = KPTasks::tasksWithTaskArray(tasks);
    workflow->setTasksType(type);
    if (uid)
        workflow->setUid(uid);
    return workflow;
}

// The classes of later layers that the type texts name, so that every key has its class.
void registerValueClasses()
{
    // Several tests call this in one process, so it runs over the same names again and again.
    for (const char* name : { "KPNFCPayload", "NSTimeZone", "FeedItem", "MPMediaQuery", "MPMediaItemCollection",
             "MPMediaItem", "DeviceInformation", "KPBarCode", "KPCustomAccount", "HTMLElement", "EKCalendar",
             "EKReminder", "EKEvent", "KPGroup", "KPDataValueHolder", "UIColor", "NSURL", "UIImage", "KPLocation",
             "KPAddress", "KPContact", "KPContactPhone", "KPContactEmail", "KPContactInstantMessage", "KPContactURL",
             "KPObjectFactory", "KPChatMessage", "KPChatConversation", "KPPasteboardWrapper", "KPMediaQuery" })
        classNamed(name);
}

// Each test starts with a new action on a fresh data root. A test that needs its own workflows
// calls makeAction before it sets anything else, because the new action does not carry over what
// was set on the old one.
class ActionVariables : public ActionTest::ActionTestBase {
protected:
    void SetUp() override
    {
        // The base comes first, so that the action's context is created on the fresh data root.
        ActionTestBase::SetUp();
        registerValueClasses();
        action = KPAction::actionWithUid(ActionTest::actionUID, "Typing", nullptr, 0);
    }
    // Replaces the fixture's action with one holding these workflows.
    void makeAction(RefPtr<KPTasks> main, RefPtr<KPTasks> installation = nullptr)
    {
        // The stand-by workflow is empty, so it adds no names and no types to the lookups.
        if (!installation)
            installation = workflowOf({}, 4);
        action = KPAction::actionWithUid(ActionTest::actionUID, "Typing", nullptr, 0, installation, main, nullptr);
    }
    void TearDown() override
    {
        // This is static state that outlives the action; left set, it would change the type
        // lookups of the next test. The action is released before the base fixture is torn down.
        KPTasks::setWorkflowBeingEdited(nullptr);
        action = nullptr;
        ActionTestBase::TearDown();
    }

    RefPtr<KPAction> action;
};

} // namespace

ORVEX_DEFINE_CLASS(VariableTestVoidTask)
ORVEX_DEFINE_CLASS(VariableTestNumberTask)

TEST(ActionTypeTexts, EveryKeyNamesItsType)
{
    registerValueClasses();
    // The text is cut at single blanks and its first piece has to name a type, in exact case.
    // "Array" and "Map" take an element only from exactly three pieces with "of" in the middle, so
    // "Array of Contact" gives contacts, while four pieces, "OF" or an unknown element fall back
    // to NSObject. A leading blank makes the first piece empty, and a tab does not cut, so both
    // give no type. After other types the remaining pieces are ignored.
    struct Case {
        const char* text;
        const char* type;
    } cases[] = {
        { "NFCPayload", "-/KPNFCPayload" },
        { "TimeZone", "-/NSTimeZone" },
        { "FeedItem", "-/FeedItem" },
        { "MediaItemCollection", "-/MPMediaItemCollection" },
        { "MediaItem", "-/MPMediaItem" },
        { "DeviceInformation", "-/DeviceInformation" },
        { "Map", "NSDictionary/NSObject" },
        { "Array", "NSArray/NSObject" },
        { "Number", "-/NSNumber" },
        { "BarCode", "-/KPBarCode" },
        { "Account", "-/KPCustomAccount" },
        { "Date", "-/NSDate" },
        { "HtmlElement", "-/HTMLElement" },
        { "Calendar", "-/EKCalendar" },
        { "Reminder", "-/EKReminder" },
        { "Event", "-/EKEvent" },
        { "Group", "-/KPGroup" },
        { "Data", "-/KPDataValueHolder" },
        { "Color", "-/UIColor" },
        { "URL", "-/NSURL" },
        { "String", "-/NSString" },
        { "Image", "-/UIImage" },
        { "Location", "-/KPLocation" },
        { "Address", "-/KPAddress" },
        { "Contact", "-/KPContact" },
        { "ContactPhone", "-/KPContactPhone" },
        { "ContactEmail", "-/KPContactEmail" },
        { "ContactInstantMessage", "-/KPContactInstantMessage" },
        { "ContactURL", "-/KPContactURL" },
        { "ObjectFactory", "-/KPObjectFactory" },
        { "ChatMessage", "-/KPChatMessage" },
        { "ChatConversation", "-/KPChatConversation" },
        // The texts the type chooser writes for its HTML element, clipboard, media query and system
        // services types read back as those types.
        { "HTMLElement", "-/HTMLElement" },
        { "Clipboard", "-/KPPasteboardWrapper" },
        { "MediaQuery", "-/MPMediaQuery" },
        { "SystemServices", "-/DeviceInformation" },
        // Collections of an element.
        { "Array of Contact", "NSArray/KPContact" },
        { "Map of ContactPhone", "NSDictionary/KPContactPhone" },
        { "Array of HTMLElement", "NSArray/HTMLElement" },
        { " Array of Contact ", "none" },
        { "Array of Foo", "NSArray/NSObject" },
        { "Array of Map", "NSArray/NSObject" },
        { "Array of Contact Phone", "NSArray/NSObject" },
        // Two blanks make four pieces, of which only the first counts.
        { "Array  of Contact", "NSArray/NSObject" },
        { "Contact Phone", "-/KPContact" },
        { "String of Contact", "-/NSString" },
        { "Foo of Contact", "none" },
        { "array of Contact", "none" },
        { "Array OF Contact", "NSArray/NSObject" },
        { "contact", "none" },
        { "Array\tof\tContact", "none" },
        { "", "none" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(typeName(KPAction::variableTypeForTypeString(c.text)), c.type) << '"' << c.text << '"';
    // A null text is answered like an empty one, with no type.
    EXPECT_EQ(typeName(KPAction::variableTypeForTypeString(String())), "none");
    // Each parse gives a type of its own.
    EXPECT_NE(KPAction::variableTypeForTypeString("Number"), KPAction::variableTypeForTypeString("Number"));
}

TEST(ActionTypeTexts, ChosenTypesReadBack)
{
    registerValueClasses();
    const ClassInfo* list = classNamed("NSArray");
    const ClassInfo* map = classNamed("NSDictionary");
    auto choices = KPVariableClass::listVariableClasses();
    // With no collection, a list and a map for each class, this makes 90 round trips. A class
    // added to the chooser needs a type text that reads back, and a new count here.
    ASSERT_EQ(choices.size(), 30u);
    for (const ClassInfo* element : choices) {
        for (const ClassInfo* collection : { static_cast<const ClassInfo*>(nullptr), list, map }) {
            auto chosen = KPVariableClass::variableClass(collection, element);
            auto readBack = KPAction::variableTypeForTypeString(chosen->typeString());
            // Each parse makes a new object, so the types are compared by their class names and
            // not by pointer.
            EXPECT_EQ(typeName(readBack), typeName(chosen)) << chosen->typeString().utf8();
        }
    }
}

TEST(ActionTypeTexts, DeclarationsSplitIntoNameAndType)
{
    // The declaration is cut at "::", and blanks and tabs around both parts are dropped. Pieces
    // after the second are ignored, so "a::b::c" has type "b", and a single colon does not cut.
    // Without a separator there is no type at all, while "x::" has an empty one.
    struct Case {
        const char* declaration;
        const char* name;
        const char* type;
    } cases[] = {
        { "photos::Array of Image", "photos", "Array of Image" },
        { " \tcount :: Number\t", "count", "Number" },
        { "count", "count", nullptr },
        { "  count  ", "count", nullptr },
        { "a::b::c", "a", "b" },
        { "::Number", "", "Number" },
        { "x::", "x", "" },
        { "x:y", "x:y", nullptr },
        { "", "", nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.declaration);
        EXPECT_EQ(KPAction::variableNameForString(c.declaration), c.name);
        EXPECT_EQ(KPAction::variableTypeForString(c.declaration), c.type ? String(c.type) : String());
    }
    // A null declaration stays null in both parts, whereas an empty one has an empty name.
    EXPECT_TRUE(KPAction::variableNameForString(String()).isNull());
    EXPECT_TRUE(KPAction::variableTypeForString(String()).isNull());
}

TEST(ActionTypeTexts, NamesSortByScopeThenName)
{
    // Names without a scope come first, then the scopes in order, with the names sorted inside
    // each: a:b before a:z, then f:c and s:b.
    EXPECT_EQ(KPAction::sortVariables({ "s:b", "x", "a:z", "a:b", "f:c", "$in" }),
        (Strings { "$in", "x", "a:b", "a:z", "f:c", "s:b" }));
    // "__" is a prefix separator too; "A" sorts before "a" and "B"; prefixes compare as text.
    EXPECT_EQ(KPAction::sortVariables({ "b", "a__y", "s:a", "B", "a:x", "ab:a", "A" }),
        (Strings { "A", "B", "b", "a:x", "a__y", "ab:a", "s:a" }));
    EXPECT_TRUE(KPAction::sortVariables({}).empty());
}

TEST(TaskTyping, DeclaredTypesElsePrimaryType)
{
    registerValueClasses();
    // The output text is read entry by entry. The "+" before count is not part of the name, and
    // the blanks after the commas are dropped.
    auto task = taskWritingTo("result::Array, +count::Number, other::Foo, plain");
    EXPECT_EQ(typeName(task->variableType("result")), "NSArray/NSObject");
    EXPECT_EQ(typeName(task->variableType("count")), "-/NSNumber");
    // A type text that names nothing types nothing; an undeclared output has the task's type.
    EXPECT_EQ(typeName(task->variableType("other")), "none");
    // The primary type of a plain KPTask is text. It also answers for "$out", for "input" and for
    // a call without a name.
    EXPECT_EQ(typeName(task->variableType("plain")), "-/NSString");
    EXPECT_EQ(typeName(task->variableType("$out")), "-/NSString");
    EXPECT_EQ(typeName(task->variableType()), "-/NSString");
    EXPECT_EQ(typeName(task->variableType("input")), "-/NSString");
    // A name the task does not write has no type here, not the primary one, which lets a search
    // over several tasks go on to the next.
    EXPECT_EQ(typeName(task->variableType("elsewhere")), "none");

    auto numbers = taskWritingTo<VariableTestNumberTask>("::Contact, total");
    // An entry without a name answers for the input names.
    EXPECT_EQ(typeName(numbers->variableType("$in")), "-/KPContact");
    EXPECT_EQ(typeName(numbers->variableType("total")), "-/NSNumber");
    // The unnamed Contact entry is for the input names only; the task's own type stays number.
    EXPECT_EQ(typeName(numbers->variableType()), "-/NSNumber");
}

TEST_F(ActionVariables, ArgumentTypes)
{
    action->setInputArgumentList(
        arguments({ "count::Number", "plain", "dup", "dup::Contact", "html :: HTMLElement", "bad::Foo" }));
    action->setOutputArgumentList(arguments({ "dup::Date", "result::Array of URL", "bad::Number" }));

    // Inputs are asked before outputs, and a declaration that gives no type lets the search go on.
    // "bad" is Foo among the inputs, which names nothing, so the Number of the outputs answers.
    // "plain" and "missing" end up as text because nothing declares a type for them.
    struct Case {
        const char* name;
        const char* type;
    } cases[] = {
        { "count", "-/NSNumber" },
        { "plain", "-/NSString" },
        // The first input of the name declares nothing: the outputs come next, not the second input.
        { "dup", "-/NSDate" },
        { "result", "NSArray/NSURL" },
        { "html", "-/HTMLElement" },
        { "bad", "-/NSNumber" },
        { "missing", "-/NSString" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(typeName(action->getVariableClass(c.name)), c.type) << c.name;
        // getVariableClass falls back to text for an undeclared name, but variableType may answer
        // with no type, as the test of "action_in" shows.
        if (String(c.name) != "missing") {
            EXPECT_EQ(typeName(action->variableType(c.name)), c.type) << c.name;
        }
    }

    // A type set in the editor wins over the declaration and goes with clones, entry by entry.
    action->setVariableClass(KPVariableClass::variableClass(classNamed("KPContact")), "count");
    EXPECT_EQ(typeName(action->getVariableClass("count")), "-/KPContact");
    // Cloned between the two settings: the clone takes over KPContact and must keep it when the
    // original changes to UIImage, so the two cannot share one table of types.
    auto clone = action->cloneWithUID("0D4C64B0-4C8A-4E2B-9A61-0B3B0A1E2F10");
    action->setVariableClass(KPVariableClass::variableClass(classNamed("UIImage")), "count");
    EXPECT_EQ(typeName(clone->getVariableClass("count")), "-/KPContact");
    EXPECT_EQ(typeName(action->getVariableClass("count")), "-/UIImage");
}

TEST_F(ActionVariables, InputAndStatusTypes)
{
    // Typed as text without any argument or task that declares it.
    EXPECT_EQ(typeName(action->variableType("x-status")), "-/NSString");
    // The accepted inputs type "action_in". In "Text <txt>, image" the first entry decides, so the
    // variable is text although an image is accepted too.
    struct Case {
        const char* accepted;
        const char* type;
    } cases[] = {
        { "image", "-/UIImage" },
        { "Text <txt>, image", "-/NSString" },
        { "url", "-/NSURL" },
        { "com.apple.property-list", "NSDictionary/NSString" },
        // No class for the input: the variable is typed like any other, here by nothing.
        { "pdf", "none" },
        { "*", "none" },
        { "", "none" },
    };
    for (const auto& c : cases) {
        action->setAcceptFileExtensions(c.accepted);
        EXPECT_EQ(typeName(action->variableType("action_in")), c.type) << c.accepted;
    }
    // An input argument of that name types it then.
    action->setInputArgumentList(arguments({ "action_in::Contact" }));
    // The last case left the accepted text empty, so the input still gives no type and the
    // argument is what answers.
    EXPECT_EQ(typeName(action->variableType("action_in")), "-/KPContact");
}

TEST_F(ActionVariables, TypesFromTheWorkflows)
{
    // Each name is also written in the background workflow with another type, so the type that
    // comes back tells which task was used.
    auto main = workflowOf({ taskWritingTo("a:photo::Image"), taskWritingTo<VariableTestVoidTask>("a:void::Number"),
        taskWritingTo("result::Number") });
    makeAction(main);
    auto background = workflowOf({ taskWritingTo("result::Date, a:photo::URL"), taskWritingTo("a:void::Color") }, 8);
    action->addWorkflow(background);

    // The main workflow is searched before the added one, so Image wins over URL. The "$(...)"
    // form is reduced to the same name first.
    EXPECT_EQ(typeName(action->variableType("a:photo")), "-/UIImage");
    EXPECT_EQ(typeName(action->variableType("$(a:photo)")), "-/UIImage");
    // Tasks without a value are passed over.
    EXPECT_EQ(typeName(action->variableType("a:void")), "-/UIColor");
    EXPECT_EQ(typeName(action->variableType("result")), "-/NSNumber");

    // With a workflow open in the editor, a run variable takes its type from that workflow only; scoped
    // variables from the first task that writes them anywhere.
    KPTasks::setWorkflowBeingEdited(background);
    EXPECT_EQ(typeName(action->variableType("result")), "-/NSDate");
    EXPECT_EQ(typeName(action->variableType("a:photo")), "-/UIImage");
    // This workflow has no tasks, and "result" has no scope, so the Number and Date declared
    // elsewhere are not looked at.
    KPTasks::setWorkflowBeingEdited(workflowOf({}, 16, "ANOTHER"));
    EXPECT_EQ(typeName(action->variableType("result")), "none");
    // ... and from the value the context holds when no task of it types the variable.
    action->actionContext()->setValueForVariable("a:held", Value(int32_t(4)));
    EXPECT_EQ(typeName(action->variableType("a:held")), "-/NSNumber");
}

TEST_F(ActionVariables, Listing)
{
    auto main = workflowOf({ taskWritingTo("a:x"), taskWritingTo("z") });
    // The first task now reads y besides writing a:x, so the listing has to cover the names that
    // tasks take in as well.
    main->tasks()->items().front().as<KPTask>()->setIn("y");
    main->setArguments(arguments({ "wa::Number", "a:wb" }));
    // "a:setup" is listed for its scope, but "local" is in neither exact list below, because it
    // belongs to a workflow other than the one given.
    makeAction(main, workflowOf({ taskWritingTo("a:setup, local") }, 4));
    action->addWorkflow(workflowOf({ taskWritingTo("f:fam, w") }, 8, "BG"));
    action->setInputArgumentList(arguments({ "a:in::Number", "plain" }));
    action->setOutputArgumentList(arguments({ "s:out" }));
    auto context = action->actionContext();
    context->setValueForVariable("a:stored", Value(int32_t(1)));
    // a:x is now known from a task and from the context, and must still be listed once.
    context->setValueForVariable("a:x", Value(int32_t(2)));

    // Arguments, and the scoped names that the tasks of every workflow use.
    EXPECT_EQ(action->listVariables(false, false, nullptr, nullptr),
        (Strings { "plain", "a:in", "a:setup", "a:x", "f:fam", "s:out" }));
    // Every name of the given workflow (only).
    EXPECT_EQ(action->listVariables(true, false, nullptr, main.get()),
        (Strings { "plain", "y", "z", "a:in", "a:setup", "a:x", "f:fam", "s:out" }));

    // With the context chain and the workflow's arguments, scoped names only...
    auto scoped = action->listVariables(false, true, nullptr, main.get());
    // Names are counted one by one because the context chain can add computed names of its own; a
    // count of 1 also shows that no source repeats a name.
    for (const char* name : { "a:in", "a:wb", "a:stored", "a:x", "f:fam", "s:out" })
        EXPECT_EQ(std::count(scoped.begin(), scoped.end(), String(name)), 1) << name;
    // Unscoped names such as "plain" and "wa" have no prefix, so one of them in the list would
    // fail here.
    for (const auto& name : scoped)
        EXPECT_FALSE(KPActionContext::prefixForVariable(name).isNull()) << name.utf8();
    // Sorting a sorted list changes nothing, which checks the order without spelling out every
    // name.
    EXPECT_EQ(scoped, KPAction::sortVariables(scoped));
    // ... unless every name is asked for.
    auto all = action->listVariables(true, true, nullptr, main.get());
    for (const char* name : { "plain", "y", "wa", "a:wb", "a:stored" })
        EXPECT_EQ(std::count(all.begin(), all.end(), String(name)), 1) << name;
}

TEST_F(ActionVariables, UnusedLocalVariables)
{
    // A name counts as used when a task of any workflow writes it or an argument declares it. That
    // covers a:written, a:later in the second workflow, and a:argument, which leaves a:stale and
    // a:old.
    makeAction(workflowOf({ taskWritingTo("a:written") }));
    action->addWorkflow(workflowOf({ taskWritingTo("a:later") }, 8, "BG"));
    action->setInputArgumentList(arguments({ "a:argument::Number" }));
    auto context = action->actionContext();
    for (const char* name : { "a:written", "a:later", "a:argument", "a:stale", "a:old" })
        context->setValueForVariable(name, Value(int32_t(1)));

    // The context's own computed names ("a:enabledWorkflowNames") are listed too: nothing stores them.
    auto withoutComputed = [this] {
        auto names = action->listUnusedVariables();
        std::erase(names, String("a:enabledWorkflowNames"));
        return names;
    };
    EXPECT_EQ(withoutComputed(), (Strings { "a:old", "a:stale" }));
    // Removing clears the stored values themselves, so a:stale answers nothing afterwards, while
    // the names in use keep their values.
    action->removeUnusedVariables();
    EXPECT_TRUE(withoutComputed().empty());
    EXPECT_FALSE(context->valueForVariable("a:stale"));
    EXPECT_TRUE(context->valueForVariable("a:written"));
    EXPECT_TRUE(context->valueForVariable("a:argument"));
}

TEST_F(ActionVariables, RequiredAndGrantedAccess)
{
    auto photos = taskWritingTo<VariableTestNumberTask>("a");
    photos->setAccess(Set::create({ Value(int64_t(1)) }));
    auto contacts = taskWritingTo<VariableTestNumberTask>("b");
    // The kinds mix int and int64_t, and the lookup of Value(1) below has to find the one stored
    // as int64_t(1).
    contacts->setAccess(Set::create({ Value(2), Value(int64_t(1)) }));
    // Puts the second task inside a block, so collecting access has to go down into nested tasks.
    auto owner = make<KPTask_ControlFlow>();
    owner->setBlocks(Array::create({ Value(KPTask_ControlFlowBlock::createWithTasks({ contacts })) }));
    auto account = taskWritingTo<VariableTestNumberTask>("c");
    account->setAccess(Set::create({ "ACC-1" }));
    makeAction(workflowOf({ photos, owner }));
    action->addWorkflow(workflowOf({ account }, 8, "BG"));

    auto required = action->accessRequired();
    EXPECT_FALSE(required->isMutable());
    // The tasks ask for 1, then 2 and 1, then "ACC-1": four requests but three kinds, since the
    // set holds 1 once.
    EXPECT_EQ(required->count(), 3u);
    for (const Value& kind : { Value(1), Value(2), Value("ACC-1") })
        EXPECT_TRUE(required->contains(kind)) << kind.description().utf8();

    // The caller passes in the array that receives the kinds not granted. With only 1 granted, it
    // gets 2 and "ACC-1".
    auto missing = Array::create();
    action->setAccessGranted(Array::create({ Value(1) }));
    EXPECT_FALSE(action->checkAccessGranted(*missing));
    EXPECT_EQ(missing->count(), 2u);
    EXPECT_TRUE(missing->contains(Value(2)));
    EXPECT_TRUE(missing->contains("ACC-1"));

    missing = Array::create();
    // The order of the granted list differs from that of the requests and must not matter.
    action->setAccessGranted(Array::create({ Value(2), Value(1), "ACC-1" }));
    EXPECT_TRUE(action->checkAccessGranted(*missing));
    EXPECT_TRUE(missing->isEmpty());

    // The new action has no granted list, but it needs no access either, so the check passes.
    makeAction(workflowOf({ taskWritingTo("x") }));
    EXPECT_EQ(action->accessRequired()->count(), 0u);
    EXPECT_TRUE(action->checkAccessGranted(*missing));
}

TEST_F(ActionVariables, AcceptedInputs)
{
    // With no text set the answer is null, not an empty list.
    EXPECT_FALSE(action->acceptFileExtensionsArray());
    // Cut at commas, trimmed, and without repeats: "pdf " and "pdf" become one item, so three
    // entries give two. The label before the angle brackets stays part of its item.
    action->setAcceptFileExtensions("Images <image>, pdf ,pdf");
    auto items = action->acceptFileExtensionsArray();
    ASSERT_TRUE(items);
    EXPECT_EQ(items->count(), 2u);
    EXPECT_EQ(items->at(0), Value("Images <image>"));
    EXPECT_EQ(items->at(1), Value("pdf"));
    // A second call hands out the array kept from the first.
    EXPECT_EQ(action->acceptFileExtensionsArray(), items);
    // A new text has to drop the kept array, or the first item would still be the one for images.
    action->setAcceptFileExtensions("txt");
    EXPECT_EQ(action->acceptFileExtensionsArray()->at(0), Value("txt"));

    // The extension is matched without regard to case.
    EXPECT_TRUE(action->isAcceptsFile("notes.TXT"));
    EXPECT_FALSE(action->isAcceptsFile("notes.md"));
    EXPECT_TRUE(action->isAvailableForUTIs({ "public.plain-text" }));
    // With nothing offered, nothing can match, whatever the action accepts.
    EXPECT_FALSE(action->isAvailableForUTIs({}));
    // Offered types are passed over until one is accepted: public.url is not, public.plain-text
    // is.
    EXPECT_EQ(action->supportedUTI({ "public.url", "public.plain-text" }), "public.plain-text");
    // The single entry "txt" stands for 16 accepted types, so this number moves when that set is
    // extended.
    EXPECT_EQ(action->acceptableUTIs().size(), 16u);
}

namespace {

// The sizes are checked first because the byte comparison uses the length of the first image for
// both buffers. It also expects the same bytesPerRow in both, and compares any padding at the end
// of a row along with the pixels.
bool samePixels(const Image& a, const Image& b)
{
    const Bitmap& x = a.bitmap();
    const Bitmap& y = b.bitmap();
    return x.width() == y.width() && x.height() == y.height()
        && std::equal(x.data(), x.data() + x.bytesPerRow() * x.height(), y.data());
}

} // namespace

TEST(ActionTypeIcons, EveryClassFindsItsBundleImage)
{
    registerValueClasses();
    struct Case {
        const ClassInfo* type;
        const char* image;
    } cases[] = {
        { classNamed("NSString"), "notepad" },
        { classNamed("KPLocation"), "location-pin" },
        { classNamed("KPAddress"), "home" },
        { classNamed("KPContact"), "contact" },
        { classNamed("KPContactValueHolder"), "contact" },
        { classNamed("KPContactPhone"), "phone" },
        { classNamed("KPContactEmail"), "envelope" },
        { classNamed("KPContactInstantMessage"), "chat" },
        { classNamed("KPContactURL"), "globe" },
        { classNamed("NSURL"), "globe" },
        { classNamed("UIImage"), "photo" },
        { classNamed("KPImageValueHolder"), "photo" },
        { classNamed("KPPasteboardWrapper"), "paste" },
        { classNamed("NSDate"), "date" },
        { classNamed("KPDate"), "date" },
        { classNamed("EKCalendar"), "calendar" },
        { classNamed("KPCalendarImpl"), "calendar" },
        { classNamed("EKEvent"), "calendar" },
        { classNamed("KPEventValueHolder"), "calendar" },
        { classNamed("EKReminder"), "checkmark" },
        { classNamed("KPReminderValueHolder"), "checkmark" },
        { classNamed("HTMLElement"), "file-type-html" },
        { classNamed("KPCustomAccount"), "keyhole" },
        { classNamed("NSData"), "box" },
        { classNamed("KPDataValueHolder"), "box" },
        { classNamed("DeviceInformation"), "settings" },
        { classNamed("MPMediaItem"), "media-item" },
        { classNamed("MPMediaItemCollection"), "media-item-collection" },
        { classNamed("MPMediaQuery"), "media-query" },
        { classNamed("KPMediaQuery"), "media-query" },
        { classNamed("FeedItem"), "rss" },
        { classNamed("NSTimeZone"), "clock" },
        { classNamed("KPBarCode"), "qrcode" },
        { classNamed("NSNumber"), "calculator" },
        { classNamed("UIColor"), "palette" },
        { classNamed("KPGroup"), "stack-2" },
        { classNamed("KPNFCPayload"), "rf" },
        { classNamed("KPPhotoClassificationResult"), "photo-classification-result" },
        { classNamed("KPGlance"), "glance" },
        { classNamed("KPChatMessage"), "chat" },
        { classNamed("KPObjectFactory"), "beaker" },
        { classNamed("KPChatConversation"), "chat-bubbles" },
        // A subclass takes its superclass's row; anything else, or no class, the wand.
        { classNamed("IconTestPhoneKind", classNamed("KPContactPhone")), "phone" },
        { classNamed("IconTestUnlistedKind"), "magic-wand" },
        { nullptr, "magic-wand" },
    };
    for (const auto& c : cases) {
        RefPtr<Image> expected = KPBundleImage::named(c.image);
        // Stops at a picture that the bundle lacks, so that a null is not compared with a null and
        // taken as a match.
        ASSERT_TRUE(expected) << c.image << " is missing from the bundle";
        // Without a tint the bundle's own image object is expected, not a redrawn copy, so named()
        // has to give the same object for the same name.
        EXPECT_EQ(KPAction::iconForVariableClass(c.type), expected) << (c.type ? c.type->name().utf8() : "none");
    }
}

TEST(ActionTypeIcons, TintedIconsUnderUntintedCollectionBadges)
{
    registerValueClasses();
    const ClassInfo* contact = classNamed("KPContact");
    auto red = Color::create(1, 0, 0);
    RefPtr<Image> single = KPAction::iconForVariableType(*KPVariableClass::variableClass(nullptr, contact), red.get());
    ASSERT_TRUE(single);
    // The figure's head, in the middle of the top half, takes the tint.
    EXPECT_EQ(single->bitmap().pixel(single->pixelWidth() / 2, single->pixelHeight() / 3), (PixelRGBA { 255, 0, 0, 255 }));
    // Asking by type and asking by class with no collection must draw the same picture.
    EXPECT_TRUE(samePixels(*single, *KPAction::iconForVariableClass(contact, nullptr, red.get())));

    RefPtr<Image> list = KPAction::iconForVariableType(*KPVariableClass::variableClass(classNamed("NSArray"), contact), red.get());
    RefPtr<Image> map = KPAction::iconForVariableType(*KPVariableClass::variableClass(classNamed("NSDictionary"), contact), red.get());
    RefPtr<Image> mutableMap = KPAction::iconForVariableClass(contact, classNamed("NSMutableDictionary"), red.get());
    ASSERT_TRUE(list && map && mutableMap);
    // On the badge's larger canvas, the icon centred keeps its tint and the brackets stay black.
    EXPECT_EQ(list->size().width, KPBundleImage::named("type-list")->size().width);
    EXPECT_EQ(list->bitmap().pixel(list->pixelWidth() / 2, list->pixelHeight() / 3), (PixelRGBA { 255, 0, 0, 255 }));
    // Six pixels from the left at half height lies on a bracket of the badge, outside the centred
    // icon. The sample points depend on the bundle's pictures, so redrawing one of those can mean
    // moving them.
    EXPECT_EQ(list->bitmap().pixel(6, list->pixelHeight() / 2), (PixelRGBA { 0, 0, 0, 255 }));
    // Shows first that the two badges differ; without this, the match of the mutable dictionary
    // with the list would prove nothing.
    EXPECT_FALSE(samePixels(*list, *map));
    EXPECT_TRUE(samePixels(*list, *mutableMap)) << "only the dictionary class itself takes the map badge";
}
