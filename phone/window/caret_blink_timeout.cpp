/*
 * Filters the events of the whole application and restarts a timer at each key press, mouse press,
 * wheel turn, input method event or focus change. When the timer runs out, the application's
 * cursor flash time becomes 0 until Wake restores the remembered one. The QApplication must exist
 * before an object of this class.
 */
#include "window/caret_blink_timeout.h"

#include <QApplication>
#include <QEvent>
#include <QStyleHints>
#include <QTimerEvent>

CaretBlinkTimeout::CaretBlinkTimeout(std::chrono::milliseconds timeout)
    : timeoutMs_(static_cast<int>(timeout.count())), flashTimeMs_(QApplication::cursorFlashTime())
{
    qApp->installEventFilter(this);
    timeout_.start(timeoutMs_, Qt::CoarseTimer, this);
}

CaretBlinkTimeout::~CaretBlinkTimeout()
{
    // The application may already be gone, and its settings with it.
    if (qApp) {
        qApp->removeEventFilter(this);
        QApplication::setCursorFlashTime(flashTimeMs_);
    }
}

bool CaretBlinkTimeout::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::InputMethod:
    case QEvent::FocusIn: Wake(); break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

void CaretBlinkTimeout::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timeout_.timerId()) return;
    // A QBasicTimer repeats until it is stopped.
    timeout_.stop();
    // A flash time of 0 leaves the caret shown, steady.
    QApplication::setCursorFlashTime(0);
}

void CaretBlinkTimeout::Wake()
{
    if (QApplication::cursorFlashTime() != flashTimeMs_) QApplication::setCursorFlashTime(flashTimeMs_);
    timeout_.start(timeoutMs_, Qt::CoarseTimer, this);
}
