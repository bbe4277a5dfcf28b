/*
 * Runs a whole form in a real window on a virtual display: three task properties become fields of
 * one form, are filled by clicks and text events, and are saved with the Save button. Each Member
 * carries the task, the property's own name and the field name made for the form, which is how a
 * typed value finds its way back. Nothing happens in the window unless it is served, so each input
 * is followed by a wait for its visible effect before the next one is sent.
 */
#include "FormTestSupport.h"

#include "engine/KPTask.h"
#include "forms/KPDynamicFormEditor_Note.h"
#include "forms/KPDynamicFormEditor_Text.h"
#include "support/VirtualDisplay.h"
#include "tasks/flow/KPTask_Break.h"
#include "tasks/flow/KPTask_Comment.h"
#include "tasks/flow/KPTask_If.h"
#include "ui/NavigationController.h"
#include "ui/ScreenDriver.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/Window.h"
#include "ui/WindowPresenter.h"
#include <SDL.h>
#include <chrono>

using namespace Orvex;
using namespace OrvexTest;

namespace {

// Queues the whole string as one text event; it reaches a view only once the window is served.
void typeText(const char* text)
{
    SDL_Event typed {};
    typed.type = SDL_TEXTINPUT;
    // The event holds text in a fixed array, so a longer string would be cut here and the wait for
    // the full text would not be met. Keep the typed strings short enough to fit with their
    // terminator.
    std::snprintf(typed.text.text, sizeof typed.text.text, "%s", text);
    SDL_PushEvent(&typed);
}

// One task's property in a form: its name made unique for the task, as form members name theirs.
struct Member {
    RefPtr<KPTask> task;
    String property;
    String field;
};

} // namespace

TEST(FormWindow, APersonFillsThreePropertiesByTapsAndTypingAndTheTasksGetThem)
{
    VirtualDisplayPresenter display;
    if (!display.isAvailable()) {
        ORVEX_DISPLAY_UNAVAILABLE("Xvfb could not start (is the xvfb package installed?)");
    }
    RefPtr<WindowPresenter> presenter = display.presenter();
    ASSERT_TRUE(presenter) << SDL_GetError();

    std::vector<Member> members {
        { KPTask::newTask<KPTask_Comment>(1), "defaultValue", {} },
        { KPTask::newTask<KPTask_Break>(1), "label", {} },
        { KPTask::newTask<KPTask_If>(1), "title", {} },
    };
    auto descriptors = Array::create();
    for (Member& member : members) {
        RefPtr<KPPropertyDescriptor> own = member.task->propertyDescriptorByName(member.property);
        ASSERT_TRUE(own);
        // Only the name is new: label, class and editor come from the task's own descriptor.
        // member.property keeps the original name for writing the value back.
        member.field = member.task->composeUniquePropertyName(member.property);
        descriptors->append(KPPropertyDescriptor::descriptorWithName(
            member.field, own->displayName(), own->propertyClass(), own->propertyEditor()));
    }
    auto form = KPForm::formWithPropertyDescriptors(*Array::create({ Value(KPPropertyDescriptorGroup::groupWithDisplayName("Answers", descriptors)) }));
    form->setTitle("Form");

    auto editor = KPDynamicFormEditor::newInstance();
    auto delegate = make<FormTest::RecordingFormDelegate>();
    editor->setDelegate(delegate);
    editor->setForm(form);
    ASSERT_TRUE(presenter->rootViewController()->presentViewController(NavigationController::create(editor), true));
    // The presentation is animated, so the rows are waited for; the lookups by index below need
    // all three cells to exist.
    ASSERT_TRUE(serveWindowUntil(*presenter, [&] { return editor->tableView().visibleCells().size() == 3; }));

    const char* typed[] = { "Checks the mail", "outer", "Mail waiting" };
    for (size_t index = 0; index < members.size(); ++index) {
        SCOPED_TRACE(index);
        RefPtr<TableViewCell> cell = editor->tableView().cellForRowAtIndexPath({ 0, index });
        ASSERT_TRUE(cell);
        RefPtr<View> component;
        // The property's editor decides the kind of cell: a note cell offers a text view, a text
        // cell a text field. With any other cell component stays null and the assertion below ends
        // the test.
        if (auto* note = dynamic_cast<KPDynamicFormEditor_Note*>(cell.get()))
            component = &note->textView();
        else if (auto* text = dynamic_cast<KPDynamicFormEditor_Text*>(cell.get()))
            component = &text->textField();
        ASSERT_TRUE(component);
        clickCentre(*presenter, *component);
        // Text goes to the first responder, so typing waits until the click has moved the focus;
        // sent too early, it could end up in the field filled before.
        ASSERT_TRUE(serveWindowUntil(*presenter, [&] { return component->isFirstResponder(); }));
        typeText(typed[index]);
        ASSERT_TRUE(serveWindowUntil(*presenter, [&] {
            // Just one of the two casts succeeds, since component was taken from either a text
            // field or a text view.
            auto* field = dynamic_cast<TextField*>(component.get());
            auto* view = dynamic_cast<TextView*>(component.get());
            return (field ? field->text() : view->text()) == String(typed[index]);
        }));
    }

    RefPtr<View> save = ScreenDriver(presenter->window()).findByLabel("Save");
    ASSERT_TRUE(save);
    clickCentre(*presenter, *save);
    // The optional tells "not called yet" from "called with false", so a form that finishes
    // unsaved ends the wait and fails on the next line.
    ASSERT_TRUE(serveWindowUntil(*presenter, [&] { return delegate->success.has_value(); }));
    EXPECT_TRUE(*delegate->success);

    // What a member does when the form is committed: its fields' values go back to its own properties.
    for (Member& member : members)
        Value(member.task).setValueForKey(Value(form).valueForKey(member.field), member.property);
    EXPECT_EQ(Value(members[0].task).valueForKey("defaultValue"), Value("Checks the mail"));
    EXPECT_EQ(Value(members[1].task).valueForKey("label"), Value("outer"));
    EXPECT_EQ(members[2].task->title(), String("Mail waiting"));
}
