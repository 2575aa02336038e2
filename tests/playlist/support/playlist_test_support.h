#pragma once
// Helpers shared by the playlist tests: a QApplication for the whole test program, records and
// lists made in one line, event recorders, and waiting on the event loop with generous time-outs.
#include <functional>
#include <string>
#include <vector>

#include "events/subject.h"
#include "playlist/memory_playlist.h"

class CClipInfo;

namespace playlist_test {

// A record with the given path and title (title empty: display falls back to the file name).
CClipInfo* MakeClip(const std::wstring& path, const std::wstring& title = std::wstring());
// Appends rows titled "row0", "row1", ... with paths "/media/row0.mp3", ...
void FillRows(CMemoryPlaylist& list, int count);
// Index of the row that holds the record, -1 when none.
int RowOf(IPlaylistAdapter& list, const CClipInfo* clip);

// Records every event of the given names raised on a subject: name, arg1, arg2.
class CEventLog : public IObserver {
public:
    struct Entry {
        std::wstring name;
        EventArg arg1;
        EventArg arg2;
    };
    void Watch(ISubject& subject, const std::vector<std::wstring>& names);
    void Update(ISubject* subject, const std::wstring& eventName, int handlerId, EventArg arg1,
                EventArg arg2) override;
    std::vector<Entry> entries;
    int Count(const std::wstring& name) const;
    std::vector<EventArg> Args1(const std::wstring& name) const;
};

// Spins the event loop until cond() holds or the time-out passes; returns cond().
bool WaitFor(const std::function<bool()>& cond, int timeoutMs = 20000);
// Spins the event loop for the given time.
void Spin(int ms);

// A fresh folder under the test's TMPDIR (trailing "/").
std::wstring FreshFolder(const std::string& name);
std::string ReadBytes(const std::wstring& path);
void WriteBytes(const std::wstring& path, const std::string& bytes);

}  // namespace playlist_test
