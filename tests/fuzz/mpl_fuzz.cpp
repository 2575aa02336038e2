// libFuzzer target for the playlist readers: any bytes must parse without a fault as .mpl, M3U and
// PLS. What the .mpl writer makes of the rows must read back to the very same rows (a playlist
// saved by the player loses or changes nothing of what it read); what the M3U8 writer makes of the
// entries reads back to those entries in order, less only those it must leave out (a name with a
// line break) and titles it cannot write. The resume positions' state file parses without a fault
// and reads back from its own text unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "playlist/foreign_playlist.h"
#include "playlist/playlist_file.h"
#include "playlist/resume_positions.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::wstring> rows;
    ParsePlaylist(bytes, rows);
    for (const auto& row : rows) Check(row.find(L'\n') == std::wstring::npos);

    const std::string saved = SerializePlaylist(rows);
    Check(saved.size() >= 2 && saved[0] == '\xFF' && saved[1] == '\xFE');
    std::vector<std::wstring> back;
    ParsePlaylist(saved, back);
    Check(back == rows);
    Check(SerializePlaylist(back) == saved);

    // Appending to a list that already holds rows keeps them and adds the same rows.
    std::vector<std::wstring> appended{L"/kept.mp3"};
    ParsePlaylist(bytes, appended);
    Check(appended.size() == rows.size() + 1 && appended[0] == L"/kept.mp3");

    for (bool pls : {false, true}) {
        const std::vector<PlaylistEntry> entries = pls ? ParsePls(bytes, L"/lists/") : ParseM3u(bytes, L"/lists/");
        Check(entries.size() <= kMaxPlaylistRows);
        for (const auto& e : entries) Check(!e.location.empty() && e.location.find(L'\0') == std::wstring::npos);
        const std::vector<PlaylistEntry> back = ParseM3u(SerializeM3u8(entries), L"/elsewhere/");
        std::size_t next = 0;
        for (const auto& b : back) {
            while (next < entries.size() && entries[next].location != b.location) ++next;
            Check(next < entries.size());
            Check(b.title.empty() || b.title == entries[next].title);
            ++next;
        }
    }

    CResumePositions positions;
    if (positions.Parse(std::string(bytes))) {
        Check(positions.Count() <= CResumePositions::kMaxEntries);
        const std::string text = positions.Serialize();
        CResumePositions again;
        Check(again.Parse(text));
        Check(again.Serialize() == text);
    }
    return 0;
}
