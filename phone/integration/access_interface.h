#pragma once
// The phone's side of the access interface (integration/access_api.h): one bound client at a time,
// its requests and commands acted on through PhoneControl, notifications to it, the device choices
// it replaced put back when it goes. Window thread only; everything sent to clients leaves through
// an outbox thread, so a client that stalls or vanishes never holds up the window.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <QObject>

#include "integration/access_api.h"
#include "integration/outbox.h"
#include "integration/phone_control.h"
#include "ipc/ipc.h"

class AccessInterface : public QObject {
public:
    // phoneWindow: the main window's endpoint, named in every Bind message and notification.
    AccessInterface(PhoneControl& phone, platform::ipc::WindowHandle phoneWindow);
    ~AccessInterface() override;

    uint32_t registerMessage() const { return registerMessage_; }
    uint32_t bindMessage() const { return bindMessage_; }
    platform::ipc::WindowHandle client() const { return client_; }

    // Tells every window of the user that the phone is there (at creation and after each unbind).
    void Announce();
    // A Register request (wParam request, lParam the client's window); the direct answer.
    int64_t OnRequest(uint64_t request, int64_t clientWindow);
    // WM_COPYDATA from window `sender`; 0 when it is not the bound client's.
    int64_t OnCopyData(platform::ipc::WindowHandle sender, uint64_t kind, std::span<const uint8_t> data);

    // Notifications for the bound client.
    void CallPlaced();
    void CallEnded();
    void NumberChanged();
    // The phone closes: the client's devices are undone and it is told (Bind 0); no announcement.
    void ReleaseAtClose();
    // Waits until everything queued for clients was sent (tests, benchmarks).
    void FlushOutbox() { outbox_->Flush(); }

private:
    void Bind(platform::ipc::WindowHandle client);
    void Unbind();
    void Notify(uint64_t kind, std::vector<uint8_t> data);
    void ApplyPreferredDevices(const access_api::ClientInfo& info);
    void PreferDevice(PhoneControl::Device device, const std::string& name);
    void RestoreDevices();
    void RunCommand(uint64_t kind, std::span<const uint8_t> data);

    PhoneControl& phone_;
    platform::ipc::WindowHandle self_;
    uint32_t registerMessage_;
    uint32_t bindMessage_;
    platform::ipc::WindowHandle client_ = 0;
    access_api::ClientInfo info_;
    struct SavedDevices {
        int32_t microphone = 0;
        int32_t speaker = 0;
    };
    std::optional<SavedDevices> saved_;  // the user's choices while a client's are in force
    std::unique_ptr<Outbox> outbox_;
};
