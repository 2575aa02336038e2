// The translated-text helpers without a translator installed: the English source comes back,
// placeholders are filled in one pass, plural texts get their count.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <string>
#include <vector>

#include "app/translation.h"

namespace {

struct FormatCase {
    const wchar_t* pattern;
    std::vector<std::wstring> args;
    const wchar_t* expected;
};

TEST(TvxFormat, FillsNumberedPlaceholdersInOnePass) {
    const FormatCase cases[] = {
        {L"Volume: %1%", {L"80"}, L"Volume: 80%"},
        {L"A-B loop: %1 - %2", {L"00:01", L"00:05"}, L"A-B loop: 00:01 - 00:05"},
        {L"%2 before %1", {L"one", L"two"}, L"two before one"},
        {L"%1 and %1", {L"x"}, L"x and x"},
        // An argument's own placeholder text is not filled again.
        {L"%1 then %2", {L"50%2", L"b"}, L"50%2 then b"},
        // A placeholder without an argument, and percent signs that are none, stay.
        {L"%1 %3 100% %n %", {L"a", L"b"}, L"a %3 100% %n %"},
        {L"", {L"unused"}, L""},
    };
    for (const FormatCase& c : cases) {
        std::wstring got = TvxFormat(c.pattern, c.args);
        EXPECT_EQ(got, c.expected) << std::string(got.begin(), got.end());
    }
}

TEST(TvxTr, WithoutTranslationGivesTheSourceAndThePluralCount) {
    int argc = 1;
    char name[] = "translation_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    EXPECT_EQ(TvxTr("CMainMenu", "Open &File..."), L"Open &File...");
    EXPECT_EQ(TvxTr("CMainWnd", "Caf\u00e9 \u2014 ok"), L"Caf\u00e9 \u2014 ok");  // UTF-8 source
    EXPECT_EQ(TvxTr("Any", "%n file(s)", nullptr, 3), L"3 file(s)");
}

// Numbers formatted in C style for the user take the locale's decimal separator; other dots stay.
TEST(WithLocaleDecimalPoint, UsesTheLocalesSeparatorBetweenDigitsOnly) {
    struct Case {
        QLocale::Language language;
        const wchar_t* text;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {QLocale::German, L"1.50MB", L"1,50MB"},
        {QLocale::German, L"29.9 fps", L"29,9 fps"},
        {QLocale::Spanish, L"1.5h", L"1,5h"},
        {QLocale::German, L"file.name 1.5. x", L"file.name 1,5. x"},
        {QLocale::German, L"512", L"512"},
        {QLocale::English, L"1.50MB", L"1.50MB"},
    };
    for (const Case& c : cases) {
        QLocale::setDefault(QLocale(c.language));
        const std::wstring got = WithLocaleDecimalPoint(c.text);
        EXPECT_EQ(got, c.expected) << std::string(got.begin(), got.end());
    }
    QLocale::setDefault(QLocale::c());
}

}  // namespace
