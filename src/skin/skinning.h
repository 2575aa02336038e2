#pragma once
// Skin descriptions: reading a description file into a skinned window, the built-in skin, the
// list of installed skins and the current skin.
//
// A description is an INI file (UTF-16LE with FF FE, or 8-bit text) beside its BMP images: one
// section per element ("window", "screen", "sizer", "playlist", "stop", ... and the full-screen
// toolbar's "fullscreen_*"), each giving an image strip, a place relative to the window's edges
// and, for some kinds, colours and extra images. The rules (numbers, colours, pieces, anchoring)
// are in skin_geometry.h; ApplyControlSection below turns one section into a control's state.
//
// A skin is read into a value first (SkinDescription: its path, folder and sections, checked),
// and only then applied: a description that cannot be read never touches the skin in use. The
// main window keeps the value of the skin in use and hands the same value to the full-screen
// toolbar, which applies its "fullscreen_*" sections from it instead of reading the file again.
// The main window uses it like this (its `LoadSkin`, `LoadDefaultSkin` and `GetFramePiece`):
//   std::vector<SkinSlot> elements = {{FindBuiltInControl(L"screen"), &screen}, ...};  // table order
//   std::optional<SkinDescription> skin = CSkinning::ReadSkin(path);   // nothing: keep the current
//   if (skin) CSkinning::ApplySkin(*this, frame_, *skin, elements);
//   CSkinning::LoadDefaultSkin(*this, frame_, elements);
//   bool GetFramePiece(int i, CMemDC2*& image, QRect& r) override { return frame_.Get(i, image, r); }
// then lays out and repaints.
//
// Threads: user-interface thread only (the current-skin path, the windows); no lock.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QRect>

#include "skin/skin_geometry.h"

class CIniDocument;
class CIniSection;
class CMemDC2;
class CSkinCtrl;
class CSkinWnd;

// The name standing for the built-in skin in the current-skin path.
inline constexpr const wchar_t* kDefaultSkinName = L"__default__";

// Frame piece indices (the keys of section "window", in drawing order of their table).
enum SkinFramePiece : int {
    kTitlebarLeft = 0,
    kTitlebarCenter,
    kTitlebarFill,
    kTitlebarRight,
    kTitlebarLeftInactive,
    kTitlebarCenterInactive,
    kTitlebarFillInactive,
    kTitlebarRightInactive,
    kCtrlbarLeft,
    kCtrlbarFill,
    kCtrlbarRight,
    kLeftFill,
    kRightFill,
    kBackgroundFill,
    kFramePieceCount
};
// The description keys of the fourteen pieces, by index.
extern const std::array<const wchar_t*, kFramePieceCount> kFramePieceKeys;

// One element of the built-in skin: its section, geometry and images.
struct BuiltInControl {
    const wchar_t* section;
    SkinGeometry geometry;
    int imageId;       // image strip (sliders: the track tile); 0: none
    int extraImageId;  // sliders: the thumb; sizer: the box; 0: none
    int extraPieces;   // sizer: box pieces; strings: font size (width and height); else 0
};

// Identifiers and sizes of the built-in images.
inline constexpr int kBuiltInWindowImage = 20026;      // 135 x 51, the frame pieces
inline constexpr int kBuiltInToolbarBackground = 132;  // 8 x 40, the full-screen toolbar strip
inline constexpr int kBuiltInSliderTrack = 20024;      // 12 x 12
inline constexpr int kBuiltInSliderThumb = 20025;      // 12 x 12
inline constexpr int kBuiltInSizerBox = 136;           // 60 x 50, 6 pieces
inline constexpr int kBuiltInSizerMinimum = 300;       // smallest left edge of the sizer
inline constexpr int kBuiltInThumbSize = 12;
inline constexpr int kBuiltInFontSize = 12;

// The main window's elements in the order their sections are applied.
const std::vector<BuiltInControl>& BuiltInMainControls();
// The order of the window's control list under the built-in skin.
const std::vector<const wchar_t*>& BuiltInMainLayoutOrder();
// The full-screen toolbar's elements, sections "fullscreen_*", in the order they are applied.
const std::vector<BuiltInControl>& BuiltInToolbarControls();
// The built-in element of that section (main window or toolbar); null when there is none.
const BuiltInControl* FindBuiltInControl(const std::wstring& section);
// Every image identifier the built-in skin uses, with its size and piece count, for checks.
struct BuiltInImage {
    int id;
    int width;
    int height;
    int pieces;
};
const std::vector<BuiltInImage>& BuiltInImages();

// The fourteen frame pieces and the window image of a skinned window.
class CSkinFrame {
public:
    // Every piece (0,0,0,0), no image.
    void Clear();
    // The built-in pieces (the image is set separately, from kBuiltInWindowImage).
    void SetBuiltInPieces();
    // Parses "x,y,w,h" into piece `index`: false for an empty text, an index outside 0-13 or fewer
    // than four numbers (the piece is then left as it was).
    bool SetFramePiece(int index, const std::wstring& text);
    // For CSkinWnd::GetFramePiece: always true.
    bool Get(int index, CMemDC2*& image, QRect& piece) const;
    QRect Piece(int index) const;
    void SetImage(CMemDC2* image) { image_ = image; }
    CMemDC2* Image() const { return image_; }

private:
    CMemDC2* image_ = nullptr;  // from the window's cache
    std::array<QRect, kFramePieceCount> pieces_{};
};

// A skin as read, before it is applied: a plain value (copies share the read sections).
struct SkinDescription {
    std::wstring path = kDefaultSkinName;          // the description file; kDefaultSkinName: built in
    std::wstring folder;                           // where its images lie (ends with "/")
    std::shared_ptr<const CIniDocument> sections;  // null for the built-in skin
    bool IsBuiltIn() const { return !sections; }
};

// A control of a skinned window and the built-in element it stands for.
struct SkinSlot {
    const BuiltInControl* builtIn;
    CSkinCtrl* control;
};

class CSkinning {
public:
    // Every "*.ini" in the user's Skins folder and its subfolders (recursively), then those of the
    // skins shipped with the program (SystemSkinsFolder) whose file name no skin of the user's
    // has (a skin the user copied and changed wins over the shipped one).
    static void ListSkinFiles(std::vector<std::wstring>& list);
    // Every look a skin may have set on the slots' controls (text, list and sizer colours, the
    // text's font size) back to the controls' defaults, so the next skin, built-in or read,
    // starts from nothing the previous one left.
    static void ResetControlLooks(const std::vector<SkinSlot>& elements);
    // The folder of the skins installed with the program: share/tvx/skins/ of the installation
    // (<prefix>/lib/tvx/../../share/tvx/skins/) or of the build tree (bin/../share/tvx/skins/),
    // resolved; empty when neither exists.
    static std::wstring SystemSkinsFolder();
    // Applies one control section (image, pieces, geometry, then the extra keys of the control's
    // kind). Does nothing when window, control or section is missing.
    static void ApplyControlSection(CSkinWnd* window, const std::wstring& skinFolder, CSkinCtrl* control,
                                    const CIniSection* section);
    // The colour rule of skin_geometry.h.
    static bool ParseColor(const std::wstring& text, SkinColor& color) { return ParseSkinColor(text, color); }
    // The folder of a description (its directory, ending with "/"): image names are appended to it
    // as written.
    static std::wstring SkinFolderOf(const std::wstring& descriptionPath);
    // The file an image name of a description names: the folder and the name as written, with
    // every link and ".." resolved. A skin's images lie in its folder or below it: a name that
    // leads anywhere else (a "../", an absolute link) gives an empty path, with a log line, as
    // does a missing file or an empty name.
    static std::wstring SkinImagePath(const std::wstring& skinFolder, const std::wstring& name);
    // window.LoadImageFile(SkinImagePath(skinFolder, name)): every image of a description is
    // loaded through this.
    static CMemDC2* LoadSkinImage(CSkinWnd& window, const std::wstring& skinFolder, const std::wstring& name);

    // Reads a skin: the description file at `path` with at least one section. Nothing when it
    // names no readable file or holds no section; nothing is touched then.
    static std::optional<SkinDescription> ReadSkin(const std::wstring& path);
    // Applies a skin that was read: discards the current skin (frame pieces, control list, every
    // cached image), applies section "window" to `frame` and every slot's section in the order
    // given, appends each slot's control to the window's control list and makes the skin the
    // current one. A slot whose section is absent keeps its geometry and gets its built-in
    // images. The built-in value is LoadDefaultSkin. The caller lays out and repaints.
    static void ApplySkin(CSkinWnd& window, CSkinFrame& frame, const SkinDescription& skin,
                          const std::vector<SkinSlot>& elements);
    // ReadSkin, then ApplySkin. False when the skin cannot be read: the skin in use stays.
    static bool LoadSkin(CSkinWnd& window, CSkinFrame& frame, const std::wstring& path,
                         const std::vector<SkinSlot>& elements);
    // Steps after reading of LoadSkin, on a description already in memory: section "window" into
    // `frame`, then ApplyControlSections. The caller has discarded the previous skin.
    static void ApplyDescription(CSkinWnd& window, CSkinFrame& frame, const CIniDocument& description,
                                 const std::wstring& skinFolder, const std::vector<SkinSlot>& elements);
    // Every slot's section (or, when the description lacks it, the slot's built-in images), in the
    // order given, each control appended to the window's control list.
    static void ApplyControlSections(CSkinWnd& window, const CIniDocument& description, const std::wstring& skinFolder,
                                     const std::vector<SkinSlot>& elements);
    // Reads a description file into `description`; false when the path names no existing file or it
    // cannot be read. Never creates the file (the INI reader would).
    static bool ReadDescription(const std::wstring& path, CIniDocument& description);
    // The built-in skin: frame pieces, window image, every slot's built-in geometry and images,
    // and the control list in `layoutOrder` (sections; elements not named there follow in their
    // order). With an empty order the elements' order is used.
    static void LoadDefaultSkin(CSkinWnd& window, CSkinFrame& frame, const std::vector<SkinSlot>& elements,
                                const std::vector<const wchar_t*>& layoutOrder = BuiltInMainLayoutOrder());
    // One control's built-in geometry and images (kind settings included).
    static void ApplyBuiltInControl(CSkinWnd& window, CSkinCtrl& control, const BuiltInControl& builtIn);
    // Only the built-in images of a control (its geometry untouched).
    static void ApplyBuiltInImages(CSkinWnd& window, CSkinCtrl& control, const BuiltInControl& builtIn);
    // Makes `control` a child of `window` with the built-in element's geometry and images (from the
    // window's resource cache): buttons with pieces 0-3, check buttons (mute, play/pause) with
    // pieces 0-7, horizontal sliders with the built-in thumb, strings with the built-in font size.
    // False for another kind of control (screen, sizer, list) or when the control cannot be made.
    static bool CreateBuiltInControl(CSkinWnd& window, CSkinCtrl& control, const BuiltInControl& builtIn);

    // The current skin: the path of its description, or kDefaultSkinName (every start begins
    // with the built-in skin; the path is not saved).
    static const std::wstring& CurrentSkin();
    static void SetCurrentSkin(const std::wstring& path);
};
