/*
 * Puts a card over a view controller, lets a delegate fill it in and read it back, and wakes the
 * waiting run when the card has gone. The main path is promptForTask, then toForm in a later
 * main-loop step, then doOK or doCancel, finish, dismiss and resumeRun. m_presented,
 * m_scheduleDismiss, m_dismissing and m_woken carry the card through that path, so a tap or
 * dismissal that comes early or twice is held back or ignored. The result is written into the run
 * context before the wake-up, because the run may read it at once.
 */
#include "engine/KPTaskPrompt.h"

#include "runtime/ClassBuilder.h"

#include "engine/KPActionPerformerPlaceholder.h"
#include "engine/KPControllerRootView.h"
#include "engine/KPUtilityStoryboard.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTask.h"
#include "engine/KPTaskPromptContent.h"
#include "engine/KPTaskPromptDelegate.h"
#include "engine/KPTaskPrompt_BottomToolbar.h"
#include "engine/KPTaskPrompt_TopToolbar.h"
#include "loop/RunLoop.h"
#include "notify/NotificationCenter.h"
#include "runtime/Dictionary.h"
#include "runtime/Log.h"
#include "services/KPOrvexSupport.h"
#include "ui/AlertController.h"
#include "ui/Appearance.h"
#include "ui/Button.h"
#include "ui/DeviceProfile.h"
#include "ui/Label.h"
#include "ui/ViewAnimation.h"
#include "ui/Window.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTaskPrompt)

namespace {

constexpr double promptBarHeight = 44;
constexpr double promptActivitySize = 60;
constexpr double scheduledDismissDelay = 0.1;

RefPtr<Button> makeTitleBarButton()
{
    auto button = make<Button>();
    button->setHidden(true);
    return button;
}

} // namespace

KPTaskPrompt::KPTaskPrompt() = default;
KPTaskPrompt::~KPTaskPrompt() = default;

// Builds the card in a fixed order: state first, then the view, then the content, then the
// presentation. A null return means that no toForm was posted and no task result was set, so the
// caller has to report the failure, as showAndWait does.
RefPtr<KPTaskPrompt> KPTaskPrompt::promptForTask(RefPtr<KPTask> task, RefPtr<KPRuntimeActionContext> context,
    RefPtr<View> content, RefPtr<Object> delegate, RefPtr<ViewController> parent)
{
    if (!parent)
        parent = KPOrvexSupport::orvexSupport()->rootViewController();
    if (!parent) {
        Log::write("The prompt of task \"%@\" has nowhere to be shown", { task ? task->displayTitle() : String() });
        return nullptr;
    }
    RefPtr<KPTaskPrompt> prompt = KPUtilityStoryboard::instantiate<KPTaskPrompt>();
    // Forced dark is the default over an ordinary parent; only a KPActionPerformerPlaceholder
    // parent leaves the colours to the interface style.
    prompt->m_forceDarkMode = !parent->isKindOf(KPActionPerformerPlaceholder::staticClass());
    prompt->m_task = std::move(task);
    prompt->m_runtimeContext = context;
    prompt->m_delegate = std::move(delegate);
    // The default wake-up for callers that wait on the run context themselves. showAndWait
    // replaces it with the presenter's own callback.
    prompt->m_wake = [context] {
        if (context)
            context->resume();
    };
    // Forces loadView to run, since m_pnlContentHolder is null until then and the content is sized
    // to its bounds just below.
    prompt->view();
    if (content) {
        content->setFrame({ {}, prompt->m_pnlContentHolder->bounds().size });
        prompt->m_contentView = content;
        prompt->m_pnlContentHolder->addSubview(std::move(content));
    }
    prompt->view()->setBackgroundColor(nullptr);
    if (!parent->presentViewController(prompt, true))
        return nullptr;
    // Posted rather than called, so the caller gets the prompt back first. That lets showAndWait
    // install its m_wake before a delegate's toForm can finish the prompt. The captured reference
    // keeps the card alive until the step has run.
    RunLoop::main().post([prompt] { prompt->toForm(); });
    return prompt;
}

// Unlike promptForTask, this needs a non-null context: its condition is what the run thread waits
// on, and the failure branches write into it.
Presenter::Outcome KPTaskPrompt::showAndWait(RefPtr<KPTask> task, RefPtr<KPRuntimeActionContext> context,
    RefPtr<View> content, RefPtr<Object> delegate, RefPtr<ViewController> parent)
{
    Presenter::Outcome outcome = Presenter::presentAndWait(
        context->condition(), [=](Presenter::Done done) -> RefPtr<ViewController> {
            RefPtr<KPTaskPrompt> prompt = promptForTask(task, context, content, delegate, parent);
            if (prompt)
                prompt->m_wake = std::move(done);
            return prompt;
        });
    switch (outcome) {
    // The card has already stored its result through finish or viewDidDisappear, so nothing may
    // overwrite it here.
    case Presenter::Outcome::Done:
        break;
    case Presenter::Outcome::CannotPresent:
        context->setTaskResult(KPTaskResult::Failed);
        context->setFailMessage("Task \"" + (task ? task->displayTitle() : String()) + "\" needs an answer, but nothing can be shown");
        break;
    // The wait ended without an answer from the card, so the result is set here instead of being
    // left at whatever the context held before.
    case Presenter::Outcome::Cancelled:
    case Presenter::Outcome::TimedOut:
        context->setTaskResult(KPTaskResult::Cancelled);
        break;
    }
    return outcome;
}

// Casts sideways from Object to the delegate interface. The result is null both without a delegate
// and when the object does not adopt the interface, so callers test it before use.
KPTaskPromptDelegate* KPTaskPrompt::promptDelegate() const
{
    return dynamic_cast<KPTaskPromptDelegate*>(m_delegate.get());
}

void KPTaskPrompt::loadView()
{
    // The root view belongs to this controller, so its layout callback holds the controller
    // weakly; a strong reference would keep both alive forever.
    auto root = make<KPControllerRootView>([weakSelf = WeakPtr<KPTaskPrompt>(this)] {
        if (RefPtr<KPTaskPrompt> self = weakSelf.strongRef())
            self->viewDidLayoutSubviews();
    });
    root->setFrame(DeviceProfile::current().screenBounds());
    setView(root);

    m_card = make<View>();
    m_card->setCornerRadius(10);
    m_card->setClipsToBounds(true);
    root->addSubview(m_card);

    m_contentHolder = make<View>();
    m_card->addSubview(m_contentHolder);

    m_topToolbar = make<KPTaskPrompt_TopToolbar>();
    m_lblTitle = make<Label>();
    m_lblTitle->setTextAlignment(TextAlignment::Center);
    m_lblTitle->setFont(Font::named("System-Bold", 17));
    m_btnLeft = makeTitleBarButton();
    m_btnRight = makeTitleBarButton();
    m_btnRight->setTitle("?");
    m_btnRight->setAccessibilityLabel("Hints");
    m_topToolbar->addSubview(m_lblTitle);
    m_topToolbar->addSubview(m_btnLeft);
    m_topToolbar->addSubview(m_btnRight);
    m_card->addSubview(m_topToolbar);

    m_pnlContentHolder = make<View>();
    m_card->addSubview(m_pnlContentHolder);

    m_bottomToolbar = make<KPTaskPrompt_BottomToolbar>();
    m_card->addSubview(m_bottomToolbar);

    m_activityIndicator = make<View>();
    m_activityIndicator->setBackgroundColor(Color::create(0, 0, 0, 0.6));
    m_card->addSubview(m_activityIndicator);

    // Gives the parts their frames at once. promptForTask reads the bounds of m_pnlContentHolder
    // right after loading, before any regular layout pass need have run.
    viewDidLayoutSubviews();
}

void KPTaskPrompt::viewDidLoad()
{
    m_activityIndicator->setCornerRadius(5);
    setInProgress(false);
    WeakPtr<KPTaskPrompt> weakSelf(this);
    // Turns a member function into a tap handler. It holds the card weakly because the card owns
    // the buttons that own the handlers.
    auto whenTapped = [weakSelf](void (KPTaskPrompt::*action)()) {
        return [weakSelf, action](Control&) {
            if (RefPtr<KPTaskPrompt> self = weakSelf.strongRef())
                (self.get()->*action)();
        };
    };
    btnOK()->addTarget(whenTapped(&KPTaskPrompt::doOK), ControlEvent::TouchUpInside);
    btnCancel()->addTarget(whenTapped(&KPTaskPrompt::doCancel), ControlEvent::TouchUpInside);
    m_btnLeft->addTarget(whenTapped(&KPTaskPrompt::leftButtonTapped), ControlEvent::TouchUpInside);
    m_btnRight->addTarget(whenTapped(&KPTaskPrompt::rightButtonTapped), ControlEvent::TouchUpInside);
}

RefPtr<Button> KPTaskPrompt::btnCancel() const
{
    return m_bottomToolbar ? m_bottomToolbar->btnCancel() : nullptr;
}

RefPtr<Button> KPTaskPrompt::btnOK() const
{
    return m_bottomToolbar ? m_bottomToolbar->btnOK() : nullptr;
}

void KPTaskPrompt::viewWillAppear(bool)
{
    // Cleared before the delegate is called, so that a dismiss() made from taskPromptWillAppear
    // sets it again and viewDidAppear carries it out.
    m_scheduleDismiss = false;
    WeakPtr<KPTaskPrompt> weakSelf(this);
    auto& center = NotificationCenter::defaultCenter();
    m_keyboardWillShowObserver = center.addObserver("UIKeyboardWillShowNotification", [weakSelf](const Notification& note) {
        RefPtr<KPTaskPrompt> self = weakSelf.strongRef();
        Dictionary* info = note.userInfo();
        if (!self || !info)
            return;
        // A notification without a geometry value under this key is ignored, and the card keeps
        // its current layout.
        auto* frame = info->get(Value(String("UIKeyboardFrameEndUserInfoKey"))).as<GeometryValue>();
        if (frame)
            self->keyboardWillShow(frame->rect());
    });
    m_keyboardDidHideObserver = center.addObserver("UIKeyboardDidHideNotification", [weakSelf](const Notification&) {
        if (RefPtr<KPTaskPrompt> self = weakSelf.strongRef())
            self->keyboardDidHide();
    });
    // Both title bar buttons get their default state before taskPromptWillAppear, so the delegate
    // can still show, hide or retitle them there. Setting them afterwards would undo its choice.
    m_btnRight->setHidden(!m_task || KPTask::isEmptyText(m_task->hints()));
    m_btnLeft->setHidden(true);
    if (auto* delegate = promptDelegate())
        delegate->taskPromptWillAppear(*this);
    updateContentHolderBackgroundColor();
    view()->setNeedsLayout();
}

void KPTaskPrompt::viewDidAppear(bool)
{
    m_presented = true;
    if (auto* delegate = promptDelegate())
        delegate->taskPromptDidAppear(*this);
    // Carries out a dismissal asked for before the card was up. By then m_presented is true, so
    // this second dismiss() goes through instead of scheduling itself again.
    if (m_scheduleDismiss) {
        RunLoop::main().postAfter(RunLoop::Seconds(scheduledDismissDelay), [self = RefPtr<KPTaskPrompt>(this)] {
            self->dismiss();
        });
    }
}

void KPTaskPrompt::viewWillDisappear(bool)
{
    m_keyboardWillShowObserver.remove();
    m_keyboardDidHideObserver.remove();
    if (auto* delegate = promptDelegate())
        delegate->taskPromptWillDisappear(*this);
}

// A card that leaves through dismiss() has m_dismissing set and is left to the completion handler
// there. In the other case Cancel is stored before the wake-up, so the run finds a result when it
// continues.
void KPTaskPrompt::viewDidDisappear(bool)
{
    m_presented = false;
    // Taken away by someone else (its parent went, a wait gave up): the run must not wait for it.
    if (!m_dismissing && !m_woken) {
        if (m_runtimeContext)
            m_runtimeContext->setTaskResult(Cancel);
        resumeRun();
    }
}

// Computes each frame from the view's size, the keyboard height and the safe area, so it can run
// any number of times. For a card of 300 by 400, the title is 300 - 2 * 44 = 212 wide, the content
// 400 - 2 * 44 = 312 high, and the indicator starts at x = (300 - 60) / 2 = 120. The max calls
// keep sizes from going negative on a very small card.
void KPTaskPrompt::viewDidLayoutSubviews()
{
    Size size = view()->bounds().size;
    m_margins = KPTaskPromptLayout::cardMargins(size, m_keyboardBounds.size.height, view()->safeAreaInsets().bottom);
    Rect card = KPTaskPromptLayout::cardFrame(size, m_margins);
    m_card->setFrame(card);
    Size cardSize = card.size;
    m_contentHolder->setFrame({ {}, cardSize });
    m_topToolbar->setFrame({ {}, { cardSize.width, promptBarHeight } });
    m_lblTitle->setFrame({ { promptBarHeight, 0 }, { std::max(cardSize.width - 2 * promptBarHeight, 0.0), promptBarHeight } });
    m_btnLeft->setFrame({ {}, { promptBarHeight, promptBarHeight } });
    m_btnRight->setFrame({ { cardSize.width - promptBarHeight, 0 }, { promptBarHeight, promptBarHeight } });
    double contentHeight = std::max(cardSize.height - 2 * promptBarHeight, 0.0);
    m_pnlContentHolder->setFrame({ { 0, promptBarHeight }, { cardSize.width, contentHeight } });
    m_bottomToolbar->setFrame({ { 0, cardSize.height - promptBarHeight }, { cardSize.width, promptBarHeight } });
    m_activityIndicator->setFrame({ { (cardSize.width - promptActivitySize) / 2, (cardSize.height - promptActivitySize) / 2 },
        { promptActivitySize, promptActivitySize } });
    if (m_contentView)
        m_contentView->setFrame({ {}, m_pnlContentHolder->bounds().size });
}

void KPTaskPrompt::viewWillTransitionToSize(Size size)
{
    view()->setFrame({ {}, size });
    view()->setNeedsLayout();
}

void KPTaskPrompt::updateContentHolderBackgroundColor()
{
    RefPtr<Color> color;
    if (Appearance::currentInterfaceStyle() == InterfaceStyle::Dark)
        color = Color::create(0.16, 0.16, 0.16, 0.5);
    else if (m_forceDarkMode)
        color = Color::create(0.16, 0.16, 0.16, 0.2);
    else
        color = Color::create(0.97, 0.97, 0.97, 0.75);
    if (m_contentHolder)
        m_contentHolder->setBackgroundColor(color);
    bool dark = Appearance::currentInterfaceStyle() == InterfaceStyle::Dark || m_forceDarkMode;
    if (m_lblTitle)
        m_lblTitle->setTextColor(dark ? Color::create(1, 1, 1) : Color::create(0, 0, 0));
}

void KPTaskPrompt::colorAppearanceChanged()
{
    updateContentHolderBackgroundColor();
    if (auto* delegate = promptDelegate())
        delegate->colorAppearanceChanged(*this);
    view()->setNeedsDisplay();
}

void KPTaskPrompt::setForceDarkMode(bool force)
{
    m_forceDarkMode = force;
    updateContentHolderBackgroundColor();
}

// The bare view() call loads the card if needed, since the indicator and the toolbar do not exist
// before. "Cancel" is left alone, so the user can still leave while work is in progress.
void KPTaskPrompt::setInProgress(bool inProgress)
{
    m_inProgress = inProgress;
    view();
    m_activityIndicator->setHidden(!inProgress);
    btnOK()->setEnabled(!inProgress);
}

void KPTaskPrompt::setTitle(const String& title)
{
    ViewController::setTitle(title);
    view();
    m_lblTitle->setText(title);
}

bool KPTaskPrompt::canClose()
{
    auto* delegate = promptDelegate();
    return !delegate || delegate->canClose(*this);
}

void KPTaskPrompt::toForm()
{
    view();
    // This replaces a title set earlier through setTitle. The delegate's toForm runs afterwards,
    // so a title set there stays.
    if (m_task)
        m_lblTitle->setText(m_task->displayTitle());
    if (auto* delegate = promptDelegate())
        delegate->toForm(*this);
    // Set last, because isReadyForAnswer reads it: a prompt screen must not be answered before the
    // delegate has put its values in.
    m_filledIn = true;
}

void KPTaskPrompt::fromForm()
{
    if (auto* delegate = promptDelegate())
        delegate->fromForm(*this);
}

// Works in one or two passes. Normally it checks canClose, reads the form and finishes. If
// fromForm calls setInProgress(true), the card stays up, and a later doOK made while that flag is
// still set skips both steps and finishes. Clearing the flag before that later call would run
// canClose and fromForm again.
void KPTaskPrompt::doOK()
{
    if (m_dismissing || m_scheduleDismiss)
        return;
    if (!m_inProgress) {
        if (!canClose())
            return;
        fromForm();
        // The delegate finishes later, by calling doOK again.
        if (m_inProgress)
            return;
    }
    finish(OK);
}

// Asks neither canClose nor fromForm, so cancelling cannot be refused and leaves the form unread.
// It also works while m_inProgress is set.
void KPTaskPrompt::doCancel()
{
    if (m_dismissing || m_scheduleDismiss)
        return;
    if (auto* delegate = promptDelegate())
        delegate->taskPromptCancelled(*this);
    finish(Cancel);
}

void KPTaskPrompt::finish(KPTaskResult result)
{
    if (m_runtimeContext)
        m_runtimeContext->setTaskResult(result);
    dismiss();
}

// Before the card has appeared, this only leaves a note for viewDidAppear. After that the first
// call latches m_dismissing, and further calls do nothing. Without a presenting controller there
// is no dismissal to wait for, so the run is woken directly.
void KPTaskPrompt::dismiss()
{
    if (!m_presented) {
        m_scheduleDismiss = true;
        return;
    }
    if (m_dismissing)
        return;
    m_dismissing = true;
    RefPtr<ViewController> presenting = presentingViewController();
    if (!presenting) {
        resumeRun();
        return;
    }
    // From the presenting side, so that a screen the prompt shows (its hints) goes with it.
    presenting->dismissViewController(true, [self = RefPtr<KPTaskPrompt>(this)] { self->resumeRun(); });
}

void KPTaskPrompt::resumeRun()
{
    // The exchange sets the flag and returns its old value in one step, so m_wake runs at most
    // once whichever path gets here first.
    if (std::exchange(m_woken, true))
        return;
    if (m_wake)
        m_wake();
}

void KPTaskPrompt::keyboardWillShow(Rect endFrame)
{
    // Stored before anything else, because viewDidLayoutSubviews takes the keyboard height from
    // this field.
    m_keyboardBounds = convertKeyboardBounds(endFrame);
    Size size = view()->bounds().size;
    double minimumBottom
        = KPTaskPromptLayout::minimumBottomForKeyboard(m_keyboardBounds.size.height, view()->safeAreaInsets().bottom);
    // Compares the room the keyboard needs with the bottom margin the card has without one. If
    // that margin is 30 and the keyboard needs 20, the card is already clear and nothing is
    // animated.
    if (m_keyboardBounds.size.height > 0 && minimumBottom > KPTaskPromptLayout::cardMargins(size).bottom) {
        RefPtr<View> root = view();
        ViewAnimation::animate(KPTaskPromptLayout::keyboardAnimationDuration, [root] {
            root->setNeedsLayout();
            root->layoutIfNeeded();
        });
    }
}

void KPTaskPrompt::keyboardDidHide()
{
    m_keyboardBounds = {};
    view()->setNeedsLayout();
}

// In an action extension on a pad, the frame is worked out from the screen and root view heights
// and the orientation; elsewhere an ordinary conversion from the window is enough. The const_cast
// is needed because view() is not a const method.
Rect KPTaskPrompt::convertKeyboardBounds(Rect frame) const
{
    auto support = KPOrvexSupport::orvexSupport();
    if (support->projectType() == KPProjectTypeActionExtension && DeviceProfile::current().idiom == UserInterfaceIdiom::Pad) {
        RefPtr<ViewController> root = support->rootViewController();
        double rootHeight = root ? root->view()->frame().size.height : DeviceProfile::current().screenSize.height;
        return KPTaskPromptLayout::keyboardFrameInSheet(frame, support->isInterfaceOrientationLandscape(),
            support->interfaceOrientation() == 1, DeviceProfile::current().screenSize, rootHeight);
    }
    RefPtr<View> root = const_cast<KPTaskPrompt*>(this)->view();
    return root->convertRectFromView(frame, root->window().get());
}

void KPTaskPrompt::leftButtonTapped()
{
    if (auto* delegate = promptDelegate())
        delegate->buttonTapped(*m_btnLeft, *this);
}

void KPTaskPrompt::rightButtonTapped()
{
    // A delegate that returns true has handled the tap; otherwise the task's hints are shown.
    if (auto* delegate = promptDelegate(); delegate && delegate->buttonTapped(*m_btnRight, *this))
        return;
    if (!m_task || !m_runtimeContext)
        return;
    String hints = m_runtimeContext->expandMacro(m_task->hints(), true);
    // Tested again after macro expansion, because hints that were not empty as written can expand
    // to nothing.
    if (KPTask::isEmptyText(hints))
        return;
    auto alert = AlertController::create("Hints", hints);
    alert->addAction(AlertAction::create("OK", AlertAction::Style::Default));
    presentViewController(alert, true);
}

String KPTaskPrompt::promptTitle() const
{
    // The title bar comes first, as it may hold a title the delegate chose. Until toForm has
    // filled it, the task's title stands in.
    if (m_lblTitle && !m_lblTitle->text().isEmpty())
        return m_lblTitle->text();
    return m_task ? m_task->displayTitle() : title();
}

std::vector<String> KPTaskPrompt::promptLines() const
{
    return m_contentView ? KPTaskPromptContent::describe(*m_contentView).lines : std::vector<String> {};
}

std::vector<PromptScreen::Field> KPTaskPrompt::promptFields()
{
    return m_contentView ? KPTaskPromptContent::describe(*m_contentView).fields : std::vector<Field> {};
}

// The order is the left title bar button, if visible, then the visible buttons of the bottom
// toolbar in subview order. choosePromptButton counts in the same order, so both must change
// together. The right button is not listed.
std::vector<PromptScreen::Button> KPTaskPrompt::promptButtons() const
{
    std::vector<Button> buttons;
    if (m_btnLeft && !m_btnLeft->isHidden())
        buttons.push_back({ m_btnLeft->currentTitle(), ButtonRole::Other, m_btnLeft->isEnabled() });
    if (!m_bottomToolbar)
        return buttons;
    for (const RefPtr<View>& view : m_bottomToolbar->subviews()) {
        if (view->isHidden() || !view->isKindOf(Orvex::Button::staticClass()))
            continue;
        auto& button = static_cast<Orvex::Button&>(*view);
        ButtonRole role = &button == btnOK().get() ? ButtonRole::Confirm
            : &button == btnCancel().get()         ? ButtonRole::Cancel
                                                   : ButtonRole::Other;
        buttons.push_back({ button.titleForState(ControlState::Normal), role, button.isEnabled() });
    }
    return buttons;
}

bool KPTaskPrompt::choosePromptButton(size_t index)
{
    // Disabled buttons are collected too, because promptButtons lists them; leaving them out would
    // shift the indexes. With the left button visible, index 0 is that button and index 1 the
    // toolbar's first; with it hidden, index 0 is the toolbar's first.
    std::vector<RefPtr<Orvex::Button>> buttons;
    if (m_btnLeft && !m_btnLeft->isHidden())
        buttons.push_back(m_btnLeft);
    if (m_bottomToolbar) {
        for (const RefPtr<View>& view : m_bottomToolbar->subviews()) {
            if (!view->isHidden() && view->isKindOf(Orvex::Button::staticClass()))
                buttons.push_back(static_cast<Orvex::Button*>(view.get()));
        }
    }
    if (index >= buttons.size() || !buttons[index]->isEnabled() || m_dismissing || m_woken)
        return false;
    // Sends a real tap event, so an answer from a prompt screen passes through the same handlers
    // and checks as a finger.
    buttons[index]->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    return true;
}
