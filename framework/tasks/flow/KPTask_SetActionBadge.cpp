/*
 * Puts a short text and a colour on the tile of the action that the run belongs to. A run that
 * came from the action editor changes the editor's copy of the action; other runs go through
 * KPRunActionSupport::updateStoredAction. The text passes through three steps in order: macros are
 * expanded, the result is shortened, and the shortened text is compared with the clear text.
 */
#include "tasks/flow/KPTask_SetActionBadge.h"

#include "engine/KPActionEditorContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "model/KPAction.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPSerializer.h"
#include "runtime/Color.h"
#include "runtime/Format.h"
#include "tasks/flow/KPRunActionSupport.h"
#include "text/AttributedString.h"
#include "text/GraphemeClusters.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_SetActionBadge,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Set Action Icon Badge", .taskFunctionName = "setActionIconBadge" });
    table.hide(KPTaskRows::value);
    table.group();
    table.field<&KPTask_SetActionBadge::m_badgeText>("badgeText").expanded().form("Badge Text", KPEditors::text("text", 2));
    table.field<&KPTask_SetActionBadge::m_badgeColor>("badgeColor").getter<&KPTask_SetActionBadge::storedBadgeColor>();
    table.field<&KPTask_SetActionBadge::m_clearBadgeText>("clearBadgeText");
    table.describe(KPPropertyRecipe("clearBadgeText", "Clear Badge", KPEditors::text("text", 2), KPPropertyRecipe::Advanced).withDefault(Value(String("0")))))

namespace {

constexpr size_t badgeLength = 5;

} // namespace

void KPTask_SetActionBadge::initializeNewTask(int64_t tasksType)
{
    KPTask::initializeNewTask(tasksType);
    // New tasks start with "0", the same default the field table declares, so a counter that drops
    // to zero takes its badge away.
    setClearBadgeText("0");
}

Value KPTask_SetActionBadge::storedBadgeColor() const
{
    // Without a colour the stored value is a null Value, so the serializer is not handed a null
    // pointer.
    return m_badgeColor ? KPSerializer::objectForColorValue(m_badgeColor.get()) : Value();
}

String KPTask_SetActionBadge::shownBadgeText(const String& text)
{
    // Short texts return unchanged: "12345" stays as it is, while "1234567" becomes "12345...".
    if (text.length() <= badgeLength)
        return text;
    // Cut between characters: five UTF-16 units may end inside an emoji or before a combining mark.
    return text.substring(0, GraphemeClusters::prefixLength(text, badgeLength)) + "...";
}

KPTaskResult KPTask_SetActionBadge::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Success;
    String text = shownBadgeText(run->expandMacro(m_badgeText, true));
    // The comparison needs the expanded text: a macro that yields "0" matches the default clear
    // text and turns into an empty badge.
    if (text == m_clearBadgeText)
        text = String();
    RefPtr<Object> holder;
    // holder owns the editor object while the raw pointer is in use, so it has to outlive this
    // block.
    if (auto* editor = KPRunActionSupport::actionEditor(*run, holder)) {
        if (RefPtr<KPAction> edited = editor->action())
            edited->setBadgeText(text);
        return KPTaskResult::Success;
    }
    KPRunActionSupport::updateStoredAction(*run, [&](KPAction& action) {
        action.setBadgeText(text);
        action.setBadgeColor(m_badgeColor);
    });
    return KPTaskResult::Success;
}

String KPTask_SetActionBadge::descriptionMarkup() const
{
    if (m_badgeText.isEmpty())
        return "Clear action badge";
    return format("Set action icon badge to %@", { taggedText(m_badgeText) });
}
