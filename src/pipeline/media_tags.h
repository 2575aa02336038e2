#pragma once
// The tags a music file carries (ID3v2, Vorbis comments, MP4 atoms, Matroska tags), as FFmpeg's
// demuxers hand them over in one dictionary per container and per stream, and the old ID3v1 block
// whose text has no declared encoding.
//
// Pure functions over a demuxer context or bytes; no shared state, any thread (the caller holds
// the probe's lock while it passes the probe's demuxer context).
#include <string>
#include <string_view>

struct AVFormatContext;

struct MediaTags {
    std::wstring title;
    std::wstring artist;
    std::wstring album;
    int track = 0;  // 0 when absent
    int year = 0;   // 0 when absent
    bool operator==(const MediaTags&) const = default;
};

// The container's tags, else those of stream `audio_index` (Ogg keeps its Vorbis comments on the
// stream). The artist falls back to the album artist.
MediaTags ReadMediaTags(const AVFormatContext* format, int audio_index);

// "7", "07/12", " 3 " -> the leading number; 0 when there is none.
int ParseTrackNumber(std::string_view text);
// "1999", "1999-05-01", "1999-05-01T10:00:00Z" -> 1999; 0 unless the text starts with four digits.
int ParseYear(std::string_view text);

// The 128-byte ID3v1 block at a file's end: "TAG", 30 bytes of title, artist and album, 4 of
// year, 28 or 30 of comment (ID3v1.1 puts the track number in the last two), 1 of genre. Fields
// are the raw bytes up to the first NUL, trailing spaces cut.
struct Id3v1Fields {
    std::string title;
    std::string artist;
    std::string album;
    std::string year;
    int track = 0;
};
bool ParseId3v1(std::string_view block, Id3v1Fields& fields);

// Replaces the title, artist and album that came from an ID3v1 block (the demuxer read its bytes
// as they are, or as Latin-1) by the block's text decoded with the subtitles' encoding rule
// (UTF-8 first, then uchardet's guess over the three fields together, Windows-1252 last): the
// block names no encoding, and the guess needs every byte it can get. A value that differs from
// the block's (it came from a newer tag) is kept.
void MendId3v1Text(MediaTags& tags, const Id3v1Fields& fields);

// Reads the last 128 bytes of the regular file fsPath; false without an ID3v1 block there.
bool ReadId3v1Block(const std::string& fsPath, Id3v1Fields& fields);
