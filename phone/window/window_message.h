#pragma once
// A window message as a Qt event: (message, wParam, lParam) plus the data block of WM_COPYDATA.
// Posting is safe from any thread; the window's message table handles it on the window thread.
#include <cstdint>
#include <vector>

#include <QEvent>

class QObject;

class WindowMessageEvent : public QEvent {
public:
    WindowMessageEvent(uint32_t message, uint64_t wParam, int64_t lParam,
                       std::vector<uint8_t> data = {}, uint64_t copyDataId = 0);
    static QEvent::Type EventType();

    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
    uint64_t copyDataId;        // WM_COPYDATA: the block's kind
    std::vector<uint8_t> data;  // WM_COPYDATA: the block
};

// Whatever receives window messages synchronously (the owner of skinned controls).
class MessageTarget {
public:
    virtual int64_t SendMessage(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0) = 0;

protected:
    ~MessageTarget() = default;
};

// Queues the message for `window`; it is handled after the events already waiting.
void PostWindowMessage(QObject* window, uint32_t message, uint64_t wParam = 0, int64_t lParam = 0);

inline constexpr uint16_t LowWord(uint64_t v) { return static_cast<uint16_t>(v & 0xFFFF); }
inline constexpr uint16_t HighWord(uint64_t v) { return static_cast<uint16_t>((v >> 16) & 0xFFFF); }
inline constexpr uint64_t MakeWParam(uint16_t low, uint16_t high) {
    return static_cast<uint64_t>(low) | (static_cast<uint64_t>(high) << 16);
}
