#pragma once
// The phone: a borderless window drawn and shaped by the skin, covered with skinned keys, two
// volume sliders, the connection lamp and three painted text areas. It is also the hub that owns
// the settings and receives every message of the program (window/window_messages.h).
#include <cstdint>

#include <QWidget>

class CMainWindow : public QWidget {
    Q_OBJECT
public:
    CMainWindow();
    ~CMainWindow() override;

    // Handles a message at once on the window thread and answers its result.
    int64_t SendMessage(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0);

protected:
    bool event(QEvent* e) override;
};
