/*
 * Drives a speech synthesizer over one text and mirrors its progress on the panel. Button taps go
 * through setSpeaking() or rewind() to the synthesizer, and its delegate callbacks then refresh
 * the play button, the highlighted word and the scroll position. Whether speech is running is
 * asked of the synthesizer each time instead of being stored here, so the button follows what the
 * synthesizer reports. The text has to be set before speaking, because an empty text starts
 * nothing.
 */
#include "tasks/interaction/KPTextToSpeechViewController.h"

#include "engine/KPTaskPrompt.h"
#include "engine/KPUtilityStoryboard.h"
#include "runtime/ClassBuilder.h"
#include "services/KPBundleImage.h"
#include "tasks/textweb/KPTask_DetectLanguage.h"
#include "ui/Appearance.h"
#include "ui/Button.h"
#include "ui/SystemColors.h"
#include "ui/TextView.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTextToSpeechViewController)

KPTextToSpeechViewController::KPTextToSpeechViewController() = default;

KPTextToSpeechViewController::~KPTextToSpeechViewController()
{
    // The delegate is cleared first, so that stopping can't call back into a panel that is being
    // destroyed.
    if (m_synthesizer) {
        m_synthesizer->setDelegate(nullptr);
        m_synthesizer->stopImmediately();
    }
}

RefPtr<KPTextToSpeechViewController> KPTextToSpeechViewController::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPTextToSpeechViewController>();
}

void KPTextToSpeechViewController::loadView()
{
    auto view = make<View>(Rect { { 0, 0 }, { 280, 200 } });
    m_edtText = make<TextView>(Rect { { 0, 0 }, { 280, 144 } });
    m_edtText->setEditable(false);
    m_edtText->setAccessibilityIdentifier("textToSpeechText");
    view->addSubview(m_edtText);
    auto button = [&](double left, const char* identifier, void (KPTextToSpeechViewController::*action)()) {
        auto made = make<Button>(Rect { { left, 150 }, { 80, 44 } });
        made->setAccessibilityIdentifier(identifier);
        made->addTarget([this, action](Control&) { (this->*action)(); }, ControlEvent::TouchUpInside);
        view->addSubview(made);
        return made;
    };
    m_btnRewind = button(50, "textToSpeechRewind", &KPTextToSpeechViewController::doRewind);
    m_btnPlay = button(150, "textToSpeechPlay", &KPTextToSpeechViewController::doPlay);
    setView(view);
}

void KPTextToSpeechViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    m_btnRewind->setImage(KPBundleImage::named("rewind"));
    m_btnRewind->setTitle("Rewind");
    m_edtText->setTextColor(textColor());
    updatePlayButton();
}

RefPtr<Color> KPTextToSpeechViewController::textColor()
{
    return SystemColors::label(Appearance::currentInterfaceStyle());
}

// An appearance change may arrive before the view is loaded, when there is no text view to colour.
// The highlight is drawn again after the new text colour is set.
void KPTextToSpeechViewController::traitCollectionDidChange(InterfaceStyle)
{
    if (!m_edtText)
        return;
    m_edtText->setTextColor(textColor());
    showHighlight();
}

// With no range set, the same call passes the empty optional on, which is how removeHighlight()
// clears the word.
void KPTextToSpeechViewController::showHighlight()
{
    if (!m_edtText)
        return;
    // The word is drawn black on yellow in either appearance; the rest keeps the panel's text colour.
    m_edtText->setHighlightedRange(m_highlightedRange, Color::create(1, 1, 0), Color::create(0, 0, 0));
    if (m_highlightedRange)
        m_edtText->scrollRangeToVisible(*m_highlightedRange);
}

void KPTextToSpeechViewController::setText(const String& text)
{
    m_text = text;
    // Asking for the view loads it if needed, and loading creates m_edtText, which the next lines
    // use unchecked.
    view();
    m_edtText->setText(text);
    m_edtText->setContentOffset({ 0, 0 });
}

bool KPTextToSpeechViewController::speaking() const
{
    return m_synthesizer && m_synthesizer->isSpeaking() && !m_synthesizer->isPaused();
}

void KPTextToSpeechViewController::speak()
{
    if (m_text.isEmpty())
        return;
    // The synthesizer is made on first use and then kept; speech still under way is cut off, so
    // the text starts over instead of queuing.
    if (m_synthesizer)
        m_synthesizer->stopImmediately();
    else {
        m_synthesizer = make<SpeechSynthesizer>();
        m_synthesizer->setDelegate(this);
    }
    String language = m_detectLanguage ? KPTask_DetectLanguage::detectLanguage(m_text) : String();
    m_synthesizer->speak(m_text, language);
    updatePlayButton();
}

void KPTextToSpeechViewController::rewind()
{
    // Set before speak() cuts off the current speech: until speechDidStart() clears it, a finish
    // reported for the old speech doesn't confirm the card.
    m_rewinding = true;
    speak();
}

void KPTextToSpeechViewController::stop()
{
    if (m_synthesizer)
        m_synthesizer->stopImmediately();
}

void KPTextToSpeechViewController::setSpeaking(bool value)
{
    if (value == speaking())
        return;
    if (!value) {
        // No null check is needed: value differs from speaking(), so speaking() is true here, and
        // that requires a synthesizer.
        m_synthesizer->pauseImmediately();
        return;
    }
    // Paused speech still counts as isSpeaking() and goes on from where it halted; otherwise the
    // text is spoken from its start.
    if (m_synthesizer && m_synthesizer->isSpeaking())
        m_synthesizer->continueSpeaking();
    else
        speak();
}

void KPTextToSpeechViewController::doPlay()
{
    setSpeaking(!speaking());
}

void KPTextToSpeechViewController::doRewind()
{
    rewind();
}

void KPTextToSpeechViewController::updatePlayButton()
{
    if (!m_btnPlay)
        return;
    bool isSpeaking = speaking();
    m_btnPlay->setImage(KPBundleImage::named(isSpeaking ? "pause" : "play"));
    m_btnPlay->setTitle(isSpeaking ? "Pause" : "Play");
}

void KPTextToSpeechViewController::removeHighlight()
{
    m_highlightedRange.reset();
    showHighlight();
}

void KPTextToSpeechViewController::speechDidStart()
{
    m_rewinding = false;
    updatePlayButton();
}

void KPTextToSpeechViewController::speechDidPause()
{
    updatePlayButton();
}

void KPTextToSpeechViewController::speechDidContinue()
{
    updatePlayButton();
}

void KPTextToSpeechViewController::speechDidCancel()
{
    updatePlayButton();
    removeHighlight();
}

void KPTextToSpeechViewController::speechWillSpeakRange(TextRange range)
{
    m_highlightedRange = range;
    showHighlight();
}

void KPTextToSpeechViewController::speechDidFinish()
{
    updatePlayButton();
    removeHighlight();
    if (m_edtText)
        m_edtText->setContentOffset({ 0, 0 });
    // Confirming the card comes last, once the panel is back in its resting look. A rewind in
    // progress or an absent prompt leaves the card open.
    if (m_endTaskWhenSpeechFinished && !m_rewinding && m_taskPrompt)
        m_taskPrompt->doOK();
}
