#pragma once
// The connection lamp: a sprite sheet whose rows are states and whose two columns are the phases of
// a blink. Every cell has the size of the lamp.
#include <QBasicTimer>
#include <QImage>
#include <QWidget>

#include "window/dib.h"

class CStatusLamp : public QWidget {
    Q_OBJECT
public:
    // Loads the sheet, bitmap resource 260.
    explicit CStatusLamp(QWidget* parent);
    // The same with a sheet in hand.
    CStatusLamp(QWidget* parent, QImage sheet);

    // Shows cell (phase, state); with a phase 0 duration other than 0 the phases alternate, each
    // lasting its duration, until the next SetState.
    void SetState(int state, int phase, int phase0Ms, int phase1Ms);

    int State() const { return state_; }
    int Phase() const { return phase_; }
    bool IsBlinking() const { return blink_.isActive(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void timerEvent(QTimerEvent* e) override;

private:
    int state_ = 0;
    int phase_ = 1;
    QBasicTimer blink_;  // timer 6
    int phase0Ms_ = 0;
    int phase1Ms_ = 0;
    CDib sheet_;
};
