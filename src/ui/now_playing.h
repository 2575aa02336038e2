#pragma once
// CNowPlayingView: what the main window shows of the item that plays beside its controls: the
// window's title ("Title — Artist - Tavix Media Player", what the taskbar and the window switchers
// show) and, while an item without video plays or is paused, its cover on the screen or a quiet
// placeholder (the program's icon and the caption) in place of a black box.
//
// The cover's bytes are already in memory (the attached picture's packet, read with the file's
// header); they are decoded here once per item, at most at the screen's largest useful size.
//
// Ownership: a member of the main window; borrows the window, its screen and the controller, and
// leaves the controller's listeners in its destructor.
// Threads: user-interface thread only.
#include <QImage>
#include <QString>
#include <string>

#include "playback/media_facts.h"
#include "playback/media_listener.h"

class QWidget;
class CSkinScreen;
class CPlaybackController;

class CNowPlayingView : public IMediaListener {
public:
    CNowPlayingView(QWidget& window, CSkinScreen& screen, CPlaybackController& controller);
    ~CNowPlayingView() override;
    CNowPlayingView(const CNowPlayingView&) = delete;
    CNowPlayingView& operator=(const CNowPlayingView&) = delete;

    // The window title for a caption ("" while nothing is loaded: the product name alone).
    static QString WindowTitle(const std::wstring& caption);
    // The cover's bytes decoded, no larger than maxSide on either side (aspect kept); null when
    // they are no picture Qt can read.
    static QImage DecodeCover(const std::string& bytes, int maxSide = 2048);

private:
    void OnMediaLoaded(CClipInfo& clip) override;
    void OnMediaState(MediaState state, CClipInfo* clip) override;
    void OnLoadFailed();
    void ShowArtwork();

    QWidget& window_;
    CSkinScreen& screen_;
    CPlaybackController& controller_;
    bool hasVideo_ = false;
    std::wstring caption_;
    QImage cover_;
};
