#pragma once

#include "runtime/Dictionary.h"
#include "runtime/Object.h"
#include "runtime/String.h"

namespace Orvex {

// A notification shown to the person at once by whoever posts local notifications for the executable
// ("UILocalNotification"): the text of its button, its body, its sound, and what it hands back when the
// person opens it.
class LocalNotification final : public Object {
    ORVEX_OBJECT(LocalNotification, Object)
public:
    // The sound name that asks for the system's own notification sound.
    static constexpr const char* defaultSoundName = "default";

    const String& alertAction() const { return m_alertAction; }
    void setAlertAction(String text) { m_alertAction = std::move(text); }
    const String& alertBody() const { return m_alertBody; }
    void setAlertBody(String text) { m_alertBody = std::move(text); }
    // Null for a silent notification.
    const String& soundName() const { return m_soundName; }
    void setSoundName(String name) { m_soundName = std::move(name); }
    RefPtr<Dictionary> userInfo() const { return m_userInfo; }
    void setUserInfo(RefPtr<Dictionary> info) { m_userInfo = std::move(info); }

private:
    String m_alertAction;
    String m_alertBody;
    String m_soundName;
    RefPtr<Dictionary> m_userInfo;
};

} // namespace Orvex
