#pragma once
// The language of the texts shown to the user. The texts are written in the code and the
// panel files as the system has them (the libraries' Polish, the program's English); an
// English translation (ktr218user_en.qm, beside the panel files) replaces them when the
// user's language is English.
//
// KTR218USER_LANG=en asks for English, any other value for the original texts; without
// it the messages locale (LC_ALL, LC_MESSAGES, LANG) or the system's language decides.
// A missing translation file leaves the original texts.

// Marks a text where it is written down (a table, a constant) so that the translation
// tools find it; TranslatedText translates it where it is shown.
#define TRANSLATABLE(context, text) text

// 1 when the environment asks for English texts, else 0.
int EnglishTextsWanted(void);

// Puts the English translation in force (english 1) or the original texts (0). Returns 1
// when English texts are in force, 0 for the original texts.
int UseEnglishTexts(int english);

// The text in the language in force, UTF-8, valid until the process ends: the text
// itself when no translation is in force or the translation lacks it.
const char* TranslatedText(const char* context, const char* text);

// 1 while a translation is in force.
int TranslationInForce(void);
