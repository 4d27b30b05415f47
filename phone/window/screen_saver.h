#pragma once
// Holds the desktop's screen saver off while a call is in progress: org.freedesktop.ScreenSaver
// Inhibit and UnInhibit on the session bus. Where no session bus runs, or nothing answers on it,
// nothing happens and nothing is reported. The calls are asynchronous: the window never waits
// for the bus.
#include <cstdint>
#include <optional>

#include <QObject>

class CScreenSaver : public QObject {
    Q_OBJECT
public:
    explicit CScreenSaver(QObject* parent = nullptr);
    ~CScreenSaver() override;

    // The screen saver is switched off until Allow; a second Inhibit changes nothing.
    void Inhibit();
    void Allow();

private:
    void Uninhibit(uint32_t cookie);

    bool wanted_ = false;    // Inhibit asked for, Allow not yet
    bool pending_ = false;   // an Inhibit call has not been answered yet
    std::optional<uint32_t> cookie_;  // the desktop's answer to the Inhibit in force
};
