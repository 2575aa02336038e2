/*
 * Fetches user-visible texts through Qt's translators and puts values into finished texts. Loading
 * builds both translators first, then swaps them into two file-level slots that have no lock of
 * their own, so calls to it must not overlap. The two text helpers leave those slots alone.
 */
#include "app/translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

std::wstring TvxTr(const char* context, const char* source, const char* disambiguation, int n) {
    return QCoreApplication::translate(context, source, disambiguation, n).toStdWString();
}

namespace {

// Owned here for the life of the process: a translator must outlive its installation.
std::unique_ptr<QTranslator> g_player;
std::unique_ptr<QTranslator> g_qt;

// The old translator is uninstalled before the assignment destroys it; a null next just empties
// the slot.
void Replace(std::unique_ptr<QTranslator>& slot, std::unique_ptr<QTranslator> next) {
    if (slot) QCoreApplication::removeTranslator(slot.get());
    slot = std::move(next);
    if (slot) QCoreApplication::installTranslator(slot.get());
}

}  // namespace

std::string LoadTvxTranslations() {
    const QLocale locale = QLocale::system();
    // QTranslator::load(locale, ...) walks the locale's ui languages (de_DE, de, ...) in order.
    auto player = std::make_unique<QTranslator>();
    const bool havePlayer =
        player->load(locale, QStringLiteral("tvx"), QStringLiteral("_"), QStringLiteral(":/translations"));
    auto qt = std::make_unique<QTranslator>();
    const bool haveQt = qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                                 QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // A failed load passes null, which also drops the translator of an earlier call. Qt searches
    // the latest installed first, so qtbase comes before the player's.
    Replace(g_player, havePlayer ? std::move(player) : nullptr);
    Replace(g_qt, haveQt ? std::move(qt) : nullptr);
    return havePlayer ? g_player->language().toStdString() : std::string();
}

std::wstring WithLocaleDecimalPoint(std::wstring text) {
    const QString point = QLocale().decimalPoint();
    if (point.size() != 1 || point[0] == QLatin1Char('.')) return text;
    const auto digit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
    // Both neighbours must exist; i + 1 also avoids the wrap of size() - 1 on empty text.
    for (std::size_t i = 1; i + 1 < text.size(); ++i)
        if (text[i] == L'.' && digit(text[i - 1]) && digit(text[i + 1])) text[i] = static_cast<wchar_t>(point[0].unicode());
    return text;
}

std::wstring TvxFormat(const std::wstring& pattern, const std::vector<std::wstring>& args) {
    std::wstring out;
    out.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const wchar_t c = pattern[i];
        if (c == L'%' && i + 1 < pattern.size() && pattern[i + 1] >= L'1' && pattern[i + 1] <= L'9') {
            const std::size_t n = static_cast<std::size_t>(pattern[i + 1] - L'1');
            // "%2" gives index 1. Without such an argument the placeholder stays as written; "%10"
            // is "%1" followed by "0".
            if (n < args.size()) {
                out += args[n];
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}
