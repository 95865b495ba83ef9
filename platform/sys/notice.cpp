/*
 * Sends messages and questions through a replaceable pair of hooks, which write to standard error
 * until SetNoticeHooks installs others. Null title and text strings reach a hook as empty strings.
 */
#include "platform/notice.h"

#include <cstdio>

namespace {

const char* OrEmpty(const char* text) {
    return text ? text : "";
}

void MessageToStderr(const char* title, const char* text) {
    std::fprintf(stderr, "%s: %s\n", OrEmpty(title), OrEmpty(text));
}

// Nobody can answer on standard error: the question is told and answered as by Escape.
int QuestionToStderr(const NoticeQuestion& q) {
    MessageToStderr(q.title, q.text);
    return q.escapeAnswer;
}

NoticeHooks g_hooks = {MessageToStderr, QuestionToStderr};

} // namespace

NoticeHooks StderrNoticeHooks(void) {
    return {MessageToStderr, QuestionToStderr};
}

NoticeHooks SetNoticeHooks(NoticeHooks hooks) {
    NoticeHooks old = g_hooks;
    // A null hook falls back to the standard-error one, so no call goes through a null pointer.
    // Passing the returned old pair back restores it.
    g_hooks.message = hooks.message ? hooks.message : MessageToStderr;
    g_hooks.question = hooks.question ? hooks.question : QuestionToStderr;
    return old;
}

void ReportMessage(const char* title, const char* text) {
    g_hooks.message(OrEmpty(title), OrEmpty(text));
}

int AskQuestion(const char* title, const char* text, const char* button1, const char* button2,
                const char* button3, int enterAnswer, int escapeAnswer) {
    NoticeQuestion q{
        OrEmpty(title), OrEmpty(text), {button1, button2, button3}, enterAnswer, escapeAnswer};
    return g_hooks.question(q);
}
