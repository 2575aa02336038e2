#pragma once
// The product's fixed names and its version text. Any thread.
#include <string>

namespace tvx {
inline const wchar_t* Abbreviation() { return L"TVX"; }
inline const wchar_t* ProductName() { return L"Tavix Media Player"; }
inline const wchar_t* WindowClassName() { return L"TavixMediaPlayer2"; }
// "Major.Minor.Build" (+ " beta") read from TVX.ini in the program folder on every call; empty when
// the file has no "Version" section.
std::wstring GetVersionString();
// Same, from an explicit version file path (tests, Patchwell).
std::wstring GetVersionStringFrom(const std::wstring& versionFile);
}  // namespace tvx
