/*
 * Shows tags in a table row by filling the content view with a token field. The field is the only
 * place the tags are kept: setTags writes them into it and tags reads them back from it.
 */
#include "reminders/KPReminderTagsTableHeader.h"

#include "reminders/KPReminderCellTagsView.h"
#include "reminders/KPRemindersPalette.h"
#include "runtime/ClassBuilder.h"
#include "ui/TokenField.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderTagsTableHeader)

KPReminderTagsTableHeader::KPReminderTagsTableHeader()
    : TableViewCell(Style::Default, reuseIdentifier)
    , m_tagsView(make<TokenField>())
{
    // The same helper class that sets the field up also fills it in setTags.
    KPReminderCellTagsView::setUpDisplayOnlyTokenField(*m_tagsView, TokenStyle::Default);
    setOpaque(true);
    setBackgroundColor(KPRemindersPalette::orange());
    contentView().addSubview(m_tagsView);
}

KPReminderTagsTableHeader::~KPReminderTagsTableHeader() = default;

std::vector<String> KPReminderTagsTableHeader::tags() const
{
    return m_tagsView->representedObjects();
}

void KPReminderTagsTableHeader::setTags(const std::vector<String>& tags)
{
    KPReminderCellTagsView::setTags(*m_tagsView, tags);
    setNeedsLayout();
}

void KPReminderTagsTableHeader::layoutSubviews()
{
    // The base class goes first, so that the content view has its final bounds when the field
    // takes them.
    TableViewCell::layoutSubviews();
    m_tagsView->setFrame(contentView().bounds());
}
