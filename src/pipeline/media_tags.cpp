/*
 * Turns a demuxer's tag dictionaries into one set of title, artist, album, track and year, and
 * repairs text that came from an ID3v1 block. ReadMediaTags fills the set from FFmpeg's metadata.
 * On a separate path, ReadId3v1Block reads the file's tail and has ParseId3v1 cut it into raw
 * fields. MendId3v1Text needs both results: it decodes the raw fields and overwrites the values
 * that still match them. Nothing is kept between calls.
 */
#include "pipeline/media_tags.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "app/misc_func.h"
#include "app/regular_file.h"
#include "subtitle/subtitle_text.h"

namespace {

constexpr std::size_t kId3v1Size = 128;

// An empty value counts as missing, so Find goes on to the next key or dictionary instead of
// settling for a blank.
const char* Lookup(const AVDictionary* tags, const char* key) {
    const AVDictionaryEntry* e = av_dict_get(tags, key, nullptr, 0);  // keys match in any case
    return e && e->value && e->value[0] ? e->value : nullptr;
}

// The first of `keys` that the container has, else the first the stream has.
const char* Find(const AVFormatContext* format, const AVDictionary* stream, std::initializer_list<const char*> keys) {
    // The dictionary is the outer loop, so a container's "performer" beats a stream's "artist". A
    // null stream dictionary simply has no entries.
    for (const AVDictionary* tags : {static_cast<const AVDictionary*>(format->metadata), stream})
        for (const char* key : keys)
            if (const char* value = Lookup(tags, key)) return value;
    return nullptr;
}

std::string Field(std::string_view bytes) {
    // Without a NUL, find gives npos and substr keeps the whole field, as for a title that fills
    // its 30 bytes.
    std::string text(bytes.substr(0, bytes.find('\0')));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string Latin1ToUtf8(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // Latin-1 codes equal Unicode's, so two bytes are enough: 0xE9 becomes 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool HasHighBytes(std::string_view bytes) {
    // Read as unsigned: where char is signed, a byte such as 0xE9 would be negative and fail the
    // test.
    for (unsigned char c : bytes)
        if (c >= 0x80) return true;
    return false;
}

}  // namespace

int ParseTrackNumber(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ') ++at;
    int number = 0;
    bool any = false;
    // The bound is tested before each digit, which keeps the int from overflowing: "1234567" stops
    // at 123456.
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && number < 100000; ++at) {
        number = number * 10 + (text[at] - '0');
        any = true;
    }
    return any ? number : 0;
}

int ParseYear(std::string_view text) {
    if (text.size() < 4) return 0;
    int year = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return 0;
        year = year * 10 + (text[i] - '0');
    }
    if (text.size() > 4 && std::isdigit(static_cast<unsigned char>(text[4]))) return 0;  // "19990" is no year
    return year;
}

MediaTags ReadMediaTags(const AVFormatContext* format, int audio_index) {
    MediaTags tags;
    if (!format) return tags;
    const AVDictionary* stream = nullptr;
    // An index outside the streams, such as -1, leaves `stream` null, and only the container's
    // tags are searched.
    if (audio_index >= 0 && static_cast<unsigned>(audio_index) < format->nb_streams)
        stream = format->streams[audio_index]->metadata;
    auto text = [](const char* value) { return value ? FromAnsi(value) : std::wstring(); };
    tags.title = text(Find(format, stream, {"title"}));
    tags.artist = text(Find(format, stream, {"artist", "album_artist", "performer"}));
    tags.album = text(Find(format, stream, {"album"}));
    if (const char* track = Find(format, stream, {"track", "tracknumber"})) tags.track = ParseTrackNumber(track);
    if (const char* date = Find(format, stream, {"date", "year", "date_released", "creation_time"}))
        tags.year = ParseYear(date);
    return tags;
}

bool ParseId3v1(std::string_view block, Id3v1Fields& fields) {
    // Cleared before the check, so a rejected block cannot leave an earlier file's values behind.
    fields = Id3v1Fields();
    if (block.size() != kId3v1Size || block.substr(0, 3) != "TAG") return false;
    fields.title = Field(block.substr(3, 30));
    fields.artist = Field(block.substr(33, 30));
    fields.album = Field(block.substr(63, 30));
    fields.year = Field(block.substr(93, 4));
    // ID3v1.1: a zero byte before the comment's last byte makes that byte the track number.
    if (block[125] == '\0' && block[126] != '\0') fields.track = static_cast<unsigned char>(block[126]);
    return true;
}

void MendId3v1Text(MediaTags& tags, const Id3v1Fields& fields) {
    const std::string joined = fields.title + '\n' + fields.artist + '\n' + fields.album;
    if (!HasHighBytes(joined)) return;  // plain ASCII reads the same in every encoding
    std::string encoding;
    const std::wstring decoded = DecodeSubtitleBytes(joined, std::string(), encoding);
    // Starts with one part, so the two separators make three even when fields are empty.
    std::vector<std::wstring> parts(1);
    for (wchar_t c : decoded) {
        if (c == L'\n')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    // A newline inside a field would shift the parts against their slots; the tags then stay as
    // they are.
    if (parts.size() != 3) return;
    const std::pair<std::wstring*, const std::string*> slots[] = {
        {&tags.title, &fields.title}, {&tags.artist, &fields.artist}, {&tags.album, &fields.album}};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string& raw = *slots[i].second;
        std::wstring& value = *slots[i].first;
        if (raw.empty() || !HasHighBytes(raw)) continue;
        // The demuxer's reading of these very bytes, whichever way it read them.
        if (value == FromAnsi(raw) || value == FromAnsi(Latin1ToUtf8(raw))) value = parts[i];
    }
}

bool ReadId3v1Block(const std::string& fsPath, Id3v1Fields& fields) {
    const int fd = OpenRegularFileForReading(fsPath);
    if (fd < 0) return false;
    struct stat st {};
    char block[kId3v1Size];
    bool read_all = false;
    // The size test keeps the offset from going negative; a file of exactly 128 bytes is read from
    // 0. A short read counts as failure.
    if (::fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(kId3v1Size))
        read_all = ::pread(fd, block, kId3v1Size, st.st_size - static_cast<off_t>(kId3v1Size)) ==
                   static_cast<ssize_t>(kId3v1Size);
    ::close(fd);
    // After a failed open or read ParseId3v1 is not reached, and `fields` keeps its former
    // contents.
    return read_all && ParseId3v1(std::string_view(block, kId3v1Size), fields);
}
