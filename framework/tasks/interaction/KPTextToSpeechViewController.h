#pragma once

#include "audio/SpeechSynthesizer.h"
#include "ui/ViewController.h"
#include <optional>

namespace Orvex {
class Button;
class TextView;
} // namespace Orvex

class KPTaskPrompt;

// The player panel of Text to Speech: the text with the word being spoken drawn black on yellow (the
// text view's highlighted range, not its selection), play/pause and rewind. Ends the card as confirmed when the speech reaches its end, if asked to. Main thread only.
class KPTextToSpeechViewController final : public Orvex::ViewController, public Orvex::SpeechSynthesizerDelegate {
    ORVEX_OBJECT(KPTextToSpeechViewController, Orvex::ViewController)
public:
    static constexpr const char* screenIdentifier = "textToSpeechViewController";

    KPTextToSpeechViewController();
    ~KPTextToSpeechViewController() override;
    // The "textToSpeechViewController" screen of the "Utility" storyboard.
    static Orvex::RefPtr<KPTextToSpeechViewController> newInstance();

    const Orvex::String& text() const { return m_text; }
    void setText(const Orvex::String&);
    void setDetectLanguage(bool value) { m_detectLanguage = value; }
    void setEndTaskWhenSpeechFinished(bool value) { m_endTaskWhenSpeechFinished = value; }
    void setTaskPrompt(KPTaskPrompt* prompt) { m_taskPrompt = prompt; }

    // Speaks the whole text from its start.
    void speak();
    void rewind();
    void stop();
    // Speaking and not paused.
    bool speaking() const;
    void setSpeaking(bool);
    bool rewinding() const { return m_rewinding; }
    // The range of the word being spoken, in UTF-16 units of the text.
    std::optional<Orvex::TextRange> highlightedRange() const { return m_highlightedRange; }

    void doPlay();
    void doRewind();

    const Orvex::RefPtr<Orvex::Button>& btnPlay() const { return m_btnPlay; }
    const Orvex::RefPtr<Orvex::Button>& btnRewind() const { return m_btnRewind; }
    const Orvex::RefPtr<Orvex::TextView>& edtText() const { return m_edtText; }

    void viewDidLoad() override;
    // The text follows the appearance; a highlighted word is drawn again in it.
    void traitCollectionDidChange(Orvex::InterfaceStyle) override;
    // The panel's text colour: the first-rank label colour of the appearance.
    static Orvex::RefPtr<Orvex::Color> textColor();

    // SpeechSynthesizerDelegate
    void speechDidStart() override;
    void speechDidPause() override;
    void speechDidContinue() override;
    void speechDidCancel() override;
    void speechWillSpeakRange(Orvex::TextRange) override;
    void speechDidFinish() override;

protected:
    void loadView() override;

private:
    void updatePlayButton();
    void removeHighlight();
    // Draws the spoken word on its highlight colour, scrolled into view.
    void showHighlight();

    Orvex::RefPtr<Orvex::Button> m_btnRewind;
    Orvex::RefPtr<Orvex::Button> m_btnPlay;
    Orvex::RefPtr<Orvex::TextView> m_edtText;
    Orvex::RefPtr<Orvex::SpeechSynthesizer> m_synthesizer;
    KPTaskPrompt* m_taskPrompt { nullptr };
    Orvex::String m_text;
    std::optional<Orvex::TextRange> m_highlightedRange;
    bool m_detectLanguage { false };
    bool m_endTaskWhenSpeechFinished { true };
    bool m_rewinding { false };
};
