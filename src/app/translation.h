#pragma once
// Translated user-visible texts, and loading the translations for the user's language.
//
// Every text a user sees is written in the code as its English source text, as a string literal in
// a call TvxTr("Context", "Source text") or, for tables, marked with QT_TRANSLATE_NOOP("Context",
// "Source text") and translated where shown with TvxTr(context, entry). lupdate finds TvxTr calls
// because tools/update-translations passes it -tr-function-alias translate+=TvxTr; the argument
// order is therefore the one of QCoreApplication::translate. Log lines and settings keys are never
// translated.
//
// Any thread may call TvxTr (Qt's translators are looked up under Qt's own lock); the loading runs
// once on the user-interface thread at start, before the first window.
#include <QtGlobal>
#include <vector>
#include <string>

// The translation of `source` (UTF-8) in `context` for the installed translators, as a wide string;
// the source itself when none has it. With n >= 0 the text is a plural form: %n becomes n written
// for the locale, and the translation's form is chosen by n.
std::wstring TvxTr(const char* context, const char* source, const char* disambiguation = nullptr, int n = -1);

// Installs, on the running QCoreApplication, the player's translation for the language of
// QLocale::system() (which follows LANGUAGE, LC_ALL, LC_MESSAGES and LANG as Qt reads them) and
// Qt's own qtbase translation from QLibraryInfo's translations folder. The player's .qm files are
// embedded as Qt resources (":/translations/tvx_<lang>.qm"). English, or a language without a
// translation, installs nothing of the player's. Returns the name of the loaded player translation
// ("de", "es") or an empty string. Calling it again replaces what an earlier call installed.
std::string LoadTvxTranslations();

// `text` (numbers written in C style, "1.5MB", "29.9 fps") with each '.' between two digits
// written as the decimal separator of the current QLocale (the user's: "1,5MB" in German).
std::wstring WithLocaleDecimalPoint(std::wstring text);

// `pattern` with each %1 ... %9 replaced by the argument of that number (1-based), in one pass, so
// an argument's own "%2" stays as it is. Translated texts keep their arguments as numbered
// placeholders because word order differs between languages.
std::wstring TvxFormat(const std::wstring& pattern, const std::vector<std::wstring>& args);
