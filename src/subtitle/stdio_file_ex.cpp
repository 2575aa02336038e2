#include "subtitle/stdio_file_ex.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include <stdlib.h>
#include <unistd.h>

#include "app/file_path.h"
#include "app/misc_func.h"

CStdioFileEx::~CStdioFileEx() {
    // A file still open here was not finished: it never replaces its target.
    if (out_ != nullptr) failed_ = true;
    Close();
}

bool CStdioFileEx::OpenRead(const std::wstring& path, const std::string& encoding) {
    Close();
    std::string bytes;
    if (!ReadSubtitleBytes(path, bytes)) return false;
    text_ = DecodeSubtitleBytes(bytes, encoding, encoding_);
    // NUL is no text in any subtitle format, and every consumer down the line (FFmpeg's decoder
    // packet, libass's script parser) stops at the first one: a stray NUL would drop the rest of
    // a line or of the whole script.
    text_.erase(std::remove(text_.begin(), text_.end(), L'\0'), text_.end());
    pos_ = 0;
    reading_ = true;
    return true;
}

bool CStdioFileEx::OpenWrite(const std::wstring& path, bool utf8) {
    Close();
    target_ = ToFsPath(path);
    if (target_.empty()) return false;
    // The text goes to a new file of our own beside the target (mkstemp: created exclusively,
    // mode 0600) and is renamed over the target at Close. The temporary folder is shared: opening
    // the target itself would follow a link another user planted there and truncate whatever it
    // points to; rename replaces the name and never writes through it.
    std::string temp = target_ + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    out_ = fdopen(fd, "wb");
    if (out_ == nullptr) {
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    temp_ = temp;
    utf8_ = utf8;
    wrote_mark_ = false;
    failed_ = false;
    return true;
}

bool CStdioFileEx::ReadString(std::wstring& line, std::size_t max_chars) {
    if (!reading_ || pos_ >= text_.size()) return false;
    std::size_t end = text_.find(L'\n', pos_);
    if (end == std::wstring::npos) end = text_.size();
    line.assign(text_, pos_, std::min(end - pos_, max_chars));
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    pos_ = end < text_.size() ? end + 1 : end;
    return true;
}

bool CStdioFileEx::WriteBytes(const std::string& utf8) {
    if (out_ == nullptr) return false;
    if (utf8_ && !wrote_mark_) {
        wrote_mark_ = true;
        if (std::fwrite("\xEF\xBB\xBF", 1, 3, out_) != 3) failed_ = true;
    }
    if (!utf8.empty() && std::fwrite(utf8.data(), 1, utf8.size(), out_) != utf8.size()) failed_ = true;
    return !failed_;
}

bool CStdioFileEx::WriteString(const std::wstring& text) { return WriteBytes(ToAnsiCopy(text)); }

bool CStdioFileEx::Close() {
    bool ok = true;
    if (out_ != nullptr) {
        if (std::fclose(out_) != 0) failed_ = true;
        out_ = nullptr;
        if (!failed_ && std::rename(temp_.c_str(), target_.c_str()) != 0) failed_ = true;
        if (failed_) ::unlink(temp_.c_str());
        temp_.clear();
        ok = !failed_;
    }
    reading_ = false;
    text_.clear();
    pos_ = 0;
    return ok;
}
