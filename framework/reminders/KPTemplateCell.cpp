/*
 * Builds the row for a template and keeps its button and title in step with editing. The host and
 * calendar come from outside; setEditMode then decides the button's visibility and the title's
 * priority, and layoutSubviews turns both into frames. A tap goes to createList, which hands the
 * calendar to the host.
 */
#include "reminders/KPTemplateCell.h"

#include "reminders/KPCalendarsViewController.h"
#include "runtime/ClassBuilder.h"
#include "services/KPScreenCalls.h"
#include "ui/Button.h"
#include "ui/Label.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTemplateCell)

KPTemplateCell::KPTemplateCell()
    : KPCalendarCell(reuseIdentifier)
{
    m_btnCreateList = make<Button>();
    m_btnCreateList->setAccessibilityIdentifier("btnCreateList");
    m_btnCreateList->setTitle("Create List");
    m_btnCreateList->addTarget(KPScreenCalls::controlAction(*this, &KPTemplateCell::createList), ControlEvent::TouchUpInside);
    contentView().addSubview(m_btnCreateList);
}

KPTemplateCell::~KPTemplateCell() = default;

void KPTemplateCell::setHost(KPCalendarsViewController* host)
{
    // The base takes the host first, then the row copies its edit state; a null host counts as not
    // editing.
    KPCalendarCell::setHost(host);
    setEditMode(host && host->isEditing());
}

void KPTemplateCell::setCalendar(RefPtr<KPCalendar> calendar, RefPtr<KPReminderCounts>)
{
    // A template shows no counts.
    KPCalendarCell::setCalendar(std::move(calendar), nullptr);
}

void KPTemplateCell::setEditMode(bool editing)
{
    m_btnCreateList->setHidden(editing);
    // The priority changes together with the button's visibility, because layoutSubviews reads
    // both.
    m_rightPriority = editing ? buttonHiddenPriority : buttonShownPriority;
    setNeedsLayout();
}

void KPTemplateCell::prepareForReuse()
{
    KPCalendarCell::prepareForReuse();
    m_btnCreateList->setHidden(false);
    m_rightPriority = buttonShownPriority;
}

void KPTemplateCell::createList()
{
    // The local reference keeps the controller alive during the call. Without a host or a calendar
    // a tap does nothing.
    RefPtr<KPCalendarsViewController> owner = host();
    if (owner && calendar())
        owner->createCalendarForTemplateWithPrompt(calendar());
}

void KPTemplateCell::layoutSubviews()
{
    // The base must lay out first, since the title's frame is read back and only its width changed
    // below.
    KPCalendarCell::layoutSubviews();
    Rect box = contentView().bounds();
    double buttonWidth = m_btnCreateList->isHidden() ? 0 : 100;
    m_btnCreateList->setFrame({ { box.size.width - buttonWidth - 8, (box.size.height - 30) / 2 }, { buttonWidth, 30 } });
    Rect title = textLabel().frame();
    // With a box 320 wide, the shown button starts at 320 - 100 - 8 = 212 and the title ends at
    // 320 - 100 - 16 = 204, leaving a gap of 8. While editing, the title runs to 312.
    double right = m_rightPriority == buttonHiddenPriority ? box.size.width - 8 : box.size.width - buttonWidth - 16;
    title.size.width = std::max(0.0, right - title.origin.x);
    textLabel().setFrame(title);
}
