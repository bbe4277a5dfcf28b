#pragma once

#include "ui/TableViewCell.h"
#include <vector>

namespace Orvex {
class TokenField;
}

// A table header row that shows a reminder's tags, for a table to register by its reuse identifier: an opaque
// orange row whose display-only token field, in the default token style, fills its content. Main
// thread only.
class KPReminderTagsTableHeader final : public Orvex::TableViewCell {
    ORVEX_OBJECT(KPReminderTagsTableHeader, Orvex::TableViewCell)
public:
    static constexpr const char* reuseIdentifier = "reminderTagsTableHeader";

    KPReminderTagsTableHeader();
    ~KPReminderTagsTableHeader() override;

    Orvex::TokenField& tagsView() const { return *m_tagsView; }
    std::vector<Orvex::String> tags() const;
    void setTags(const std::vector<Orvex::String>&);

protected:
    void layoutSubviews() override;

private:
    Orvex::RefPtr<Orvex::TokenField> m_tagsView;
};
