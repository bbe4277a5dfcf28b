/*
 * Answers a task prompt through a window on a virtual display, using a click, an SDL text event
 * and a second click, then checks what the action context and the delegate received. Each input is
 * sent only once serveWindowUntil has seen the effect of the step before it.
 */
#include "RunUITestSupport.h"
#include "support/VirtualDisplay.h"
#include "ui/Window.h"
#include "ui/WindowPresenter.h"
#include <SDL.h>
#include <chrono>

using namespace Orvex;
using namespace OrvexTest;

TEST(TaskPromptWindow, APersonTypesIntoTheCardAndTapsOK)
{
    VirtualDisplayPresenter display;
    if (!display.isAvailable()) {
        ORVEX_DISPLAY_UNAVAILABLE("Xvfb could not start (is the xvfb package installed?)");
    }
    RefPtr<WindowPresenter> presenter = display.presenter();
    ASSERT_TRUE(presenter) << SDL_GetError();

    auto context = make<KPRuntimeActionContext>();
    auto delegate = make<RecordingPromptDelegate>();
    {
        PromptRun run(askingTask(), context, delegate->field, delegate);
        RefPtr<KPTaskPrompt> prompt;
        // The pointer is set anew on each pass, so the wait ends only when the presented
        // controller is a KPTaskPrompt that also reports itself ready.
        ASSERT_TRUE(serveWindowUntil(*presenter, [&] {
            RefPtr<ViewController> shown = presenter->rootViewController()->presentedViewController();
            prompt = shown && shown->isKindOf(KPTaskPrompt::staticClass()) ? static_cast<KPTaskPrompt*>(shown.get()) : nullptr;
            return prompt && prompt->isReadyForAnswer();
        }));
        clickCentre(*presenter, *delegate->field);
        SDL_Event typed {};
        typed.type = SDL_TEXTINPUT;
        std::snprintf(typed.text.text, sizeof typed.text.text, "%s", "Ann");
        SDL_PushEvent(&typed);
        // SDL_PushEvent only queues the text, so OK must wait until the field really holds it.
        ASSERT_TRUE(serveWindowUntil(*presenter, [&] { return delegate->field->text() == String("Ann"); }));
        clickCentre(*presenter, *prompt->btnOK());
        ASSERT_TRUE(serveWindowUntil(*presenter, [&] { return run.finished(); }));
        EXPECT_EQ(run.outcome(), Presenter::Outcome::Done);
    }
    EXPECT_EQ(context->taskResult(), KPTaskPrompt::OK);
    EXPECT_EQ(delegate->answer, String("Ann"));

}
