// Speech, dictation, the voice conversation, the closing countdown and the guest view of
// KPChatConversationViewController.
#include "chat/KPChatConversationViewController.h"
#include "loop/RunLoop.h"
#include "runtime/Format.h"
#include "services/KPBundleImage.h"
#include "tasks/textweb/KPTask_DetectLanguage.h"
#include "time/Locale.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/Menu.h"
#include "ui/MenuAction.h"
#include "ui/TextView.h"
#include "ui/TooltipView.h"
#include "utilities/NSStringAttributed.h"
#include "utilities/NSStringExtended.h"
#include "utilities/UIViewExtended.h"

using namespace Orvex;

namespace {

constexpr int32_t closingSeconds = 5;
constexpr double tooltipDuration = 10;
constexpr double tooltipWidth = 200;

// Common look of the closing tip and the guest tip, which differ in bubble colour. The colour is
// packed as 0xRRGGBB: 0xFFD580 gives 255, 213 and 128, which become about 1.0, 0.84 and 0.5.
RefPtr<TooltipView> makeEntryTooltip(uint32_t rgb)
{
    auto tip = make<TooltipView>();
    tip->setBubbleColor(Color::create(((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1));
    tip->setTextColor(Color::create(1.0 / 3, 1.0 / 3, 1.0 / 3, 1));
    tip->setTextAlignment(TextAlignment::Left);
    tip->setDismissesOnTap(true);
    tip->setEdgeMargin(8);
    tip->setEdgeInsets({ 2, 4, 2, 4 });
    return tip;
}

} // namespace

// Speech.

bool KPChatConversationViewController::speakNewMessages() const
{
    // A delegate that supplies variables takes precedence over the field. A value that is missing
    // or not a number then counts as off, without falling back to m_speakNewMessages.
    if (delegateFor(KPChatConversationViewControllerDelegate::Method::ValueForVariable)) {
        Value value = delegateValue("f:speakNewMessages");
        return value.isNumber() && value == Value(true);
    }
    return m_speakNewMessages;
}

void KPChatConversationViewController::setSpeakNewMessages(bool speak)
{
    // Compared with the value in effect, which may come from the delegate, not with the field. The
    // field is written just when writeDelegateValue reports that the delegate did not take the
    // value.
    if (speak == speakNewMessages())
        return;
    if (!writeDelegateValue(Value(speak), "f:speakNewMessages"))
        m_speakNewMessages = speak;
    updateSpeakNewMessagesAction();
}

void KPChatConversationViewController::updateSpeakNewMessagesAction()
{
    RefPtr<MenuAction> action = moreMenuAction("speakNewMessages");
    if (!action)
        return;
    // A voice conversation speaks new answers whatever this setting says, so the entry is then
    // shown as selected and cannot be changed.
    action->setAttributes(m_voiceConversationEnabled ? MenuAction::Disabled : 0);
    action->setImage(KPBundleImage::named(speakNewMessages() || m_voiceConversationEnabled ? "sound-selected" : "sound"));
}

// Speaks the text in its detected language, replacing what is being spoken. Empty text returns
// before the stop, so it does not interrupt running speech.
void KPChatConversationViewController::speak(const String& text)
{
    if (text.isEmpty())
        return;
    if (m_synthesizer)
        m_synthesizer->stopImmediately();
    else {
        m_synthesizer = make<SpeechSynthesizer>();
        m_synthesizer->setDelegate(this);
    }
    String language = KPTask_DetectLanguage::detectLanguage(text);
    // English is used when no language could be detected.
    m_lastSpokenLanguage = language.isEmpty() ? String("en") : language;
    m_synthesizer->speak(text, m_lastSpokenLanguage);
}

void KPChatConversationViewController::startSpeakingMessage(KPChatMessage& message)
{
    if (message.typing() || message.message().isEmpty())
        return;
    // Remembers which message is being read: afterShownChange checks whether it was removed, and
    // maybeContinueVoiceConversation whether it is still the latest answer.
    m_spokenMessage = RefPtr<KPChatMessage>(&message);
    speak(message.message());
}

void KPChatConversationViewController::startSpeaking()
{
    if (RefPtr<KPChatMessage> answer = m_conversation->bestAnswer())
        startSpeakingMessage(*answer);
}

bool KPChatConversationViewController::canStartSpeaking() const
{
    // The same conditions under which startSpeakingMessage would speak, so the play button is not
    // offered for an answer that would be refused.
    RefPtr<KPChatMessage> answer = m_conversation->bestAnswer();
    return answer && !answer->typing() && !answer->message().isEmpty();
}

void KPChatConversationViewController::stopSpeaking()
{
    // Cleared before the stop, so that a callback caused by it finds no spoken message and does
    // not continue the voice conversation.
    m_spokenMessage = nullptr;
    if (m_synthesizer)
        m_synthesizer->stopImmediately();
}

bool KPChatConversationViewController::speaking() const
{
    // Paused speech counts as not speaking, although the synthesizer itself still reports
    // isSpeaking then.
    return m_synthesizer && m_synthesizer->isSpeaking() && !m_synthesizer->isPaused();
}

// Switches between playing and paused. Turning speech off pauses it and keeps the position, unlike
// stopSpeaking.
void KPChatConversationViewController::setSpeaking(bool speak)
{
    if (speak == speaking())
        return;
    if (!speak) {
        if (m_synthesizer)
            m_synthesizer->pauseImmediately();
        return;
    }
    // speaking() was false to get here, so a synthesizer that still reports isSpeaking is a paused
    // one and can go on from where it was. Otherwise the best answer starts from the beginning.
    if (m_synthesizer && m_synthesizer->isSpeaking())
        m_synthesizer->continueSpeaking();
    else
        startSpeaking();
}

// The status is 1 while playing, 2 when paused by the user and 0 when idle; 0 and 2 both pause the
// synthesizer.
void KPChatConversationViewController::setSpeakingStatus(int64_t status)
{
    if (status == m_speakingStatus)
        return;
    // Stored before the synthesizer is touched, so a callback that reports the same status ends at
    // the check above.
    m_speakingStatus = status;
    if (status == 1)
        setSpeaking(true);
    else if (status == 0 || status == 2)
        setSpeaking(false);
    updatePlayButton();
}

void KPChatConversationViewController::updateSpeakingStatus()
{
    // Gives 1 or 0 but not 2, since a pause is set by toggleSpeakingStatus alone.
    setSpeakingStatus(speaking() ? 1 : 0);
}

void KPChatConversationViewController::toggleSpeakingStatus()
{
    if (m_speakingStatus == 1) {
        setSpeakingStatus(2);
        return;
    }
    // From idle or paused, playing needs an answer that can be spoken; without one the status
    // stays as it is.
    if (canStartSpeaking())
        setSpeakingStatus(1);
}

void KPChatConversationViewController::updatePlayButton()
{
    if (!m_btnPlay)
        return;
    // The image name is built from two states: playing inside a voice conversation gives
    // "pause-selected", idle outside one gives "play".
    String name = m_speakingStatus == 1 ? String("pause") : String("play");
    if (m_voiceConversationEnabled)
        name = name + "-selected";
    m_playButtonImageName = name;
    m_btnPlay->setImage(KPBundleImage::named(name));
    m_btnPlay->setEnabled(checkPlayButtonEnabled());
}

bool KPChatConversationViewController::checkPlayButtonEnabled() const
{
    // Voice input switches the button off even while something is being spoken, so this test comes
    // first.
    if (!m_enabled || m_voiceInputInProgress)
        return false;
    if (speaking())
        return true;
    return canStartSpeaking();
}

void KPChatConversationViewController::maybeStartSpeaking()
{
    if (m_voiceConversationEnabled || speakNewMessages())
        startSpeaking();
}

// Cancelled speech does not lead on to voice input; that is kept for speech that reached its end.
void KPChatConversationViewController::speechDidCancel()
{
    m_spokenMessage = nullptr;
    updateSpeakingStatus();
}

void KPChatConversationViewController::speechDidFinish()
{
    // Must run before m_spokenMessage is cleared, because it compares that message with the latest
    // answer.
    maybeContinueVoiceConversation();
    m_spokenMessage = nullptr;
    updateSpeakingStatus();
}

// Dictation and the voice conversation.

String KPChatConversationViewController::dictationLanguage() const
{
    // As with speakNewMessages, the delegate takes precedence. A value that is not a string gives
    // an empty language, which editMenuForTextInRange reads as the first preferred one.
    if (delegateFor(KPChatConversationViewControllerDelegate::Method::ValueForVariable)) {
        Value value = delegateValue("s:dictationLanguage");
        return value.isString() ? value.string() : String();
    }
    return m_dictationLanguage;
}

void KPChatConversationViewController::setDictationLanguage(const String& language)
{
    if (!writeDelegateValue(Value(language), "s:dictationLanguage"))
        m_dictationLanguage = language;
}

void KPChatConversationViewController::startVoiceInput()
{
    // Set before the command starts, so the play button is already disabled when voice input
    // begins.
    setVoiceInputInProgress(true);
    performAddMessageCommand("voiceInput");
}

void KPChatConversationViewController::startVoiceInputAndSend()
{
    setVoiceInputInProgress(true);
    performAddMessageCommand("voiceInputAndSend");
}

void KPChatConversationViewController::setVoiceInputInProgress(bool progress)
{
    if (progress == m_voiceInputInProgress)
        return;
    m_voiceInputInProgress = progress;
    if (m_btnPlay)
        m_btnPlay->setEnabled(checkPlayButtonEnabled());
}

void KPChatConversationViewController::setVoiceConversationEnabled(bool enabled)
{
    // A voice conversation needs voice input, so a request to enable it without that counts as
    // off.
    bool value = enabled && m_voiceInputEnabled;
    if (value == m_voiceConversationEnabled)
        return;
    m_voiceConversationEnabled = value;
    stopClosing();
    RefPtr<Image> image = KPBundleImage::named(value ? "play-selected" : "play");
    if (RefPtr<MenuAction> action = moreMenuAction("voiceConversation"))
        action->setImage(image);
    if (m_playMenu) {
        // The entries of the play menu all carry the same image; children that are not actions are
        // passed over.
        for (const auto& child : m_playMenu->children()) {
            if (auto* action = dynamic_cast<MenuAction*>(child.get()))
                action->setImage(image);
        }
    }
    // Both updates read m_voiceConversationEnabled, so they follow its change.
    updatePlayButton();
    updateSpeakNewMessagesAction();
}

// Opens voice input again once the answer has been read. It looks at the newest message that is
// not the user's own: if A was spoken but B has arrived after it, B is found, does not match, and
// nothing starts.
void KPChatConversationViewController::maybeContinueVoiceConversation()
{
    if (!m_spokenMessage || !m_voiceConversationEnabled)
        return;
    auto list = m_conversation->messageList();
    for (auto message = list.rbegin(); message != list.rend(); ++message) {
        if ((*message)->isFromMe())
            continue;
        if ((*message)->isEqual(*m_spokenMessage))
            startVoiceInputAndSend();
        return;
    }
}

// Adds to the suggested entries a way to clear the text, when there is some, and one entry for
// each preferred language to choose for dictation.
RefPtr<Menu> KPChatConversationViewController::editMenuForTextInRange(std::vector<RefPtr<MenuElement>> suggested)
{
    WeakPtr<KPChatConversationViewController> weak(this);
    std::vector<RefPtr<MenuElement>> entries = std::move(suggested);
    if (m_edtMessage && !m_edtMessage->text().isEmpty()) {
        entries.push_back(MenuAction::create("Clear", nullptr, "clear", [weak](MenuAction&) {
            if (RefPtr<KPChatConversationViewController> screen = weak.strongRef())
                screen->setMessageText(String());
        }));
    }
    std::vector<String> languages = Locale::preferredLanguages();
    String current = dictationLanguage();
    // With no language chosen, the first preferred one is marked as current.
    if (current.isEmpty() && !languages.empty())
        current = languages.front();
    for (const auto& language : languages) {
        // Each language is named in itself, so its speakers recognize it; the bare code stands in
        // when no name is known.
        String name = NSStringExtended::capitalizedFirstLetterString(Locale::displayLanguage(language, language));
        if (name.isEmpty())
            name = language;
        if (language == current)
            name = format("⦿ %@", { name });
        // The action captures the language code, not the name shown, which may carry the mark.
        entries.push_back(MenuAction::create(name, nullptr, language, [weak, language](MenuAction&) {
            if (RefPtr<KPChatConversationViewController> screen = weak.strongRef())
                screen->setDictationLanguage(language);
        }));
    }
    return Menu::create(String::empty(), std::move(entries));
}

// The closing countdown.

RefPtr<AttributedString> KPChatConversationViewController::closingAttributedTooltipText(int32_t seconds)
{
    return NSStringAttributed::attributedStringForString(
        format("Closing in <b>%@</b> seconds...\nTap here, start typing or dictation to continue", { Value(seconds) }));
}

void KPChatConversationViewController::startClosingTimer()
{
    // An earlier countdown is ended first, so that two timers do not count down the same seconds.
    stopClosingTimer();
    m_closingSecondsLeft = closingSeconds;
    m_closingTimer = scheduleOnScreen(1, true, &KPChatConversationViewController::closingTick);
    // Shown after the counter is set, because the tip's text is made from it.
    showClosingTooltip();
}

// Starting from 5, four ticks show 4, 3, 2 and 1, and the fifth brings the counter to 0 and
// finishes the screen.
void KPChatConversationViewController::closingTick()
{
    --m_closingSecondsLeft;
    if (m_closingSecondsLeft < 1) {
        // The repeating timer is stopped before done(), so no further tick can finish the screen a
        // second time.
        stopClosingTimer();
        hideClosingTooltip();
        done();
        return;
    }
    if (m_closingTooltip)
        m_closingTooltip->setAttributedText(closingAttributedTooltipText(m_closingSecondsLeft));
}

void KPChatConversationViewController::stopClosingTimer()
{
    m_closingTimer.invalidate();
}

// Ends the countdown and takes away its tip. A tap on the tip, another conversation and a switch
// of the voice conversation come through here.
void KPChatConversationViewController::stopClosing()
{
    hideClosingTooltip();
    stopClosingTimer();
}

void KPChatConversationViewController::showClosingTooltip()
{
    // Without a loaded view there is nowhere to show the tip, but the countdown goes on.
    if (!isViewLoaded())
        return;
    if (!m_closingTooltip) {
        m_closingTooltip = makeEntryTooltip(0xFFD580);
        m_closingTooltip->setAccessibilityIdentifier("closingTooltip");
        // The screen owns the tip and the tip owns this handler, so a strong reference here would
        // keep both alive for good.
        WeakPtr<KPChatConversationViewController> weak(this);
        m_closingTooltip->tapHandler = [weak] {
            if (RefPtr<KPChatConversationViewController> screen = weak.strongRef())
                screen->stopClosing();
        };
    }
    m_closingTooltip->hide();
    // The tip is shown in the screen's view, so the editor's bounds have to be converted to that
    // view's coordinates.
    Rect field = m_composeEditor->convertRectToView(m_composeEditor->bounds(), view().get());
    m_closingTooltip->show(closingAttributedTooltipText(m_closingSecondsLeft), TooltipView::Direction::Up, tooltipWidth, *view(), field,
        tooltipDuration);
}

void KPChatConversationViewController::hideClosingTooltip()
{
    if (m_closingTooltip)
        m_closingTooltip->hide();
}

void KPChatConversationViewController::hideAllMessageEntryTooltips()
{
    hideClosingTooltip();
    hideInlaidViewTooltip();
}

// The guest view.

Size KPChatConversationViewController::inlaidViewSize() const
{
    // Before the send button exists, a square of 36 by 36 is given.
    return m_btnSend ? m_btnSend->frame().size : Size { 36, 36 };
}

// Puts the guest in place of the send button; null brings the button back. The same guest again
// changes nothing.
void KPChatConversationViewController::setInlaidView(RefPtr<View> guest)
{
    if (guest == m_inlaidView)
        return;
    if (m_inlaidView)
        m_inlaidView->removeFromSuperview();
    m_inlaidView = std::move(guest);
    // Without the host view the guest is just remembered.
    if (!m_guestViewHost)
        return;
    if (m_inlaidView) {
        m_guestViewHost->addSubview(m_inlaidView);
        m_inlaidView->setFrame(m_guestViewHost->bounds());
    }
    m_guestViewHost->setHidden(!m_inlaidView);
    m_btnSend->setHidden(m_inlaidView != nullptr);
}

bool KPChatConversationViewController::setInlaidView(RefPtr<View> guest, const String&, const String& tooltip, const Value&)
{
    // Read before the move, which leaves guest null.
    bool shown = guest != nullptr;
    setInlaidView(std::move(guest));
    // An empty tooltip also removes the tip of an earlier guest. The name and the value are not
    // used, and the result is true in either case.
    if (shown && !tooltip.isEmpty())
        showInlaidViewTooltip(tooltip);
    else
        hideInlaidViewTooltip();
    return true;
}

void KPChatConversationViewController::showInlaidViewTooltip(const String& markup)
{
    if (!m_guestViewHost)
        return;
    if (!m_inlaidViewTooltip) {
        m_inlaidViewTooltip = makeEntryTooltip(0xFFFF99);
        m_inlaidViewTooltip->setAccessibilityIdentifier("guestTooltip");
        WeakPtr<KPChatConversationViewController> weak(this);
        // A dismissed tip is let go: the next one is made afresh.
        m_inlaidViewTooltip->dismissHandler = [weak] {
            // Put off to a later pass of the main loop, so the tip is not destroyed while its own
            // handler runs. The isShown check keeps a tip that was hidden and shown again in the
            // meantime, as happens below.
            RunLoop::main().post([weak] {
                RefPtr<KPChatConversationViewController> screen = weak.strongRef();
                if (screen && screen->m_inlaidViewTooltip && !screen->m_inlaidViewTooltip->isShown())
                    screen->m_inlaidViewTooltip = nullptr;
            });
        };
    }
    // The local reference keeps the tip alive to the end of this method, whatever becomes of the
    // member.
    RefPtr<TooltipView> tip = m_inlaidViewTooltip;
    tip->hide();
    RefPtr<ViewController> container = UIViewExtended::findViewController(*m_guestViewHost);
    // The host may sit in the view of another controller, so the tip is shown in the view of the
    // one found for it, and in this screen's view if there is none. The host's rectangle is
    // converted to the same view.
    RefPtr<View> area = container ? container->view() : view();
    Rect host = m_guestViewHost->convertRectToView(m_guestViewHost->bounds(), area.get());
    tip->show(NSStringAttributed::attributedStringForString(markup), TooltipView::Direction::Up, tooltipWidth, *area, host, tooltipDuration);
}

void KPChatConversationViewController::hideInlaidViewTooltip()
{
    if (m_inlaidViewTooltip)
        m_inlaidViewTooltip->hide();
}
