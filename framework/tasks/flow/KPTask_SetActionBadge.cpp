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
    table.field<&KPTask_SetActionBadge::m_badgeText>("badgeText").setter<&KPTask_SetActionBadge::setBadgeText>().expanded();
    table.field<&KPTask_SetActionBadge::m_badgeColor>("badgeColor").setter<&KPTask_SetActionBadge::setBadgeColor>().getter<&KPTask_SetActionBadge::storedBadgeColor>();
    table.field<&KPTask_SetActionBadge::m_clearBadgeText>("clearBadgeText").setter<&KPTask_SetActionBadge::setClearBadgeText>();
    table.hide({ "localInVariable", "localOutVariable", "defaultValue", "alwaysPrompt", "mandatory" });
    table.group();
    table.describe(KPPropertyRecipe("badgeText", "Badge Text", KPEditors::text("text", 2)));
    table.describe(KPPropertyRecipe("clearBadgeText", "Clear Badge", KPEditors::text("text", 2), KPPropertyRecipe::Advanced).withDefault(Value(String("0")))))

namespace {

constexpr size_t badgeLength = 5;

} // namespace

void KPTask_SetActionBadge::initializeNewTask(int64_t tasksType)
{
    KPTask::initializeNewTask(tasksType);
    m_clearBadgeText = "0";
}

void KPTask_SetActionBadge::setBadgeText(String text)
{
    m_badgeText = std::move(text);
    fieldDidChange(KPField::Expanded);
}

void KPTask_SetActionBadge::setBadgeColor(RefPtr<Color> color)
{
    m_badgeColor = std::move(color);
    fieldDidChange(0);
}

Value KPTask_SetActionBadge::storedBadgeColor() const
{
    return m_badgeColor ? KPSerializer::objectForColorValue(m_badgeColor.get()) : Value();
}

void KPTask_SetActionBadge::setClearBadgeText(String text)
{
    m_clearBadgeText = std::move(text);
    fieldDidChange(0);
}

String KPTask_SetActionBadge::shownBadgeText(const String& text)
{
    if (text.length() <= badgeLength)
        return text;
    // Cut between characters: five UTF-16 units may end inside an emoji or before a combining mark.
    return text.substring(0, GraphemeClusters::prefixLength(text, badgeLength)) + "...";
}

int32_t KPTask_SetActionBadge::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return 0;
    String text = shownBadgeText(run->expandMacro(m_badgeText, true));
    if (text == m_clearBadgeText)
        text = String();
    RefPtr<Object> holder;
    if (auto* editor = KPRunActionSupport::actionEditor(*run, holder)) {
        if (RefPtr<KPAction> edited = editor->action())
            edited->setBadgeText(text);
        return 0;
    }
    KPRunActionSupport::updateStoredAction(*run, [&](KPAction& action) {
        action.setBadgeText(text);
        action.setBadgeColor(m_badgeColor);
    });
    return 0;
}

RefPtr<AttributedString> KPTask_SetActionBadge::attributedDescription()
{
    if (m_badgeText.isEmpty())
        return attributedDescriptionForString("Clear action badge");
    return attributedDescriptionForString(format("Set action icon badge to %@", { taggedText(m_badgeText) }));
}
