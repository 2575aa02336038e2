// tvx_ui_dialog_shots OUTDIR: shows each dialog (offscreen unless QT_QPA_PLATFORM says otherwise)
// and saves what it paints as OUTDIR/<name>.png. The web site is set to an example address so the
// links show.
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "app/misc_func.h"
#include "app/translation.h"
#include "pipeline/playback_info.h"
#include "playlist/playlist_file.h"
#include "ui/combo_box_font.h"
#include "ui/dlg_about.h"
#include "ui/dlg_media_info.h"
#include "ui/dlg_upgrading.h"
#include "ui/file_dlg_pro.h"
#include "ui/ppage_subtitle.h"
#include "ui/psheet_option.h"

namespace {

QString g_out;

// Keeps the event loop turning for about ms milliseconds, so that layout, paint and timer events
// are handled before a picture is taken. The short sleep keeps the wait from using a full core.
void Settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

// Leaves the widget hidden, so a caller that needs it on screen afterwards must show it again. The
// result is false when the image could not be saved.
bool Shoot(QWidget& w, const char* name) {
    w.show();
    Settle(300);
    const QString path = g_out + "/" + name + ".png";
    const bool ok = w.grab().save(path);
    std::printf("%s: %s\n", qPrintable(path), ok ? "written" : "FAILED");
    w.hide();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    // Set before QApplication is constructed, because Qt picks its platform plugin there. A value
    // already in the environment wins.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!std::getenv("TVX_WEB_SITE")) setenv("TVX_WEB_SITE", "https://www.example.com", 1);
    QApplication app(argc, argv);
    // In the language of the locale, as the player shows them (LANGUAGE=de for the German ones).
    LoadTvxTranslations();
    g_out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_out);
    // Gathers the results with &=, which does not short-circuit, so one failed picture does not
    // keep the later dialogs from being shown.
    bool ok = true;

    {
        CDlgAbout dlg(nullptr, L"2.8.124");
        ok &= Shoot(dlg, "about");
    }
    {
        CDlgUpgrading dlg(L"2.8.124");
        dlg.SetInstallerFileName(L"TVX_Setup_2.9.0.run");
        // DoModal fills the texts; show them without a modal loop.
        QTimer::singleShot(0, [&] {
            Settle(300);
            const QString path = g_out + "/update_notice.png";
            ok &= dlg.grab().save(path);
            std::printf("%s: written\n", qPrintable(path));
            // Ends the modal loop, so that DoModal below returns and the program goes on to the
            // next dialog.
            dlg.reject();
        });
        // The zero timer queued above can fire only once this call spins the event loop, so the
        // picture is taken while the dialog is open.
        dlg.DoModal();
    }
    {
        CPlaybackInfo probe;
        probe.ParseMediaContext(FromAnsi(std::string(TVX_FIXTURES_DIR) + "/dialogs/av_sub.mkv"));
        CDlgMediaInfo dlg(nullptr, GatherMediaInfoFacts(probe));
        ok &= Shoot(dlg, "media_info");
    }
    {
        CPSheetOption sheet(nullptr);
        ok &= Shoot(sheet, "options_subtitle");
        // The face list open, each face drawn in itself.
        sheet.show();
        // Shoot hid the sheet, so it is shown again and given time to appear before its list is
        // opened.
        Settle(200);
        CComboBoxFont* combo = sheet.SubtitlePage()->FontFace();
        combo->showPopup();
        Settle(300);
        // The open list lives in a top-level window of its own, which a grab of the sheet or the
        // combo box would not include.
        QWidget* popup = combo->view()->window();
        const QString path = g_out + "/options_font_faces.png";
        const bool saved = popup->grab().save(path);
        std::printf("%s: %s\n", qPrintable(path), saved ? "written" : "FAILED");
        ok &= saved;
        combo->hidePopup();
        sheet.hide();
    }
    {
        // The scope of each block destroys its dialog before the next one is built.
        CFileDlgPro dlg(true, L"", L"", CFileDlgPro::OFN_ALLOWMULTISELECT,
                        playlist_filters::MediaFilters() + playlist_filters::PlaylistFilters() +
                            playlist_filters::EverythingFilter(),
                        nullptr);
        // Points the dialog at the fixtures folder, so that the list has files to show.
        dlg.setDirectory(QString::fromLocal8Bit(TVX_FIXTURES_DIR) + "/dialogs");
        dlg.resize(900, 460);
        ok &= Shoot(dlg, "open_media_files");
    }
    {
        QMessageBox box(QMessageBox::NoIcon, QString(), "No media file found. Cannot save empty playlist",
                        QMessageBox::Ok);
        ok &= Shoot(box, "empty_playlist_message");
    }
    // Exit code 1 means at least one recorded failure, while 2 above is kept for a missing
    // argument.
    return ok ? 0 : 1;
}
