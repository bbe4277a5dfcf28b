#pragma once

#include "ui/View.h"

namespace Orvex {

// A single line of editable text ("UITextField"). Secure entry hides what is typed wherever the
// field is shown. Main thread only.
class TextField final : public View {
    ORVEX_OBJECT(TextField, View)
public:
    TextField() = default;

    const String& text() const { return m_text; }
    void setText(const String& text) { m_text = text; }
    const String& placeholder() const { return m_placeholder; }
    void setPlaceholder(const String& placeholder) { m_placeholder = placeholder; }
    bool isSecureTextEntry() const { return m_isSecureTextEntry; }
    void setSecureTextEntry(bool secure) { m_isSecureTextEntry = secure; }

private:
    String m_text;
    String m_placeholder;
    bool m_isSecureTextEntry { false };
};

} // namespace Orvex
