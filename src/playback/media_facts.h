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

class CPlaybackInfo;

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
};

// Reads the facts of the probe's chosen streams under its lock, and the file's size.
MediaInfoFacts GatherMediaInfoFacts(CPlaybackInfo& probe);
