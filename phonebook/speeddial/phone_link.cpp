#include "speeddial/phone_link.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include "registry/registry.h"
#include "speeddial/product_keys.h"

namespace phone_link {

using platform::reg::Hive;
using platform::reg::Key;

platform::ipc::WindowHandle FindPhone() { return platform::ipc::FindWindow(kPhoneWindowClass); }

bool WriteHandoverNumber(std::string_view number) {
    std::optional<Key> key = Key::Create(Hive::CurrentUser, product_keys::kCallList);
    return key && key->SetString("FA", number);
}

void BringToFront(platform::ipc::WindowHandle phone) {
    platform::ipc::PostMessage(phone, platform::ipc::kWmActivateRequest, 0, 0);
}

std::vector<std::string> StartArguments(std::string_view number) {
    std::string digits = "-N";
    for (char c : number)
        if (std::string_view(" \t\r\n\f").find(c) == std::string_view::npos) digits += c;
    if (digits.size() + 3 + 1 > kArgumentBufferChars) return {};
    return {digits, "-A"};
}

bool StartPhone(std::string_view number) {
    std::optional<Key> key = Key::Create(Hive::CurrentUser, product_keys::kConfiguration);
    std::optional<std::string> path = key ? key->GetString("Path") : std::nullopt;
    std::vector<std::string> arguments = StartArguments(number);
    if (!path || path->empty() || arguments.empty()) return false;
    QStringList list;
    for (const std::string& a : arguments) list << QString::fromStdString(a);
    return QProcess::startDetached(QString::fromStdString(*path), list);
}

void DialNumber(std::string_view number) {
    if (platform::ipc::WindowHandle phone = FindPhone()) {
        // Without the number in place the phone would dial whatever the last hand-over left.
        if (!WriteHandoverNumber(number)) return;
        platform::ipc::SendMessage(phone, kWmPhoneDialHandover, 1, 0);
        BringToFront(phone);
        return;
    }
    StartPhone(number);
}

}  // namespace phone_link
