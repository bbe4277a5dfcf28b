#pragma once

#include "engine/KPTask.h"
#include "engine/KPTaskPromptDelegate.h"
#include "forms/KPFormDelegate.h"
#include "tasks/KPOptionTable.h"
#include "ui/TextViewDelegate.h"

namespace Orvex {
class TextField;
class TextView;
} // namespace Orvex
class KPTextExpander;

// Enter Text: asks for a text in the task prompt (a line with hidden characters in secure mode, else a
// text view that may be read-only) and gives it as its output and "$current". A given input text is taken
// without asking unless the task always prompts. With "Detect Data" a read-only text shows the links,
// phone numbers, addresses and dates in it, and a tapped link is opened; while the snippet kit is
// installed, its expander is the entry's delegate, so abbreviations expand as they are typed.
class KPTask_EnterText final : public KPTask, public KPTaskPromptDelegate, public KPFormDelegate, public Orvex::TextViewDelegate {
    ORVEX_OBJECT(KPTask_EnterText, KPTask)
public:
    KPTask_EnterText();
    static Orvex::RefPtr<KPTask_EnterText> taskWithTitle(
        const Orvex::String& title, const Orvex::String& variable, const Orvex::Value& defaultValue, bool alwaysPrompt);

    // The platform's keyboard types, by number.
    KP_OPTION_TABLE(keyboardTypeTable, keyboardTypeValues, keyboardTypeNames, keyboardTypeNamesMap, keyboardTypeName)

    bool secure() const { return m_secure; }
    void setSecure(bool value) { setField<&KPTask_EnterText::m_secure>(value); }
    int64_t keyboardType() const { return m_keyboardType; }
    void setKeyboardType(int64_t type) { setField<&KPTask_EnterText::m_keyboardType>(type); }
    const Orvex::String& prompt() const { return m_prompt; }
    void setPrompt(Orvex::String text) { setField<&KPTask_EnterText::m_prompt>(std::move(text)); }
    const Orvex::String& noValueMessage() const { return m_noValueMessage; }
    void setNoValueMessage(Orvex::String text) { setField<&KPTask_EnterText::m_noValueMessage>(std::move(text)); }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool value) { setField<&KPTask_EnterText::m_readOnly>(value); }
    const Orvex::Value& detectData() const { return m_detectData; }
    void setDetectData(Orvex::Value value) { setField<&KPTask_EnterText::m_detectData>(std::move(value)); }
    const Orvex::String& validationRegex() const { return m_validationRegex; }
    void setValidationRegex(Orvex::String text) { setField<&KPTask_EnterText::m_validationRegex>(std::move(text)); }
    const Orvex::String& validationNote() const { return m_validationNote; }
    void setValidationNote(Orvex::String text) { setField<&KPTask_EnterText::m_validationNote>(std::move(text)); }

    // Why an entered text cannot be taken ("Text is invalid." with the note, or the no-value message);
    // null when it can.
    Orvex::String checkEntry(const Orvex::String& text, KPActionContext*) const;

    bool isAvailable(int64_t tasksType) const override { return tasksType != 8; }
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;

    // The form field's key.
    Orvex::String fieldKey() const;
    Orvex::RefPtr<Orvex::Array> formPropertyDescriptorGroupsForContext(KPActionContext&) override;
    void setupForm(KPForm&, KPActionContext&) override;
    void formCancelled(KPForm&) override { }
    void formCommitted(KPForm&, KPActionContext&) override;

    bool canClose(KPTaskPrompt&) override;
    void toForm(KPTaskPrompt&) override;
    void fromForm(KPTaskPrompt&) override;
    void taskPromptDidAppear(KPTaskPrompt&) override;

    void textViewDidTapLink(Orvex::TextView&, const Orvex::URL&, Orvex::TextRange) override;
    // The entry of the open card; null without one.
    Orvex::RefPtr<Orvex::TextView> textView() const { return m_textView; }
    Orvex::RefPtr<Orvex::TextField> textField() const { return m_field; }
    // The snippet expander, made on first use.
    Orvex::RefPtr<KPTextExpander> snippetExpander();

private:
    Orvex::String enteredText() const;
    void setEnteredText(const Orvex::String&);

    bool m_secure { false };
    int64_t m_keyboardType { 0 };
    Orvex::String m_prompt;
    Orvex::String m_noValueMessage;
    bool m_readOnly { false };
    Orvex::Value m_detectData;
    Orvex::String m_validationRegex;
    Orvex::String m_validationNote;

    // Run time: the card's entry and the input text it starts with.
    Orvex::RefPtr<Orvex::TextField> m_field;
    Orvex::RefPtr<Orvex::TextView> m_textView;
    Orvex::String m_inputText;
    Orvex::RefPtr<KPTextExpander> m_snippetExpander;
};
