/*
 * Shows a list of tags as tokens in a disabled token field that fills the view. The field itself
 * holds the tags: setTags() replaces its tokens, and tags(), measuring and the accessibility label
 * read back from it, so the view keeps no second copy to hold in step.
 */
#include "reminders/KPReminderCellTagsView.h"

#include "runtime/ClassBuilder.h"
#include "ui/Appearance.h"
#include "ui/SystemColors.h"
#include "ui/TextField.h"
#include "ui/TokenField.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderCellTagsView)

KPReminderCellTagsView::KPReminderCellTagsView()
    : m_tokenField(make<TokenField>())
{
    setOpaque(false);
    setBackgroundColor(nullptr);
    setUpDisplayOnlyTokenField(*m_tokenField, TokenStyle::Gray);
    addSubview(m_tokenField);
}

void KPReminderCellTagsView::setUpDisplayOnlyTokenField(TokenField& field, TokenStyle style)
{
    field.textField().setHidden(true);
    field.setEnabled(false);
    field.setFont(Font::named("System", 14));
    field.setTextColor(SystemColors::secondaryLabel(Appearance::currentInterfaceStyle()));
    field.setClipsToBounds(true);
    field.setTokenStyle(style);
}

void KPReminderCellTagsView::setTags(TokenField& field, const std::vector<String>& tags)
{
    std::vector<Token> tokens;
    tokens.reserve(tags.size());
    // The tag fills both parts of its token, so tags() can read the same strings back as
    // represented objects.
    for (const String& tag : tags)
        tokens.push_back({ tag, tag });
    field.setTokens(std::move(tokens));
}

KPReminderCellTagsView::~KPReminderCellTagsView() = default;

std::vector<String> KPReminderCellTagsView::tags() const
{
    return m_tokenField->representedObjects();
}

void KPReminderCellTagsView::setTags(const std::vector<String>& tags)
{
    setTags(*m_tokenField, tags);
    setNeedsLayout();
}

Size KPReminderCellTagsView::sizeThatFits(Size size) const
{
    return m_tokenField->sizeThatFits(size);
}

Size KPReminderCellTagsView::intrinsicContentSize() const
{
    // The large bounds keep the row's width from limiting the natural size.
    return sizeThatFits({ 10000, 10000 });
}

String KPReminderCellTagsView::accessibilityLabel() const
{
    // Tags home and work read as "home, work"; with no tags the label stays empty.
    String label;
    for (const String& tag : tags())
        label = label.isEmpty() ? tag : label + ", " + tag;
    return label;
}

void KPReminderCellTagsView::layoutSubviews()
{
    m_tokenField->setFrame(bounds());
}
