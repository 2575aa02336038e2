#pragma once
// Helpers shared by the skin tests: a window that holds every element of the player's main window
// the way the main window does, temporary skin folders and image comparisons.
#include <memory>
#include <string>
#include <vector>

#include <QImage>

#include "events/subject.h"
#include "skin/playlist/skin_playlist.h"
#include "skin/skin_button_play.h"
#include "skin/skin_check.h"
#include "skin/skin_screen.h"
#include "skin/skin_sizer.h"
#include "skin/skin_slider.h"
#include "skin/skin_string.h"
#include "skin/skin_wnd.h"
#include "skin/skinning.h"
#include "support/event_recorder.h"  // CEventRecorder: the events a test's controls raise
#include "support/test_app.h"        // TestApp(): the one offscreen QApplication of the program

// Every element of the main window, created with the built-in table and skinned through
// CSkinning, as the main window does it (its LoadSkin, LoadDefaultSkin, GetFramePiece and the
// playlist panel's width).
struct CTestAppFirst {
    CTestAppFirst() { TestApp(); }
};

class CSkinTestWnd : private CTestAppFirst, public CSkinWnd {
public:
    explicit CSkinTestWnd(QSize size = QSize(640, 400));
    ~CSkinTestWnd() override;

    bool LoadSkin(const std::wstring& path);
    void LoadDefaultSkin();
    // What the main window does with the playlist panel after every skin change.
    void ApplyPlaylistWidth(int width);
    bool GetFramePiece(int index, CMemDC2*& image, QRect& piece) override;

    // The control of a section ("stop", "position_bar", ...), null for an unknown one.
    CSkinCtrl* Control(const std::wstring& section);
    const std::vector<SkinSlot>& Elements() const { return elements_; }
    CSkinFrame& Frame() { return frame_; }

    CSkinScreen screen;
    CSkinSizer sizer;
    CSkinPlaylist playlist;
    CSkinButton stop, open, prev, next, menu, minimize, close;
    CSkinButton playlistOpen, playlistAdd, playlistDelete, playlistMode, playlistSort;
    CSkinButtonPlay playpause;
    CSkinCheck mute;
    CSkinSlider positionBar, volumeBar;
    CSkinString progressString, titleString;

private:
    std::vector<SkinSlot> elements_;
    CSkinFrame frame_;
};

// A fresh empty folder under the test's TMPDIR (ends with "/").
std::wstring MakeTempFolder(const std::string& name);
// Writes bytes to a file; false on failure.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
// The Ember skin's description shipped in the sources.
std::wstring EmberSkinPath();

// Renders a widget (and its children) into an image of its size at a device-pixel ratio; every
// pixel starts as `sentinel`.
QImage RenderAt(QWidget& widget, qreal ratio, QColor sentinel = QColor(0, 255, 0));
// Device-pixel area of `image` (its own ratio) covering the logical rectangle.
QImage DeviceArea(const QImage& image, const QRect& logical);
// True when both images have the same size and pixels (RGB only).
bool SamePixels(const QImage& a, const QImage& b);
