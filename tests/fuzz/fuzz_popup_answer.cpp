// A pop-up answer (POPUPCONTROL and its POPUP= entries) merged into the pop-up store, then the
// store asked for the due pop-up at each moment and for the address of every record.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_home.h"
#include "service/popup_store.h"
#include "service/popups_session.h"
#include "service/service_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzHome();
    ServiceRequest answer;
    answer.body.assign(reinterpret_cast<const char*>(data), size);
    answer.succeeded = true;
    PopupStore store;
    constexpr long kNow = 1767225600;  // 2026-01-01
    if (!ReadPopupAnswer(answer, store, kNow)) return 0;
    if (store.Records().size() > PopupStore::kMaxRecords) abort();
    for (const PopupRecord& record : store.Records()) {
        const std::string address = PopupAddress(record.name, "www.pelmora.example");
        if (!address.empty() && !address.starts_with("http://") && !address.starts_with("https://")) abort();
    }
    for (int moment = 1; moment <= 3; ++moment)
        if (std::optional<PopupRecord> due = store.DuePopup(moment, kNow)) store.MarkShown(due->name, kNow);
    return 0;
}
