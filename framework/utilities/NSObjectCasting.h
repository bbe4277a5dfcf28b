#pragma once

#include "runtime/Value.h"

// Kind tests on any value: each answers the value itself when it is of the named kind (or a subclass
// of it) and nil otherwise; nothing is ever converted. Every one is also a read-only property of the
// root class, so expressions can narrow a value before reading a property of that kind
// ("$(item.asContact.firstName)").
namespace NSObjectCasting {

Orvex::Value asString(const Orvex::Value&);
Orvex::Value asNumber(const Orvex::Value&);
Orvex::Value asDate(const Orvex::Value&);
Orvex::Value asURL(const Orvex::Value&);
Orvex::Value asMap(const Orvex::Value&);
Orvex::Value asArray(const Orvex::Value&);
Orvex::Value asData(const Orvex::Value&);
Orvex::Value asImage(const Orvex::Value&);
Orvex::Value asColor(const Orvex::Value&);
Orvex::Value asTimeZone(const Orvex::Value&);
Orvex::Value asLocation(const Orvex::Value&);
Orvex::Value asAddress(const Orvex::Value&);
Orvex::Value asContact(const Orvex::Value&);
Orvex::Value asContactPhone(const Orvex::Value&);
Orvex::Value asContactEmail(const Orvex::Value&);
Orvex::Value asContactInstantMessage(const Orvex::Value&);
Orvex::Value asContactURL(const Orvex::Value&);
Orvex::Value asGroup(const Orvex::Value&);
Orvex::Value asBarCode(const Orvex::Value&);
Orvex::Value asNFCPayload(const Orvex::Value&);
Orvex::Value asPhotoClassificationResult(const Orvex::Value&);
Orvex::Value asMediaQuery(const Orvex::Value&);
Orvex::Value asMediaItem(const Orvex::Value&);
Orvex::Value asMediaItemCollection(const Orvex::Value&);
Orvex::Value asEvent(const Orvex::Value&);
Orvex::Value asReminder(const Orvex::Value&);
Orvex::Value asCalendar(const Orvex::Value&);
Orvex::Value asAccount(const Orvex::Value&);
Orvex::Value asFeedItem(const Orvex::Value&);
Orvex::Value asHtmlElement(const Orvex::Value&);
Orvex::Value asDeviceInformation(const Orvex::Value&);

} // namespace NSObjectCasting
