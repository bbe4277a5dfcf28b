/*
 * Fills a form with many kinds of row, presents it on a fixed device profile and compares pictures
 * of the window with stored ones. Whatever could change the pictures between machines is pinned
 * first: device, background, time zone and language. The form is higher than the screen, so a
 * second picture is taken after scrolling to its end.
 */
#include "FormTestSupport.h"

#include "forms/KPBasicChoiceModel.h"
#include "forms/KPPropertyEditor_ActionIcon.h"
#include "forms/KPPropertyEditor_Boolean.h"
#include "forms/KPPropertyEditor_Choice.h"
#include "forms/KPPropertyEditor_Color.h"
#include "forms/KPPropertyEditor_Date.h"
#include "forms/KPPropertyEditor_EmbeddedList.h"
#include "forms/KPPropertyEditor_List.h"
#include "forms/KPPropertyEditor_Note.h"
#include "forms/KPPropertyEditor_Stepper.h"
#include "forms/KPPropertyEditor_Text.h"
#include "forms/KPPropertyEditor_Variable.h"
#include "support/GoldenImage.h"
#include "support/ScopedEnvironment.h"
#include "ui/DeviceProfile.h"
#include "ui/Window.h"

using namespace Orvex;
using namespace FormTest;

namespace {

// Sets the surroundings before a form is presented. The environment is a member, so it is in place
// before SetUp runs and lasts until the fixture is destroyed.
class FormGolden : public FormEditorTest {
protected:
    void SetUp() override
    {
        // The profile comes before the base SetUp so that what is set up there already sees this
        // device. The background comes after it, because it needs the presenter's window.
        DeviceProfile::setCurrent("phone-375");
        FormEditorTest::SetUp();
        presenter->window()->setBackgroundColor(Color::create(1, 1, 1));
    }

    // UTC fixes the text of the date row. LC_ALL and LC_TIME take precedence over LANG in the
    // usual locale lookup, so they are given null here instead of keeping the machine's values.
    OrvexTest::ScopedEnvironment m_locale { { { "TZ", "UTC" }, { "LANG", "en_US.UTF-8" }, { "LC_ALL", nullptr },
        { "LC_TIME", nullptr }, { "LANGUAGE", nullptr } } };
};

// One set of choices for three rows; the type passed in, 0, 1 or 2, decides which kind of row
// shows them.
RefPtr<KPPropertyEditor_Choice> sizes(int64_t choiceType)
{
    return KPPropertyEditor_Choice::choiceEditorWithModel(
        KPBasicChoiceModel::modelWithValues(Array::create({ "s", "m", "l" }), Array::create({ "Small", "Medium", "Large" })), choiceType);
}

} // namespace

TEST_F(FormGolden, AFormWithOneRowOfEveryKind)
{
    auto list = KPPropertyEditor_EmbeddedList::listEditorWithDataType(1);
    list->setDefaultHeight(100);
    auto withButton = KPPropertyEditor_Text::editorWithPrompt("name", 2);
    auto described = group("Details", {
        property("text", "Name", withButton, &Classes::NSString()),
        property("note", "Note", KPPropertyEditor_Note::editorWithPrompt("", 2), &Classes::NSString()),
        property("variable", "Output", KPPropertyEditor_Variable::editorWithPrompt("variable"), &Classes::NSString()),
        property("flag", "Enabled", KPPropertyEditor_Boolean::booleanWithInvertValue(false), &Classes::NSNumber()),
        property("picked", "Size", sizes(0), nullptr),
        property("segment", "Fit", sizes(1), nullptr),
        property("chosen", "Chosen", sizes(2), nullptr),
    });
    described->setDisplayDescription("Values entered here go to the tasks of the form.");
    auto shown = form({ described, group("More", {
        property("when", "Due", KPPropertyEditor_Date::dateWithDatePickerMode(1), nullptr),
        property("count", "Count", KPPropertyEditor_Stepper::stepperWithMinValue(0, 10, 1, "%0.0f"), &Classes::NSNumber()),
        property("icon", "Icon", make<KPPropertyEditor_ActionIcon>(), nullptr),
        property("items", "Items", KPPropertyEditor_List::listEditorWithDataType(1), nullptr),
        property("tint", "Tint", make<KPPropertyEditor_Color>(), nullptr),
        property("lines", "Lines", list, nullptr),
    }) });
    // Values are in the form before it is presented, so the pictures show filled rows; "icon" is
    // the one row left without a value. The date is a fixed instant, which keeps the picture the
    // same whatever day the test runs.
    for (auto [key, value] : std::initializer_list<std::pair<const char*, Value>> { { "text", "Ann" }, { "note", "Two\nlines" },
             { "variable", "result" }, { "flag", true }, { "picked", "m" }, { "segment", "l" }, { "chosen", "s" },
             { "when", Date(800000000) }, { "count", 3 }, { "items", Value(Array::create({ "a", "b" })) },
             { "tint", Value(Color::create(0, 0, 1)) }, { "lines", Value(Array::create({ "first", "second" })) } })
        Value(shown).setValueForKey(value, key);
    shown->setTitle("Order");
    present(shown);
    layout();
    OrvexTest::expectMatchesGolden(*presenter->window(), "tests/forms/golden", "dynamic-form");
    // The rows below the first screen.
    editor->tableView().scrollToRowAtIndexPath({ 1, 5 }, TableView::ScrollPosition::Bottom);
    // Scrolling to row 5 of section 1, "Lines", brings up the last row, and it has to be laid out
    // before the second picture is taken.
    layout();
    OrvexTest::expectMatchesGolden(*presenter->window(), "tests/forms/golden", "dynamic-form-end");
}
