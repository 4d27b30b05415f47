#include "window/window_message.h"

#include <memory>
#include <mutex>
#include <thread>

#include <QCoreApplication>
#include <QPointer>

#include "core/thread_mailbox.h"

namespace {

// Other threads hand their messages to the application's thread through this mailbox rather than
// through Qt's event queue, whose locks the thread sanitizer cannot see. It lives as long as the
// application object: made by its constructor, gone at the start of its destructor.
std::mutex applicationMailboxLock;
std::unique_ptr<ThreadMailbox> applicationMailbox;
std::thread::id applicationThread;  // told apart without Qt, which would adopt the posting thread

void CloseApplicationMailbox()
{
    std::unique_ptr<ThreadMailbox> closing;
    std::lock_guard hold(applicationMailboxLock);
    closing = std::move(applicationMailbox);
}

void OpenApplicationMailbox()
{
    {
        std::lock_guard hold(applicationMailboxLock);
        applicationMailbox = std::make_unique<ThreadMailbox>(QCoreApplication::instance());
        applicationThread = std::this_thread::get_id();
    }
    qAddPostRoutine(CloseApplicationMailbox);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(OpenApplicationMailbox)

WindowMessageEvent::WindowMessageEvent(uint32_t message, uint64_t wParam, int64_t lParam,
                                       std::vector<uint8_t> data, uint64_t copyDataId)
    : QEvent(EventType()), message(message), wParam(wParam), lParam(lParam),
      copyDataId(copyDataId), data(std::move(data)) {}

QEvent::Type WindowMessageEvent::EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void PostWindowMessage(QObject* window, uint32_t message, uint64_t wParam, int64_t lParam) {
    {
        std::lock_guard hold(applicationMailboxLock);
        if (applicationMailbox && std::this_thread::get_id() != applicationThread &&
            window->thread() == QCoreApplication::instance()->thread()) {
            // Queued on the window's own thread, behind what is already waiting there; dropped
            // with a window that goes first, as Qt drops the events of a deleted object.
            applicationMailbox->Post([target = QPointer<QObject>(window), message, wParam, lParam] {
                if (target) QCoreApplication::postEvent(target, new WindowMessageEvent(message, wParam, lParam));
            });
            return;
        }
    }
    QCoreApplication::postEvent(window, new WindowMessageEvent(message, wParam, lParam));
}
