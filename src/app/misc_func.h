#pragma once
// Formatting and text helpers shared by every module. Pure functions; any thread.
//
// Text on Linux: wide strings are std::wstring (UTF-32). "8-bit text in the ANSI code page" is
// UTF-8; when 8-bit input is not valid UTF-8, each invalid byte decodes as Windows-1252 so that
// files written on Windows still read and nothing is lost.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CMiscFunc {
public:
    // "%.2d:%.2d" or "%.2d:%.2d:%.2d".  75 -> 01:15, 3725 -> 01:02:05.
    static std::wstring FormatClock(int seconds);
    // "%.0fm" or "%.1fh".  61 -> 2m, 5400 -> 1.5h.
    static std::wstring FormatShortLength(int seconds);
    // 65000 -> 01:05, 3930000 -> 1:05:30.
    static std::wstring FormatDurationMs(std::int64_t milliseconds);
    // 1572864, 2 -> 1.50MB; 512 -> 512.
    static std::wstring FormatByteSize(std::int32_t bytes, int decimals);
    static std::wstring IntToText(int value);
};

// Tokens between runs of delimiter characters; empty tokens never occur.
void Split(const std::wstring& text, const std::wstring& delimiters, std::vector<std::wstring>& list);
void Split(const std::string& text, const std::string& delimiters, std::vector<std::string>& list);

// Wide -> 8-bit (UTF-8).  Both forms return the converted text by value here.
// Code points U+DC80..U+DCFF (how FromFsPath carries file-name bytes that are not UTF-8) become
// those raw bytes again, so a path found on disk converts back to the very same bytes.
std::string ToAnsiCopy(const std::wstring& text);
std::string ToThreadAnsi(const std::wstring& text);

// UTF-8 -> wide. A byte that starts no valid sequence (bad lead or continuation, overlong form,
// surrogate, beyond U+10FFFF, cut short) becomes undecodable(byte) and decoding goes on after it.
std::wstring DecodeUtf8(std::string_view bytes, char32_t (*undecodable)(unsigned char byte));
// 8-bit text (UTF-8, invalid bytes as Windows-1252) -> wide.
std::wstring FromAnsi(std::string_view bytes);
// Windows-1252 byte -> Unicode code point.
char32_t Windows1252ToUnicode(unsigned char byte);
// UTF-16LE bytes (no mark) -> wide; a lone surrogate becomes U+FFFD, except a lone U+DC80..U+DCFF,
// which is kept: that is how ToUtf16Le writes a file-name byte that is not UTF-8 (see below). An
// odd trailing byte is dropped.
std::wstring FromUtf16Le(std::string_view bytes);
// wide -> UTF-16LE bytes (no mark). U+DC80..U+DCFF (the bytes of a file name that are not UTF-8,
// see FromFsPath) are written as unpaired surrogates, as Windows' own wide strings may hold them,
// so such a name reads back as the same name; every other value that is no character becomes
// U+FFFD.
std::string ToUtf16Le(const std::wstring& text);
// Decodes a whole text file's bytes: FF FE mark -> UTF-16LE, otherwise 8-bit text as above.
// A UTF-8 mark is not special here (callers that want it stripped do so themselves).
std::wstring DecodeTextBytes(std::string_view bytes);

// Processes pending Qt events when called on the user-interface (QCoreApplication) thread; returns
// at once on any other thread or when there is no application object.
void PumpMessages();
// True while the Control key is held (Qt keyboard modifiers); false without a GUI application.
bool IsControlKeyDown();
