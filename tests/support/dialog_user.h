#pragma once
// A user at a modal dialog, offscreen: the visible panels' widgets by name, and a script of
// steps played from a timer while the dialog runs its own event loop.
#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// A control of the visible top-level panel panelName, or nullptr.
template <typename W> W* Shown(const char* panelName, const char* control) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->objectName() == QLatin1String(panelName))
            return top->findChild<W*>(QLatin1String(control));
    return nullptr;
}

inline void Press(const char* panel, const char* control) {
    if (auto* b = Shown<QAbstractButton>(panel, control)) b->click();
}

// Plays a user at a modal dialog: every `tick` the next step acts once its condition holds;
// a step that does not become ready within `bound` ends the dialog through `escape` and fails
// the test.
class DialogUser {
  public:
    struct Step {
        const char* what;
        std::function<bool()> ready;
        std::function<void()> act;
    };
    DialogUser(std::vector<Step> steps, std::function<void()> escape,
               std::chrono::milliseconds bound = std::chrono::seconds(20),
               std::chrono::milliseconds tick = std::chrono::milliseconds(5))
        : steps_(std::move(steps)), escape_(std::move(escape)),
          deadline_(std::chrono::steady_clock::now() + bound) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { onTick(); });
        timer_.start(tick);
    }
    ~DialogUser() { EXPECT_EQ(failed_, "") << "step not ready: " << failed_; }
    DialogUser(const DialogUser&) = delete;
    DialogUser& operator=(const DialogUser&) = delete;
    bool done() const { return next_ == steps_.size(); }

  private:
    void onTick() {
        if (done() || !failed_.empty()) return;
        if (steps_[next_].ready()) {
            steps_[next_++].act();
        } else if (std::chrono::steady_clock::now() > deadline_) {
            failed_ = steps_[next_].what;
            escape_();
        }
    }
    std::vector<Step> steps_;
    std::function<void()> escape_;
    std::chrono::steady_clock::time_point deadline_;
    std::size_t next_ = 0;
    std::string failed_;
    QTimer timer_;
};
