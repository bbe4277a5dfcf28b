/*
 * Declares a contact search with three stored settings: a filter, a switch for the limit and the
 * maximum itself. The public accessors read and set them, and perform hands them to the private
 * findContacts.
 */
#pragma once

#include "engine/KPTask.h"

// The class table in the source file registers the fields under these keys.
inline constexpr const char* TASK_PROP_FIND_CONTACTS_FILTER = "filter";
inline constexpr const char* TASK_PROP_FIND_CONTACTS_LIMIT_MAX_COUNT = "limitMaxCount";
inline constexpr const char* TASK_PROP_FIND_CONTACTS_MAX_COUNT = "maxCount";

// Find Contacts: the contacts of the store for which a filter holds, in the store's order, optionally
// limited in number, as contact value holders.
class KPTask_FindContacts final : public KPTask {
    ORVEX_OBJECT(KPTask_FindContacts, KPTask)
public:
    const Orvex::String& filter() const { return m_filter; }
    // The setters go through setField with the member's pointer, not by plain assignment; a new
    // setter should do the same.
    void setFilter(Orvex::String value) { setField<&KPTask_FindContacts::m_filter>(std::move(value)); }
    bool limitMaxCount() const { return m_limitMaxCount; }
    void setLimitMaxCount(bool value) { setField<&KPTask_FindContacts::m_limitMaxCount>(value); }
    int32_t maxCount() const { return m_maxCount; }
    void setMaxCount(int32_t value) { setField<&KPTask_FindContacts::m_maxCount>(value); }

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::RefPtr<Orvex::Set> accessRequired() const override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    bool takesInput() const override;
    Orvex::String description() const override;
    Orvex::String descriptionMarkup() const override;

private:
    void findContacts(KPRuntimeActionContext&);

    Orvex::String m_filter;
    bool m_limitMaxCount { false };
    // Has an effect only while m_limitMaxCount is set, so by default the list is not cut to 10.
    int32_t m_maxCount { 10 };
};
