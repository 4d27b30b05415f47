#include "window/window_message.h"

#include <QCoreApplication>

WindowMessageEvent::WindowMessageEvent(uint32_t message, uint64_t wParam, int64_t lParam,
                                       std::vector<uint8_t> data, uint64_t copyDataId)
    : QEvent(EventType()), message(message), wParam(wParam), lParam(lParam),
      copyDataId(copyDataId), data(std::move(data)) {}

QEvent::Type WindowMessageEvent::EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void PostWindowMessage(QObject* window, uint32_t message, uint64_t wParam, int64_t lParam) {
    QCoreApplication::postEvent(window, new WindowMessageEvent(message, wParam, lParam));
}
