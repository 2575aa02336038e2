#pragma once
// CDlgMediaInfo: the media information box (command 16302). Shows the current item's file name and
// folder beside the application's icon, and a two-column list without header ("Title", "Info"):
//   General:  + File Size, + File Length, + Resolution
//   Video:    + Codec, + Bit Rate, + Frame Rate                     (when the item has video)
//   Audio:    + Codec, + Channels, + Bit Rate, + Sample Rate,
//             + Sample Bits, + Sample Format                        (when the item has audio)
//   Tags:     + Title, + Artist, + Album, + Track, + Year          (those the file has)
//   Tracks:   + Dubbing N, + Subtitle N: the track's name          (when any is named, or more
//                                                                   than one of a kind)
// The facts are read once, when the box opens: the controller hands a plain record of the loaded
// item's facts (playback/media_facts.h); the box has no action besides OK.
//
// Ownership: modal, on the stack of the command handler.
// Threads: user-interface thread.
#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "playback/media_facts.h"

class QLabel;
class QTreeWidget;
class CPlaybackController;

struct MediaInfoRow {
    std::wstring title;
    std::wstring value;  // empty for heading and spacer rows
    bool operator==(const MediaInfoRow&) const = default;
};

// The rows of the list, in order, with the values formatted for display.
std::vector<MediaInfoRow> BuildMediaInfoRows(const MediaInfoFacts& facts);
// "+ Resolution:": "720 x 576", and the shape the picture is shown in when that differs from the
// coded size ("720 x 576 (16:9)"; a ratio of large terms as "(2.35:1)").
std::wstring FormatResolution(int width, int height, int displayWidth, int displayHeight);
// FormatByteSize with 1 decimal ("1.5MB", "512"); sizes of 2 GiB and more, which that helper's
// 32-bit count cannot take, are printed in the same form ("2.0GB").
std::wstring FormatFileSizeForInfo(std::uint64_t bytes);

class CDlgMediaInfo : public QDialog {
public:
    // "Title" is 100 pixels wide, or as wide as its longest title needs in the list's font (the
    // desktop's interface font is usually larger than the 8-point one the layout was made for);
    // "Info" takes the rest of the list's client width.
    static constexpr int kTitleColumnWidth = 100;

    CDlgMediaInfo(QWidget* parent, MediaInfoFacts facts);

    QLabel* FileNameLabel() const { return name_; }
    QLabel* PathLabel() const { return folder_; }
    QTreeWidget* List() const { return list_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();

    MediaInfoFacts facts_;
    QLabel* name_ = nullptr;
    QLabel* folder_ = nullptr;
    QTreeWidget* list_ = nullptr;
};

// The media-information command's entry point: shows the box for the item the controller's engine
// holds, modally over `parent`. Returns false, showing nothing, when no item is loaded (the menu
// greys the command then).
bool ShowMediaInfoDialog(QWidget* parent, CPlaybackController& controller);
