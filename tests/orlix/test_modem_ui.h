#pragma once
// Driving the modem's dialogs offscreen as a user does: the visible panels' widgets by name,
// a user who acts step by step while a dialog runs its own event loop, and a record of the
// popups and notices shown meanwhile.
#include "platform/notice.h"
#include "platform/userint.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <ostream>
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

// Plays a user at a modal dialog: each step acts once its condition holds; a step that does
// not become ready within boundSeconds ends the dialog through `escape` and fails the test.
class DialogUser {
  public:
    struct Step {
        const char* what;
        std::function<bool()> ready;
        std::function<void()> act;
    };
    DialogUser(std::vector<Step> steps, std::function<void()> escape, double boundSeconds = 20)
        : steps_(std::move(steps)), escape_(std::move(escape)) {
        deadline_ = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(static_cast<int>(boundSeconds * 1000));
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start(5);
    }
    ~DialogUser() { EXPECT_EQ(failed_, "") << "step not ready: " << failed_; }
    bool done() const { return next_ == steps_.size(); }

  private:
    void tick() {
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
    std::size_t next_ = 0;
    std::string failed_;
    QTimer timer_;
    std::chrono::steady_clock::time_point deadline_;
};

// Popups (message and prompt) and notices, by title and text; a prompt is answered with the
// next of `answers` ("" when none is left).
struct ShownMessage {
    std::string title, text;
    bool operator==(const ShownMessage&) const = default;
};
inline void PrintTo(const ShownMessage& m, std::ostream* os) {
    *os << '"' << m.title << "\": \"" << m.text << '"';
}

inline std::vector<ShownMessage>& Messages() {
    static std::vector<ShownMessage> all;
    return all;
}
inline std::vector<std::string>& PromptAnswers() {
    static std::vector<std::string> answers;
    return answers;
}

inline int RecordAndAnswer(const PopupRequest& r, char* answer, int size) {
    Messages().push_back({r.title ? r.title : "", r.text ? r.text : ""});
    if (r.kind == POPUP_PROMPT && answer && size > 0) {
        std::string a;
        if (!PromptAnswers().empty()) {
            a = PromptAnswers().front();
            PromptAnswers().erase(PromptAnswers().begin());
        }
        std::snprintf(answer, static_cast<size_t>(size), "%s", a.c_str());
    }
    return r.kind == POPUP_GENERIC ? r.escapeButton : 0;
}

inline void RecordNotice(const char* title, const char* text) {
    Messages().push_back({title, text});
}

// Starts the engine once, and records every popup and notice of a test.
class RecordedUi {
  public:
    RecordedUi() {
        static char name[] = "tests_orlix";
        static char* argv[] = {name, nullptr};
        InitCVIRTE(1, argv);
        Messages().clear();
        PromptAnswers().clear();
        SetPopupHandler(RecordAndAnswer);
        old_ = SetNoticeHooks({RecordNotice, nullptr});
    }
    ~RecordedUi() {
        SetPopupHandler(nullptr);
        SetNoticeHooks(old_);
    }
    RecordedUi(const RecordedUi&) = delete;
    RecordedUi& operator=(const RecordedUi&) = delete;

  private:
    NoticeHooks old_{};
};
