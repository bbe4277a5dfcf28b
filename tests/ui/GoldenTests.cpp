#include "UITestSupport.h"
#include "support/GoldenImage.h"
#include "fs/FileSystem.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "runtime/Data.h"
#include "ui/AlertController.h"
#include "ui/Button.h"
#include "ui/DeviceProfile.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ScreenDriver.h"
#include "ui/SegmentedControl.h"
#include "ui/Stepper.h"
#include "ui/Switch.h"
#include "ui/TextField.h"
#include "ui/Window.h"
#include "utilities/NSStringAttributed.h"
#include "utilities/UIAlertControllerExtended.h"
#include <cstdlib>

using namespace Orvex;
using namespace OrvexTest;

// One screen of each family, compared with its PNG under tests/ui/golden.
class GoldenTest : public ScriptedUITest {
protected:
    void SetUp() override
    {
        DeviceProfile::setCurrent("phone-375");
        ScriptedUITest::SetUp();
    }

    void expectMatchesGolden(Window& window, const std::string& name)
    {
        OrvexTest::expectMatchesGolden(window, "tests/ui/golden", name);
    }
};

TEST_F(GoldenTest, Alert)
{
    presenter->window()->setBackgroundColor(Color::create(1, 1, 1));
    UIAlertControllerExtended::showQuestionWithTitle(
        "Condition Error", "For task \"If\": no value\n\nContinue action \"Feed\"?", {}, 1 | 4 | 16);
    drain();
    expectMatchesGolden(*presenter->window(), "alert");
}

TEST_F(GoldenTest, StyledDescriptions)
{
    auto window = presenter->window();
    window->setBackgroundColor(Color::create(1, 1, 1));
    auto label = make<Label>(Rect { { 16, 40 }, { 343, 300 } });
    label->setNumberOfLines(0);
    label->setAttributedText(NSStringAttributed::attributedStringForString(
        NSStringAttributed::taggedVariable(String("page")) + " = <b>HTTP Request</b>("
        + NSStringAttributed::taggedText("https://example.org") + ", " + NSStringAttributed::taggedNumber(Value(15))
        + ")\n<i>note</i> <error>UNSPECIFIED</error> <-><gray>old</gray></->"));
    root().view()->addSubview(label);
    expectMatchesGolden(*window, "descriptions");
}

TEST_F(GoldenTest, Controls)
{
    auto window = presenter->window();
    window->setBackgroundColor(Color::create(0.95, 0.95, 0.97));
    View& content = *root().view();
    auto button = make<Button>(Rect { { 16, 40 }, { 120, 44 } });
    button->setTitle("Run Action");
    button->setBackgroundColor(Color::create(1, 1, 1));
    button->setCornerRadius(10);
    auto toggle = make<Switch>();
    toggle->setFrame({ { 16, 100 }, { 51, 31 } });
    toggle->setOn(true);
    auto segments = make<SegmentedControl>(std::vector<String> { "Light", "Dark", "Auto" });
    segments->setFrame({ { 16, 150 }, { 250, 32 } });
    segments->setSelectedSegmentIndex(1);
    auto stepper = make<Stepper>();
    stepper->setFrame({ { 16, 200 }, { 94, 29 } });
    auto field = make<TextField>(Rect { { 16, 250 }, { 250, 34 } });
    field->setPlaceholder("Name");
    field->setBackgroundColor(Color::create(1, 1, 1));
    auto card = make<View>(Rect { { 200, 40 }, { 120, 80 } });
    card->setBackgroundColor(Color::create(1, 0.8, 0.2));
    card->setCornerRadius(12);
    card->setBorderWidth(2);
    card->setBorderColor(Color::create(0.2, 0.2, 0.2));
    card->setShadow({ Color::create(0, 0, 0), 0.5, { 0, 4 }, 4 });
    card->setTransform(AffineTransform::rotation(0.1));
    for (RefPtr<View> view : std::vector<RefPtr<View>> { button, toggle, segments, stepper, field, card })
        content.addSubview(view);
    expectMatchesGolden(*window, "controls");
}
