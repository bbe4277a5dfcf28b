/*
 * Wraps a text field and passes its events on as search bar events. Typing and setting the text in
 * code both report through one function, to the delegate first and then to the callback.
 */
#include "ui/SearchBar.h"

#include "runtime/ClassBuilder.h"
#include "ui/TextField.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(SearchBar, "UISearchBar")

SearchBar::SearchBar() : View(Rect { {}, { 0, 56 } })
{
    m_field = make<TextField>();
    m_field->setPlaceholder("Search");
    m_field->setBackgroundColor(Color::create(0.46, 0.46, 0.5, 0.12));
    m_field->setCornerRadius(10);
    m_field->addTarget([this](Control&) { didChangeText(); }, ControlEvent::EditingChanged);
    m_field->addTarget(
        [this](Control&) {
            if (m_delegate)
                m_delegate->searchBarSearchButtonClicked(*this);
        },
        ControlEvent::EditingDidEndOnExit);
    addSubview(m_field);
}

SearchBar::~SearchBar() = default;

String SearchBar::text() const
{
    return m_field->text();
}

void SearchBar::setText(const String& text)
{
    // Setting the same text again is silent, so a listener may write the current text back without
    // a loop.
    if (text == m_field->text())
        return;
    m_field->setText(text);
    didChangeText();
}

String SearchBar::placeholder() const
{
    return m_field->placeholder();
}

void SearchBar::setPlaceholder(const String& placeholder)
{
    m_field->setPlaceholder(placeholder);
}

void SearchBar::didChangeText()
{
    RefPtr<SearchBar> protect(this);
    if (m_delegate)
        m_delegate->searchBarTextDidChange(*this, text());
    if (textChanged)
        textChanged(*this);
}

void SearchBar::cancel()
{
    RefPtr<SearchBar> protect(this);
    // Emptied first, so listeners hear of the cleared text, if there was any, before the
    // cancellation.
    setText({});
    if (m_field->isFirstResponder())
        m_field->resignFirstResponder();
    if (m_delegate)
        m_delegate->searchBarCancelButtonClicked(*this);
}

void SearchBar::layoutSubviews()
{
    // A 320 wide bar gets a 304 wide field; below 16 the width stops at zero instead of going
    // negative.
    m_field->setFrame({ { 8, 10 }, { std::max(0.0, bounds().size.width - 16), 36 } });
}

} // namespace Orvex
