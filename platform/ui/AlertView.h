#pragma once

#include "ui/View.h"

namespace Orvex {

class AlertController;
class Label;

// How an alert looks on a screen: a dimmed backdrop and a centred card with the title, the message,
// the text fields and one button per action, top to bottom; a button chooses its action.
class AlertView final : public View {
    ORVEX_OBJECT(AlertView, View)
public:
    explicit AlertView(AlertController&);

protected:
    void layoutSubviews() override;

private:
    RefPtr<View> m_card;
    RefPtr<Label> m_title;
    RefPtr<Label> m_message;
    std::vector<RefPtr<View>> m_rows;
};

} // namespace Orvex
