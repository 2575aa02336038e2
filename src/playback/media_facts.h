#pragma once
// MediaInfoFacts: a plain record of the loaded item's media facts, for the information box. The
// playback controller fills it from the probe record of the item the engine holds, so the windows
// need neither the pipeline nor FFmpeg.
//
// Threads: GatherMediaInfoFacts runs on the user-interface thread. It takes the probe's lock for
// the whole read (playback goes on meanwhile; a decoder holds that lock only across one decode
// call), so a stream switch cannot free a decoder context while its name and figures are read.
#include <cstdint>
#include <string>
#include <vector>

class CPlaybackInfo;

// The tags of the loaded item (title, artist, album, track number, year), copied out of the probe.
struct MediaTagFacts {
    std::wstring title;
    std::wstring artist;
    std::wstring album;
    int track = 0;  // 0 when absent
    int year = 0;   // 0 when absent
    bool hasCover = false;
    bool operator==(const MediaTagFacts&) const = default;
};

// What a track's metadata says of it (either may be empty).
struct TrackNaming {
    std::wstring language;
    std::wstring title;
    bool operator==(const TrackNaming&) const = default;
};

// What the box shows, gathered from the probe record and the file system.
struct MediaInfoFacts {
    std::wstring path;
    std::uint64_t fileSize = 0;  // 0 when the file's attributes cannot be read
    double durationSeconds = 0;  // 0 when the container reports no duration
    int width = 0, height = 0;   // 0 x 0 without video
    // The size the picture is shown at (pixel aspect, turn); 0 x 0 when unknown.
    int displayWidth = 0, displayHeight = 0;

    bool hasVideo = false;
    std::wstring videoCodec;        // the decoder's name
    std::int64_t videoBitRate = 0;  // bits per second as the decoder context holds it
    float frameRate = 0;

    bool hasAudio = false;
    std::wstring audioCodec;
    int channels = 0;
    std::int64_t audioBitRate = 0;
    int sampleRate = 0;         // Hz
    int sampleBits = 0;         // of the probe's target sample format (16)
    std::wstring sampleFormat;  // FFmpeg's name of the decoder context's sample format

    MediaTagFacts tags;
    // The title of the chapter playing (the controller's position); empty without chapters.
    std::wstring chapter;
    // Every audio and subtitle track of the file, in container order.
    std::vector<TrackNaming> audioTracks;
    std::vector<TrackNaming> subtitleTracks;
};

// Reads the facts of the probe's chosen streams under its lock, and the file's size.
MediaInfoFacts GatherMediaInfoFacts(CPlaybackInfo& probe);
// The tags alone (no file-system access), under the probe's lock.
MediaTagFacts GatherMediaTags(CPlaybackInfo& probe);

// What the taskbar and the sound menus call the item: "Title — Artist", the title alone without
// an artist, the file name without a title.
std::wstring NowPlayingCaption(const MediaTagFacts& tags, const std::wstring& fileName);
