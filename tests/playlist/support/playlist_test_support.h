#pragma once
// Helpers shared by the playlist tests: records and lists made in one line, files and folders.
// The QApplication exists from the start of every test program that links this file (the control
// center's timers and posted events need it).
#include <functional>
#include <string>
#include <vector>

#include "events/subject.h"
#include "playlist/memory_playlist.h"
#include "support/event_recorder.h"
#include "support/test_app.h"
#include "support/wait.h"

class CClipInfo;
class CControlCenter;

namespace playlist_test {

// A record with the given path and title (title empty: display falls back to the file name).
CClipInfo* MakeClip(const std::wstring& path, const std::wstring& title = std::wstring());
// Appends rows titled "row0", "row1", ... with paths "/media/row0.mp3", ...
void FillRows(CMemoryPlaylist& list, int count);
// Index of the row that holds the record, -1 when none.
int RowOf(IPlaylistAdapter& list, const CClipInfo* clip);

// A fresh folder under the test's TMPDIR (trailing "/").
std::wstring FreshFolder(const std::string& name);
std::string ReadBytes(const std::wstring& path);
void WriteBytes(const std::wstring& path, const std::string& bytes);

// Waits (running the event loop) until the center's playlist reads and the requests that waited
// behind them are done; false when they are still pending after the default time-out.
bool WaitForPlaylistWork(CControlCenter& center);
// LoadPlaylistFile, then waits for it: its result (false also when it never completed).
bool LoadPlaylistAndWait(CControlCenter& center, const std::wstring& path);

}  // namespace playlist_test
