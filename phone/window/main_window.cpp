#include "window/main_window.h"

#include "window/window_message.h"

CMainWindow::CMainWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
    setWindowTitle(QStringLiteral("Pelmora Internet Telephone"));
    resize(182, 472);
}

CMainWindow::~CMainWindow() = default;

int64_t CMainWindow::SendMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    return 0;
}

bool CMainWindow::event(QEvent* e) {
    if (e->type() == WindowMessageEvent::EventType()) {
        auto* m = static_cast<WindowMessageEvent*>(e);
        SendMessage(m->message, m->wParam, m->lParam);
        return true;
    }
    return QWidget::event(e);
}
