#pragma once

#include "engine/KPTask.h"

namespace Orvex {
class Array;
}

// Notification: posts a notification of the process's default centre, with a name, an object and user
// information (KPNamedValue entries), all with macros. Made in code, never stored.
class KPTask_Notification final : public KPTask {
    ORVEX_OBJECT(KPTask_Notification, KPTask)
public:
    KPTask_Notification() = default;

    const Orvex::String& name() const { return m_name; }
    void setName(Orvex::String name) { m_name = std::move(name); }
    const Orvex::String& object() const { return m_object; }
    void setObject(Orvex::String object) { m_object = std::move(object); }
    const Orvex::RefPtr<Orvex::Array>& userInfo() const { return m_userInfo; }
    void setUserInfo(Orvex::RefPtr<Orvex::Array> userInfo) { m_userInfo = std::move(userInfo); }

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    bool takesInput() const override;

private:
    Orvex::String m_name;
    Orvex::String m_object;
    Orvex::RefPtr<Orvex::Array> m_userInfo;
};
