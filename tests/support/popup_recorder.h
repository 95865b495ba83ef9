#pragma once
// A popup handler for tests: records each popup's title and text and answers at once,
// as the Escape key would.
#include "platform/userint.h"

#include <string>
#include <vector>

struct RecordedPopup {
    std::string title;
    std::string text;
};

inline std::vector<RecordedPopup>& RecordedPopups() {
    static std::vector<RecordedPopup> popups;
    return popups;
}

inline int RecordPopup(const PopupRequest& request, char* answer, int answerSize) {
    RecordedPopups().push_back(
        {request.title ? request.title : "", request.text ? request.text : ""});
    if (answer != nullptr && answerSize > 0) answer[0] = '\0';
    return request.kind == POPUP_GENERIC ? request.escapeButton : 0;
}
