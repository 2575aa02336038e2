#pragma once
// Screenshots: where they go and what they are called, and what the player says afterwards. The
// picture itself is taken by the playback controller (TakeScreenshot) from the video renderer at
// the video's own size, subtitles included, and is converted, encoded and written by
// CScreenshotWriter (screenshot_writer.h) on its own thread.
//
// Threads: pure functions, any thread.
#include <string>

#include "platform/hresult.h"

// What a screenshot came to: the file written, or why nothing was.
struct ScreenshotResult {
    bool saved = false;
    std::wstring path;   // the PNG written (saved)
    std::wstring error;  // a short reason (not saved)
};

// The folder screenshots go to: a "Tavix" folder in the user's pictures folder (XDG_PICTURES_DIR
// of the user directories, ~/Pictures without them); trailing "/". Empty without a home.
std::wstring ScreenshotFolder();
// "<file name without extension>_HH-MM-SS.mmm.png" for the media file and position (rounded down
// to the millisecond); hours grow past 99 as needed. "screenshot" stands for a name that is empty.
std::wstring ScreenshotFileName(const std::wstring& mediaPath, REFERENCE_TIME position);
// The n-th name to try for a file that exists already: the name itself for n = 1, then
// "<stem>_2.png", "<stem>_3.png" ...
std::wstring NumberedScreenshotName(const std::wstring& fileName, int n);
// The message shown over the video: "Screenshot: <path>" (a path inside `home` written from "~",
// so the name fits over a small window) or "Screenshot failed: <reason>".
std::wstring ScreenshotMessage(const ScreenshotResult& result, const std::wstring& home = std::wstring());
// The user's home folder ($HOME) without a trailing "/"; empty when unknown.
std::wstring HomeFolderPath();
