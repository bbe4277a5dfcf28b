#include "RunUITestSupport.h"
#include "support/VirtualDisplay.h"
#include "ui/Window.h"
#include "ui/WindowPresenter.h"
#include <SDL.h>
#include <chrono>

using namespace Orvex;
using namespace OrvexTest;

namespace {

// Serves the window and the main loop as the host does, until the condition holds or 5 s passed.
bool serveWindowUntil(WindowPresenter& presenter, const std::function<bool()>& condition)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        presenter.pumpEvents();
        RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(5));
    }
    return true;
}

void clickAt(const WindowPresenter& presenter, View& view)
{
    Rect frame = view.convertRectToView(view.bounds(), nullptr);
    pushMouseClick(frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2, presenter.scale());
}

} // namespace

TEST(TaskPromptWindow, APersonTypesIntoTheCardAndTapsOK)
{
    VirtualDisplayPresenter display;
    if (!display.isAvailable())
        GTEST_SKIP() << "Xvfb could not start (is the xvfb package installed?)";
    RefPtr<WindowPresenter> presenter = display.presenter();
    ASSERT_TRUE(presenter) << SDL_GetError();

    auto context = make<KPRuntimeActionContext>();
    auto delegate = make<RecordingPromptDelegate>();
    {
        PromptRun run(askingTask(), context, delegate->field, delegate);
        RefPtr<KPTaskPrompt> prompt;
        ASSERT_TRUE(serveWindowUntil(*presenter, [&] {
            RefPtr<ViewController> shown = presenter->rootViewController()->presentedViewController();
            prompt = shown && shown->isKindOf(KPTaskPrompt::staticClass()) ? static_cast<KPTaskPrompt*>(shown.get()) : nullptr;
            return prompt && prompt->isReadyForAnswer();
        }));
        clickAt(*presenter, *delegate->field);
        SDL_Event typed {};
        typed.type = SDL_TEXTINPUT;
        std::snprintf(typed.text.text, sizeof typed.text.text, "%s", "Ann");
        SDL_PushEvent(&typed);
        ASSERT_TRUE(serveWindowUntil(*presenter, [&] { return delegate->field->text() == String("Ann"); }));
        clickAt(*presenter, *prompt->btnOK());
        ASSERT_TRUE(serveWindowUntil(*presenter, [&] { return run.finished(); }));
        EXPECT_EQ(run.outcome(), Presenter::Outcome::Done);
    }
    EXPECT_EQ(context->taskResult(), KPTaskPrompt::OK);
    EXPECT_EQ(delegate->answer, String("Ann"));

}
