/*
 * Turns durations, byte counts and integers into display text, splits strings, and converts text
 * between wide strings and UTF-8, Windows-1252 or UTF-16LE bytes. The converters treat one wchar_t
 * as one whole code point, so surrogate pairs exist only on the UTF-16 byte side. Text that cannot
 * be represented is replaced rather than reported, so no conversion has a failure result. Wide
 * characters U+DC80..U+DCFF are the exception to that replacement: both encoders and the UTF-16
 * reader let them through, which keeps odd file names intact.
 */
#include "app/misc_func.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>

namespace {

// The result has to fit 127 characters plus the terminator. vswprintf returns a negative number
// when it does not, and the caller then gets an empty string, not a shortened one.
std::wstring Printf(const wchar_t* format, ...) {
    wchar_t buf[128];
    va_list args;
    va_start(args, format);
    int n = std::vswprintf(buf, sizeof buf / sizeof buf[0], format, args);
    va_end(args);
    return n < 0 ? std::wstring() : std::wstring(buf, static_cast<std::size_t>(n));
}

// Runs of delimiters count as one and no empty item is produced: "a,,b," split at "," gives "a"
// and "b". Items are appended, so whatever the list already holds stays.
template <class String>
void SplitImpl(const String& text, const String& delimiters, std::vector<String>& list) {
    typename String::size_type pos = 0;
    while (true) {
        auto begin = text.find_first_not_of(delimiters, pos);
        if (begin == String::npos) return;
        auto end = text.find_first_of(delimiters, begin);
        if (end == String::npos) {
            list.push_back(text.substr(begin));
            return;
        }
        list.push_back(text.substr(begin, end - begin));
        pos = end;
    }
}

// U+DC80..U+DCFF: a file-name byte that is not UTF-8, carried through a wide string (FromFsPath).
bool IsEscapedFileNameByte(char32_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

void AppendUtf8(std::string& out, char32_t c) {
    // U+DC80..U+DCFF carry the bytes of a file name that were not UTF-8 (see FromFsPath): they go
    // back out as those bytes, so such a name reaches open(), FFmpeg or a log line unchanged.
    if (IsEscapedFileNameByte(c)) {
        // U+DCE9 becomes the single byte E9.
        out += static_cast<char>(c - 0xDC00);
        return;
    }
    // Has to follow the escape test above, because the escape range lies inside the surrogate
    // range and would be replaced here too.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC takes this branch and becomes E2 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

// The hour part appears only from one hour up: 65 gives "01:05", 3725 gives "01:02:05".
std::wstring CMiscFunc::FormatClock(int seconds) {
    int h = seconds / 3600, rest = seconds % 3600, m = rest / 60, s = rest % 60;
    if (h <= 0) return Printf(L"%.2d:%.2d", m, s);
    return Printf(L"%.2d:%.2d:%.2d", h, m, s);
}

std::wstring CMiscFunc::FormatShortLength(int seconds) {
    int h = seconds / 3600, rest = seconds % 3600, m = rest / 60, s = rest % 60;
    if (h > 0) {
        // Leftover seconds are dropped here: 5400 gives "1.5h".
        float value = static_cast<float>(h) + static_cast<float>(m) / 60.0f;
        return Printf(L"%.1fh", static_cast<double>(value));
    }
    // A started minute counts as a full one, so 61 gives "2m" and 3599 gives "60m"; 0 stays "0m".
    int minutes = m + (s > 0 ? 1 : 0);
    return Printf(L"%.0fm", static_cast<double>(minutes));
}

// Fractions of a second are cut, not rounded, and hours carry no leading zero: 3725999 gives
// "1:02:05".
std::wstring CMiscFunc::FormatDurationMs(std::int64_t milliseconds) {
    std::int64_t total_seconds = milliseconds / 1000;
    std::int64_t total_minutes = total_seconds / 60;
    int s = static_cast<int>(total_seconds % 60);
    int m = static_cast<int>(total_minutes % 60);
    long long h = total_minutes / 60;
    std::wstring text;
    if (h > 0) text = Printf(L"%lld:", h);
    text += Printf(L"%.2d:", m);
    text += Printf(L"%.2d", s);
    return text;
}

std::wstring CMiscFunc::FormatByteSize(std::int32_t bytes, int decimals) {
    wchar_t number_format[16];
    // Builds the format for the chosen precision first; decimals = 1 yields "%.1f".
    std::swprintf(number_format, 16, L"%c.%df", L'%', decimals);
    double kilo = static_cast<double>(bytes) / 1024.0;
    double mega = kilo / 1024.0;
    double giga = mega / 1024.0;
    wchar_t buf[64];
    // A unit is used once its whole part is at least 1, tested before rounding: with one decimal
    // 1536 gives "1.5KB", but 1048575 gives "1024.0KB". Negative counts fail all three tests and
    // print as plain numbers.
    if (static_cast<long long>(giga) > 0) {
        std::swprintf(buf, 64, number_format, giga);
        return std::wstring(buf) + L"GB";
    }
    if (static_cast<long long>(mega) > 0) {
        std::swprintf(buf, 64, number_format, mega);
        return std::wstring(buf) + L"MB";
    }
    if (static_cast<long long>(kilo) > 0) {
        std::swprintf(buf, 64, number_format, kilo);
        return std::wstring(buf) + L"KB";
    }
    return Printf(L"%d", bytes);
}

std::wstring CMiscFunc::IntToText(int value) { return Printf(L"%d", value); }

void Split(const std::wstring& text, const std::wstring& delimiters, std::vector<std::wstring>& list) {
    SplitImpl(text, delimiters, list);
}

void Split(const std::string& text, const std::string& delimiters, std::vector<std::string>& list) {
    SplitImpl(text, delimiters, list);
}

std::string ToAnsiCopy(const std::wstring& text) { return ToThreadAnsi(text); }

std::string ToThreadAnsi(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) AppendUtf8(out, static_cast<char32_t>(c));
    return out;
}

char32_t Windows1252ToUnicode(unsigned char byte) {
    // 0x80..0x9F differ from Latin-1; the five undefined positions map to the C1 controls of the
    // same value, as Windows' own conversion does.
    static const char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                       0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // Outside this range the byte value already is the code point. Inside it, 0x93 reads entry 19,
    // U+201C.
    if (byte >= 0x80 && byte <= 0x9F) return kHigh[byte - 0x80];
    return byte;
}

// Strict decoder: each byte that does not start a valid sequence is handed to the callback, whose
// result takes its place in the text.
std::wstring DecodeUtf8(std::string_view bytes, char32_t (*undecodable)(unsigned char byte)) {
    std::wstring out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size(), i = 0;
    while (i < n) {
        unsigned char b = p[i];
        if (b < 0x80) {
            out += static_cast<wchar_t>(b);
            ++i;
            continue;
        }
        // Stays 0 for a stray continuation byte or a lead of F8 and above, which makes the
        // sequence fail below.
        int extra = 0;
        char32_t c = 0, min = 0;
        if ((b & 0xE0) == 0xC0) {
            extra = 1;
            c = b & 0x1F;
            min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            c = b & 0x0F;
            min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            c = b & 0x07;
            min = 0x10000;
        }
        // The last continuation byte must lie inside the input; this check keeps the loop from
        // reading past the end.
        bool ok = extra > 0 && i + static_cast<std::size_t>(extra) < n;
        for (int k = 1; ok && k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (p[i + k] & 0x3F);
        }
        // Rejects overlong forms (C0 80) and encoded surrogates. ED B2 80 would otherwise decode
        // to U+DC80 and be mistaken for an escaped byte.
        if (ok && (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
        if (ok) {
            out += static_cast<wchar_t>(c);
            i += static_cast<std::size_t>(extra) + 1;
        } else {
            out += static_cast<wchar_t>(undecodable(b));
            // Only the lead byte is consumed, so the bytes after it are examined afresh: E9 61
            // gives the callback's result for E9, then "a".
            ++i;
        }
    }
    return out;
}

// Valid UTF-8 wins, and the Windows-1252 fallback applies byte by byte, so one bad byte does not
// change how the rest is read.
std::wstring FromAnsi(std::string_view bytes) { return DecodeUtf8(bytes, Windows1252ToUnicode); }

std::wstring FromUtf16Le(std::string_view bytes) {
    std::wstring out;
    out.reserve(bytes.size() / 2);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    // An odd byte at the end is ignored.
    std::size_t units = bytes.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        char32_t u = p[2 * i] | (p[2 * i + 1] << 8);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            char32_t lo = p[2 * i + 2] | (p[2 * i + 3] << 8);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                // D83D DE00 joins to U+1F600; the extra increment skips the low half.
                out += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                ++i;
                continue;
            }
        }
        // Reached only by units that form no pair; a lone surrogate is replaced unless it is an
        // escaped file-name byte.
        if (u >= 0xD800 && u <= 0xDFFF && !IsEscapedFileNameByte(u)) u = 0xFFFD;
        out += static_cast<wchar_t>(u);
    }
    return out;
}

// Writes no byte-order mark; CIniDocument::Serialize puts FF FE in front itself.
std::string ToUtf16Le(const std::wstring& text) {
    std::string out;
    out.reserve(text.size() * 2);
    auto put = [&out](char32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>((u >> 8) & 0xFF);
    };
    for (wchar_t wc : text) {
        char32_t c = static_cast<char32_t>(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF && !IsEscapedFileNameByte(c))) c = 0xFFFD;
        if (c >= 0x10000) {
            // The reverse of the joining in FromUtf16Le: U+1F600 leaves F600, split into D83D and
            // DE00.
            c -= 0x10000;
            put(0xD800 + (c >> 10));
            put(0xDC00 + (c & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

// Only the FF FE mark is recognised and dropped; all other input is read as 8-bit text.
std::wstring DecodeTextBytes(std::string_view bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE)
        return FromUtf16Le(bytes.substr(2));
    return FromAnsi(bytes);
}
