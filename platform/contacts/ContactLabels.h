#pragma once

#include "runtime/String.h"
#include <string>
#include <vector>

namespace Orvex {

// The platform's labels of contact entries and how they map to vCard TYPE parameters.
//
//   label                  vCard TYPE (written / read)
//   _$!<Home>!$_           HOME
//   _$!<Work>!$_           WORK
//   _$!<Other>!$_          OTHER
//   _$!<Mobile>!$_         CELL                     (phones)
//   iPhone                 IPHONE,CELL / IPHONE     (phones)
//   _$!<Main>!$_           MAIN                     (phones)
//   _$!<HomeFAX>!$_        HOME,FAX                 (phones)
//   _$!<WorkFAX>!$_        WORK,FAX                 (phones)
//   _$!<OtherFAX>!$_       FAX                      (phones)
//   _$!<Pager>!$_          PAGER                    (phones)
//
// Read TYPE values are compared without case; PREF, VOICE, INTERNET, TEXT and the like carry no
// label. Instant-message types "personal" and "business" (RFC 4770) read as Home and Work. A
// standard label given unwrapped ("Home", as contact values hold them) writes like the wrapped one.
// Every other label (custom ones, "_$!<HomePage>!$_", "_$!<School>!$_") is written the way address
// books exchange them: the property gets a group and an "X-ABLabel" line of that group holds the
// label as it stands; such a line, when read, wins over the TYPE parameters.
namespace ContactLabels {

extern const char* const home;
extern const char* const work;
extern const char* const other;
extern const char* const mobile;
extern const char* const iPhone;
extern const char* const mainNumber;
extern const char* const homeFax;
extern const char* const workFax;
extern const char* const otherFax;
extern const char* const pager;
extern const char* const homePage;

enum class Kind { Phone, Email, Address, URL, InstantMessage };

// The label for the TYPE values of a property, or null when they name none.
String labelForTypes(Kind, const std::vector<std::string>& upperCasedTypes);
// The TYPE values that stand for the label, or nothing when the label needs an X-ABLabel line.
// A null label gives no types (e-mail addresses still get INTERNET).
std::vector<std::string> typesForLabel(Kind, const String& label, bool* needsCustomLabel);

} // namespace ContactLabels
} // namespace Orvex
