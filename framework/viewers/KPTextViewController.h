#pragma once

#include "viewers/KPStrongDelegate.h"
#include "viewers/KPTextViewControllerDelegate.h"
#include "ui/ViewController.h"

namespace Orvex {
class TextView;
}

// The text viewer ("textViewController" of the "Utility" storyboard): shows a text read-only, edits it,
// or creates a new one. A new or empty text gets Cancel and a confirm button; an existing text being
// edited reports when the screen is left by Back. Cancel asks first when the text was changed.
class KPTextViewController final : public Orvex::ViewController {
    ORVEX_OBJECT(KPTextViewController, Orvex::ViewController)
public:
    static constexpr const char* screenIdentifier = "textViewController";
    static Orvex::RefPtr<KPTextViewController> newInstance();

    KPTextViewController() = default;

    // The text view's current text.
    Orvex::String text();
    // Fills the text view and records the text as the starting text.
    void setText(const Orvex::String&);
    KPTextViewControllerDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(KPTextViewControllerDelegate* delegate) { m_delegate.set(delegate); }
    bool isNew() const { return m_isNew; }
    void setIsNew(bool flag) { m_isNew = flag; }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool);
    // Empty means "Add".
    const Orvex::String& doneButtonTitle() const { return m_doneButtonTitle; }
    void setDoneButtonTitle(const Orvex::String& title) { m_doneButtonTitle = title; }
    // Kept for the opener; the text view does not apply it.
    int64_t keyboardType() const { return m_keyboardType; }
    void setKeyboardType(int64_t type) { m_keyboardType = type; }

    Orvex::RefPtr<Orvex::TextView> edtText();
    // Whether the text differs from the starting text (an empty text view reads as no text).
    bool dirty();

    void doSave();
    void doCancel();

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void finish(bool saved);

    KPStrongDelegate<KPTextViewControllerDelegate> m_delegate;
    Orvex::RefPtr<Orvex::TextView> m_textView;
    Orvex::String m_text;
    Orvex::String m_startText;
    Orvex::String m_doneButtonTitle;
    int64_t m_keyboardType { 0 };
    bool m_isNew { false };
    bool m_readOnly { false };
    bool m_finished { false };
};
