/*
 * Turns the controller's media notifications into a window title and the artwork on the screen
 * control. A load fills the shared state: whether the item has video, its caption and its decoded
 * cover. Later state changes show or hide the artwork from that state without decoding again, and
 * a failed load clears the caption and cover.
 */
#include "ui/now_playing.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QWidget>

#include "app/file_path.h"
#include "app/tvx_names.h"
#include "playback/clip_info.h"
#include "playback/playback_controller.h"
#include "skin/skin_screen.h"
#include "ui/dialog_support.h"

CNowPlayingView::CNowPlayingView(QWidget& window, CSkinScreen& screen, CPlaybackController& controller)
    : window_(window), screen_(screen), controller_(controller) {
    controller_.AddMediaListener(this);
}

// The controller must still be alive here; without the removal it would go on calling a destroyed
// listener.
CNowPlayingView::~CNowPlayingView() { controller_.RemoveMediaListener(this); }

QString CNowPlayingView::WindowTitle(const std::wstring& caption) {
    const QString product = QString::fromWCharArray(tvx::ProductName());
    return caption.empty() ? product : QString::fromStdWString(caption) + QStringLiteral(" - ") + product;
}

QImage CNowPlayingView::DecodeCover(const std::string& bytes, int maxSide) {
    if (bytes.empty()) return QImage();
    // fromRawData does not copy, so `bytes` must stay alive and unchanged until read() returns.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // With maxSide 2048, a 4000x3000 cover is scaled to 2048x1536, while an 800x600 one keeps its
    // size.
    const QSize size = reader.size();
    // A large cover is decoded at the size it can be shown at (JPEG decodes scaled for less).
    if (size.isValid() && (size.width() > maxSide || size.height() > maxSide))
        reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    return image;  // detached from `bytes` by the decoding
}

void CNowPlayingView::OnMediaLoaded(CClipInfo& clip) {
    hasVideo_ = !clip.noVideo;
    MediaTagFacts tags;
    controller_.GetMediaTags(tags);
    caption_ = NowPlayingCaption(tags, CFilePath(clip.path).FileName());
    window_.setWindowTitle(WindowTitle(caption_));
    // Cleared first, so an item with video or without a cover cannot show the previous item's
    // picture.
    cover_ = QImage();
    std::string bytes;
    if (!hasVideo_ && controller_.GetCoverArt(bytes)) cover_ = DecodeCover(bytes);
    // The video window is left in place for a video; for music the screen itself shows the art.
    if (QWidget* video = controller_.GetVideoWindow()) video->setVisible(hasVideo_);
    if (hasVideo_)
        screen_.HideArtwork();
    else
        ShowArtwork();
}

void CNowPlayingView::OnMediaState(MediaState state, CClipInfo*) {
    switch (state) {
    case MediaState::Playing:
    case MediaState::Paused:
        if (!hasVideo_ && controller_.IsLoaded()) ShowArtwork();
        break;
    case MediaState::Stopped:
    case MediaState::Completed:
    case MediaState::Aborted:
        // Only hides: cover_ and caption_ are kept, so playing the same item again brings the
        // artwork back.
        screen_.HideArtwork();
        break;
    case MediaState::LoadFailed:
        OnLoadFailed();
        break;
    case MediaState::Loading:
        break;
    }
}

void CNowPlayingView::OnLoadFailed() {
    caption_.clear();
    cover_ = QImage();
    window_.setWindowTitle(WindowTitle(caption_));
    screen_.HideArtwork();
}

void CNowPlayingView::ShowArtwork() {
    // cover_ may be null here; the icon and caption are passed along for that case.
    screen_.ShowArtwork(cover_, tvx_ui::AppIcon().pixmap(96, 96).toImage(), QString::fromStdWString(caption_));
}
