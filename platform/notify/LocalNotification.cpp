/*
 * Registers the notification class with the runtime under its platform name, tying each property
 * name to a getter and setter so that its four values can be read and written by name.
 */
#include "notify/LocalNotification.h"

#include "runtime/ClassBuilder.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(LocalNotification, "UILocalNotification",
    b.property<&LocalNotification::alertAction, &LocalNotification::setAlertAction>("alertAction");
    b.property<&LocalNotification::alertBody, &LocalNotification::setAlertBody>("alertBody");
    b.property<&LocalNotification::soundName, &LocalNotification::setSoundName>("soundName");
    b.property<&LocalNotification::userInfo, &LocalNotification::setUserInfo>("userInfo"))

} // namespace Orvex
