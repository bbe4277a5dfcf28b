/*
 * Draws the keyboard bar in its modes, and the popup and the class chooser it opens, and compares
 * the window with stored images. The fixture sets up a phone profile and a scripted presenter;
 * addKeyboard() places a text field and a keyboard serving it, and keeps the keyboard with its
 * fake editor until the end of the test. Every test drains the run loop before comparing, so that
 * queued layout and presentation work is in the picture. Positions, colours and texts are part of
 * the stored images, so changing one here changes what is compared.
 */
#include "KeyboardTestSupport.h"
#include "forms/KPSupplementalKeyboardKeyAction.h"
#include "forms/KPSupplementalKeyboardRow.h"
#include "forms/KPVariableClassChooser.h"
#include "forms/KPVariableKeyboard.h"
#include "forms/KPVariablesPopupViewController.h"
#include "loop/RunLoop.h"
#include "runtime/Dictionary.h"
#include "support/GoldenImage.h"
#include "ui/DeviceProfile.h"
#include "ui/ScriptedPresenter.h"
#include "ui/TextField.h"
#include "ui/Window.h"
#include <gtest/gtest.h>

using namespace Orvex;

namespace {

// Popovers stay popovers on the phone, as the editor screens ask.
class KeepPopover final : public PopoverPresentationControllerDelegate {
public:
    std::optional<ModalPresentationStyle> adaptivePresentationStyleForPresentationController(PopoverPresentationController&) override
    {
        return ModalPresentationStyle::None;
    }
};

// The keyboard bar in each mode, and the popup and chooser it opens, as a person sees them.
class KeyboardGoldenTest : public testing::Test {
protected:
    void SetUp() override
    {
        DeviceProfile::setCurrent("phone-375");
        // Work already queued is run before this presenter becomes the current one.
        drain();
        Presenter::setCurrent(presenter);
        presenter->window()->setBackgroundColor(Color::create(209.0 / 255, 213.0 / 255, 217.0 / 255));
    }
    void TearDown() override
    {
        // The keyboards got raw pointers to editors the fixture owns. The content view can hold a
        // keyboard longer than the editors live, since presenter is declared first and so
        // destroyed last; the pointers are therefore cleared here, ahead of the drain.
        for (auto& keyboard : keyboards)
            keyboard->setTableViewEditor(nullptr);
        drain();
        Presenter::setCurrent(nullptr);
    }
    static void drain()
    {
        // Runs until the loop reports nothing more to do, so work queued by other work is done as
        // well.
        while (RunLoop::main().runOnce()) { }
    }
    View& content() { return *presenter->rootViewController()->view(); }

    // A variable keyboard at the height given, serving a field holding the text, in the mode given.
    RefPtr<KPVariableKeyboard> addKeyboard(double y, int64_t type, const char* text, std::vector<Value> items)
    {
        auto editor = std::make_unique<OrvexTest::FakeKeyboardEditor>();
        editor->type = type;
        auto keyboard = make<KPVariableKeyboard>();
        keyboard->setFrame({ { 0, y }, { 375, KPSupplementalKeyboard::firstRowHeight } });
        keyboard->setBackgroundColor(Color::create(209.0 / 255, 213.0 / 255, 217.0 / 255));
        keyboard->setTableViewEditor(editor.get());
        // The field sits just above its keyboard: for y = 100 it covers 60 to 94, leaving 6 points
        // between them.
        auto field = make<TextField>(Rect { { 16, y - 40 }, { 343, 34 } });
        field->setBackgroundColor(Color::create(1, 1, 1));
        content().addSubview(field);
        keyboard->setTextComponent(field);
        keyboard->setItems(std::move(items));
        field->setText(text);
        // The text is set from code, so the keyboard is told of the change explicitly; it then has
        // its editor, component and items in place to work with.
        keyboard->textChanged();
        content().addSubview(keyboard);
        // Moving the unique_ptr leaves the editor itself where it is, so the raw pointer given to
        // the keyboard stays valid, also when the vector grows.
        editors.push_back(std::move(editor));
        keyboards.push_back(keyboard);
        return keyboard;
    }

    RefPtr<ScriptedPresenter> presenter = ScriptedPresenter::create();
    // Passed by address to the popovers, so it lives as long as the fixture rather than a single
    // call.
    KeepPopover keepPopover;
    std::vector<std::unique_ptr<OrvexTest::FakeKeyboardEditor>> editors;
    std::vector<RefPtr<KPVariableKeyboard>> keyboards;
};

std::vector<Value> goldenNames()
{
    return { Value(String("name")), Value(String("list")), Value(String("a:total")), Value(String("f:counter")),
        Value(String("s:clipboard")) };
}

} // namespace

TEST_F(KeyboardGoldenTest, KeyboardBarInEachMode)
{
    // The bars stand 100 points apart so that none covers the next one's field: a 48-point bar at
    // 100 ends at 148, and the field for 200 starts at 160.
    addKeyboard(100, KPVariableKeyboardType::Variables, "", goldenNames());
    addKeyboard(200, KPVariableKeyboardType::Variables, "list", goldenNames());
    addKeyboard(300, KPVariableKeyboardType::Macro, "Dear $(name)", goldenNames());
    addKeyboard(400, KPVariableKeyboardType::Variables, "x::", goldenNames());

    // Key actions with the second row open, as other screens use the bar.
    auto bar = make<KPSupplementalKeyboard>();
    bar->setFrame({ { 0, 580 }, { 375, KPSupplementalKeyboard::firstRowHeight } });
    KPSupplementalKeyboardKeyAction::Actions more;
    for (const char* title : { "Today", "Tomorrow", "Next Week" })
        more.push_back(KPSupplementalKeyboardKeyAction::actionWithTitle(title, nullptr, KPSupplementalKeyboardKeyAction::Handler()));
    auto opener = KPSupplementalKeyboardKeyAction::actionWithTitle("Due|date", nullptr, more);
    auto flag = KPSupplementalKeyboardKeyAction::actionWithTitle("Flag", nullptr, KPSupplementalKeyboardKeyAction::Handler());
    bar->setItems({ Value(opener), Value(flag) });
    // The opener is triggered directly, without a touch, to have its three sub-actions showing in
    // the picture. The items must be set before this.
    bar->keyboardActionTapped(*opener, bar->firstKeyboardRow());
    content().addSubview(bar);
    drain();
    OrvexTest::expectMatchesGolden(*presenter->window(), "tests/forms/golden", "keyboard-bar");
}

TEST_F(KeyboardGoldenTest, VariablesPopup)
{
    auto keyboard = addKeyboard(600, KPVariableKeyboardType::Variables, "", goldenNames());
    std::vector<String> names { "a:total", "a:count", "a:items", "name" };
    // The popup is anchored to the rectangle of the keyboard's third key, so the items given above
    // also affect where it appears.
    ASSERT_TRUE(KPVariablesPopupViewController::present(*presenter->rootViewController(), "a", names, nullptr, "Action",
        *keyboard, *keyboard, keyboard->cellRectAtIndexPath({ 0, 2 }), &keepPopover));
    drain();
    OrvexTest::expectMatchesGolden(*presenter->window(), "tests/forms/golden", "variables-popup");
}

TEST_F(KeyboardGoldenTest, VariableClassChooser)
{
    // The same text as the fourth bar of the first test, here with the chooser opened from the
    // first key.
    auto keyboard = addKeyboard(600, KPVariableKeyboardType::Variables, "x::", goldenNames());
    ASSERT_TRUE(KPVariableClassChooser::present(*presenter->rootViewController(), nullptr,
        KPVariableClass::variableClass(&Dictionary::staticClass(), &Classes::NSNumber()), "Type", keyboard, *keyboard,
        keyboard->cellRectAtIndexPath({ 0, 0 }), &keepPopover));
    drain();
    OrvexTest::expectMatchesGolden(*presenter->window(), "tests/forms/golden", "variable-class-chooser");
}
