// The Windows build has no Qt, so it has no translator: the texts stay as the system has
// them (the English translation is a file for Qt's translator).
#include "platform/translation.h"

#include <cstdlib>
#include <cstring>

int EnglishTextsWanted(void) {
    const char* forced = std::getenv("KTR218USER_LANG");
    return forced && std::strncmp(forced, "en", 2) == 0 ? 1 : 0;
}

int UseEnglishTexts(int) {
    return 0;
}

int TranslationInForce(void) {
    return 0;
}

const char* TranslatedText(const char*, const char* text) {
    return text;
}
