/*
 * Provides a complete skinned window and the file and image helpers that the skin tests share. The
 * window creates its controls from the rows of the built-in table, pairs them with those rows in
 * elements_, and hands elements_ and frame_ to CSkinning on each load, followed by a new layout
 * and a repaint. The folder helper returns paths that end in a slash, so callers can append file
 * names. For drawing checks, RenderAt paints a widget at a chosen pixel ratio, DeviceArea cuts out
 * a logical rectangle, and SamePixels compares two such images.
 */
#include "support/skin_test_support.h"

#include <cstdlib>
#include <fstream>

#include <QApplication>
#include <QDir>
#include <QPainter>

#include "app/file_path.h"
#include "skin/mem_dc.h"
#include "support/main_window_slots.h"

CSkinTestWnd::CSkinTestWnd(QSize size) {
    TestApp();
    Create(nullptr, QRect(QPoint(0, 0), size));
    // Takes position, size and image from the table row of the given section. The row is used
    // without a null check, so the name must exist in the table; the same goes for the three
    // helpers below.
    auto button = [this](CSkinButton& b, const wchar_t* section) {
        const BuiltInControl* c = FindBuiltInControl(section);
        b.Create(this, c->geometry.x, c->geometry.y, c->geometry.width, c->geometry.height,
                 LoadImageResource(c->imageId), 0, 1, 2, 3);
    };
    auto check = [this](CSkinCheck& b, const wchar_t* section) {
        const BuiltInControl* c = FindBuiltInControl(section);
        b.Create(this, c->geometry.x, c->geometry.y, c->geometry.width, c->geometry.height,
                 LoadImageResource(c->imageId), 0, 1, 2, 3, 4, 5, 6, 7);
    };
    auto slider = [this](CSkinSlider& s, const wchar_t* section) {
        const BuiltInControl* c = FindBuiltInControl(section);
        s.Create(this, true, c->geometry.x, c->geometry.y, c->geometry.width, c->geometry.height,
                 LoadImageResource(c->imageId), kBuiltInThumbSize, kBuiltInThumbSize,
                 LoadImageResource(c->extraImageId));
    };
    auto string = [this](CSkinString& s, const wchar_t* section) {
        const BuiltInControl* c = FindBuiltInControl(section);
        s.Create(this, c->geometry.x, c->geometry.y, c->geometry.width, c->geometry.height, kBuiltInFontSize,
                 kBuiltInFontSize);
    };
    const BuiltInControl* c = FindBuiltInControl(L"screen");
    screen.Create(this, c->geometry.x, c->geometry.y, c->geometry.width, c->geometry.height);
    c = FindBuiltInControl(L"sizer");
    // The box image comes from a constant, not from the row, and is created with the 6 pieces that
    // the loader falls back to when box_pieces is 0.
    sizer.Create(this, c->geometry.x, c->geometry.y, c->geometry.width, c->geometry.height, kBuiltInSizerMinimum,
                 LoadImageResource(kBuiltInSizerBox), 6);
    c = FindBuiltInControl(L"playlist");
    playlist.Create(this, c->geometry.x, c->geometry.y, c->geometry.width, c->geometry.height);
    button(stop, L"stop");
    button(open, L"open");
    check(mute, L"mute");
    button(prev, L"prev");
    check(playpause, L"playpause");
    button(next, L"next");
    button(menu, L"menu");
    button(minimize, L"minimize");
    button(close, L"close");
    button(playlistOpen, L"playlist_open");
    button(playlistAdd, L"playlist_add");
    button(playlistDelete, L"playlist_delete");
    button(playlistMode, L"playlist_mode");
    button(playlistSort, L"playlist_sort");
    slider(positionBar, L"position_bar");
    slider(volumeBar, L"volume_bar");
    string(progressString, L"progress_string");
    string(titleString, L"title_string");

    // Has to come before LoadDefaultSkin, which works on these slots. They point at this window's
    // own members, so they are valid only as long as the window is.
    elements_ = MainWindowSlots(*this);
    LoadDefaultSkin();
}

CSkinTestWnd::~CSkinTestWnd() = default;

bool CSkinTestWnd::LoadSkin(const std::wstring& path) {
    const bool ok = CSkinning::LoadSkin(*this, frame_, path, elements_);
    // Runs after a failed load too; such a load changes no geometry, so the controls are laid out
    // as before.
    LayoutControls();
    update();
    return ok;
}

void CSkinTestWnd::LoadDefaultSkin() {
    CSkinning::LoadDefaultSkin(*this, frame_, elements_);
    LayoutControls();
    update();
}

void CSkinTestWnd::ApplyPlaylistWidth(int w) {
    // Negative x values and sizes count from the right or bottom edge. In a 640-pixel window with
    // w = 200 the screen runs from 5 to 430, the sizer from 430 to 440 and the playlist from 440
    // to 635, so the three stay adjacent for any w that leaves room.
    screen.SetGeometry(5, 25, -w - 10, -40);
    sizer.SetGeometry(-w - 10, 25, -w, -40);
    playlist.SetGeometry(-w, 45, -5, -41);
    // Fills the strip from y 25 to 45 directly above the list, aligned with its left edge.
    playlistOpen.SetGeometry(-w, 25, 20, 20);
    playlist.AdjustColumns();
    LayoutControls();
}

bool CSkinTestWnd::GetFramePiece(int index, CMemDC2*& image, QRect& piece) { return frame_.Get(index, image, piece); }

CSkinCtrl* CSkinTestWnd::Control(const std::wstring& section) {
    // Compares the name exactly, including case, unlike section names in a skin file. Returns null
    // when nothing matches.
    for (const SkinSlot& slot : elements_)
        if (section == slot.builtIn->section) return slot.control;
    return nullptr;
}

std::wstring MakeTempFolder(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    // An unset and an empty TMPDIR both fall back to /tmp/, so base is never empty when its last
    // character is read.
    std::string base = tmp && *tmp ? tmp : "/tmp/";
    if (base.back() != '/') base += '/';
    const std::string folder = base + "skin-test-" + name + "/";
    // Clears what an earlier run left under the same name. Tests that run at the same time
    // therefore need different names, or one would delete the other's files.
    QDir(QString::fromStdString(folder)).removeRecursively();
    QDir().mkpath(QString::fromStdString(folder));
    return FromFsPath(folder);
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    // Binary mode keeps line ends and UTF-16 bytes as given, and truncation lets a test rewrite
    // the same file with shorter text.
    std::ofstream out(ToFsPath(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::wstring EmberSkinPath() { return FromFsPath(std::string(TVX_SOURCE_DIR) + "/resources/skins/Ember/Ember.ini"); }

QImage RenderAt(QWidget& widget, qreal ratio, QColor sentinel) {
    // The image is sized in device pixels: a 300 by 200 widget at ratio 1.5 needs 450 by 300.
    QImage image(QSize(qRound(widget.width() * ratio), qRound(widget.height() * ratio)), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    // Pixels that the widget leaves unpainted keep this colour, which lets a test find them.
    image.fill(sentinel);
    // Passing only DrawChildren leaves out DrawWindowBackground, so Qt does not fill the
    // background over the sentinel.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QImage DeviceArea(const QImage& image, const QRect& logical) {
    const qreal r = image.devicePixelRatio();
    // Rounds the edges and takes the width as their difference, so neighbouring areas meet without
    // gap or overlap. At ratio 1.5, x 1 with width 1 covers device columns 2 to 3, and x 2 with
    // width 1 covers 3 to 5.
    const QRect device(qRound(logical.x() * r), qRound(logical.y() * r),
                       qRound((logical.x() + logical.width()) * r) - qRound(logical.x() * r),
                       qRound((logical.y() + logical.height()) * r) - qRound(logical.y() * r));
    QImage area = image.copy(device);
    // The copy inherits the ratio; at 1.0 its coordinates count device pixels directly.
    area.setDevicePixelRatio(1.0);
    return area;
}

bool SamePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return false;
    // Brings both images to 32 bits per pixel, which reading the rows as QRgb below requires.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        // Only the low 24 bits count: the top byte carries no colour in RGB32, so 0xff102030 and
        // 0x00102030 are equal.
        for (int col = 0; col < x.width(); ++col)
            if ((p[col] & 0xffffff) != (q[col] & 0xffffff)) return false;
    }
    return true;
}
