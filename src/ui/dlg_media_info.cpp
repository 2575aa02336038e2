/*
 * Turns the facts about the open media into rows of title and value and shows them in a modal
 * dialog. ShowMediaInfoDialog asks the controller for the facts and moves them into the dialog,
 * whose constructor builds the widgets and then has OnInitDialog fill them from
 * BuildMediaInfoRows. Building the rows needs no widget, so the content can be checked without a
 * window. The dialog shows the facts as they were when it opened.
 */
#include "ui/dlg_media_info.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdio>
#include <limits>
#include <mutex>
#include <numeric>

#include "app/file_path.h"
#include "app/misc_func.h"
#include "app/translation.h"
#include "playback/playback_controller.h"
#include "ui/dialog_support.h"
#include "ui/main_menu.h"

using tvx_ui::ToQ;

namespace {

// Output beyond 127 characters is cut off, so this is for short numeric texts. The arguments must
// match the format's types as for printf.
std::wstring Printf(const char* format, auto... args) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return FromAnsi(buffer);
}

// "+ Dubbing 1:" "English — Commentary" for each track of the kind, when any of them has a name
// or there is more than one to tell apart.
void AppendTrackRows(std::vector<MediaInfoRow>& rows, const std::vector<TrackNaming>& tracks, const char* kind) {
    // The names are collected first because whether to show rows depends on the whole list: a
    // single unnamed track adds nothing, while two unnamed ones give "(no name)" twice.
    std::vector<std::wstring> names;
    bool named = false;
    for (const TrackNaming& t : tracks) {
        names.push_back(TrackName(t.language, t.title));
        named = named || !names.back().empty();
    }
    if (!named && tracks.size() < 2) return;
    // The kind is an untranslated text with a %1 place, translated here and filled with a number
    // counted from 1, as in "+ Dubbing 2:".
    for (std::size_t n = 0; n < names.size(); ++n)
        rows.push_back({L"+ " + TvxFormat(TvxTr("CDlgMediaInfo", kind), {std::to_wstring(n + 1)}) + L":",
                        names[n].empty() ? TvxTr("CDlgMediaInfo", "(no name)") : names[n]});
}

}  // namespace

// The helper takes a signed 32-bit count, so the cast is made only up to 2147483647 bytes. One
// byte more takes the other branch and gives 2.0GB, with the decimal point of the locale.
std::wstring FormatFileSizeForInfo(std::uint64_t bytes) {
    if (bytes <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return WithLocaleDecimalPoint(CMiscFunc::FormatByteSize(static_cast<std::int32_t>(bytes), 1));
    // Beyond the helper's 32-bit count: the same rule (2 GiB and more are always gigabytes).
    return WithLocaleDecimalPoint(Printf("%.1fGB", static_cast<double>(bytes) / 1024.0 / 1024.0 / 1024.0));
}

// Adds the display shape only when a display size is known and differs from the coded one: 720 x
// 576 shown at 1024 x 576 becomes "720 x 576 (16:9)".
std::wstring FormatResolution(int width, int height, int displayWidth, int displayHeight) {
    std::wstring text = Printf("%d x %d", width, height);
    if (displayWidth <= 0 || displayHeight <= 0 || (displayWidth == width && displayHeight == height)) return text;
    // Both sizes are positive here, so the divisor is at least 1.
    const int divisor = std::gcd(displayWidth, displayHeight);
    const int num = displayWidth / divisor, den = displayHeight / divisor;
    // Small terms read well as a ratio, large ones do not: 853 x 480 has no common divisor, so it
    // is written as 1.78:1.
    if (num <= 32 && den <= 32)
        text += Printf(" (%d:%d)", num, den);
    else
        text += Printf(" (%.2f:1)", static_cast<double>(displayWidth) / displayHeight);
    return text;
}

// A group's heading is a row with an empty value, and an empty row separates groups. The General
// group is always there; the others appear only when there is something to put in them.
std::vector<MediaInfoRow> BuildMediaInfoRows(const MediaInfoFacts& f) {
    std::vector<MediaInfoRow> rows;
    rows.push_back({TvxTr("CDlgMediaInfo", "General:"), L""});
    rows.push_back({TvxTr("CDlgMediaInfo", "+ File Size:"), FormatFileSizeForInfo(f.fileSize)});
    // The helper wants whole milliseconds, so 61.5 seconds is passed as 61500 and any finer
    // fraction is dropped.
    rows.push_back({TvxTr("CDlgMediaInfo", "+ File Length:"),
                    CMiscFunc::FormatDurationMs(static_cast<std::int64_t>(f.durationSeconds * 1000))});
    rows.push_back({TvxTr("CDlgMediaInfo", "+ Resolution:"),
                    FormatResolution(f.width, f.height, f.displayWidth, f.displayHeight)});
    if (!f.chapter.empty()) rows.push_back({TvxTr("CDlgMediaInfo", "+ Chapter:"), f.chapter});
    const MediaTagFacts& t = f.tags;
    // Any single tag brings in the group with its heading, and each row is then tested again on
    // its own. A track or year of zero or less counts as absent.
    if (!t.title.empty() || !t.artist.empty() || !t.album.empty() || t.track > 0 || t.year > 0) {
        rows.push_back({L"", L""});
        rows.push_back({TvxTr("CDlgMediaInfo", "Tags:"), L""});
        if (!t.title.empty()) rows.push_back({TvxTr("CDlgMediaInfo", "+ Title:"), t.title});
        if (!t.artist.empty()) rows.push_back({TvxTr("CDlgMediaInfo", "+ Artist:"), t.artist});
        if (!t.album.empty()) rows.push_back({TvxTr("CDlgMediaInfo", "+ Album:"), t.album});
        if (t.track > 0) rows.push_back({TvxTr("CDlgMediaInfo", "+ Track:"), std::to_wstring(t.track)});
        if (t.year > 0) rows.push_back({TvxTr("CDlgMediaInfo", "+ Year:"), std::to_wstring(t.year)});
    }
    if (f.hasVideo) {
        rows.push_back({L"", L""});
        rows.push_back({TvxTr("CDlgMediaInfo", "Video:"), L""});
        rows.push_back({TvxTr("CDlgMediaInfo", "+ Codec:"), f.videoCodec});
        // Bit rates are divided by 1024, not 1000: 1536000 is shown as "1500 kb".
        rows.push_back(
            {TvxTr("CDlgMediaInfo", "+ Bit Rate:"), Printf("%.0f kb", static_cast<double>(f.videoBitRate) / 1024)});
        // One decimal is kept, so 23.976 is shown as 24.0.
        rows.push_back({TvxTr("CDlgMediaInfo", "+ Frame Rate:"), WithLocaleDecimalPoint(Printf("%.1f fps", static_cast<double>(f.frameRate)))});
    }
    if (f.hasAudio) {
        rows.push_back({L"", L""});
        rows.push_back({TvxTr("CDlgMediaInfo", "Audio:"), L""});
        rows.push_back({TvxTr("CDlgMediaInfo", "+ Codec:"), f.audioCodec});
        rows.push_back({TvxTr("CDlgMediaInfo", "+ Channels:"), Printf("%d", f.channels)});
        rows.push_back(
            {TvxTr("CDlgMediaInfo", "+ Bit Rate:"), Printf("%.0f kb", static_cast<double>(f.audioBitRate) / 1024)});
        rows.push_back({TvxTr("CDlgMediaInfo", "+ Sample Rate:"), Printf("%d hz", f.sampleRate)});
        rows.push_back({TvxTr("CDlgMediaInfo", "+ Sample Bits:"), Printf("%d", f.sampleBits)});
        rows.push_back({TvxTr("CDlgMediaInfo", "+ Sample Format:"), f.sampleFormat});
    }
    // Remembers where the track rows begin. The heading can only be added afterwards, since either
    // call may add nothing and a heading without rows should not appear.
    const std::size_t before = rows.size();
    AppendTrackRows(rows, f.audioTracks, QT_TRANSLATE_NOOP("CDlgMediaInfo", "Dubbing %1"));
    AppendTrackRows(rows, f.subtitleTracks, QT_TRANSLATE_NOOP("CDlgMediaInfo", "Subtitle %1"));
    if (rows.size() > before) {
        // The position is kept as an index because the appends may have reallocated the vector,
        // which would have invalidated an iterator.
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(before),
                    {{L"", L""}, {TvxTr("CDlgMediaInfo", "Tracks:"), L""}});
    }
    return rows;
}

// Takes the facts by value and keeps them for OnInitDialog, so the caller's copy need not outlive
// the call.
CDlgMediaInfo::CDlgMediaInfo(QWidget* parent, MediaInfoFacts facts) : QDialog(parent), facts_(std::move(facts)) {
    setWindowTitle(QCoreApplication::translate("CDlgMediaInfo", "Media Infomation"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    auto* icon = new QLabel(this);
    icon->setPixmap(tvx_ui::AppIcon().pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    // This text and the "Path" one below are placeholders that OnInitDialog replaces. Plain text
    // format keeps markup-like characters in a file name from being interpreted.
    name_ = new QLabel("Filename", this);
    name_->setObjectName("text1001");
    name_->setTextFormat(Qt::PlainText);
    name_->setWordWrap(true);
    name_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* pathCaption = new QLabel(QCoreApplication::translate("CDlgMediaInfo", "Path:"), this);
    folder_ = new QLabel("Path", this);
    folder_->setObjectName("text1002");
    folder_->setTextFormat(Qt::PlainText);
    folder_->setWordWrap(true);
    folder_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    list_ = new QTreeWidget(this);
    list_->setObjectName("list1003");
    list_->setColumnCount(2);
    list_->setHeaderLabels({"Title", "Info"});
    list_->setHeaderHidden(true);
    list_->setRootIsDecorated(false);
    // Lets the view measure one row and use its height for all, which holds because every row is a
    // single line in the same font.
    list_->setUniformRowHeights(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setAllColumnsShowFocus(true);
    list_->setMinimumSize(330, 320);

    auto* ok = new QPushButton(QCoreApplication::translate("Dialogs", "OK"), this);
    ok->setObjectName("ok1");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* grid = new QGridLayout;
    grid->addWidget(icon, 0, 0, Qt::AlignTop);
    grid->addWidget(name_, 0, 1);
    grid->addWidget(pathCaption, 1, 0, Qt::AlignTop);
    grid->addWidget(folder_, 1, 1);
    grid->setColumnStretch(1, 1);
    grid->setHorizontalSpacing(12);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);

    // Has to follow the creation of name_, folder_ and list_, which it fills.
    OnInitDialog();
}

void CDlgMediaInfo::OnInitDialog() {
    CFilePath path(facts_.path);
    name_->setText(ToQ(path.FileName()));
    folder_->setText(ToQ(path.Folder()));
    // The constant is the least width; a longer title, for example in a translation, widens the
    // column to its text plus 12 pixels.
    int titleWidth = kTitleColumnWidth;
    const QFontMetrics metrics(list_->font());
    for (const MediaInfoRow& row : BuildMediaInfoRows(facts_)) {
        // Passing the list as parent appends the item and hands its ownership to the list.
        auto* item = new QTreeWidgetItem(list_);
        item->setText(0, ToQ(row.title));
        if (!row.value.empty()) item->setText(1, ToQ(row.value));
        titleWidth = std::max(titleWidth, metrics.horizontalAdvance(item->text(0)) + 12);
    }
    list_->setColumnWidth(0, titleWidth);
}

// The second column is sized here and not in OnInitDialog because the layout has not yet given the
// list its width while the constructor runs. OnInitDialog has already set the first column, whose
// width is subtracted; the result is held at zero if that column is wider than the view.
void CDlgMediaInfo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // "Info" takes the rest of the list's client width.
    list_->setColumnWidth(1, std::max(0, list_->viewport()->width() - list_->columnWidth(0)));
}

// False means the controller had no facts to give and no dialog was shown. Otherwise the call
// returns true once the dialog is closed, whichever way that happened.
bool ShowMediaInfoDialog(QWidget* parent, CPlaybackController& controller) {
    MediaInfoFacts facts;
    if (!controller.GetMediaFacts(facts)) return false;
    CDlgMediaInfo dlg(parent, std::move(facts));
    dlg.exec();
    return true;
}
