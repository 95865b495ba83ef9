#pragma once
// A timer of the window beating every 10 ms while the program works: the longest time it
// went without a beat in the stretches from begin() to end(), and what it does on each beat.
#include "support/temp_prefix.h"

#include <QTimer>

#include <algorithm>
#include <functional>
#include <utility>

class WindowBeat {
  public:
    explicit WindowBeat(std::function<void()> onBeat = nullptr) : onBeat_(std::move(onBeat)) {
        timer_.setInterval(10);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            note();
            if (onBeat_) onBeat_();
        });
    }
    // The timer starts at the first stretch: the engine runs by then.
    void begin() {
        if (!timer_.isActive()) timer_.start();
        last_ = monotonicSeconds();
    }
    void end() { note(); }
    double longest() const { return longest_; }

  private:
    void note() {
        double now = monotonicSeconds();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
    }
    QTimer timer_;
    std::function<void()> onBeat_;
    double last_ = 0, longest_ = 0;
};
