#pragma once

#include "engine/KPTask.h"

// Call with: places a call by opening a link made from the kind's template (phone, Skype, GV Connect,
// FaceTime), with the number of the input or the default value. The run ends once the link is opened.
class KPTask_Call final : public KPTask {
    ORVEX_OBJECT(KPTask_Call, KPTask)
public:
    static size_t callTypeCount();
    // The "%@" template of the kind; null outside 0 to 3.
    static Orvex::String callTypeUrl(int64_t callType);
    // The app directory's name of the template's app; null when the directory does not know it.
    static Orvex::String callTypeName(int64_t callType);
    // The phone number text of a value: a list's first element's (all, joined by ",", unless single), a
    // location's phone, a contact's first phone, a group's first address (its recipients unless single),
    // else the first phone number found in the value's text; null when there is none.
    static Orvex::String phoneNumberForValue(const Orvex::Value&, bool singlePhoneNumber);

    int64_t callType() const { return m_callType; }
    void setCallType(int64_t type) { setField<&KPTask_Call::m_callType>(type); }
    const Orvex::String& callTypeVariable() const { return m_callTypeVariable; }
    void setCallTypeVariable(Orvex::String name) { setField<&KPTask_Call::m_callTypeVariable>(std::move(name)); }
    // The kind for this run: the variable's whole number when it is 0 to 3, else the stored kind.
    int64_t smartCallType() const;

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    bool takesInput() const override;
    Orvex::String defaultTitle() const override;
    Orvex::String taskFunctionName() const override;
    Orvex::String decorationAppUID() const override;
    Orvex::String descriptionMarkup() const override;

private:
    int64_t m_callType { 0 };
    Orvex::String m_callTypeVariable;
};
