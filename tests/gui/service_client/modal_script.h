#pragma once
// Drives the modal dialogs and message boxes a flow opens, one step per modal window in the order
// they appear, while the flow's own exec() runs. Bounded: after the limit every modal window left
// is closed, so a test can never hang on one.
#include <chrono>
#include <functional>
#include <vector>

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class ModalScript {
public:
    using Step = std::function<void(QWidget* modal)>;

    explicit ModalScript(std::vector<Step> steps, std::chrono::milliseconds limit = std::chrono::seconds(30))
        : steps_(std::move(steps)), deadline_(std::chrono::steady_clock::now() + limit)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        timer_.start(20);
    }
    bool Done() const { return next_ >= steps_.size(); }
    bool TimedOut() const { return timedOut_; }

private:
    void Tick()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (std::chrono::steady_clock::now() > deadline_) {
            timedOut_ = true;
            if (modal) modal->close();
            if (!modal) timer_.stop();
            return;
        }
        if (!modal || modal == last_ || Done()) return;
        last_ = modal;
        steps_[next_++](modal);
    }

    std::vector<Step> steps_;
    size_t next_ = 0;
    QPointer<QWidget> last_;
    QTimer timer_;
    std::chrono::steady_clock::time_point deadline_;
    bool timedOut_ = false;
};
