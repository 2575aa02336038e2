#include "support/playlist_test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

#include "app/file_path.h"
#include "playback/clip_info.h"

namespace {

// One QApplication for the whole test program (timers, widgets and posted events need it).
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "tvx_playlist_test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) app_ = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    QApplication* app_ = nullptr;
};

[[maybe_unused]] auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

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

void CEventLog::Watch(ISubject& subject, const std::vector<std::wstring>& names) {
    for (const auto& n : names) subject.Attach(this, n, 0);
}

void CEventLog::Update(ISubject*, const std::wstring& eventName, int, EventArg arg1, EventArg arg2) {
    entries.push_back({eventName, arg1, arg2});
}

int CEventLog::Count(const std::wstring& name) const {
    int n = 0;
    for (const auto& e : entries) n += e.name == name;
    return n;
}

std::vector<EventArg> CEventLog::Args1(const std::wstring& name) const {
    std::vector<EventArg> out;
    for (const auto& e : entries)
        if (e.name == name) out.push_back(e.arg1);
    return out;
}

bool WaitFor(const std::function<bool()>& cond, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!cond()) {
        if (timer.elapsed() > timeoutMs) return cond();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

void Spin(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
}

std::wstring FreshFolder(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    std::filesystem::path p = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / ("playlist-" + name);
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

}  // namespace playlist_test
