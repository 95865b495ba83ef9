// The English translation: one QTranslator, installed on Qt's application object.
#include "platform/translation.h"

#include "platform/files.h"

#include <QCoreApplication>
#include <QLocale>
#include <QString>
#include <QTranslator>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace {

const char kTranslationFile[] = "ktr218user_en.qm";

QTranslator* g_translator = nullptr;
bool g_inForce = false;

bool NameIsEnglish(const char* name) {
    return name && std::strncmp(name, "en", 2) == 0 &&
           (name[2] == '\0' || std::strchr("_.@", name[2]) != nullptr);
}

// The first of LC_ALL, LC_MESSAGES and LANG that is set, as the C library takes them.
const char* MessagesLocale() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (value && *value) return value;
    }
    return nullptr;
}

void Remove() {
    if (!g_translator) return;
    if (QCoreApplication::instance()) QCoreApplication::removeTranslator(g_translator);
    delete g_translator;
    g_translator = nullptr;
}

} // namespace

int EnglishTextsWanted(void) {
    if (const char* forced = std::getenv("KTR218USER_LANG"); forced && *forced)
        return NameIsEnglish(forced) ? 1 : 0;
    if (const char* messages = MessagesLocale()) return NameIsEnglish(messages) ? 1 : 0;
    return QLocale::system().language() == QLocale::English ? 1 : 0;
}

// The translator serves TranslatedText itself, so that a program without Qt's application
// object (the command line) has the texts too; with one, Qt's own lookups see it as well.
int UseEnglishTexts(int english) {
    Remove();
    g_inForce = false;
    if (!english) return 0;
    char path[MAX_PATHNAME_LEN];
    if (GetFullPathFromProject(kTranslationFile, path) != 0) return 0;
    auto* translator = new QTranslator;
    if (!translator->load(QString::fromUtf8(path))) {
        delete translator;
        return 0;
    }
    if (QCoreApplication::instance()) QCoreApplication::installTranslator(translator);
    g_translator = translator;
    g_inForce = true;
    return 1;
}

int TranslationInForce(void) {
    return g_inForce ? 1 : 0;
}

const char* TranslatedText(const char* context, const char* text) {
    if (!g_inForce || !text || !*text) return text;
    const QString found = g_translator->translate(context, text);
    if (found.isEmpty()) return text;
    const QByteArray translated = found.toUtf8();
    if (translated == text) return text;
    // Each distinct translation is kept once, so the pointer stays valid for the caller.
    static std::set<std::string> kept;
    static std::mutex guard;
    const std::lock_guard<std::mutex> lock(guard);
    return kept.insert(translated.toStdString()).first->c_str();
}
