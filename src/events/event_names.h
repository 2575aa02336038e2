#pragma once
// The names of the system's named events: the one place that spells them. Subjects raise and
// observers subscribe with these constants; names are compared exactly (case-sensitive), so a
// name written out by hand elsewhere is a subscription that silently never fires.
//
// Each group says who raises the events and what the two arguments carry. Plain constants: no
// thread or lock concerns (events themselves are raised on the user-interface thread only).
namespace event_names {

// Skinned controls (CSkinCtrl and its subclasses): mouse input; arguments x, y unless noted.
inline constexpr wchar_t kLeftDown[] = L"LeftDown";
inline constexpr wchar_t kLeftUp[] = L"LeftUp";
inline constexpr wchar_t kLeftClicked[] = L"LeftClicked";
inline constexpr wchar_t kLeftDoubleClicked[] = L"LeftDoubleClicked";  // 0, 0
inline constexpr wchar_t kMouseDragging[] = L"MouseDragging";
inline constexpr wchar_t kMouseMove[] = L"MouseMove";
inline constexpr wchar_t kMouseLeave[] = L"MouseLeave";  // 0, 0
// Slider: value, track length in pixels.
inline constexpr wchar_t kSliderPosChanged[] = L"SliderPosChanged";
inline constexpr wchar_t kSliderPosHovered[] = L"SliderPosHovered";
// Sizer: new position, x of the press (0 when clamped) / new check state, 0.
inline constexpr wchar_t kSkinSizerPosChanged[] = L"SkinSizerPosChanged";
inline constexpr wchar_t kSkinSizerBoxChecked[] = L"SkinSizerBoxChecked";
// Video screen: raw mouse messages (x, y) and the recomputed video rectangle (rectangle, 0).
inline constexpr wchar_t kLButtonDown[] = L"LButtonDown";
inline constexpr wchar_t kLButtonUp[] = L"LButtonUp";
inline constexpr wchar_t kRButtonDown[] = L"RButtonDown";
inline constexpr wchar_t kRButtonUp[] = L"RButtonUp";
inline constexpr wchar_t kLButtonDblClk[] = L"LButtonDblClk";
inline constexpr wchar_t kDisplayRectChanged[] = L"DisplayRectChanged";

// Playlist view and list control: item index and, for right clicks, the item's top edge.
inline constexpr wchar_t kRightClicked[] = L"RightClicked";
inline constexpr wchar_t kLeftDblClicked[] = L"LeftDblClicked";
inline constexpr wchar_t kActiveSelected[] = L"ActiveSelected";
inline constexpr wchar_t kDeleteSelectedItems[] = L"DeleteSelectedItems";
inline constexpr wchar_t kListItemActived[] = L"ListItemActived";  // also forwarded by the playlist operator
inline constexpr wchar_t kListItemRightClicked[] = L"ListItemRightClicked";
inline constexpr wchar_t kSelectedItemsDeleted[] = L"SelectedItemsDeleted";
// Playlist operator: keyword text of the mode, the loop-mode object.
inline constexpr wchar_t kLoopModeChanged[] = L"LoopModeChanged";

// Engine (CEngineDS). The status events double as the names of the engine's last status and of
// the controller's engine states, which are named after the status event that enters them.
inline constexpr wchar_t kLoading[] = L"Loading";                  // forwarded only; nothing raises it
inline constexpr wchar_t kLoaded[] = L"Loaded";                    // media record, engine
inline constexpr wchar_t kLoadFailed[] = L"LoadFailed";            // media record, engine
inline constexpr wchar_t kPlaying[] = L"Playing";                  // 0, engine
inline constexpr wchar_t kPaused[] = L"Paused";                    // 0, engine
inline constexpr wchar_t kStopped[] = L"Stopped";                  // 0, engine
inline constexpr wchar_t kAborted[] = L"Aborted";                  // percentage played, engine
inline constexpr wchar_t kCompleted[] = L"Completed";              // 100, engine
inline constexpr wchar_t kUserAbort[] = L"UserAbort";              // just before "Completed"
inline constexpr wchar_t kErrorAbort[] = L"ErrorAbort";            // just before "Completed"
inline constexpr wchar_t kPositionChanged[] = L"PositionChanged";  // whole seconds: position, duration
// Engine, forwarded under the same names by the playback controller: new value, 0.
inline constexpr wchar_t kVolumeChanged[] = L"VolumeChanged";
inline constexpr wchar_t kMuteChanged[] = L"MuteChanged";

// The playback controller tells the loaded item, its state, position and seeks through typed
// notifications (playback/media_listener.h), not named events.

// Application object, once the main window exists: 0, 0.
inline constexpr wchar_t kAppInitial[] = L"AppInitial";

}  // namespace event_names
