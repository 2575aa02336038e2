#include "ui/full_screen_toolbar.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>
#include <algorithm>

#include "app/ini_document.h"
#include "app/misc_func.h"
#include "app/translation.h"
#include "events/event_names.h"
#include "platform/hresult.h"
#include "playback/clip_info.h"
#include "playlist/control_center.h"
#include "skin/mem_dc.h"
#include "skin/skin_button.h"
#include "skin/skin_button_play.h"
#include "skin/skin_check.h"
#include "skin/skin_slider.h"
#include "skin/skin_string.h"
#include "ui/key_table.h"
#include "ui/playlist_dialogs.h"
#include "ui/seek_preview_hover.h"
#include "ui/stay_on_top.h"

namespace en = event_names;

namespace {

std::wstring ProgressText(int position, int duration) {
    return CMiscFunc::FormatClock(position) + L"/" + CMiscFunc::FormatClock(duration);
}

// The control list of the built-in skin.
const wchar_t* const kBuiltInOrder[] = {
    L"fullscreen_playpause",    L"fullscreen_stop",       L"fullscreen_open",
    L"fullscreen_mute",         L"fullscreen_prev",       L"fullscreen_next",
    L"fullscreen_position_bar", L"fullscreen_volume_bar", L"fullscreen_progress_string"};

}  // namespace

CFullScreenToolbar::CHandlerScope::CHandlerScope(CFullScreenToolbar& owner) : owner_(owner) { ++owner_.handlerDepth_; }

CFullScreenToolbar::CHandlerScope::~CHandlerScope() {
    if (--owner_.handlerDepth_ == 0 && !owner_.retired_.empty()) owner_.DeleteRetiredSoon();
}

CFullScreenToolbar::CFullScreenToolbar(CControlCenter& center) : center_(center) {
    // Keys belong to the main window and its video, whatever the pointer does on the strip.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The strip is never the active window; its tooltips must show all the same.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    timer3_.setSingleShot(false);
    timer3_.setInterval(kHoverDisplayMs);
    QObject::connect(&timer3_, &QTimer::timeout, this, [this] { OnTimer3(); });
}

CFullScreenToolbar::~CFullScreenToolbar() {
    UnsubscribeAll();
    timer3_.stop();
    // The controls (members) go before the caches they draw from (the base).
    ClearControls();
}

QRect CFullScreenToolbar::ToolbarRect(const QRect& screen) {
    return QRect(screen.x(), screen.y() + screen.height() - kHeight, screen.width(), kHeight);
}

// ---------------------------------------------------------------------------------------------
// Creation and destruction

bool CFullScreenToolbar::Create(QWidget* parent) {
    if (!parent) return false;
    Destroy();
    // 1. The bottom of the screen the main window is on (not necessarily the primary one).
    QScreen* screen = parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1280, 800);
    if (!Create(parent, ToolbarRect(area))) return false;
    owner_ = parent;
    // 2. A fresh set of controls from the built-in table; what the last window left goes now when
    // nothing of it is still running, and with it the images it drew from.
    DeleteRetiredNow();
    if (retired_.empty()) ReleaseImages();
    background_ = nullptr;
    CreateControls();
    // 3.
    ApplySkin();
    // 4.
    LayoutControls();
    SetTooltips();
    // 5.-7.
    MirrorState();
    windowCreated_ = true;
    SubscribeEvents();
    show();
    return true;
}

bool CFullScreenToolbar::Create(QWidget* parent, const QRect& rect) {
    if (IsWaylandSession()) {
        // A client cannot place a top-level window on Wayland, so a separate strip would land
        // wherever the compositor puts it (often not on the full-screen output at all). The strip
        // becomes part of the full-screen window instead, along its bottom edge, and follows the
        // window's size (eventFilter).
        setParent(parent, Qt::Widget);
        ApplyMinTrackSize();
        embeddedIn_ = parent;
        parent->installEventFilter(this);
        FollowOwnerSize();
        raise();
        return true;
    }
    // Owned by the main window (it stays above it and goes with it), never activated or focused.
    setParent(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    ApplyMinTrackSize();
    setGeometry(rect);
    return true;
}

void CFullScreenToolbar::FollowOwnerSize() {
    if (!embeddedIn_) return;
    setGeometry(QRect(0, embeddedIn_->height() - kHeight, embeddedIn_->width(), kHeight));
}

bool CFullScreenToolbar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == embeddedIn_ && event->type() == QEvent::Resize) FollowOwnerSize();
    return CSkinWnd::eventFilter(watched, event);
}

void CFullScreenToolbar::CreateControls() {
    stop_ = std::make_unique<CSkinButton>();
    open_ = std::make_unique<CSkinButton>();
    prev_ = std::make_unique<CSkinButton>();
    next_ = std::make_unique<CSkinButton>();
    playpause_ = std::make_unique<CSkinButtonPlay>();
    mute_ = std::make_unique<CSkinCheck>();
    positionBar_ = std::make_unique<CSkinSlider>();
    volumeBar_ = std::make_unique<CSkinSlider>();
    progressString_ = std::make_unique<CSkinString>();
    for (const SkinSlot& slot : Slots()) CSkinning::CreateBuiltInControl(*this, *slot.control, *slot.builtIn);
}

std::vector<SkinSlot> CFullScreenToolbar::Slots() const {
    // The order in which a skin's sections are applied.
    const std::pair<const wchar_t*, CSkinCtrl*> controls[] = {{L"fullscreen_stop", stop_.get()},
                                                              {L"fullscreen_open", open_.get()},
                                                              {L"fullscreen_mute", mute_.get()},
                                                              {L"fullscreen_prev", prev_.get()},
                                                              {L"fullscreen_playpause", playpause_.get()},
                                                              {L"fullscreen_next", next_.get()},
                                                              {L"fullscreen_position_bar", positionBar_.get()},
                                                              {L"fullscreen_volume_bar", volumeBar_.get()},
                                                              {L"fullscreen_progress_string", progressString_.get()}};
    std::vector<SkinSlot> elements;
    for (const auto& [section, control] : controls) elements.push_back({FindBuiltInControl(section), control});
    return elements;
}

void CFullScreenToolbar::ApplySkin() {
    ClearControls();
    // The main window's skin value; alone, the current skin read here (an unreadable one has no
    // sections at all).
    SkinDescription skin;
    if (skinSource_) {
        skin = skinSource_();
    } else if (CSkinning::CurrentSkin() != kDefaultSkinName) {
        skin.path = CSkinning::CurrentSkin();
        skin.folder = CSkinning::SkinFolderOf(skin.path);
        auto description = std::make_shared<CIniDocument>();
        CSkinning::ReadDescription(skin.path, *description);
        skin.sections = std::move(description);
    }
    const std::vector<SkinSlot> elements = Slots();
    if (skin.IsBuiltIn()) {
        background_ = LoadImageResource(kBuiltInToolbarBackground);
        for (const wchar_t* section : kBuiltInOrder)
            for (const SkinSlot& slot : elements)
                if (CompareNoCase(section, slot.builtIn->section) == 0) AddControl(slot.control);
        return;
    }
    const CIniDocument& description = *skin.sections;
    const std::wstring& folder = skin.folder;
    if (const CIniSection* window = description.FindSection(L"fullscreen_window"))
        background_ = CSkinning::LoadSkinImage(*this, folder, window->GetValue(L"image"));
    CSkinning::ApplyControlSections(*this, description, folder, elements);
}

void CFullScreenToolbar::SetTooltips() {
    const std::pair<CSkinCtrl*, const char*> tips[] = {
        {playpause_.get(), QT_TRANSLATE_NOOP("SkinControls", "Play")},
        {stop_.get(), QT_TRANSLATE_NOOP("SkinControls", "Stop")},
        {prev_.get(), QT_TRANSLATE_NOOP("SkinControls", "Previous File")},
        {next_.get(), QT_TRANSLATE_NOOP("SkinControls", "Next File")},
        {open_.get(), QT_TRANSLATE_NOOP("SkinControls", "Open Files")},
        {mute_.get(), QT_TRANSLATE_NOOP("SkinControls", "Mute")},
        {volumeBar_.get(), QT_TRANSLATE_NOOP("SkinControls", "Volume")}};
    for (const auto& [control, text] : tips) control->SetTooltip(TvxTr("SkinControls", text));
    // For screen readers: controls without a tooltip, or whose tooltip follows the value.
    positionBar_->setAccessibleName(QCoreApplication::translate("SkinControls", "Seek"));
    volumeBar_->setAccessibleName(QCoreApplication::translate("SkinControls", "Volume"));
    progressString_->setAccessibleName(QCoreApplication::translate("SkinControls", "Time"));
    volumeBar_->SetPercentInTooltip(true);
}

void CFullScreenToolbar::MirrorState() {
    CPlaybackController& c = *center_.GetController();
    const std::wstring state = c.GetStateName();
    if (state == en::kPlaying) {
        playpause_->SetPlayState(2);
        playpause_->SetTooltip(TvxTr("SkinControls", "Pause"));
    } else {
        playpause_->SetPlayState(state == en::kPaused ? 1 : 0);
    }
    mute_->SetCheck(c.GetMute() != 0);
    const int duration = static_cast<int>(c.GetDuration());
    const int position = static_cast<int>(c.GetPosition());
    positionBar_->setEnabled(c.IsLoaded());
    positionBar_->SetMaximum(duration);
    positionBar_->SetPosition(position);
    positionBar_->SetMarks(ChapterStartSeconds(c.GetChapters()));
    volumeBar_->SetMaximum(100);
    volumeBar_->SetPosition(c.GetVolume());
    progressString_->SetText(ProgressText(position, duration));
    // Mouse input over the text falls through to the strip (its right click, its wheel).
    progressString_->setEnabled(false);
    progressString_->Show(true);
}

void CFullScreenToolbar::SubscribeEvents() {
    // The transport buttons run the player command of their element (key_table.h).
    transportButtons_.Assign(playpause_.get(), stop_.get(), prev_.get(), next_.get(), mute_.get());
    for (const CTransportButtons::Entry& entry : transportButtons_.Entries())
        Subscribe(*entry.first, en::kLeftClicked, &CFullScreenToolbar::OnTransportButton);
    Subscribe(*open_, en::kLeftClicked, &CFullScreenToolbar::OnOpen);
    Subscribe(*positionBar_, en::kSliderPosChanged, &CFullScreenToolbar::OnPositionChanged);
    Subscribe(*positionBar_, en::kSliderPosHovered, &CFullScreenToolbar::OnPositionHovered);
    Subscribe(*positionBar_, en::kMouseLeave, &CFullScreenToolbar::OnPositionLeft);
    Subscribe(*volumeBar_, en::kSliderPosChanged, &CFullScreenToolbar::OnVolumeBarChanged);

    center_.GetController()->AddMediaListener(this);
    Subscribe(*center_.GetController(), en::kVolumeChanged, &CFullScreenToolbar::OnVolumeChanged);
    Subscribe(*center_.GetController(), en::kMuteChanged, &CFullScreenToolbar::OnMuteChanged);
}

void CFullScreenToolbar::UnsubscribeAll() {
    center_.DetachAll(this);
    center_.GetController()->DetachAll(this);
    center_.GetController()->RemoveMediaListener(this);
    for (CSkinCtrl* control : Controls()) control->DetachAll(this);
    for (auto& control : retired_) control->DetachAll(this);
}

void CFullScreenToolbar::Destroy() {
    if (!windowCreated_) return;
    windowCreated_ = false;
    if (embeddedIn_) embeddedIn_->removeEventFilter(this);
    embeddedIn_ = nullptr;
    UnsubscribeAll();
    timer3_.stop();
    hoverDisplay_ = false;
    if (previewHover_) previewHover_->Left();
    hide();
    // The controls may be in the middle of delivering the event that led here: they are hidden
    // now and deleted once no handler of the toolbar runs any more.
    for (CSkinCtrl* control : Controls()) control->hide();
    ClearControls();
    background_ = nullptr;
    retired_.push_back(std::move(stop_));
    retired_.push_back(std::move(open_));
    retired_.push_back(std::move(prev_));
    retired_.push_back(std::move(next_));
    retired_.push_back(std::move(playpause_));
    retired_.push_back(std::move(mute_));
    retired_.push_back(std::move(positionBar_));
    retired_.push_back(std::move(volumeBar_));
    retired_.push_back(std::move(progressString_));
    owner_ = nullptr;
    DeleteRetiredSoon();
}

void CFullScreenToolbar::DeleteRetiredSoon() {
    // From the event loop, after the event being delivered has been delivered completely.
    QTimer::singleShot(0, this, [this] { DeleteRetiredNow(); });
}

void CFullScreenToolbar::DeleteRetiredNow() {
    if (handlerDepth_ == 0) retired_.clear();
}

// ---------------------------------------------------------------------------------------------
// Layout and painting

void CFullScreenToolbar::LayoutControls() {
    CSkinWnd::LayoutControls();
    update();
}

void CFullScreenToolbar::PaintBackground(QPainter& painter) {
    // Behind the controls: the background image side by side from the left, each copy at its own
    // size; black where it does not reach (or with none), like the video around the strip.
    painter.fillRect(rect(), Qt::black);
    if (!background_ || background_->Width() <= 0 || background_->Height() <= 0) return;
    // Copy by copy (a strip is a few hundred of them): each lands on whole device pixels with the
    // artwork that fits the ratio.
    const int w = background_->Width(), h = background_->Height();
    for (int x = 0; x < width(); x += w) background_->CopyTo(painter, x, 0, 0, 0, w, h);
}

// ---------------------------------------------------------------------------------------------
// Mouse

void CFullScreenToolbar::changeEvent(QEvent* event) {
    CSkinWnd::changeEvent(event);
    // The window asks never to be activated, but some platforms activate every window they show
    // (Qt's offscreen platform does) and some window managers ignore the request on a click. The
    // keyboard belongs to the main window and its video: give activation straight back; the main
    // window's own focus widget gets the keyboard again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && owner_) owner_->activateWindow();
}

void CFullScreenToolbar::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (windowCreated_ && delta != 0) {
        const int step = delta > 0 ? kWheelVolumeStep : -kWheelVolumeStep;
        // Clamped to the bar's range; the bar follows the controller's "VolumeChanged".
        const int volume = std::clamp(volumeBar_->GetPosition() + step, 0, volumeBar_->GetMaximum());
        center_.GetCommands().Run({PlayerCommandId::SetVolume, volume});
    }
    CSkinWnd::wheelEvent(event);
}

void CFullScreenToolbar::mouseReleaseEvent(QMouseEvent* event) {
    CSkinWnd::mouseReleaseEvent(event);
    if (event->button() != Qt::RightButton || !windowCreated_ || !menuHandler_) return;
    CHandlerScope scope(*this);
    menuHandler_(event->globalPosition().toPoint());
}

// ---------------------------------------------------------------------------------------------
// Control events

void CFullScreenToolbar::OnTransportButton(ISubject* subject, EventArg, EventArg) {
    CHandlerScope scope(*this);
    if (const auto command = transportButtons_.CommandOf(subject)) center_.GetCommands().Run({*command, 0});
}

void CFullScreenToolbar::OnOpen(ISubject*, EventArg, EventArg) {
    CHandlerScope scope(*this);
    // The dialog runs its own event loop (the dispatcher marks it as an open menu meanwhile).
    if (commandHandler_) commandHandler_(CPlaylistDialogs::kOpenFile);
}

void CFullScreenToolbar::OnPositionChanged(ISubject*, EventArg value, EventArg) {
    CHandlerScope scope(*this);
    // The bar counts whole seconds.
    center_.GetCommands().Run({PlayerCommandId::SeekTo, static_cast<std::int64_t>(value) * UNITS});
}

void CFullScreenToolbar::OnPositionHovered(ISubject*, EventArg value, EventArg) {
    const int duration = static_cast<int>(center_.GetController()->GetDuration());
    progressString_->SetText(ProgressText(static_cast<int>(value), duration));
    if (previewHover_) previewHover_->Hovered(*positionBar_, static_cast<int>(value));
    hoverDisplay_ = true;
    timer3_.start();
}

void CFullScreenToolbar::OnPositionLeft(ISubject*, EventArg, EventArg) {
    if (previewHover_) previewHover_->Left();
}

void CFullScreenToolbar::OnVolumeBarChanged(ISubject*, EventArg value, EventArg) {
    if (!windowCreated_) return;
    CHandlerScope scope(*this);
    center_.GetCommands().Run({PlayerCommandId::SetVolume, static_cast<std::int64_t>(value)});
}

void CFullScreenToolbar::OnTimer3() {
    timer3_.stop();
    hoverDisplay_ = false;
}

// ---------------------------------------------------------------------------------------------
// Controller events (subscribed only while the window exists; the checks keep it that way)

void CFullScreenToolbar::ResetPlayState() {
    playpause_->SetPlayState(0);
    // The play look says "Play", whatever the last state said.
    playpause_->SetTooltip(TvxTr("SkinControls", "Play"));
}

void CFullScreenToolbar::DisablePositionBar() {
    positionBar_->setEnabled(false);
    positionBar_->SetPosition(0);
    positionBar_->SetMarks({});
    positionBar_->update();
}

void CFullScreenToolbar::ShowProgress(int position, int duration) {
    progressString_->SetText(ProgressText(position, duration));
    progressString_->Show(true);
}

void CFullScreenToolbar::OnMediaLoaded(CClipInfo& clip) {
    if (!windowCreated_) return;
    ResetPlayState();
    CPlaybackController& c = *center_.GetController();
    const int duration = static_cast<int>(clip.duration);
    positionBar_->setEnabled(true);
    positionBar_->SetMaximum(duration);
    positionBar_->SetPosition(0);
    positionBar_->SetMarks(ChapterStartSeconds(clip.chapters));
    positionBar_->update();
    mute_->SetCheck(c.GetMute() != 0);
    mute_->update();
    volumeBar_->SetPosition(c.GetVolume());
    volumeBar_->update();
    ShowProgress(0, duration);
}

void CFullScreenToolbar::OnMediaState(MediaState state, CClipInfo*) {
    if (!windowCreated_) return;
    switch (state) {
        case MediaState::Playing:
            playpause_->SetPlayState(2);
            playpause_->SetTooltip(TvxTr("SkinControls", "Pause"));
            break;
        case MediaState::Paused:
            playpause_->SetPlayState(1);
            playpause_->SetTooltip(TvxTr("SkinControls", "Play"));
            break;
        case MediaState::Stopped:
            ResetPlayState();
            DisablePositionBar();
            progressString_->Show(false);
            break;
        case MediaState::Completed:
        case MediaState::Aborted:
        case MediaState::LoadFailed:
            ResetPlayState();
            DisablePositionBar();
            break;
        case MediaState::Loading: break;
    }
}

void CFullScreenToolbar::OnMediaPosition(const MediaPosition& p) {
    if (!windowCreated_) return;
    const int position = static_cast<int>(p.position / UNITS);
    const int duration = static_cast<int>(p.duration / UNITS);
    positionBar_->SetMaximum(duration);
    positionBar_->SetPosition(position);
    positionBar_->update();
    if (!hoverDisplay_) progressString_->SetText(ProgressText(position, duration));
}

void CFullScreenToolbar::OnVolumeChanged(ISubject*, EventArg volume, EventArg) {
    if (!windowCreated_) return;
    volumeBar_->SetPosition(static_cast<int>(volume));
    volumeBar_->update();
}

void CFullScreenToolbar::OnMuteChanged(ISubject*, EventArg muted, EventArg) {
    if (!windowCreated_) return;
    mute_->SetCheck(muted != 0);
    mute_->update();
}
