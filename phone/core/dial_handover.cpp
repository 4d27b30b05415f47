/*
 * Passes a second start's number to the phone that already runs. HandOverToRunningPhone stores it
 * in the registry and then sends a window message; ReadHandOverNumber fetches it for the receiver.
 * Both rely on CallListPath and the value FA, since the message itself carries only the auto-call
 * flag.
 */
#include "core/dial_handover.h"

#include "core/settings_store.h"
#include "ipc/ipc.h"
#include "registry/registry.h"
#include "core/window_messages.h"

namespace {

constexpr size_t kMaxHandOverLength = 99;

std::string CallListPath()
{
    return std::string(SettingsStore::kApplicationKey) + "\\Call List";
}

}  // namespace

SecondStart HandOverToRunningPhone(const StartParameters& parameters)
{
    platform::ipc::WindowHandle phone = platform::ipc::FindWindow(kMainWindowClass);
    if (!phone)
        return SecondStart::kNoPhone;
    SecondStart result = SecondStart::kHandedOver;
    if (!parameters.startNumber.empty()) {
        // Created when missing (as the phone book does): a fresh installation's first link counts.
        auto callList = platform::reg::Key::Create(platform::reg::Hive::CurrentUser, CallListPath());
        // Stored before the message goes out, because the receiver reads it back; a failed write
        // skips the message, so an older number is not taken for this one.
        if (!callList || !callList->SetString("FA", parameters.startNumber) ||
            !platform::ipc::SendMessage(phone, WM_PHONE_DIAL_HANDOVER, parameters.autoCall ? 1 : 0, 0))
            result = SecondStart::kNotDelivered;
    }
    platform::ipc::SendMessage(phone, platform::ipc::kWmActivateRequest, 0, 0);
    return result;
}

std::optional<std::string> ReadHandOverNumber()
{
    auto callList = platform::reg::Key::Open(platform::reg::Hive::CurrentUser, CallListPath());
    if (!callList)
        return std::nullopt;
    auto stored = callList->GetString("FA");
    if (!stored)
        return std::nullopt;
    std::string number = *stored;
    if (!number.empty() && number.back() == '\0')
        number.pop_back();
    // Counted after one trailing null is dropped: 99 characters pass, 100 give nothing.
    if (number.size() > kMaxHandOverLength)
        return std::nullopt;
    return number.substr(0, number.find('\0'));
}
