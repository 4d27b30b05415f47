#pragma once
// The text caret stops blinking once the user has left the keyboard and mouse alone for a while,
// as desktops do (Windows after 5 s, GTK's cursor-blink-timeout): a blinking caret wakes the
// program twice a second for as long as a dialog waits. The next input makes it blink again.
#include <chrono>

#include <QBasicTimer>
#include <QObject>

class CaretBlinkTimeout : public QObject {
public:
    // Watches the application's input from now on; the caret blinks at the desktop's rate.
    explicit CaretBlinkTimeout(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    ~CaretBlinkTimeout() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void Wake();

    int timeoutMs_;
    int flashTimeMs_;
    QBasicTimer timeout_;
};
