/*
 * Builds the clips, rows, folders and files that playlist tests start from, and holds a test until
 * the control center's asynchronous work has finished. FillRows makes its records through
 * MakeClip, and RowOf finds a record again by pointer, not by path or title. Both waits poll a
 * condition through WaitUntil, so a time-out comes back as false rather than as a hang.
 */
#include "support/playlist_test_support.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/file_path.h"
#include "playback/clip_info.h"
#include "playlist/control_center.h"

namespace {

// Runs during static initialisation, so the environment is registered before the tests start;
// GoogleTest takes ownership of the object.
[[maybe_unused]] auto* const kTestAppEnvironment = ::testing::AddGlobalTestEnvironment(new TestAppEnvironment);

}  // namespace

namespace playlist_test {

CClipInfo* MakeClip(const std::wstring& path, const std::wstring& title) {
    auto* clip = new CClipInfo(path);
    clip->title = title;
    return clip;
}

void FillRows(CMemoryPlaylist& list, int count) {
    for (int i = 0; i < count; ++i) {
        std::wstring name = L"row" + std::to_wstring(i);
        int row = list.InsertItem(list.GetCount(), name);
        list.SetItemData(row, MakeClip(L"/media/" + name + L".mp3", name));
    }
}

int RowOf(IPlaylistAdapter& list, const CClipInfo* clip) {
    for (int i = 0; i < list.GetCount(); ++i)
        if (list.GetItemData(i) == clip) return i;
    return -1;
}

std::wstring FreshFolder(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    // An unset and an empty TMPDIR both fall back to /tmp.
    std::filesystem::path p = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / ("playlist-" + name);
    // Clears what an earlier run left under the same name, so the folder starts empty.
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return FromFsPath(p.string()) + L"/";
}

std::string ReadBytes(const std::wstring& path) {
    std::ifstream in(ToFsPath(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    std::ofstream out(ToFsPath(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool WaitForPlaylistWork(CControlCenter& center) {
    return WaitUntil([&] { return !center.PlaylistWorkPending(); });
}

bool LoadPlaylistAndWait(CControlCenter& center, const std::wstring& path) {
    bool finished = false, ok = false;
    center.LoadPlaylistFile(path, [&](bool result) {
        finished = true;
        ok = result;
    });
    // The wait comes first in the &&, so ok is read after the callback has set it; a failed load
    // ends the wait at once.
    return WaitUntil([&] { return finished; }) && ok;
}

}  // namespace playlist_test
