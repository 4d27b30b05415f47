#pragma once
// Turning numbers as people write them into the form the service dials: "+" followed by the
// country code and the subscriber number (or a dotted IPv4 address where that is allowed).
#include <string>
#include <string_view>

#include "core/digits.h"

struct PhoneSettings;

// Cleans a number that arrives as text from outside the keypad (hand-over, speed dial, clipboard,
// command line, access interface, handset) into digits, in place: "+" becomes the international
// prefix, quoted nicknames go, and a national prefix written in brackets after the international
// form is dropped ("+44 (0)20 7946 0000" with 00 and 0 gives "00442079460000").
void NormaliseEnteredNumber(std::string& number, std::string_view internationalPrefix,
                            std::string_view nationalPrefix);

// True when the number holds exactly three "." (a dotted IPv4 address typed with the hash key).
bool IsAddressNumber(std::string_view number);

struct DialingCodes {
    std::string_view internationalPrefix;  // digits, e.g. "00" or "011"; may be empty
    std::string_view nationalPrefix;       // digits, e.g. "0" or "1"; may be empty
    std::string_view countryCode;          // e.g. "44"
    bool ipDialing = false;                // calls to dotted addresses allowed
};

struct DialStringResult {
    std::string dialedNumber;       // what goes to the SIP engine; empty when nothing is dialled
    bool rejected = false;          // show string 6101 "Please enter full international or national
                                    // number." captioned 6100 "Number Rejected"; keep the display
    bool ignored = false;           // a dotted address while ipDialing is off: nothing, silently
    bool startRateSession = false;  // start the call-rate session for dialedNumber first
};

// The string the call key dials for the display number (not empty).
DialStringResult BuildDialString(std::string_view number, const DialingCodes& codes);
// The same with the codes and the ipDialing flag of the main window's settings.
DialStringResult BuildDialString(std::string_view number, const PhoneSettings& settings);
