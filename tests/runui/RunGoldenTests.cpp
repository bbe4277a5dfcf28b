/*
 * Draws five run screens in four looks each and compares every picture with a stored image. The
 * fixture fixes device and appearance, builds a backdrop, and leaves the test to put one screen
 * over it. expectGolden then settles the window and looks up the image by screen and look, so each
 * test needs a screen name of its own. Texts and progress values are constants, which keeps the
 * pictures repeatable.
 */
#include "RunUITestSupport.h"
#include "engine/KPActionPerformerPlaceholder.h"
#include "engine/KPActionPerformerPlaceholder_Progress.h"
#include "engine/KPActionProgressImpl.h"
#include "engine/KPProgressViewController.h"
#include "engine/KPTaskPrompt_PlaceHolder.h"
#include "services/KPContextMenuActionGroup.h"
#include "services/KPContextMenuController.h"
#include "support/GoldenImage.h"
#include "ui/Appearance.h"
#include "ui/DeviceProfile.h"
#include "ui/Label.h"
#include "ui/Window.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

struct GoldenLook {
    const char* device;
    InterfaceStyle style;
};

// Gives for example phone-375-dark; a style other than Dark counts as light. Both image names and
// test names are built from it, so a change here orphans the stored images.
std::string lookName(const GoldenLook& look)
{
    return std::string(look.device) + (look.style == InterfaceStyle::Dark ? "-dark" : "-light");
}

// Each run screen on a phone and a tablet, in the light and the dark appearance, over a plain screen
// of that appearance.
class RunScreensGolden : public ScriptedUITest, public testing::WithParamInterface<GoldenLook> {
protected:
    void SetUp() override
    {
        // Device and appearance are set before the base setup, so that whatever it builds already
        // sees them.
        DeviceProfile::setCurrent(GetParam().device);
        Appearance::setCurrentInterfaceStyle(GetParam().style);
        ScriptedUITest::SetUp();
        bool dark = GetParam().style == InterfaceStyle::Dark;
        presenter->window()->setBackgroundColor(dark ? Color::create(0, 0, 0) : Color::create(1, 1, 1));
        // The heading contrasts with the backdrop: white on black in dark, black on white in
        // light.
        auto heading = make<Label>(Rect { { 20, 40 }, { 300, 30 } });
        heading->setText("Morning Routine");
        heading->setTextColor(dark ? Color::create(1, 1, 1) : Color::create(0, 0, 0));
        root().view()->addSubview(heading);
    }
    void TearDown() override
    {
        // The reverse order of SetUp: the screens go first, then the process-wide settings return
        // to fixed values, so that a tablet or dark look does not leak into the next test.
        ScriptedUITest::TearDown();
        Appearance::setCurrentInterfaceStyle(InterfaceStyle::Light);
        DeviceProfile::setCurrent("phone-375");
    }

    // Shown without animation, so no transition has to be waited for. The check is an EXPECT
    // because an ASSERT cannot be used in a function that returns a value.
    RefPtr<KPActionPerformerPlaceholder> showPlaceholder()
    {
        auto placeholder = KPActionPerformerPlaceholder::placeholderWithHostView(root().view());
        EXPECT_TRUE(root().presentViewController(placeholder, false));
        return placeholder;
    }

    void expectGolden(const std::string& screen)
    {
        // Queued work such as a card's appearing runs first; only then is the window brought up to
        // date and compared.
        drain();
        presenter->window()->update();
        expectMatchesGolden(*presenter->window(), "tests/runui/golden", screen + "-" + lookName(GetParam()));
    }
};

} // namespace

TEST_P(RunScreensGolden, ProgressPanels)
{
    auto placeholder = showPlaceholder();
    const char* titles[] = { "Repeat with Each", "Resize Image", "Upload" };
    for (size_t index = 0; index < 3; ++index) {
        auto panel = placeholder->addActionProgress()->actionPerformerPlaceholderProgress();
        panel->setProgressTitle(titles[index]);
        panel->setProgressSubTitle(index == 0 ? "photo 2" : "");
        panel->setProgressText(String::fromUTF8(std::to_string(index + 1) + " of 3"));
        // The cast comes before the division, so the bars stand at 0.25, 0.5 and 0.75 rather than
        // at an integer 0.
        panel->setProgress(static_cast<float>(index + 1) / 4);
        // Full opacity is set directly, so the picture does not depend on a fade.
        panel->view()->setAlpha(1);
    }
    expectGolden("panels");
}

TEST_P(RunScreensGolden, TaskPrompt)
{
    auto placeholder = showPlaceholder();
    auto delegate = make<RecordingPromptDelegate>();
    // Set before the prompt exists, because toForm copies it into the field.
    delegate->initialText = "Ann";
    auto task = askingTask("Ask for Input");
    task->setHints("Who is coming?");
    auto holder = KPTaskPrompt_PlaceHolder::holderWithContentView(delegate->field, 16, 16);
    auto prompt = KPTaskPrompt::promptForTask(task, make<KPRuntimeActionContext>(), holder, delegate, placeholder);
    ASSERT_TRUE(prompt);
    // Fixed colours make the field black on white in the dark look too.
    delegate->field->setBackgroundColor(Color::create(1, 1, 1));
    delegate->field->setTextColor(Color::create(0, 0, 0));
    delegate->field->setCornerRadius(6);
    drain();
    expectGolden("prompt");
}

TEST_P(RunScreensGolden, TaskPromptWithoutPlaceholder)
{
    auto delegate = make<RecordingPromptDelegate>();
    // No content view is passed, so the delegate's field is not part of this card.
    auto prompt = KPTaskPrompt::promptForTask(askingTask("Choose Date"), make<KPRuntimeActionContext>(), nullptr, delegate, nullptr);
    ASSERT_TRUE(prompt);
    drain();
    expectGolden("prompt-plain");
}

TEST_P(RunScreensGolden, FileProgress)
{
    auto screen = KPProgressViewController::newInstance();
    screen->lblTitle()->setText("Downloading");
    screen->lblFile()->setText("Holiday Photos/beach-2026-07-14.jpg");
    screen->progressView()->setProgress(0.4f);
    screen->updateFileCount(5, 2);
    ASSERT_TRUE(root().presentViewController(screen, false));
    expectGolden("file-progress");
}

TEST_P(RunScreensGolden, ContextMenuSheet)
{
    // One sheet covers three kinds of row: a nested group, a plain action and a destructive one.
    // The handlers are null because nothing is tapped.
    auto group = KPContextMenuActionGroup::actionGroupWithTitle("Lists",
        { KPContextMenuActionGroup::actionGroupWithTitle("Sort", { KPContextMenuAction::actionWithTitle("By Date", nullptr) }),
            KPContextMenuAction::actionWithTitle("Rename", nullptr),
            KPContextMenuAction::actionWithTitle("Delete", KPContextMenuAction::Destructive, nullptr) });
    ASSERT_TRUE(KPContextMenuController::show(group, nullptr, &root(), "Reminders"));
    expectGolden("context-menu");
}

INSTANTIATE_TEST_SUITE_P(Looks, RunScreensGolden,
    testing::Values(GoldenLook { "phone-375", InterfaceStyle::Light }, GoldenLook { "phone-375", InterfaceStyle::Dark },
        GoldenLook { "tablet-768", InterfaceStyle::Light }, GoldenLook { "tablet-768", InterfaceStyle::Dark }),
    [](const testing::TestParamInfo<GoldenLook>& info) {
        std::string name = lookName(info.param);
        // Test names may hold only letters, digits and underscores: phone-375-dark becomes
        // phone_375_dark, while the image name keeps its dashes.
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });
