/*
 * Joins three trimmed values of an ini file's "Version" section into the version text; the call
 * without a path derives the program folder's file and passes it on, so one parser serves both.
 */
#include "app/tvx_names.h"

#include <cwctype>

#include "app/file_path.h"
#include "app/ini_document.h"

namespace {

std::wstring Trim(const std::wstring& s) {
    // Blank text ends with b equal to e, so the second loop does nothing and the result is empty.
    std::size_t b = 0, e = s.size();
    while (b < e && std::iswspace(static_cast<wint_t>(s[b]))) ++b;
    while (e > b && std::iswspace(static_cast<wint_t>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

}  // namespace

namespace tvx {

std::wstring GetVersionStringFrom(const std::wstring& versionFile) {
    // Read afresh on every call: nothing is cached.
    CIniDocument doc;
    doc.Read(versionFile);
    const CIniSection* section = doc.FindSection(L"Version");
    if (!section) return std::wstring();
    std::wstring text = Trim(section->GetValue(L"Major")) + L"." + Trim(section->GetValue(L"Minor")) + L"." +
                        Trim(section->GetValue(L"Build"));
    std::wstring beta = Trim(section->GetValue(L"Beta"));
    if (beta == L"1") text += L" beta";  // "1" has no case; compared ignoring case all the same
    return text;
}

std::wstring GetVersionString() {
    return GetVersionStringFrom(CFilePath(CFilePath::ProgramFolder).Folder() + Abbreviation() + L".ini");
}

}  // namespace tvx
