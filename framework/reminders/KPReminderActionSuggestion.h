#pragma once

#include "runtime/Dictionary.h"
#include "runtime/Object.h"

class KPAction;

// One action proposed for a reminder while its title is typed, with the arguments to run it with
// ("$in" and "action_in" carry what was taken from the title) and its score.
class KPReminderActionSuggestion final : public Orvex::Object {
    ORVEX_OBJECT(KPReminderActionSuggestion, Orvex::Object)
public:
    static Orvex::RefPtr<KPReminderActionSuggestion> suggestionWithAction(
        Orvex::RefPtr<KPAction>, Orvex::RefPtr<Orvex::Dictionary> arguments, uint32_t priority, bool isCustom);

    const Orvex::RefPtr<KPAction>& action() const { return m_action; }
    const Orvex::RefPtr<Orvex::Dictionary>& arguments() const { return m_arguments; }
    uint32_t priority() const { return m_priority; }
    // Proposed for a user's action tagged for reminders.
    bool custom() const { return m_custom; }
    // A score that the list screen marks on its action key.
    bool fine() const { return m_priority > 19; }
    // The action's own name as the person gave it, never expanded; the stored name without an action.
    Orvex::String name() const;
    void setName(Orvex::String name) { m_name = std::move(name); }
    bool includeArgumentsToEquals() const { return m_includeArgumentsToEquals; }
    void setIncludeArgumentsToEquals(bool value) { m_includeArgumentsToEquals = value; }

    // The same action (same uid), and the same arguments when this one compares them.
    bool isEqual(const Orvex::Object&) const override;
    bool isEqualToSuggestion(const KPReminderActionSuggestion&) const;
    size_t hash() const override;

private:
    Orvex::RefPtr<KPAction> m_action;
    Orvex::RefPtr<Orvex::Dictionary> m_arguments;
    uint32_t m_priority { 0 };
    bool m_custom { false };
    bool m_includeArgumentsToEquals { false };
    Orvex::String m_name;
};
