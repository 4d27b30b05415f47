#pragma once
// Window messages between the user's programs: each window endpoint is a Unix-domain socket in
// the private runtime folder $XDG_RUNTIME_DIR/Zephlin (0700; /tmp/Zephlin-<uid> without it),
// registered under its window class name. Peers are checked by user id (SO_PEERCRED).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>

#include "ipc/runtime_folder.h"

namespace platform::ipc {

using WindowHandle = uint64_t;  // 0: none

constexpr uint32_t kWmUser = 0x0400;
constexpr uint32_t kWmCopyData = 0x004A;
// Asks the receiving window to restore itself and come to the front (the second start's job);
// its handler raises the window.
constexpr uint32_t kWmActivateRequest = 0x7F01;
// The largest WM_COPYDATA block; a message travels in one frame of at most 64 KiB.
constexpr size_t kMaxCopyData = 64 * 1024 - 48;

struct Message {
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    // WM_COPYDATA: dwData is copyDataId, the block is data; empty otherwise.
    uint64_t copyDataId = 0;
    std::vector<uint8_t> data;
    WindowHandle sender = 0;
};

// Answers a message; the result goes back to a synchronous sender.
using Handler = std::function<int64_t(const Message&)>;

// A window that other programs can find by class and send messages to. Lives on the thread that
// created it (the window thread) and is served by that thread's Qt event loop; the handler runs
// there and must answer promptly. A message sent from the endpoint's own thread is handed to the
// handler directly; while that thread waits in SendMessage it still answers messages sent to it.
class WindowEndpoint : public QObject {
    Q_OBJECT
public:
    WindowEndpoint(std::string className, Handler handler, QObject* parent = nullptr);
    ~WindowEndpoint() override;
    bool isListening() const;
    WindowHandle handle() const;  // 0 when it could not listen
    struct Impl;  // the socket side, private to the library
private:
    std::unique_ptr<Impl> impl_;
};

// The first live endpoint of that class, or 0.
WindowHandle FindWindow(std::string_view className);
// Every live endpoint of the user.
std::vector<WindowHandle> AllWindows();

// Delivers and waits for the receiver's result; nothing when it is gone or does not answer in time.
std::optional<int64_t> SendMessage(WindowHandle to, uint32_t message, uint64_t wParam, int64_t lParam,
                                   int timeoutMs = 5000);
// WM_COPYDATA: the block is copied to the receiver; answers its result.
std::optional<int64_t> SendCopyData(WindowHandle to, WindowHandle from, uint64_t copyDataId,
                                    const std::vector<uint8_t>& data, int timeoutMs = 5000);
// Delivers without waiting for the result.
bool PostMessage(WindowHandle to, uint32_t message, uint64_t wParam, int64_t lParam);
// Posts to every endpoint of the user.
void BroadcastMessage(uint32_t message, uint64_t wParam, int64_t lParam);
// A message number for the name, the same in every process of the user (0xC000 to 0xFFFF).
uint32_t RegisterWindowMessage(std::string_view name);

}  // namespace platform::ipc
