#pragma once
// CDlgMediaInfo: the media information box (command 16302). Shows the current item's file name and
// folder beside the application's icon, and a two-column list without header ("Title", "Info"):
//   General:  + File Size, + File Length, + Resolution
//   Video:    + Codec, + Bit Rate, + Frame Rate                     (when the item has video)
//   Audio:    + Codec, + Channels, + Bit Rate, + Sample Rate,
//             + Sample Bits, + Sample Format                        (when the item has audio)
// The facts are read once, when the box opens, from the probe record of the item the engine holds
// (the chosen video and audio streams); the box has no action besides OK.
//
// Ownership: modal, on the stack of the command handler.
// Threads: user-interface thread. Reading the probe takes the probe's lock for the whole read
// (playback goes on meanwhile; a decoder holds that lock only across one decode call), so a stream
// switch cannot free a decoder context while its name and figures are read.
#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

class QLabel;
class QTreeWidget;
class CPlaybackInfo;
class CPlaybackController;

// What the box shows, gathered from the probe record and the file system.
struct MediaInfoFacts {
    std::wstring path;
    std::uint64_t fileSize = 0;  // 0 when the file's attributes cannot be read
    double durationSeconds = 0;  // 0 when the container reports no duration
    int width = 0, height = 0;   // 0 x 0 without video
    // The size the picture is shown at (pixel aspect, turn); 0 x 0 when unknown.
    int displayWidth = 0, displayHeight = 0;

    bool hasVideo = false;
    std::wstring videoCodec;        // the decoder's name
    std::int64_t videoBitRate = 0;  // bits per second as the decoder context holds it
    float frameRate = 0;

    bool hasAudio = false;
    std::wstring audioCodec;
    int channels = 0;
    std::int64_t audioBitRate = 0;
    int sampleRate = 0;         // Hz
    int sampleBits = 0;         // of the probe's target sample format (16)
    std::wstring sampleFormat;  // FFmpeg's name of the decoder context's sample format
};

struct MediaInfoRow {
    std::wstring title;
    std::wstring value;  // empty for heading and spacer rows
    bool operator==(const MediaInfoRow&) const = default;
};

// Reads the facts of the probe's chosen streams under its lock, and the file's size.
MediaInfoFacts GatherMediaInfoFacts(CPlaybackInfo& probe);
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
