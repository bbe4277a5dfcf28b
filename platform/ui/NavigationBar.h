#pragma once

#include "text/TextAttributes.h"
#include "ui/Bar.h"
#include "ui/NavigationItem.h"
#include <functional>

namespace Orvex {

class Label;

// The bar over a navigation stack ("UINavigationBar"): the top item's title (or title view) in the
// middle, its left buttons (or a back button titled after the item below) and its right buttons.
// A bar that prefers large titles shows the title of an item that allows it large, left-aligned in a
// band under the buttons, until the content under the bar scrolls from its top: then the large title
// folds into the bar's middle and the band goes (`setLargeTitleCollapsed`, told by the navigation
// controller).
class NavigationBar final : public Bar {
    ORVEX_OBJECT(NavigationBar, Bar)
public:
    static constexpr double largeTitleHeight = 52;
    static constexpr double largeTitleFontSize = 34;

    NavigationBar();
    ~NavigationBar() override;

    bool prefersLargeTitles() const { return m_prefersLargeTitles; }
    void setPrefersLargeTitles(bool);
    // The font and colour of the large title: the bold system font and the label colour where unset.
    const TextAttributes& largeTitleTextAttributes() const { return m_largeTitleTextAttributes; }
    void setLargeTitleTextAttributes(TextAttributes);
    bool isLargeTitleCollapsed() const { return m_largeTitleCollapsed; }
    void setLargeTitleCollapsed(bool);
    // Whether the top item's title shows large now, and the height the bar needs for it.
    bool showsLargeTitle() const;
    double preferredHeight() const;
    // The large title's label; shown only while `showsLargeTitle`.
    Label& largeTitleLabel() { return *m_largeTitleLabel; }

    RefPtr<NavigationItem> topItem() const { return m_topItem; }
    // The item shown, and the title of the back button to the item below (null for none).
    void setItems(RefPtr<NavigationItem> top, const String& backTitle);
    std::function<void()> backTapped;

protected:
    void layoutSubviews() override;

private:
    RefPtr<NavigationItem> m_topItem;
    String m_backTitle;
    RefPtr<Label> m_titleLabel;
    RefPtr<Label> m_largeTitleLabel;
    TextAttributes m_largeTitleTextAttributes;
    bool m_prefersLargeTitles { false };
    bool m_largeTitleCollapsed { false };
    std::vector<RefPtr<View>> m_buttons;
};

} // namespace Orvex
