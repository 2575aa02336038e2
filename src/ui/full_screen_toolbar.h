#pragma once
// CFullScreenToolbar: the strip of controls along the bottom of the screen while the video plays in
// full screen: open, stop, previous, play/pause, next, mute, the seek and volume bars and the
// progress text. It is its own frameless, stay-on-top tool window that never takes the keyboard
// focus or activation, so keys keep reaching the main window and its video.
//
// The object lives as long as the main window; its window exists only between Create and Destroy
// (the main window creates it when the mouse moves in full screen and destroys it after the idle
// pause, or when full screen ends). Every Create builds all controls anew:
//   - the current skin is the built-in one: built-in geometry and images, background image 132;
//   - otherwise the skin value the main window holds (read once, when the skin was chosen) is
//     applied: "fullscreen_window" gives the background image, each "fullscreen_*" control section
//     is applied with CSkinning::ApplyControlSection, and a control without a section keeps its
//     built-in place and images.
// Without a background image the strip is black (it sits over the full-screen video).
//
// While the window exists it listens to:
//   its controls:    "LeftClicked" (buttons), "SliderPosChanged", "SliderPosHovered" (bars)
//   controller:      its media notifications (IMediaListener: loaded, state, position),
//                    "VolumeChanged", "MuteChanged"
// Destroy removes every subscription; every handler does nothing while the window does not exist.
// The control center is told after the windows, so an item's end arrives here before the next
// item starts loading, in the order the user sees.
//
// Its transport buttons, bars and wheel run the player's commands (playlist/player_commands.h),
// exactly as the main window's do; the open button runs the main window's command dispatcher. The wheel over the strip steps
// the volume by 5; a right click asks the menu handler (the main window's main menu). Timer 3 ends
// the display of a hovered time on the progress text after 3000 ms.
//
// Images: the toolbar decodes its images into its own caches (CSkinWnd), both the built-in ones
// and a skin's files. The main window empties its caches on every skin change, and a skin can be
// chosen from the main menu opened on this very toolbar while its window exists; controls drawing
// from the toolbar's own caches can never draw from freed images. The caches are emptied when the
// toolbar is created again and when the object is destroyed.
//
// Retired controls: Destroy can run inside one of the toolbar's own handlers (a command of the menu
// opened from the toolbar leaves full screen; the idle check fires while the open dialog runs its
// own event loop). The controls of a destroyed window are therefore hidden and kept until no
// handler of the toolbar is running, and deleted from the event loop after that.
//
// Ownership: a member of the main window. Owns its controls, its caches and its timer; borrows the
// control center (and through it the controller), which outlives it. The menu and command handlers
// are the main window's.
// Threads: user-interface thread only; no lock.
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "events/subject.h"
#include "playback/media_listener.h"
#include "playlist/player_commands.h"
#include "skin/skin_wnd.h"
#include "skin/skinning.h"
#include "ui/key_table.h"

class CControlCenter;
class CIniDocument;
class CSkinButton;
class CSkinButtonPlay;
class CSkinCheck;
class CSkinSlider;
class CSkinString;
class CSeekPreviewHover;

class CFullScreenToolbar : public CSkinWnd, public CObserverOf<CFullScreenToolbar>, private IMediaListener {
public:
    static constexpr int kHeight = 40;
    static constexpr int kHoverDisplayMs = 3000;
    static constexpr int kWheelVolumeStep = 5;

    explicit CFullScreenToolbar(CControlCenter& center);
    ~CFullScreenToolbar() override;

    // The strip on a screen of that geometry: its full width, kHeight tall, at its bottom.
    static QRect ToolbarRect(const QRect& screenGeometry);

    // Builds the window on the screen `parent` is on, owned by `parent` (the main window), with its
    // controls, skin, state and subscriptions, and shows it without activating it. A window that
    // already exists is destroyed first. False when there is no parent.
    bool Create(QWidget* parent);
    // The window's destruction: every subscription removed, the window hidden, the controls retired
    // (see above), timer 3 stopped. Nothing when the window does not exist.
    void Destroy();
    bool IsWindowCreated() const { return windowCreated_; }

    // The menu to open at a right click (global position). Without one a right click does nothing.
    void SetMenuHandler(std::function<void(const QPoint&)> handler) { menuHandler_ = std::move(handler); }
    // Carries out a command number of the main window's one dispatcher; the open button sends
    // "Open File..." (16300) through it. Without one the open button does nothing.
    void SetCommandHandler(std::function<void(int)> handler) { commandHandler_ = std::move(handler); }
    // The skin in use, as the main window read it (skinning.h); without a source the current
    // skin's description is read at each Create.
    void SetSkinSource(std::function<SkinDescription()> source) { skinSource_ = std::move(source); }

    // The seek bar's hover preview, shared with the main window (borrowed; null: none).
    void SetPreviewHover(CSeekPreviewHover* hover) { previewHover_ = hover; }

    // The layout rule of the skinned window over the control list, then the whole strip repaints.
    void LayoutControls() override;

    // State, for the main window and tests (null while the window does not exist).
    CSkinButtonPlay* PlayPause() const { return playpause_.get(); }
    CSkinButton* StopButton() const { return stop_.get(); }
    CSkinButton* OpenButton() const { return open_.get(); }
    CSkinButton* PrevButton() const { return prev_.get(); }
    CSkinButton* NextButton() const { return next_.get(); }
    CSkinCheck* Mute() const { return mute_.get(); }
    CSkinSlider* PositionBar() const { return positionBar_.get(); }
    CSkinSlider* VolumeBar() const { return volumeBar_.get(); }
    CSkinString* ProgressString() const { return progressString_.get(); }
    CMemDC2* Background() const { return background_; }
    bool IsHoverDisplay() const { return hoverDisplay_; }
    bool IsHoverTimerRunning() const { return timer3_.isActive(); }
    std::size_t RetiredControlCount() const { return retired_.size(); }

    // Timer 3's expiry (public so tests can run it without waiting).
    void OnTimer3();

protected:
    // CSkinWnd
    bool Create(QWidget* parent, const QRect& rect) override;
    QSize GetMinTrackSize() override { return QSize(0, 0); }
    void PaintBackground(QPainter& painter) override;
    // No caption, no sizing bands: the strip neither moves nor resizes, and a press takes no focus.
    HitArea HitTest(QPoint) const override { return HitArea::Client; }
    void OnNonClientLeftDown(HitArea, QPoint) override {}

    void wheelEvent(QWheelEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Activation handed to the strip goes back to the main window at once (see Create).
    void changeEvent(QEvent* event) override;
    // The owner's resizes, while the strip is embedded in it (Wayland, see Create).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Counts the toolbar's handlers on the stack; leaving the outermost one deletes what Destroy
    // retired (from the event loop).
    class CHandlerScope {
    public:
        explicit CHandlerScope(CFullScreenToolbar& owner);
        ~CHandlerScope();
        CHandlerScope(const CHandlerScope&) = delete;
        CHandlerScope& operator=(const CHandlerScope&) = delete;

    private:
        CFullScreenToolbar& owner_;
    };

    void CreateControls();
    std::vector<SkinSlot> Slots() const;
    void ApplySkin();
    void SetTooltips();
    void MirrorState();
    void SubscribeEvents();
    void UnsubscribeAll();
    void ResetPlayState();
    void DisablePositionBar();
    void ShowProgress(int position, int duration);
    void DeleteRetiredSoon();
    void DeleteRetiredNow();

    // Control events.
    void OnTransportButton(ISubject* subject, EventArg, EventArg);
    void OnOpen(ISubject*, EventArg, EventArg);
    void OnPositionChanged(ISubject*, EventArg value, EventArg);
    void OnPositionHovered(ISubject*, EventArg value, EventArg);
    void OnPositionLeft(ISubject*, EventArg, EventArg);
    void OnVolumeBarChanged(ISubject*, EventArg value, EventArg);
    // Controller events.
    // The controller's media notifications (IMediaListener).
    void OnMediaLoaded(CClipInfo& clip) override;
    void OnMediaState(MediaState state, CClipInfo* clip) override;
    void OnMediaPosition(const MediaPosition& position) override;
    void OnVolumeChanged(ISubject*, EventArg volume, EventArg);
    void OnMuteChanged(ISubject*, EventArg muted, EventArg);

    CControlCenter& center_;
    // The transport buttons of the current window and their commands.
    CTransportButtons transportButtons_;
    QWidget* owner_ = nullptr;  // the main window while the window exists
    // The main window when the strip is its child rather than a window of its own (Wayland).
    QWidget* embeddedIn_ = nullptr;
    void FollowOwnerSize();

    std::unique_ptr<CSkinButton> stop_, open_, prev_, next_;
    std::unique_ptr<CSkinButtonPlay> playpause_;
    std::unique_ptr<CSkinCheck> mute_;
    std::unique_ptr<CSkinSlider> positionBar_, volumeBar_;
    std::unique_ptr<CSkinString> progressString_;
    std::vector<std::unique_ptr<CSkinCtrl>> retired_;  // controls of destroyed windows (see above)

    CMemDC2* background_ = nullptr;  // from the toolbar's cache; null: none
    bool windowCreated_ = false;
    bool hoverDisplay_ = false;
    int handlerDepth_ = 0;
    QTimer timer3_;

    std::function<void(const QPoint&)> menuHandler_;
    std::function<void(int)> commandHandler_;
    std::function<SkinDescription()> skinSource_;
    CSeekPreviewHover* previewHover_ = nullptr;
};
