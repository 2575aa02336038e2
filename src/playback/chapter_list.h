#pragma once
// The chapters of the loaded item as the windows and the commands know them (the engine copies
// them from the container into the media record at load), and the rules for moving between them.
//
// Threads: plain values and pure functions; the record itself is user-interface thread only.
#include <optional>
#include <string>
#include <vector>

#include "platform/hresult.h"

struct ClipChapter {
    REFERENCE_TIME start = 0;  // 100-ns units
    std::wstring title;        // empty when the container names none
    bool operator==(const ClipChapter&) const = default;
};

// Within this time after a chapter's start, "previous" goes to the chapter before instead of
// back to the start of this one (as mpv and VLC do, so a second press is never lost).
inline constexpr REFERENCE_TIME kChapterBackGrace = 2 * UNITS;

// The chapter playing at `position` (chapters sorted by start): the last one starting at or
// before it; -1 before the first or without chapters.
int ChapterIndexAt(const std::vector<ClipChapter>& chapters, REFERENCE_TIME position);
// Where "next chapter" goes: the start of the first chapter after `position`; nothing after the
// last one.
std::optional<REFERENCE_TIME> NextChapterStart(const std::vector<ClipChapter>& chapters, REFERENCE_TIME position);
// Where "previous chapter" goes: the start of the chapter playing, or of the one before it when
// `position` is less than kChapterBackGrace into it; the first chapter's start at the latest.
// Nothing without chapters.
std::optional<REFERENCE_TIME> PreviousChapterStart(const std::vector<ClipChapter>& chapters, REFERENCE_TIME position);
// The chapters' starts in whole seconds (the seek bar's unit), rounded down.
std::vector<int> ChapterStartSeconds(const std::vector<ClipChapter>& chapters);
// What the menu and the messages call the chapter `index` (0-based): its title, or "Chapter N"
// (1-based) when it has none.
std::wstring ChapterName(const std::vector<ClipChapter>& chapters, int index);
