/*
 * Copies the chapter list out of an open FFmpeg container into values that no longer depend on it,
 * rescaling times from each chapter's own time base.
 */
#include "pipeline/media_chapters.h"

#include <algorithm>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
}

#include "app/misc_func.h"

std::vector<MediaChapter> ReadMediaChapters(const AVFormatContext* format) {
    std::vector<MediaChapter> chapters;
    if (!format) return chapters;
    // For example, a start of 1500 in a 1/1000 time base becomes 15,000,000.
    const AVRational units = {1, static_cast<int>(UNITS)};
    for (unsigned i = 0; i < format->nb_chapters; ++i) {
        const AVChapter* c = format->chapters[i];
        if (!c || c->time_base.num <= 0 || c->time_base.den <= 0 || c->start < 0) continue;
        MediaChapter chapter;
        chapter.start = av_rescale_q(c->start, c->time_base, units);
        // FFmpeg's "no time stamp" value is negative, so a missing end also fails this comparison.
        chapter.end = c->end > c->start ? av_rescale_q(c->end, c->time_base, units) : chapter.start;
        // Container tags are UTF-8 once FFmpeg hands them out.
        if (const AVDictionaryEntry* title = av_dict_get(c->metadata, "title", nullptr, 0))
            chapter.title = FromAnsi(title->value);
        chapters.push_back(std::move(chapter));
    }
    // Stable, so chapters with equal starts keep the container's order.
    std::stable_sort(chapters.begin(), chapters.end(),
                     [](const MediaChapter& a, const MediaChapter& b) { return a.start < b.start; });
    return chapters;
}
