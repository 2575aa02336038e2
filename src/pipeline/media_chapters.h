#pragma once
// The chapters a container marks (Matroska editions, MP4 chapter tracks, ffmetadata), read once
// when the probe parses a file and handed upward as plain values.
//
// Threads: ReadMediaChapters runs wherever the demuxer context may be used (under the probe's
// lock); the values are plain copies.
#include <string>
#include <vector>

#include "platform/hresult.h"

struct AVFormatContext;

struct MediaChapter {
    REFERENCE_TIME start = 0;  // 100-ns units from the start of the file
    REFERENCE_TIME end = 0;    // as the container says; equal to start when it gives none
    std::wstring title;        // the "title" tag; empty when absent
    bool operator==(const MediaChapter&) const = default;
};

// The container's chapters in time order. A chapter with an unusable time base or a negative
// start is left out; chapters are sorted by start (containers may list them in any order).
std::vector<MediaChapter> ReadMediaChapters(const AVFormatContext* format);
