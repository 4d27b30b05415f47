// The values other programs leave in the settings for the phone and the phone book to read: the
// speed-dial entries (AddIns\Speed Dial Manager), the phone book's add-in values (AddIns\Phone
// Book, AddIns) and the hand-over number (Call List\FA), each of any type and content.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "contacts/phone_book_settings.h"
#include "core/dial_handover.h"
#include "fuzz_home.h"
#include "registry/registry.h"
#include "speeddial/product_keys.h"
#include "speeddial/speed_dial_store.h"
#include "window/speed_dial.h"

namespace {

using platform::reg::Hive;
using platform::reg::Key;

// One value of the fuzzed type: a string, a number or bytes.
void SetValue(Key& key, const std::string& name, FuzzedDataProvider& input)
{
    switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0: key.DeleteValue(name); break;
    case 1: key.SetDword(name, input.ConsumeIntegral<uint32_t>()); break;
    case 2: key.SetBinary(name, input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange(0, 64))); break;
    default: key.SetString(name, input.ConsumeRandomLengthString(2048)); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzHome();
    FuzzedDataProvider input(data, size);
    Key speedDial = *Key::Create(Hive::CurrentUser, product_keys::kSpeedDial);
    Key phoneBook = *Key::Create(Hive::CurrentUser, product_keys::kPhoneBook);
    Key addIns = *Key::Create(Hive::CurrentUser, product_keys::kAddIns);
    Key callList = *Key::Create(Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\Call List");
    for (int i = 0; i < speed_dial::kEntryCount; ++i) SetValue(speedDial, "Nu" + std::to_string(i), input);
    for (const char* name : {"Language", "File", "Web Site", "Hive", "X", "Y", "CX", "CY", "S0", "S1", "Contacts"})
        SetValue(phoneBook, name, input);
    for (const char* name : {"BackGround RGB", "HiLite RGB"}) SetValue(addIns, name, input);
    SetValue(callList, "FA", input);

    for (int i = 0; i < kSpeedDialKeys; ++i) {
        const SpeedDialEntry entry = LookUpSpeedDial(i);
        if (entry.found != !entry.number.empty() || entry.number.find(';') != std::string::npos) abort();
        if (std::optional<std::string> value = speed_dial::ReadEntry(i)) {
            const speed_dial::Entry split = speed_dial::Split(*value);
            if (speed_dial::IsUsed(*value) && split.number.empty()) abort();
        }
    }
    speed_dial::FirstFreeEntry();
    const PhoneBookOptions options = phone_book_settings::Load();
    phone_book_settings::ReadColours();
    const std::string language = phone_book_settings::LanguageCode();
    phone_book_settings::OnlineHelpAddress(options.webSite, language);
    if (std::optional<std::string> number = ReadHandOverNumber(); number && number->size() >= 100) abort();
    return 0;
}
