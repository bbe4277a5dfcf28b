#pragma once

#include "runtime/Dictionary.h"

namespace Orvex {

// What a NotificationCenter hands its observers: a name, the object it concerns and extra information.
class Notification {
public:
    explicit Notification(String name, Value object = {}, RefPtr<Dictionary> userInfo = {})
        : m_name(std::move(name))
        , m_object(std::move(object))
        , m_userInfo(std::move(userInfo))
    {
    }

    const String& name() const { return m_name; }
    const Value& object() const { return m_object; }
    Dictionary* userInfo() const { return m_userInfo.get(); }

private:
    String m_name;
    Value m_object;
    RefPtr<Dictionary> m_userInfo;
};

} // namespace Orvex
