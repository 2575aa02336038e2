// libFuzzer target for skin descriptions: any bytes, read as a description and applied to a window
// holding every element of the main window (with the images of the Ember skin beside it, so real
// image sizes meet fuzzed keys), then laid out and painted at 1x and at 1.5x, must never fault or
// hang. Skins are files users download and copy into their Skins folder.
//
// Input: the description, then optionally a 0 byte and the bytes of an image file "fuzz.bmp" in
// the skin's folder (a description naming it has its header checked and, within the bounds,
// decoded). The folder is a copy of Ember's under $TMPDIR (tvx-fuzz-skin-<pid>), left behind.
// Checks beyond "no fault": what the window decoded stays within its pixel bound, and every image
// within CMemDC2's side bound.
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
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
#include "support/main_window_slots.h"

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
        elements = MainWindowSlots(*this);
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
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path copy =
        std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / ("tvx-fuzz-skin-" + std::to_string(::getpid()));
    std::filesystem::remove_all(copy);
    std::filesystem::copy(std::string(TVX_SOURCE_DIR) + "/resources/skins/Ember", copy,
                          std::filesystem::copy_options::recursive);
    folder = FromFsPath(copy.string() + "/");
    // Font set-up allocates once for the process (fontconfig's caches): do it here, not inside a
    // run, where it would read as a leak.
    QImage warm(window->size(), QImage::Format_RGB32);
    window->render(&warm, QPoint(), QRegion(), QWidget::DrawChildren);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t zero = input.find('\0');
    const std::string bytes = input.substr(0, zero);
    const std::string image = ToFsPath(folder) + "fuzz.bmp";
    if (zero == std::string::npos) {
        ::unlink(image.c_str());
    } else {
        std::FILE* out = std::fopen(image.c_str(), "wb");
        if (!out) std::abort();
        std::fwrite(input.data() + zero + 1, 1, input.size() - zero - 1, out);
        std::fclose(out);
    }
    CIniDocument description;
    description.ReadBytes(bytes);

    window->frame.Clear();
    window->ClearControls();
    window->ReleaseImages();
    CSkinning::ApplyDescription(*window, window->frame, description, folder, window->elements);
    window->LayoutControls();
    if (window->DecodedPixels() > CSkinWnd::kMaxDecodedPixels) std::abort();
    for (CSkinCtrl* control : window->Controls()) {
        const CMemDC2* picture = control->GetImage();
        if (picture && (picture->Width() > CMemDC2::kMaxImageSide || picture->Height() > CMemDC2::kMaxImageSide))
            std::abort();
    }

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
