#pragma once
// Telephone links ("tel:+44-20-7946-0001", "callto://+442079460001") that the desktop hands the
// phone as its argument when the user clicks one.
#include <optional>
#include <string>
#include <string_view>

// The link's number normalised as a pasted number is (parameters after ';' or '?' dropped,
// percent escapes decoded), at most the display's 42 characters; nothing when the argument is
// not a tel: or callto: link.
std::optional<std::string> TelephoneLinkNumber(std::string_view argument, std::string_view internationalPrefix,
                                               std::string_view nationalPrefix);
