// libFuzzer target for skin descriptions: any bytes, read as a description and applied to a window
// holding every element of the main window (with the images of the Ember skin beside it, so real
// image sizes meet fuzzed keys), then laid out and painted at 1x and at 1.5x, must never fault or
// hang. Skins are files users download and copy into their Skins folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>

#include "app/file_path.h"
#include "app/ini_document.h"
#include "skin/mem_dc.h"
#include "skin/skin_button_play.h"
#include "skin/skin_check.h"
#include "skin/skin_list.h"
#include "skin/skin_screen.h"
#include "skin/skin_sizer.h"
#include "skin/skin_slider.h"
#include "skin/skin_string.h"
#include "skin/skin_wnd.h"
#include "skin/skinning.h"

namespace {

class CFuzzWnd : public CSkinWnd {
public:
    CFuzzWnd() {
        Create(nullptr, QRect(0, 0, 320, 200));
        screen.Create(this, 5, 25, -165, -40);
        sizer.Create(this, -160, 45, -155, -40, kBuiltInSizerMinimum, LoadImageResource(kBuiltInSizerBox), 6);
        playlist.Create(this, -150, 45, -5, -40);
        for (CSkinButton* b : {&stop, &open, &prev, &next, &menu, &minimize, &close, &playlistOpen, &playlistAdd,
                               &playlistDelete, &playlistMode, &playlistSort})
            b->Create(this, 0, 0, 10, 10, nullptr, 0, 1, 2, 3);
        mute.Create(this, 0, 0, 10, 10, nullptr, 0, 1, 2, 3, 4, 5, 6, 7);
        playpause.Create(this, 0, 0, 10, 10, nullptr, 0, 1, 2, 3, 4, 5, 6, 7);
        positionBar.Create(this, true, 0, 0, 10, 10, nullptr, 12, 12, nullptr);
        volumeBar.Create(this, true, 0, 0, 10, 10, nullptr, 12, 12, nullptr);
        progressString.Create(this, 0, 0, 10, 10, 12, 12);
        titleString.Create(this, 0, 0, 10, 10, 12, 12);
        CSkinCtrl* controls[] = {&screen,       &sizer,        &playlist,     &stop,        &open,
                                 &mute,         &prev,         &playpause,    &next,        &menu,
                                 &minimize,     &close,        &playlistOpen, &playlistAdd, &playlistDelete,
                                 &playlistMode, &playlistSort, &positionBar,  &volumeBar,   &progressString,
                                 &titleString};
        std::size_t i = 0;
        for (const BuiltInControl& c : BuiltInMainControls()) elements.push_back({&c, controls[i++]});
        playlist.InsertItem(0, L"row");
        positionBar.SetMaximum(100);
        positionBar.SetPosition(40);
        titleString.SetText(L"title");
    }
    bool GetFramePiece(int index, CMemDC2*& image, QRect& piece) override { return frame.Get(index, image, piece); }

    CSkinScreen screen;
    CSkinSizer sizer;
    CSkinList playlist;
    CSkinButton stop, open, prev, next, menu, minimize, close, playlistOpen, playlistAdd, playlistDelete, playlistMode,
        playlistSort;
    CSkinCheck mute;
    CSkinButtonPlay playpause;
    CSkinSlider positionBar, volumeBar;
    CSkinString progressString, titleString;
    std::vector<SkinSlot> elements;
    CSkinFrame frame;
};

CFuzzWnd* window = nullptr;
std::wstring folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "tvx_fuzz_skin";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    window = new CFuzzWnd();
    folder = FromFsPath(std::string(TVX_SOURCE_DIR) + "/resources/skins/Ember/");
    // Font set-up allocates once for the process (fontconfig's caches): do it here, not inside a
    // run, where it would read as a leak.
    QImage warm(window->size(), QImage::Format_RGB32);
    window->render(&warm, QPoint(), QRegion(), QWidget::DrawChildren);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CIniDocument description;
    description.ReadBytes(bytes);

    window->frame.Clear();
    window->ClearControls();
    window->ReleaseImages();
    CSkinning::ApplyDescription(*window, window->frame, description, folder, window->elements);
    window->LayoutControls();

    // The two targets are kept from input to input (the window's size rarely changes): under the
    // address sanitizer each new one is a fresh mapping, and mapping and unmapping them for every
    // input cost more than the skin itself on a busy machine (each unmapping waits for every core
    // to drop its stale address translations).
    static QImage images[2];
    const qreal ratios[2] = {1.0, 1.5};
    for (int i = 0; i < 2; ++i) {
        const QSize size(qRound(window->width() * ratios[i]), qRound(window->height() * ratios[i]));
        if (images[i].size() != size) images[i] = QImage(size, QImage::Format_RGB32);
        images[i].setDevicePixelRatio(ratios[i]);
        images[i].fill(Qt::black);
        window->render(&images[i], QPoint(), QRegion(), QWidget::DrawChildren);
    }
    return 0;
}
