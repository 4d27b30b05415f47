#pragma once
// The phone's access interface for other programs, and a client of it in this one header: the two
// registered messages, the requests and their answers, the WM_COPYDATA kinds with their data
// layouts (little-endian), and `AccessClient`, a window that binds to the phone, sends commands
// and collects notifications. pelmora-ctl and the tests use the client; the phone uses the layouts.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/ipc.h"

namespace access_api {

using platform::ipc::WindowHandle;

inline constexpr const char* kRegisterMessageName = "ZephlinAccessAPIRegister";  // client to phone
inline constexpr const char* kBindMessageName = "ZephlinAccessAPIBind";          // phone to client
inline constexpr const char* kPhoneWindowClass = "ZephlinClass";
inline constexpr const char* kClientWindowClass = "ZephlinAccessClient";

// Register message: wParam the request, lParam the client's window.
inline constexpr uint64_t kRequestUnbind = 0;
inline constexpr uint64_t kRequestBind = 1;
inline constexpr uint64_t kRequestQuery = 4096;

// Bind message: wParam one of these, lParam the phone's window.
inline constexpr uint64_t kBindPhoneClosing = 0;
inline constexpr uint64_t kBindAnnounce = 1;  // broadcast at the phone's start and after every unbind
inline constexpr uint64_t kBindBound = 2;
inline constexpr uint64_t kBindAlreadyBound = 3;
inline constexpr uint64_t kBindOtherBound = 4;
inline constexpr uint64_t kBindError = 5;

// WM_COPYDATA kinds from the client (dwData), wParam the client's window.
enum Kind : uint64_t {
    kClientInfo = 1,
    kKeyDown = 2,
    kKeyUp = 3,
    kBack = 4,
    kNumber = 5,
    kCall = 6,
    kHangUp = 7,
    kRedial = 8,
    kVolumeUp = 9,
    kVolumeDown = 10,
    kMute = 11,
    kUnmute = 12,
    kRedialList = 13,
    kHomePage = 14,
    kAccountPage = 15,
    kState = 16,
};

// WM_COPYDATA kinds from the phone to the bound client, wParam the phone's window.
enum Notification : uint64_t {
    kNotifyState = 1,
    kNotifyCallEnded = 3,
    kNotifyCallPlaced = 4,
    kNotifyRedialList = 5,
};

// Client flags (offset 132 of the client record).
inline constexpr uint8_t kFlagCallKeepsCall = 0x01;
inline constexpr uint8_t kFlagNoVolume = 0x02;
inline constexpr uint8_t kFlagStarCalls = 0x04;
inline constexpr uint8_t kFlagHashCalls = 0x08;

inline constexpr size_t kClientInfoSize = 390;
inline constexpr size_t kClientOwnSize = 132;
inline constexpr size_t kDeviceNameSize = 128;
inline constexpr size_t kStateSize = 136;
inline constexpr size_t kStateNumberSize = 128;
// The longest data block one command can carry.
inline constexpr size_t kMaxCopyText = platform::ipc::kMaxCopyData - 1;

struct ClientInfo {
    std::array<uint8_t, kClientOwnSize> own{};
    uint8_t flags = 0;
    std::string microphone;  // empty: keep the user's choice
    std::string speaker;
};

struct PhoneState {
    std::string number;
    bool inCall = false;
    bool muted = false;
};

namespace detail {

inline void PutName(std::vector<uint8_t>& out, size_t at, const std::string& name) {
    std::memcpy(out.data() + at, name.data(), std::min(name.size(), kDeviceNameSize - 1));
}

// The text before the zero that ends it inside the field; nothing without one.
inline std::optional<std::string> TerminatedText(std::span<const uint8_t> field) {
    const auto* zero = static_cast<const uint8_t*>(std::memchr(field.data(), 0, field.size()));
    if (!zero) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(field.data()), static_cast<size_t>(zero - field.data()));
}

inline void PutInt32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint32_t GetInt32(std::span<const uint8_t> in, size_t at) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= uint32_t(in[at + static_cast<size_t>(i)]) << (8 * i);
    return value;
}

}  // namespace detail

// 132 bytes of the client's own, flags, one unread byte, microphone and speaker names in 128-byte
// zero-terminated fields (longer names are cut to 127 bytes).
inline std::vector<uint8_t> EncodeClientInfo(const ClientInfo& info) {
    std::vector<uint8_t> out(kClientInfoSize, 0);
    std::memcpy(out.data(), info.own.data(), kClientOwnSize);
    out[132] = info.flags;
    detail::PutName(out, 134, info.microphone);
    detail::PutName(out, 262, info.speaker);
    return out;
}

// At most the first 390 bytes count; a shorter record or a name without its terminator is refused.
inline std::optional<ClientInfo> DecodeClientInfo(std::span<const uint8_t> data) {
    if (data.size() < kClientInfoSize) return std::nullopt;
    ClientInfo info;
    std::memcpy(info.own.data(), data.data(), kClientOwnSize);
    info.flags = data[132];
    auto microphone = detail::TerminatedText(data.subspan(134, kDeviceNameSize));
    auto speaker = detail::TerminatedText(data.subspan(262, kDeviceNameSize));
    if (!microphone || !speaker) return std::nullopt;
    info.microphone = std::move(*microphone);
    info.speaker = std::move(*speaker);
    return info;
}

// The display number in a 128-byte zero-padded field (at most 127 characters), then in-call and
// muted as 32-bit 0 or 1.
inline std::vector<uint8_t> EncodeState(const PhoneState& state) {
    std::vector<uint8_t> out(kStateSize, 0);
    std::memcpy(out.data(), state.number.data(), std::min(state.number.size(), kStateNumberSize - 1));
    detail::PutInt32(out, 128, state.inCall ? 1 : 0);
    detail::PutInt32(out, 132, state.muted ? 1 : 0);
    return out;
}

inline std::optional<PhoneState> DecodeState(std::span<const uint8_t> data) {
    if (data.size() != kStateSize) return std::nullopt;
    auto number = detail::TerminatedText(data.first(kStateNumberSize));
    if (!number) return std::nullopt;
    return PhoneState{std::move(*number), detail::GetInt32(data, 128) != 0, detail::GetInt32(data, 132) != 0};
}

// The numbers joined by ",", zero-terminated, stopping at the first empty entry.
inline std::vector<uint8_t> EncodeRedialList(const std::vector<std::string>& numbers) {
    std::string text;
    for (const std::string& number : numbers) {
        if (number.empty()) break;
        if (!text.empty()) text += ',';
        text += number;
    }
    std::vector<uint8_t> out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

inline std::optional<std::string> DecodeRedialList(std::span<const uint8_t> data) {
    return detail::TerminatedText(data);
}

// Kind 5's data: the number and its terminator.
inline std::vector<uint8_t> EncodeNumber(std::string_view number) {
    std::vector<uint8_t> out(number.begin(), number.end());
    out.push_back(0);
    return out;
}

// One client window of the access interface. Lives on a thread with a Qt event loop (the waits
// below run it). Notifications and Bind messages are kept in arrival order as events.
class AccessClient {
public:
    struct Event {
        uint32_t message = 0;  // the Bind message or WM_COPYDATA
        uint64_t code = 0;     // Bind's wParam, or the notification kind
        std::vector<uint8_t> data;
    };

    // answer: what the client's window answers each notification (0 makes the phone drop it).
    explicit AccessClient(int64_t notificationAnswer = 1)
        : registerMessage_(platform::ipc::RegisterWindowMessage(kRegisterMessageName)),
          bindMessage_(platform::ipc::RegisterWindowMessage(kBindMessageName)),
          answer_(notificationAnswer) {
        endpoint_ = std::make_unique<platform::ipc::WindowEndpoint>(
            kClientWindowClass, [this](const platform::ipc::Message& m) { return OnMessage(m); });
    }
    AccessClient(const AccessClient&) = delete;
    AccessClient& operator=(const AccessClient&) = delete;

    WindowHandle window() const { return endpoint_->handle(); }
    // The phone's window (found at the first request, or taken from its announcement), or 0.
    WindowHandle phone() {
        if (phone_ == 0) phone_ = platform::ipc::FindWindow(kPhoneWindowClass);
        return phone_;
    }
    void SetNotificationAnswer(int64_t answer) { answer_ = answer; }
    bool bound() const { return bound_; }

    // The phone's answer to bind (kBindBound ... kBindError), nothing when none came in time.
    std::optional<uint64_t> Bind(int timeoutMs = 3000) {
        const size_t from = events_.size();  // an answer that came late belongs to an earlier bind
        if (!Request(kRequestBind, timeoutMs)) return std::nullopt;
        const auto answer = WaitForEvent(from, timeoutMs, [this](const Event& e) {
            return e.message == bindMessage_ && e.code >= kBindBound && e.code <= kBindError;
        });
        if (!answer) return std::nullopt;
        if (answer->code == kBindBound || answer->code == kBindAlreadyBound) bound_ = true;
        return answer->code;
    }
    std::optional<int64_t> Unbind(int timeoutMs = 3000) {
        auto result = Request(kRequestUnbind, timeoutMs);
        if (result == 1) bound_ = false;
        return result;
    }
    std::optional<int64_t> Query(int timeoutMs = 3000) { return Request(kRequestQuery, timeoutMs); }
    // Any request code, with any client window (0 for none); the phone's direct answer.
    std::optional<int64_t> Request(uint64_t request, int timeoutMs = 3000, std::optional<WindowHandle> client = {}) {
        return platform::ipc::SendMessage(phone(), registerMessage_, request,
                                          static_cast<int64_t>(client.value_or(window())), timeoutMs);
    }

    // One command; the phone's answer.
    std::optional<int64_t> Send(uint64_t kind, const std::vector<uint8_t>& data = {}, int timeoutMs = 3000) {
        return platform::ipc::SendCopyData(phone(), window(), kind, data, timeoutMs);
    }
    std::optional<int64_t> SendChar(uint64_t kind, char c, int timeoutMs = 3000) {
        return Send(kind, {static_cast<uint8_t>(c)}, timeoutMs);
    }

    // Kind 16 and the state notification it brings.
    std::optional<PhoneState> State(int timeoutMs = 3000) {
        const auto event = Ask(kState, kNotifyState, timeoutMs);
        return event ? DecodeState(event->data) : std::nullopt;
    }
    // Kind 13 and the redial list it brings.
    std::optional<std::string> RedialList(int timeoutMs = 3000) {
        const auto event = Ask(kRedialList, kNotifyRedialList, timeoutMs);
        return event ? DecodeRedialList(event->data) : std::nullopt;
    }

    // The next event not yet taken, waiting up to timeoutMs (negative: until interrupted).
    std::optional<Event> NextEvent(int timeoutMs) {
        if (!WaitUntil([this] { return seen_ < events_.size(); }, timeoutMs)) return std::nullopt;
        return events_[seen_++];
    }
    // Ends the current and every later wait at once (from a signal's notifier, say).
    void Interrupt() {
        interrupted_ = true;
        if (loop_) loop_->quit();
    }
    bool interrupted() const { return interrupted_; }
    uint32_t bindMessage() const { return bindMessage_; }

private:
    int64_t OnMessage(const platform::ipc::Message& m) {
        if (m.message == bindMessage_) {
            events_.push_back({m.message, m.wParam, {}});
            if (m.wParam == kBindPhoneClosing) bound_ = false;
            if (m.lParam != 0 && (m.wParam == kBindAnnounce || m.wParam == kBindBound))
                phone_ = static_cast<WindowHandle>(m.lParam);
        } else if (m.message == platform::ipc::kWmCopyData) {
            events_.push_back({m.message, m.copyDataId, m.data});
        } else {
            return 0;
        }
        if (loop_) loop_->quit();
        return m.message == platform::ipc::kWmCopyData ? answer_ : 0;
    }

    std::optional<Event> Ask(uint64_t kind, uint64_t notification, int timeoutMs) {
        const size_t from = events_.size();
        if (!Send(kind, {}, timeoutMs)) return std::nullopt;
        return WaitForEvent(from, timeoutMs, [&](const Event& e) {
            return e.message == platform::ipc::kWmCopyData && e.code == notification;
        });
    }

    // The first event from index `from` on that matches, taken out of the queue.
    template <class Match>
    std::optional<Event> WaitForEvent(size_t from, int timeoutMs, Match match) {
        std::optional<Event> found;
        WaitUntil([&] {
            for (size_t i = std::max(from, seen_); i < events_.size() && !found; ++i) {
                if (!match(events_[i])) continue;
                found = events_[i];
                events_.erase(events_.begin() + static_cast<long>(i));
            }
            return found.has_value();
        }, timeoutMs);
        return found;
    }

    template <class Done>
    bool WaitUntil(Done done, int timeoutMs) {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            const qint64 left = timeoutMs < 0 ? -1 : timeoutMs - timer.elapsed();
            if (interrupted_ || (timeoutMs >= 0 && left <= 0)) return false;
            QEventLoop loop;
            loop_ = &loop;
            if (left >= 0) QTimer::singleShot(static_cast<int>(left), &loop, &QEventLoop::quit);
            loop.exec();
            loop_ = nullptr;
        }
        return true;
    }

    uint32_t registerMessage_;
    uint32_t bindMessage_;
    int64_t answer_;
    std::unique_ptr<platform::ipc::WindowEndpoint> endpoint_;
    WindowHandle phone_ = 0;
    bool bound_ = false;
    bool interrupted_ = false;
    std::deque<Event> events_;
    size_t seen_ = 0;  // events before this index were taken by NextEvent
    QEventLoop* loop_ = nullptr;
};

}  // namespace access_api
