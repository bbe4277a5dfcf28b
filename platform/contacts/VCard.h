#pragma once

#include "contacts/Contact.h"
#include <string>
#include <string_view>
#include <vector>

namespace Orvex {

// The vCard text format: read in versions 2.1, 3.0 and 4.0 (folded lines, grouped properties,
// quoted-printable and base64 values, character sets, escaped texts, "X-ABLabel" labels), written
// as 3.0 with CRLF line ends and lines folded at 75 bytes.
namespace VCard {

struct Card {
    RefPtr<Contact> contact;
    // The card's lines as they stood in the text, from BEGIN to END.
    std::string text;
};

// Every card of the text, in order. Text outside BEGIN:VCARD ... END:VCARD is skipped; a card that
// never ends is taken up to the end of the text.
std::vector<Card> parseCards(std::string_view text);
std::vector<RefPtr<Contact>> parse(std::string_view text);

// The text value of the first property of that name (any group, any letter case) among unfolded card
// lines, such as a contact's `otherVCardLines`; null when there is none.
String textValueOf(const std::vector<std::string>& lines, std::string_view name);

// One card per contact, of the fields the contact carries.
std::string serialize(const Contact&);
std::string serialize(const std::vector<RefPtr<Contact>>&);

} // namespace VCard
} // namespace Orvex
