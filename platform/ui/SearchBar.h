#pragma once

#include "ui/View.h"

namespace Orvex {

class SearchBar;
class TextField;

// What a search bar tells as its text changes and its buttons are pressed ("UISearchBarDelegate").
class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual void searchBarTextDidChange(SearchBar&, const String&) { }
    virtual void searchBarSearchButtonClicked(SearchBar&) { }
    virtual void searchBarCancelButtonClicked(SearchBar&) { }
};

// A field to type a search into ("UISearchBar"). Every change of the text, typed or set, tells the
// delegate and `textChanged`; return presses the search button. The delegate is not owned.
class SearchBar final : public View {
    ORVEX_OBJECT(SearchBar, View)
public:
    SearchBar();
    ~SearchBar() override;

    String text() const;
    void setText(const String&);
    String placeholder() const;
    void setPlaceholder(const String&);
    SearchBarDelegate* delegate() const { return m_delegate; }
    void setDelegate(SearchBarDelegate* delegate) { m_delegate = delegate; }
    TextField& searchTextField() { return *m_field; }
    // Presses the cancel button: clears the text and gives up the keyboard.
    void cancel();

    std::function<void(SearchBar&)> textChanged;

    Size sizeThatFits(Size) const override { return { 0, 56 }; }

protected:
    void layoutSubviews() override;

private:
    void didChangeText();

    RefPtr<TextField> m_field;
    SearchBarDelegate* m_delegate { nullptr };
};

} // namespace Orvex
