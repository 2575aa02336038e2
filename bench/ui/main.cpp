// tvx-bench-dialogs [files] [repeats]
// Runs the "Add Files" command's real dialog (Qt's own widget dialog; run with
// QT_QPA_PLATFORM=offscreen on a machine without display) over a folder of `files` files (default
// 1000), selects them all, confirms, and hands them to a control center over an in-memory
// playlist. Prints "name: value unit" lines, each the median of `repeats` runs (default 3): how
// long the user-interface thread is busy in each step, which is how long the dialog would not
// respond. The peer line is the same selection made in a bare QFileDialog (no player code), so
// the player's own share can be told apart from Qt's.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QListView>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/app_ini.h"
#include "app/file_path.h"
#include "playback/clip_info.h"
#include "playlist/control_center.h"
#include "playlist/memory_playlist.h"
#include "ui/file_dlg_pro.h"
#include "ui/playlist_dialogs.h"

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool SpinUntil(const std::function<bool()>& cond, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

struct Figures {
    double listMs = 0, selectMs = 0, acceptMs = 0, handOverMs = 0;
};

// Runs inside the dialog's modal loop: waits for the listing, selects all, confirms.
void DriveDialog(Figures& fig, int files) {
    QTimer::singleShot(0, [&fig, files] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dlg) return;
        auto* view = dlg->findChild<QListView*>("listView");
        QElapsedTimer t;
        t.start();
        SpinUntil([&] { return view->model()->rowCount(view->rootIndex()) >= files; }, 120000);
        fig.listMs = t.nsecsElapsed() / 1e6;
        t.restart();
        view->selectAll();
        QCoreApplication::processEvents();
        fig.selectMs = t.nsecsElapsed() / 1e6;
        t.restart();
        static_cast<QDialog*>(dlg)->accept();
        fig.acceptMs = t.nsecsElapsed() / 1e6;
    });
}

// The file dialog host of the player, timing the hand-over to the control center separately.
class TimingHost : public CQtFileDialogHost {
public:
    TimingHost(QWidget* owner, Figures& fig, int files) : CQtFileDialogHost(owner), fig_(fig), files_(files) {}
    bool RunFileDialog(const FileDialogRequest& request, std::vector<std::wstring>& chosen) override {
        DriveDialog(fig_, files_);
        const bool ok = CQtFileDialogHost::RunFileDialog(request, chosen);
        // From here on the command hands the names to the control center (rows, file sizes).
        started_.start();
        return ok;
    }
    QElapsedTimer started_;

private:
    Figures& fig_;
    int files_;
};

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int files = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
    QApplication app(argc, argv);

    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path dir = std::filesystem::path(tmp ? tmp : "/tmp") / "tvx-bench-dialogs";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    for (int i = 0; i < files; ++i) std::ofstream(dir / ("clip" + std::to_string(100000 + i) + ".mp3")) << "x";
    GetAppIni().SetString(L"settings::default_playlist_path", FromFsPath(dir.string()) + L"/");

    std::vector<double> list, select, accept, handOver, peerSelect;
    for (int r = 0; r < repeats; ++r) {
        QWidget main;
        CMemoryPlaylist playlist;
        CControlCenter center;
        center.Init(&main, &playlist, 500);
        Figures fig;
        TimingHost host(&main, fig, files);
        CPlaylistDialogs dialogs(center, host);
        QElapsedTimer whole;
        whole.start();
        dialogs.AddFiles();
        fig.handOverMs = host.started_.isValid() ? host.started_.nsecsElapsed() / 1e6 : 0;
        if (playlist.GetCount() != files) {
            std::fprintf(stderr, "expected %d rows, got %d\n", files, playlist.GetCount());
            return 1;
        }
        list.push_back(fig.listMs);
        select.push_back(fig.selectMs);
        accept.push_back(fig.acceptMs);
        handOver.push_back(fig.handOverMs);

        // Peer: the same selection in a bare QFileDialog.
        Figures peer;
        QFileDialog bare(&main);
        bare.setFileMode(QFileDialog::ExistingFiles);
        bare.setDirectory(QString::fromStdString(dir.string()));
        DriveDialog(peer, files);
        bare.exec();
        peerSelect.push_back(peer.selectMs);
    }
    std::printf("files: %d count\n", files);
    std::printf("dialog_listing_ms: %.1f ms\n", Median(list));
    std::printf("select_all_ms: %.1f ms\n", Median(select));
    std::printf("accept_ms: %.1f ms\n", Median(accept));
    std::printf("hand_over_to_control_center_ms: %.1f ms\n", Median(handOver));
    std::printf("peer_bare_qfiledialog_select_all_ms: %.1f ms\n", Median(peerSelect));
    std::filesystem::remove_all(dir);
    return 0;
}
