// Any answer of the web server through the two tag lookups, with every tag the sessions read: the
// version answer ([as:, [key:, [phonecfg:, the notice address), the rate tags of a call (MINUTES=,
// CURR=, RATE=, LCUR=, LRATE=) and the balance and call-record tags (BALANCE=, AMOUNT=, TRIGGER=,
// REF=, DATE=, DUR=, CUR=, COST=, LCOST=), each also looked up again from just after its first hit.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "service/service_request.h"
#include "service/version_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ServiceRequest answer;
    answer.body.assign(reinterpret_cast<const char*>(data), size);
    answer.succeeded = true;
    for (const char* tag : {"[as:", "[key:", "[phonecfg:"}) {
        std::string value;
        const int at = answer.FindTagged(tag, 0, value);
        if (at >= 0 && (value.size() > size || static_cast<size_t>(at) > size)) abort();
        if (at >= 0) answer.FindTagged(tag, at, value);
    }
    for (const char* tag : {"MINUTES=", "CURR=", "RATE=", "LCUR=", "LRATE=", "BALANCE=", "AMOUNT=", "TRIGGER=",
                            "REF=", "DATE=", "DUR=", "CUR=", "COST=", "LCOST=", "POPUP="}) {
        std::string value;
        const int at = answer.FindBracketed(tag, 0, value);
        if (at < 0) continue;
        // What was found lies inside the answer, right at the returned index.
        if (static_cast<size_t>(at) + value.size() > size || answer.body.compare(at, value.size(), value) != 0) abort();
        answer.FindBracketed(tag, at + static_cast<int>(value.size()), value);
    }
    const std::string notice = NoticeAddress(answer.body);
    if (!notice.empty() && notice.find_first_of(" \r\n") != std::string::npos) abort();
    return 0;
}
