// libFuzzer target for the .mpl playlist reader: any bytes must parse without a fault, and what
// the writer makes of the rows must read back to the very same rows (a playlist saved by the
// player loses or changes nothing of what it read).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "playlist/playlist_file.h"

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
    return 0;
}
