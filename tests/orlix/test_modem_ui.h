#pragma once
// Driving the modem's dialogs offscreen as a user does: the visible panels' widgets by name,
// a user who acts step by step while a dialog runs its own event loop, and a record of the
// popups and notices shown meanwhile.
#include "platform/notice.h"
#include "platform/userint.h"
#include "support/dialog_user.h"

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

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
