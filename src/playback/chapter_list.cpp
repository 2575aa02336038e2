/*
 * Places a position among the chapters and picks jump targets by scanning from the front. The
 * scans rely on the list being sorted by start and do not check it.
 */
#include "playback/chapter_list.h"
#include "app/translation.h"

int ChapterIndexAt(const std::vector<ClipChapter>& chapters, REFERENCE_TIME position) {
    int index = -1;
    for (int i = 0; i < static_cast<int>(chapters.size()); ++i) {
        // A start equal to the position counts as reached; of several chapters with the same start
        // the last wins.
        if (chapters[i].start > position) break;
        index = i;
    }
    return index;
}

std::optional<REFERENCE_TIME> NextChapterStart(const std::vector<ClipChapter>& chapters, REFERENCE_TIME position) {
    for (const ClipChapter& c : chapters)
        if (c.start > position) return c.start;
    return std::nullopt;
}

std::optional<REFERENCE_TIME> PreviousChapterStart(const std::vector<ClipChapter>& chapters, REFERENCE_TIME position) {
    if (chapters.empty()) return std::nullopt;
    const int current = ChapterIndexAt(chapters, position);
    if (current < 0) return chapters.front().start;
    // With starts at 0, 60 and 120 s, a position of 61 s goes to 0, but 62 s goes to 60 s, as the
    // grace time is exclusive.
    if (position - chapters[current].start < kChapterBackGrace && current > 0) return chapters[current - 1].start;
    return chapters[current].start;
}

std::wstring ChapterName(const std::vector<ClipChapter>& chapters, int index) {
    // Also takes the -1 that ChapterIndexAt returns, giving an empty name.
    if (index < 0 || index >= static_cast<int>(chapters.size())) return std::wstring();
    if (!chapters[index].title.empty()) return chapters[index].title;
    return TvxFormat(TvxTr("CChapterList", "Chapter %1"), {std::to_wstring(index + 1)});
}

std::vector<int> ChapterStartSeconds(const std::vector<ClipChapter>& chapters) {
    std::vector<int> seconds;
    seconds.reserve(chapters.size());
    for (const ClipChapter& c : chapters) seconds.push_back(static_cast<int>(c.start / UNITS));
    return seconds;
}
