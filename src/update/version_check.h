#pragma once
// The pure rules of the update check: the channel, the request name, whether an answer is an
// acceptable installer file name, and the version decision. No I/O except IsNewer(name), which
// reads the version file. Any thread.
#include <string>

// Beta when the version text ends with "beta" (ignoring case).
bool IsBetaVersion(const std::wstring& versionText);

// "retrieve_latest_tvx", with "_beta" on the beta channel.
std::wstring LatestRequestName(bool beta);

// The answer of the latest-version request names a file in our Installer folder, so it must be
// exactly one plain name: not empty, no "/", "\", ":" or "..", no control character (C0, DEL, C1),
// no Unicode format character (category Cf: bidi overrides and isolates, zero-width characters,
// which make the name the user is shown read otherwise than the file it is) and no leading dot
// (no hidden files, nothing that reads as "." or "..").
bool IsAcceptedInstallerName(const std::wstring& name);
// Unicode general category Cf (Format), by Qt's character data.
bool IsFormatCharacter(wchar_t c);

// True when the version carried by the installer name (between its last "_" and its last ".")
// is greater than the current version, compared major, minor, build. A " beta" suffix of the
// current version takes no part. Fewer than three parts on either side: false.
bool IsNewer(const std::wstring& installerFileName, const std::wstring& currentVersion);
// The same against the version text of this installation (TVX.ini in the program folder).
bool IsNewer(const std::wstring& installerFileName);

// The upgrader's file name in the program folder and in the Installer folder.
std::wstring UpgraderFileName();
