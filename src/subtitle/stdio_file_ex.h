#pragma once
// Text files for the subtitle code, read and written line by line.
//
// Reader: the file is read through the one capped, non-blocking read of subtitle_text.h and decoded
// by its encoding rule: FF FE is UTF-16 little-endian, EF BB BF UTF-8 (each mark skipped), then the
// user's choice for the file, valid UTF-8, the detected encoding, and last the platform's 8-bit
// rule (UTF-8 with each invalid byte read as Windows-1252). Lines end at a line feed; a carriage return
// before it is removed. NUL characters are dropped (they are no text, and FFmpeg and libass would
// end the line or the whole script at the first one).
// Writer: with the UTF-8 code page (the only one the subtitle code uses) it writes EF BB BF before
// its first text and all text as UTF-8. It writes into a new file of its own beside the target
// and renames it over the target at Close, so a link planted under the target's name in a shared
// temporary folder is replaced, never written through; a file that failed to write, or was not
// closed, leaves the target as it was.
// One object per file, one thread at a time; no shared state.
#include <cstdio>
#include <string>

#include "subtitle/subtitle_text.h"

class CStdioFileEx {
public:
    CStdioFileEx() = default;
    ~CStdioFileEx();
    CStdioFileEx(const CStdioFileEx&) = delete;
    CStdioFileEx& operator=(const CStdioFileEx&) = delete;

    // Reads and decodes the whole file (subtitle files are small) by the encoding rule of
    // subtitle_text.h; encoding: one to use instead of the detection (empty: detect). False when it
    // is not a regular file, cannot be read or is larger than kMaxReadBytes.
    bool OpenRead(const std::wstring& path, const std::string& encoding = {});
    // The encoding the last OpenRead used ("UTF-8", "WINDOWS-1251", ...).
    const std::string& Encoding() const { return encoding_; }
    // Starts a new file that replaces path at Close. utf8: write the mark before the first text.
    bool OpenWrite(const std::wstring& path, bool utf8);
    // Next line without its end; false at the end of the file. A line longer than max_chars is
    // cut there (the rest of it is skipped).
    bool ReadString(std::wstring& line, std::size_t max_chars = std::wstring::npos);
    // Writes text as UTF-8 (mark first when set). False on a write error.
    bool WriteString(const std::wstring& text);
    bool WriteBytes(const std::string& utf8);
    // Flushes, closes and renames the new file over the target; false (target untouched) when a
    // write or the rename failed.
    bool Close();

    static constexpr std::size_t kMaxReadBytes = kMaxSubtitleFileBytes;

private:
    std::wstring text_;
    std::string encoding_;
    std::size_t pos_ = 0;
    bool reading_ = false;
    std::FILE* out_ = nullptr;
    bool utf8_ = false;
    bool wrote_mark_ = false;
    bool failed_ = false;
    std::string target_;  // file system path of the target
    std::string temp_;    // the new file being written
};
