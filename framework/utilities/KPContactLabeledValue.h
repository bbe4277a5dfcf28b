#pragma once

#include "model/KPSerializable.h"
#include "runtime/Object.h"
#include <mutex>

// What the labelled entries of a contact (e-mail addresses, phone numbers, links) share: a label and one
// text, each read and written under the entry's lock so entries may be shared between threads, a
// description kept until a part changes, and the stored form "$class$", "label" and the entry's own key.
// Not a runtime class of its own: each entry is a direct kind of the root object.
class KPContactLabeledValue : public Orvex::Object, public KPSerializable {
public:
    Orvex::String label() const;
    void setLabel(Orvex::String);

    // "<label>" and the text, or the text alone without a label.
    Orvex::String description() const override;

    bool isEqual(const Orvex::Object&) const override;
    size_t hash() const override;

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    Orvex::RefPtr<Orvex::Object> clone() const override;

protected:
    KPContactLabeledValue() = default;
    // The label loses the platform's "_$!<" ">!$_" wrapping; the text is kept as given.
    KPContactLabeledValue(const Orvex::String& label, const Orvex::String& text);

    Orvex::String text() const;
    void setText(Orvex::String);
    // "<label>" and the text when asked for the label and there is one, else the text alone.
    Orvex::String composedText(bool withLabel) const;
    bool isEqualToEntry(const KPContactLabeledValue*) const;

private:
    // The stored key of the text ("email", "phone", "url") and a new empty entry of the same class.
    virtual const char* textKey() const = 0;
    virtual Orvex::RefPtr<KPContactLabeledValue> makeEmpty() const = 0;

    mutable std::mutex m_lock;
    Orvex::String m_label;
    Orvex::String m_text;
    mutable Orvex::String m_description;
};
