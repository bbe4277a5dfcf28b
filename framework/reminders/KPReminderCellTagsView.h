#pragma once

#include "ui/TokenField.h"
#include "ui/View.h"
#include <vector>

// The tags line of a reminder row: a display-only token field, grey chips in the secondary text colour,
// that fills the view. Main thread only.
class KPReminderCellTagsView final : public Orvex::View {
    ORVEX_OBJECT(KPReminderCellTagsView, Orvex::View)
public:
    KPReminderCellTagsView();
    ~KPReminderCellTagsView() override;

    std::vector<Orvex::String> tags() const;
    void setTags(const std::vector<Orvex::String>&);
    // What the tags line and the tags header share: a display-only field (no text entry, disabled,
    // the 14-point system font in the secondary label colour, clipped) with its tokens in the style,
    // and the tags as its tokens.
    static void setUpDisplayOnlyTokenField(Orvex::TokenField&, Orvex::TokenStyle);
    static void setTags(Orvex::TokenField&, const std::vector<Orvex::String>&);
    Orvex::TokenField& tokenField() const { return *m_tokenField; }

    Orvex::Size sizeThatFits(Orvex::Size) const override;
    // What fits in 10000 by 10000 points.
    Orvex::Size intrinsicContentSize() const override;
    Orvex::String accessibilityLabel() const override;

protected:
    void layoutSubviews() override;

private:
    Orvex::RefPtr<Orvex::TokenField> m_tokenField;
};
