/*
 * Pairs an action with the arguments to run it with and its score, and decides when two such
 * proposals count as the same. Equality and hash follow one scheme: the action comes first, and
 * the arguments join in only while the include-arguments flag is set. A hash set can therefore
 * treat proposals for one action as duplicates, however their arguments differ.
 */
#include "reminders/KPReminderActionSuggestion.h"

#include "model/KPAction.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderActionSuggestion)

RefPtr<KPReminderActionSuggestion> KPReminderActionSuggestion::suggestionWithAction(
    RefPtr<KPAction> action, RefPtr<Dictionary> arguments, uint32_t priority, bool isCustom)
{
    auto suggestion = make<KPReminderActionSuggestion>();
    suggestion->m_action = std::move(action);
    suggestion->m_arguments = std::move(arguments);
    suggestion->m_priority = priority;
    suggestion->m_custom = isCustom;
    return suggestion;
}

String KPReminderActionSuggestion::name() const
{
    // The key shows what the person named the action: expanding its variables here would run them
    // while the title is typed.
    return m_action ? m_action->name() : m_name;
}

bool KPReminderActionSuggestion::isEqual(const Object& other) const
{
    auto* suggestion = dynamic_cast<const KPReminderActionSuggestion*>(&other);
    return suggestion && isEqualToSuggestion(*suggestion);
}

bool KPReminderActionSuggestion::isEqualToSuggestion(const KPReminderActionSuggestion& other) const
{
    // Two suggestions that both lack an action pass this test; if just one lacks it, they differ.
    if (m_action != other.m_action && !(m_action && other.m_action && m_action->isEqualToActionBase(other.m_action.get())))
        return false;
    if (!m_includeArgumentsToEquals || m_arguments == other.m_arguments)
        return true;
    return m_arguments && other.m_arguments && m_arguments->isEqual(*other.m_arguments);
}

size_t KPReminderActionSuggestion::hash() const
{
    // What enters the hash has to stay in step with isEqualToSuggestion, or equal suggestions
    // would land in different buckets.
    size_t hash = m_action ? std::hash<std::u16string_view>()(m_action->uid().view()) : 0;
    if (m_includeArgumentsToEquals)
        hash = 31 * hash + (m_arguments ? m_arguments->hash() : 0);
    return hash;
}
