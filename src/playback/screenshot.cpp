/*
 * Builds the folder, file names and message for screenshots as strings; no picture is written
 * here. NumberedScreenshotName derives further candidates from a name such as ScreenshotFileName
 * gives, and ScreenshotMessage needs its home path without a trailing slash, the form
 * HomeFolderPath returns.
 */
#include "playback/screenshot.h"

#include <cstdlib>
#include <cwchar>

#include "app/file_path.h"
#include "app/translation.h"

std::wstring ScreenshotFolder() {
    const std::wstring pictures = CFilePath(CFilePath::MyPictures).FullPath();
    if (pictures.empty()) return std::wstring();
    return pictures + L"Tavix/";
}

std::wstring ScreenshotFileName(const std::wstring& mediaPath, REFERENCE_TIME position) {
    std::wstring stem = CFilePath(mediaPath).Name();
    if (stem.empty()) stem = L"screenshot";
    // 10000 units of 100 ns make a millisecond: 37234567890 gives 3723456, written _01-02-03.456.
    // Negative positions count as 0.
    const long long ms = position > 0 ? position / 10000 : 0;
    wchar_t clock[48];
    std::swprintf(clock, std::size(clock), L"_%02lld-%02lld-%02lld.%03lld.png", ms / 3600000, ms / 60000 % 60,
                  ms / 1000 % 60, ms % 1000);
    return stem + clock;
}

std::wstring NumberedScreenshotName(const std::wstring& fileName, int n) {
    if (n <= 1) return fileName;
    const std::wstring suffix = L".png";
    std::wstring stem = fileName;
    // The suffix comes off first so the number lands before it: "a.png" with 2 becomes "a_2.png".
    if (stem.size() >= suffix.size() && stem.compare(stem.size() - suffix.size(), suffix.size(), suffix) == 0)
        stem.resize(stem.size() - suffix.size());
    return stem + L"_" + std::to_wstring(n) + suffix;
}

std::wstring ScreenshotMessage(const ScreenshotResult& result, const std::wstring& home) {
    if (!result.saved) return TvxFormat(TvxTr("Screenshot", "Screenshot failed: %1"), {result.error});
    std::wstring path = result.path;
    // The slash test keeps home "/home/al" from matching "/home/alan/x.png"; the size test keeps
    // that index inside the path.
    if (!home.empty() && home != L"/" && path.size() > home.size() && path.compare(0, home.size(), home) == 0 &&
        path[home.size()] == L'/')
        path = L"~" + path.substr(home.size());
    return TvxFormat(TvxTr("Screenshot", "Screenshot: %1"), {path});
}

std::wstring HomeFolderPath() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return std::wstring();
    std::wstring path = FromFsPath(home);
    while (path.size() > 1 && path.back() == L'/') path.pop_back();
    return path;
}
