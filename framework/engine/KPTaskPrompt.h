#pragma once

#include "engine/KPTaskResult.h"
#include "engine/KPTaskPromptLayout.h"
#include "engine/KPTaskPrompt_BottomToolbar.h"
#include "engine/KPTaskPrompt_TopToolbar.h"
#include "notify/NotificationObserver.h"
#include "ui/Presenter.h"
#include "ui/PromptScreen.h"
#include "ui/ViewController.h"

namespace Orvex {
class Button;
class Label;
class View;
} // namespace Orvex

class KPRuntimeActionContext;
class KPTask;
class KPTaskPromptDelegate;

// The card in which a task asks the user in the middle of a run: the task's title at the top, the
// task's content in the middle, "Cancel" and "OK" at the bottom. The run thread waits while the card is
// up; the card writes the outcome into the run context (0 for OK, 2 for Cancel) and wakes the run,
// once, when it has gone. The asking task is the delegate and moves values between its content view
// and its properties.
//
// The screen is "taskPrompt" of the "Utility" storyboard. A window draws the card; the terminal and
// test scripts answer it as a prompt screen, reading its content through KPTaskPromptContent. Main
// thread only, except `showAndWait`.
class KPTaskPrompt final : public Orvex::ViewController, public Orvex::PromptScreen {
    ORVEX_OBJECT(KPTaskPrompt, Orvex::ViewController)
public:
    // The card's two outcomes, as the run context keeps them.
    static constexpr KPTaskResult OK = KPTaskResult::Success;
    static constexpr KPTaskResult Cancel = KPTaskResult::Cancelled;
    static constexpr const char* screenIdentifier = "taskPrompt";

    KPTaskPrompt();
    ~KPTaskPrompt() override;


    // Presents a prompt for the task over the parent (else over the host support's root) and fills it in
    // a later main-loop step. The delegate is an object adopting KPTaskPromptDelegate, or null. Null
    // when the prompt cannot be presented.
    static Orvex::RefPtr<KPTaskPrompt> promptForTask(Orvex::RefPtr<KPTask>, Orvex::RefPtr<KPRuntimeActionContext>,
        Orvex::RefPtr<Orvex::View> content, Orvex::RefPtr<Orvex::Object> delegate,
        Orvex::RefPtr<Orvex::ViewController> parent);
    // From the run thread: shows the prompt and waits until it has gone, or cannot be shown, or the run
    // is cancelled. The task result is 0 or 2 as the card set it; 1 with a fail message when nothing could
    // be shown; 2 when the run was cancelled meanwhile.
    static Orvex::Presenter::Outcome showAndWait(Orvex::RefPtr<KPTask>, Orvex::RefPtr<KPRuntimeActionContext>,
        Orvex::RefPtr<Orvex::View> content, Orvex::RefPtr<Orvex::Object> delegate,
        Orvex::RefPtr<Orvex::ViewController> parent);

    // What the buttons do; a delegate may call them to finish the prompt itself.
    void doOK();
    void doCancel();
    // Dismisses the card, then wakes the run; before the card has appeared, 0.1 s after it has.
    void dismiss();
    bool canClose();
    // The task's title into the title bar, then the delegate's toForm.
    void toForm();
    void fromForm();
    // The controller's title and the title bar's.
    void setTitle(const Orvex::String&);

    bool inProgress() const { return m_inProgress; }
    // The activity indicator shows exactly while set, and "OK" is enabled exactly while not.
    void setInProgress(bool);
    bool forceDarkMode() const { return m_forceDarkMode; }
    void setForceDarkMode(bool);
    bool presented() const { return m_presented; }
    bool scheduleDismiss() const { return m_scheduleDismiss; }
    Orvex::Rect keyboardBounds() const { return m_keyboardBounds; }
    // The card's distances to the view's edges as the last layout set them.
    const KPTaskPromptLayout::CardMargins& cardMargins() const { return m_margins; }

    Orvex::RefPtr<KPTask> task() const { return m_task; }
    Orvex::RefPtr<KPRuntimeActionContext> runtimeContext() const { return m_runtimeContext; }
    Orvex::RefPtr<Orvex::Object> delegateObject() const { return m_delegate; }
    Orvex::RefPtr<Orvex::View> contentView() const { return m_contentView; }

    // Parts of the card.
    Orvex::RefPtr<Orvex::View> card() const { return m_card; }
    Orvex::RefPtr<KPTaskPrompt_TopToolbar> topToolbar() const { return m_topToolbar; }
    Orvex::RefPtr<KPTaskPrompt_BottomToolbar> bottomToolbar() const { return m_bottomToolbar; }
    Orvex::RefPtr<Orvex::View> contentHolder() const { return m_contentHolder; }
    Orvex::RefPtr<Orvex::View> pnlContentHolder() const { return m_pnlContentHolder; }
    Orvex::RefPtr<Orvex::View> activityIndicator() const { return m_activityIndicator; }
    Orvex::RefPtr<Orvex::Label> lblTitle() const { return m_lblTitle; }
    Orvex::RefPtr<Orvex::Button> btnLeft() const { return m_btnLeft; }
    Orvex::RefPtr<Orvex::Button> btnRight() const { return m_btnRight; }
    Orvex::RefPtr<Orvex::Button> btnCancel() const;
    Orvex::RefPtr<Orvex::Button> btnOK() const;

    // The card's body colour for the interface style in force.
    void updateContentHolderBackgroundColor();
    // Lays the card out again after the interface style changed.
    void colorAppearanceChanged();

    // PromptScreen
    Orvex::String promptTitle() const override;
    std::vector<Orvex::String> promptLines() const override;
    std::vector<Field> promptFields() override;
    std::vector<Button> promptButtons() const override;
    bool choosePromptButton(size_t index) override;
    // Once the card has appeared and the task has filled it in.
    bool isReadyForAnswer() const override { return m_presented && m_filledIn; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    // Places the card and the content (the view's layout calls it).
    void viewDidLayoutSubviews();
    // The screen turned or was resized: the view takes the new size.
    void viewWillTransitionToSize(Orvex::Size);

protected:
    void loadView() override;

private:
    KPTaskPromptDelegate* promptDelegate() const;
    void finish(KPTaskResult);
    void resumeRun();
    void keyboardWillShow(Orvex::Rect endFrame);
    void keyboardDidHide();
    void leftButtonTapped();
    void rightButtonTapped();
    Orvex::Rect convertKeyboardBounds(Orvex::Rect) const;

    Orvex::RefPtr<KPTask> m_task;
    Orvex::RefPtr<KPRuntimeActionContext> m_runtimeContext;
    Orvex::RefPtr<Orvex::Object> m_delegate;
    Orvex::RefPtr<Orvex::View> m_contentView;
    // Wakes whoever waits for the card: the run context's resume, or a bounded wait's answer.
    std::function<void()> m_wake;
    bool m_woken { false };

    Orvex::RefPtr<Orvex::View> m_card;
    Orvex::RefPtr<KPTaskPrompt_TopToolbar> m_topToolbar;
    Orvex::RefPtr<KPTaskPrompt_BottomToolbar> m_bottomToolbar;
    Orvex::RefPtr<Orvex::View> m_contentHolder;
    Orvex::RefPtr<Orvex::View> m_pnlContentHolder;
    Orvex::RefPtr<Orvex::View> m_activityIndicator;
    Orvex::RefPtr<Orvex::Label> m_lblTitle;
    Orvex::RefPtr<Orvex::Button> m_btnLeft;
    Orvex::RefPtr<Orvex::Button> m_btnRight;

    KPTaskPromptLayout::CardMargins m_margins;
    Orvex::Rect m_keyboardBounds;
    Orvex::NotificationObserver m_keyboardWillShowObserver;
    Orvex::NotificationObserver m_keyboardDidHideObserver;
    bool m_presented { false };
    bool m_filledIn { false };
    bool m_scheduleDismiss { false };
    bool m_dismissing { false };
    bool m_inProgress { false };
    bool m_forceDarkMode { false };
};
