/*
 * Works out from text alone which request to send, whether an offered installer name is
 * acceptable, and whether it is newer than the installed version. Both IsNewer overloads end in
 * the two-argument one, which cuts the version out of the file name, parses both sides into three
 * numbers and compares them from the left. IsNewer does not apply IsAcceptedInstallerName, so a
 * caller that needs both rules has to call both.
 */
#include "update/version_check.h"

#include <QChar>

#include <climits>
#include <cwctype>
#include <vector>

#include "app/misc_func.h"
#include "app/tvx_names.h"

namespace {

std::wstring Lower(std::wstring s) {
    for (auto& c : s) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return s;
}

bool EndsWithBeta(const std::wstring& text) {
    // The length test comes first because size() - 4 is unsigned and would wrap for shorter text.
    return text.size() >= 4 && Lower(text.substr(text.size() - 4)) == L"beta";
}

// Leading blanks skipped, then decimal digits up to the first other character; 0 when there are
// none. Saturates instead of overflowing.
int ReadNumber(const std::wstring& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t' || text[i] == L'\n' || text[i] == L'\r' ||
                               text[i] == L'\v' || text[i] == L'\f'))
        ++i;
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // Tested after each digit, so value stays at or below INT_MAX * 10 + 9 and cannot overflow
        // long long.
        if (value > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(value);
}

// major, minor, build from "a.b.c..." (runs of dots are one separator); false with fewer parts.
bool ParseVersion(const std::wstring& text, int (&parts)[3]) {
    std::vector<std::wstring> list;
    Split(text, L".", list);
    if (list.size() < 3) return false;
    for (int i = 0; i < 3; ++i) parts[i] = ReadNumber(list[i]);
    return true;
}

}  // namespace

bool IsFormatCharacter(wchar_t c) {
    const auto code = static_cast<char32_t>(c);
    return code <= 0x10FFFF && QChar::category(code) == QChar::Other_Format;
}

bool IsBetaVersion(const std::wstring& versionText) { return EndsWithBeta(versionText); }

std::wstring LatestRequestName(bool beta) {
    std::wstring name = Lower(std::wstring(L"retrieve_latest_") + tvx::Abbreviation());
    if (beta) name += L"_beta";
    return name;
}

bool IsAcceptedInstallerName(const std::wstring& name) {
    if (name.empty() || name[0] == L'.') return false;
    if (name.find(L"..") != std::wstring::npos) return false;
    for (wchar_t c : name) {
        if (c == L'/' || c == L'\\' || c == L':') return false;
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) return false;
        if (IsFormatCharacter(c)) return false;
    }
    return true;
}

bool IsNewer(const std::wstring& installerFileName, const std::wstring& currentVersion) {
    std::wstring current = currentVersion;
    // Drops "beta" and the one character before it: "2.9.1 beta" becomes "2.9.1". A bare "beta"
    // becomes empty and then fails to parse.
    if (EndsWithBeta(current)) current.erase(current.size() >= 5 ? current.size() - 5 : 0);
    int have[3];
    if (!ParseVersion(current, have)) return false;

    // For "setup_2.9.1.run" the text runs from index 6 up to the dot at 11, giving "2.9.1".
    const std::size_t underscore = installerFileName.rfind(L'_');
    const std::size_t start = underscore == std::wstring::npos ? 0 : underscore + 1;
    const std::size_t dot = installerFileName.rfind(L'.');
    // No "." (or none after the last "_") leaves no version text.
    std::wstring text;
    if (dot != std::wstring::npos && dot >= start) text = installerFileName.substr(start, dot - start);
    int offered[3];
    if (!ParseVersion(text, offered)) return false;

    for (int i = 0; i < 3; ++i) {
        // The first differing part decides, as a number: 2.10.0 is newer than 2.9.5.
        if (offered[i] != have[i]) return offered[i] > have[i];
    }
    return false;
}

bool IsNewer(const std::wstring& installerFileName) { return IsNewer(installerFileName, tvx::GetVersionString()); }

std::wstring UpgraderFileName() { return L"Patchwell"; }
