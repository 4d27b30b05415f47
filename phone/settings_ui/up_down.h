#pragma once
// An up-down control without a text of its own: arrows (and the Up, Down, Page Up and Page Down
// keys) that move a position within a range. Held down, it speeds up: each step moves 1 at first,
// 10 after 2 seconds and 100 after 7 seconds.
#include <chrono>

#include <QSpinBox>

class CUpDown : public QSpinBox {
    Q_OBJECT
public:
    explicit CUpDown(QWidget* parent = nullptr);

    void stepBy(int steps) override;
    // The step size after the arrow has been held for `held`.
    static int Acceleration(std::chrono::milliseconds held);

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    std::chrono::steady_clock::time_point heldSince_{};
    bool holding_ = false;
};
