#pragma once
// Notices of the libraries below the program: a message for the user, or a question
// with up to three answer buttons. Libraries show no windows of their own; the program
// connects these hooks to its popups, the command line to standard error. Without a
// hook a message goes to standard error and a question gets its escape answer.

struct NoticeQuestion {
    const char* title;
    const char* text;
    const char* buttons[3]; // labels; nullptr or "" when absent
    int enterAnswer;        // the answer of the Enter key
    int escapeAnswer;       // the answer of the Escape key; may be no button (e.g. -1)
};

using NoticeMessageHook = void (*)(const char* title, const char* text);
// Returns the button chosen (1..3) or the escape answer.
using NoticeQuestionHook = int (*)(const NoticeQuestion& question);

struct NoticeHooks {
    NoticeMessageHook message;   // nullptr: standard error
    NoticeQuestionHook question; // nullptr: the escape answer
};

// Installs the hooks; returns the ones installed before.
NoticeHooks SetNoticeHooks(NoticeHooks hooks);
// The hooks that write to standard error (the defaults).
NoticeHooks StderrNoticeHooks(void);

void ReportMessage(const char* title, const char* text);
int AskQuestion(const char* title, const char* text, const char* button1, const char* button2,
                const char* button3, int enterAnswer, int escapeAnswer);

// Programs with windows: notices become MessagePopup and GenericMessagePopup (of
// platform/userint.h). Defined in the platform's user-interface library.
void ConnectNoticesToPopups(void);
