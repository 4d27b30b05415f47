#pragma once
// vCard (RFC 6350, and the 2.1 and 3.0 forms phones still write) to and from the phone book's
// ten strings: FN, N, ORG and TEL with its types; folded lines, escapes, quoted-printable.
#include <string>
#include <string_view>
#include <vector>

#include "contacts/contact_entry.h"

namespace vcard {

// Every card with a name (N, FN, or ORG when neither is given) in the text.
std::vector<ContactDetails> Parse(std::string_view text);
// One vCard 4.0 with CRLF line ends and lines folded at 75 octets.
std::string Write(const ContactDetails& details);

}  // namespace vcard
