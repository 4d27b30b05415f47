#include "speeddial/phone_link.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include <QProcess>
#include <QString>
#include <QStringList>

#include "registry/registry.h"
#include "speeddial/product_keys.h"

namespace phone_link {

using platform::reg::Hive;
using platform::reg::Key;
using Clock = std::chrono::steady_clock;

namespace {

// A number whose hand-over message waits for its FA write. The settings writer delivers it or
// finds it too late; the window thread gives it up at its deadline. Whoever comes first decides.
struct HandOver {
    enum class State { Waiting, Sending, Delivered, Failed };
    std::string number;
    platform::ipc::WindowHandle phone = 0;
    Clock::time_point deadline;
    std::mutex mutex;
    std::condition_variable settled;
    State state = State::Waiting;

    void Deliver() {
        bool inTime = false;
        {
            std::lock_guard lock(mutex);
            if (state != State::Waiting) return;
            inTime = Clock::now() < deadline;
            state = State::Sending;
        }
        const bool taken = inTime && platform::ipc::SendMessage(phone, kWmPhoneDialHandover, 1, 0).has_value();
        if (taken) BringToFront(phone);
        std::lock_guard lock(mutex);
        state = taken ? State::Delivered : State::Failed;
        settled.notify_all();
    }
    State Current() {
        std::lock_guard lock(mutex);
        return state;
    }
    // Waits until it is decided or `until` passes; then a hand-over still waiting fails.
    State Settle(Clock::time_point until) {
        std::unique_lock lock(mutex);
        settled.wait_until(lock, until, [this] { return state == State::Delivered || state == State::Failed; });
        if (state == State::Waiting) state = State::Failed;
        // A message under way ends within SendMessage's own time-out.
        settled.wait(lock, [this] { return state != State::Sending; });
        return state;
    }
};

// The waiting hand-overs, oldest first. Window thread only.
std::vector<std::shared_ptr<HandOver>>& Waiting() {
    static std::vector<std::shared_ptr<HandOver>> waiting;
    return waiting;
}

std::vector<std::string> TakeSettled(bool wait) {
    std::vector<std::string> failed;
    const Clock::time_point now = Clock::now();
    std::erase_if(Waiting(), [&](const std::shared_ptr<HandOver>& handOver) {
        const HandOver::State state =
            wait || now >= handOver->deadline ? handOver->Settle(handOver->deadline) : handOver->Current();
        if (state == HandOver::State::Waiting || state == HandOver::State::Sending) return false;
        if (state == HandOver::State::Failed) failed.push_back(handOver->number);
        return true;
    });
    return failed;
}

}  // namespace

platform::ipc::WindowHandle FindPhone() { return platform::ipc::FindWindow(kPhoneWindowClass); }

bool WriteHandoverNumber(std::string_view number) {
    std::optional<Key> key = Key::Create(Hive::CurrentUser, product_keys::kCallList);
    return key && key->SetString("FA", number);
}

void BringToFront(platform::ipc::WindowHandle phone) {
    platform::ipc::PostMessage(phone, platform::ipc::kWmActivateRequest, 0, 0);
}

void SendWhenWritten(platform::ipc::WindowHandle phone, uint32_t message, uint64_t wParam) {
    platform::reg::WhenWritten([=] { platform::ipc::SendMessage(phone, message, wParam, 0); });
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

Dial DialNumber(std::string_view number) {
    platform::ipc::WindowHandle phone = FindPhone();
    if (!phone) return StartPhone(number) ? Dial::Started : Dial::NoPhone;
    // Without the number in place the phone would dial whatever the last hand-over left.
    if (!WriteHandoverNumber(number)) return Dial::NotHandedOver;
    auto handOver = std::make_shared<HandOver>();
    handOver->number = std::string(number);
    handOver->phone = phone;
    handOver->deadline = Clock::now() + kHandOverWait;
    platform::reg::WhenWritten([handOver] { handOver->Deliver(); });
    // Decided already when nothing waited to be written: the message went from this thread.
    switch (handOver->Current()) {
    case HandOver::State::Delivered: return Dial::HandedOver;
    case HandOver::State::Failed: return Dial::NotHandedOver;
    default: break;
    }
    Waiting().push_back(std::move(handOver));
    return Dial::Waiting;
}

std::vector<std::string> SettleHandOvers() { return TakeSettled(false); }

std::vector<std::string> AwaitHandOvers() { return TakeSettled(true); }

}  // namespace phone_link
