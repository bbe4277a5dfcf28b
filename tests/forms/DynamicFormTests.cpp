/*
 * Tests a form as a model and as a screen: how its properties are grouped, how its value map is
 * read and written, and how the editor shows, checks, saves or cancels it. Most tests build a form
 * from small helpers, present it, drive the editor and then compare its state, the form's values
 * and what the delegate was told. Edits collect in the editor's own properties and reach the form
 * only on a successful save. Saving and cancelling finish later, so tests let pending work run
 * before they look at the outcome.
 */
#include "FormTestSupport.h"

#include "forms/KPDynamicFormEditor_Boolean.h"
#include "forms/KPDynamicFormEditor_Text.h"
#include "forms/KPPropertyEditor_Boolean.h"
#include "forms/KPPropertyEditor_Stepper.h"
#include "forms/KPPropertyEditor_Text.h"
#include "ui/Switch.h"
#include "forms/KPPropertyEditor_Date.h"
#include "runtime/Dictionary.h"
#include "ui/AlertController.h"
#include "ui/TableViewCell.h"
#include "ui/TextField.h"

using namespace Orvex;
using namespace FormTest;

TEST(Form, MembersThatNameAGroupTitleMoveIntoTheFirstGroupOfThatTitle)
{
    auto first = text("first", "First");
    auto second = text("second", "Second");
    // The title names the group this member belongs to, although it is handed to "Other" below.
    second->setGroupDisplayName("Choices");
    auto own = text("own", "Own");
    auto third = text("third", "Third");
    third->setGroupDisplayName("Choices");
    auto shown = form({ group("Choices", { first }), group("Other", { second }), group("Choices", { own }), group("Last", { third }) });

    // "Other" and "Last" lost their only member; the second "Choices" names no target and stays.
    const Array& groups = *shown->propertyDescriptorGroups();
    // Four groups shrink to two. The first "Choices" ends with first, second and third, in the
    // order the members were met, and the later group of the same title keeps "own", because
    // moving is asked for by a member and not by equal titles.
    ASSERT_EQ(groups.count(), 2u);
    EXPECT_EQ(names(*groups.at(0).as<KPPropertyDescriptorGroup>()), (std::vector<std::string> { "first", "second", "third" }));
    EXPECT_EQ(names(*groups.at(1).as<KPPropertyDescriptorGroup>()), (std::vector<std::string> { "own" }));
    // Lookup by name still finds a member after it has moved to another group, and gives null for
    // an unknown name.
    EXPECT_EQ(shown->propertyDescriptorByName("third"), third.get());
    EXPECT_EQ(shown->propertyDescriptorByName("missing"), nullptr);
}

TEST(Form, KeyValueAccessReadsAndWritesTheValueMapForAnyKey)
{
    auto shown = form({ group("", { text("title-1", "Title") }) });
    // The value comes first and the key second. The key "title-1" is not an identifier, which
    // shows that keys are free text.
    Value(shown).setValueForKey("Ann", "title-1");
    // No property is called "anything"; the map keeps the value all the same.
    Value(shown).setValueForKey(Value(3), "anything");
    EXPECT_EQ(Value(shown).valueForKey("title-1"), Value("Ann"));
    EXPECT_EQ(Value(shown).valueForKey("anything"), Value(3));
    EXPECT_TRUE(Value(shown).valueForKey("unset").isNil());
}

class DynamicFormEditor : public FormEditorTest { };

TEST_F(DynamicFormEditor, ShowsOnlyGroupsAndRowsThatAreNotHidden)
{
    auto hiddenOnly = text("hiddenOnly", "Hidden Only");
    // Group "A" is not hidden itself, but its only member is, so it would be an empty section and
    // drops out.
    hiddenOnly->setHidden(true);
    auto hiddenGroup = group("Hidden Group", { text("inHiddenGroup", "Visible") });
    hiddenGroup->setHidden(true);
    auto advanced = text("advanced", "Advanced");
    // Being advanced does not hide a row: "advanced" is expected among the visible ones.
    advanced->setAdvanced(true);
    present(form({ group("A", { hiddenOnly }), hiddenGroup, group("B", { text("shown", "Shown"), advanced }) }));

    ASSERT_EQ(editor->visiblePropertyDescriptors()->count(), 1u);
    EXPECT_EQ(names(*editor->visiblePropertyDescriptors()->at(0).as<KPPropertyDescriptorGroup>()),
        (std::vector<std::string> { "shown", "advanced" }));
    EXPECT_EQ(editor->tableView().numberOfSections(), 1u);
}

TEST_F(DynamicFormEditor, AFormWithNothingToShowHasOneEmptySectionAndSaves)
{
    present(form({}));
    // The table keeps one section even without groups, so code that asks for section 0 still gets
    // an answer of no rows.
    EXPECT_EQ(editor->tableView().numberOfSections(), 1u);
    EXPECT_EQ(editor->tableView().numberOfRowsInSection(0), 0u);
    editor->doSave();
    ASSERT_TRUE(runUntil([&] { return delegate->success.has_value(); }));
    EXPECT_TRUE(*delegate->success);
}

TEST_F(DynamicFormEditor, HeadersFollowTheTitleRules)
{
    auto single = group("Single", { text("a", "A") });
    // With this off, a title shows only if the group has several members: "Single" with one row
    // gets an empty header, "Pair" with two keeps its title.
    single->setAlwaysShowDisplayName(false);
    auto pair = group("Pair", { text("b", "B"), text("c", "C") });
    pair->setAlwaysShowDisplayName(false);
    // The title with leading spaces and two asterisks gives an empty header, while "Plain" shows
    // its title over a single row because its setting was left as it was.
    present(form({ group("  **Hidden", { text("d", "D") }), single, pair, group("Plain", { text("e", "E") }) }));

    std::vector<std::string> headers;
    for (size_t section = 0; section < 4; ++section)
        headers.push_back(editor->titleForHeaderInSection(editor->tableView(), section).utf8());
    EXPECT_EQ(headers, (std::vector<std::string> { "", "", "Pair", "Plain" }));
}

TEST_F(DynamicFormEditor, AFooterIsMadeOncePerSectionAndSizedToItsText)
{
    auto described = group("Described", { text("a", "A") });
    described->setDisplayDescription("Leave blank to use the default");
    present(form({ described, group("Bare", { text("b", "B") }) }));

    RefPtr<View> footer = editor->viewForFooterInSection(editor->tableView(), 0);
    ASSERT_TRUE(footer);
    // Reloading must hand back the same view, not an equal new one; the comparison below is
    // between pointers.
    editor->reloadData();
    EXPECT_EQ(editor->viewForFooterInSection(editor->tableView(), 0), footer);
    EXPECT_GT(*editor->heightForFooterInSection(editor->tableView(), 0), 10);
    EXPECT_FALSE(editor->viewForFooterInSection(editor->tableView(), 1));
    // A group without a description has neither a footer view nor a height, so the optional is
    // empty and must not be dereferenced.
    EXPECT_FALSE(editor->heightForFooterInSection(editor->tableView(), 1));
}

TEST_F(DynamicFormEditor, TheChangeTestRecordsOnlyRealTextChangesAndEveryOtherEdit)
{
    auto note = text("note", "Note");
    auto count = property("count", "Count", KPPropertyEditor_Stepper::stepperWithMinValue(0, 10, 1), &Classes::NSNumber());
    auto shown = form({ group("", { note, count }) });
    // The stepper starts at 2, so that setting 2 again further down is an edit without a
    // difference.
    Value(shown).setValueForKey(Value(2), "count");
    present(shown);

    // An unset text and an empty one count as the same, so nothing is recorded and the screen
    // stays unchanged.
    editor->setPropertyValue(*note, "");
    EXPECT_FALSE(editor->properties()->contains("note"));
    EXPECT_FALSE(editor->dirty());

    editor->setPropertyValue(*count, Value(2));
    // A value that is not text is recorded even when it equals the old one, and that alone marks
    // the screen dirty.
    EXPECT_EQ(editor->properties()->get("count"), Value(2));
    EXPECT_TRUE(editor->dirty());

    // Written to the form behind the editor's back. The editor has no entry of its own for "note",
    // so it reads the form's value.
    Value(shown).setValueForKey("kept", "note");
    EXPECT_EQ(editor->propertyValue(*note), Value("kept"));
    editor->setPropertyValue(*note, Value());
    // Clearing is recorded as a null entry rather than by removing the key. Without the entry the
    // editor would fall back to "kept", and saving would not clear the form's value.
    EXPECT_TRUE(editor->properties()->get("note").isNull());
    EXPECT_TRUE(editor->propertyValue(*note).isNil());

    editor->doSave();
    ASSERT_TRUE(runUntil([&] { return delegate->success.has_value(); }));
    EXPECT_TRUE(formValue("note").isNil());
    EXPECT_EQ(formValue("count"), Value(2));
}

TEST_F(DynamicFormEditor, ValuesOnlyReadGoBackUnchangedAndCancellingWritesNothing)
{
    auto shown = form({ group("", { text("name", "Name"), text("city", "City") }) });
    Value(shown).setValueForKey("Ann", "name");
    present(shown);
    // Changed in the editor only; after the cancel the form must still have no city.
    editor->setPropertyValue(*shown->propertyDescriptorByName("city"), "Oslo");
    editor->cancel();
    ASSERT_TRUE(runUntil([&] { return delegate->success.has_value(); }));
    EXPECT_FALSE(*delegate->success);
    EXPECT_FALSE(delegate->wasPresented);
    EXPECT_TRUE(formValue("city").isNil());
    EXPECT_EQ(formValue("name"), Value("Ann"));
}

TEST_F(DynamicFormEditor, SavingChecksEveryPropertyAndNamesTheFirstInvalidOne)
{
    // A row without a message is expected to save. Otherwise it names the alert text and the
    // property that should receive focus.
    struct Case {
        const char* what;
        bool nameMandatory;
        bool phoneMandatory;
        bool grouped;
        const char* phone;
        const char* message; // null: the form saves
        const char* focused;
    };
    const Case cases[] = {
        { "a mandatory text left empty", true, false, false, nullptr, "Text should be specified", "name" },
        { "its mandatory group has a filled member", true, false, true, "555", nullptr, nullptr },
        { "group members that are not mandatory", false, false, true, nullptr, nullptr, nullptr },
        { "both mandatory group members empty", true, true, true, nullptr, "Any of 'Name', 'Phone' should be specified", "phone" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        auto name = text("name", "Name", test.nameMandatory);
        auto phone = text("phone", "Phone", test.phoneMandatory);
        if (test.grouped) {
            // A mandatory group is satisfied by one filled member: with phone "555" the empty name
            // passes.
            name->setMandatoryGroup(Array::create({ "name", "phone", "notInForm" }));
            phone->setMandatoryGroup(Array::create({ "name", "phone" }));
        }
        auto shown = form({ group("", { name, phone }) });
        if (test.phone)
            Value(shown).setValueForKey(test.phone, "phone");
        present(shown);
        editor->doSave();
        // The outcome is either a finished save or an alert, so pending work is drained instead of
        // waiting for a delegate call that a refused save does not make.
        drain();
        if (!test.message) {
            EXPECT_TRUE(delegate->success.value_or(false));
            continue;
        }
        RefPtr<AlertController> alert = presenter->lastAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), String("Error"));
        EXPECT_EQ(alert->message(), String(test.message));
        // A refused save leaves the form on screen and tells the delegate nothing.
        EXPECT_FALSE(delegate->success.has_value());
        EXPECT_TRUE(editor->isOnScreen());
        presenter->tapActionWithTitle("OK");
        drain();
        // Focus goes to the reported property once the alert has gone. "name" names a member outside the
        // form in its group, so it is passed over and "phone" is reported.
        EXPECT_TRUE(row<KPDynamicFormEditor_Text>(test.focused).textField().isFirstResponder());
        // The refused form is still open and has to go before the next row presents its own.
        editor->cancel();
        drain();
    }
}

TEST_F(DynamicFormEditor, AnEditorMessageIsShownLiterallyNeverAsAFormat)
{
    auto entry = text("entry", "Entry", true);
    // The message holds "% a" and "%@", which a formatting call would try to fill in.
    static_cast<KPPropertyEditor_Text*>(entry->propertyEditor().get())->setNoValueMessage("Give 100% and a %@");
    present(form({ group("", { entry }) }));
    editor->doSave();
    drain();
    ASSERT_TRUE(presenter->lastAlert());
    EXPECT_EQ(presenter->lastAlert()->message(), String("Give 100% and a %@"));
}

TEST_F(DynamicFormEditor, SavingTellsTheDelegateOnceAfterTheScreenHasGone)
{
    present(form({ group("", { text("a", "A") }) }));
    editor->doSave();
    // The second save arrives while the first is still closing the screen. It must not lead to
    // another delegate call, hence the count of 1 below.
    editor->doSave();
    ASSERT_TRUE(runUntil([&] { return delegate->success.has_value(); }));
    drain();
    EXPECT_TRUE(*delegate->success);
    EXPECT_FALSE(delegate->wasPresented);
    EXPECT_EQ(delegate->calls, 1);
}

TEST_F(DynamicFormEditor, TappingAnExpandableRowTwiceExpandsAndCollapsesItWithoutSelecting)
{
    auto when = property("when", "When", KPPropertyEditor_Date::dateWithDatePickerMode(1), &Classes::NSDate());
    present(form({ group("", { when }) }));
    IndexPath path { 0, 0 };
    editor->tableView().tapRowAtIndexPath(path);
    drain();
    EXPECT_TRUE(editor->isCellExpanded(path));
    EXPECT_EQ(*editor->heightForRowAtIndexPath(editor->tableView(), path), 206);
    // The tap is used up by expanding, so no selection stays behind. The row measures 206 while
    // open and returns to 44 after the second tap.
    EXPECT_FALSE(editor->tableView().indexPathForSelectedRow());
    editor->tableView().tapRowAtIndexPath(path);
    drain();
    EXPECT_FALSE(editor->isCellExpanded(path));
    EXPECT_EQ(*editor->heightForRowAtIndexPath(editor->tableView(), path), 44);
}

TEST_F(DynamicFormEditor, EditsReachTheEditorsDelegatesWithTheFormScreen)
{
    struct Listener final : Object, KPPropertyEditorDelegate {
        void propertyEditorButtonTapped(KPPropertyEditor&, Object*, KPPropertyDescriptor&, Object*) override { }
        void propertyEditorPropertyValueChanged(KPPropertyEditor&, KPPropertyDescriptor& descriptor, const Value& value, Object* screen) override
        {
            heard.push_back(descriptor.name().utf8() + "=" + value.description().utf8());
            // The parameter has the same name as the field, so this-> is needed to store it.
            this->screen = screen;
        }
        std::vector<std::string> heard;
        Object* screen { nullptr };
    };
    auto flag = property("flag", "Flag", KPPropertyEditor_Boolean::booleanWithInvertValue(false), &Classes::NSNumber());
    auto listener = make<Listener>();
    // The listener is passed as a plain pointer; the local variable keeps it alive for the whole
    // test.
    flag->propertyEditor()->addDelegate(listener.get());
    present(form({ group("", { flag }) }));
    row<KPDynamicFormEditor_Boolean>("flag").toggle().setOn(true);
    // The test sends the event itself, as a user's tap would, after setting the switch. The
    // listener must hear exactly one change, "flag=1".
    row<KPDynamicFormEditor_Boolean>("flag").toggle().sendActionsForControlEvents(ControlEvent::ValueChanged);
    EXPECT_EQ(listener->heard, (std::vector<std::string> { "flag=1" }));
    EXPECT_EQ(listener->screen, editor.get());
}
