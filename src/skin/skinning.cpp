/*
 * Turns a skin, read from a description or built into the tables below, into the state of a
 * window's frame and controls. ReadSkin yields a value without touching any window; ApplySkin then
 * discards the old skin and hands the sections to ApplyDescription, or passes a built-in value to
 * LoadDefaultSkin. Both paths keep one order: clear the frame and control list, free the window's
 * cached images, reset the control looks, then set new images and fill the list again. Frame and
 * controls hold plain pointers into the window's image cache, so nothing may paint between the
 * release and the end of the apply step. The current skin is one path shared by the whole process.
 */
#include "skin/skinning.h"

#include <algorithm>
#include <cstdlib>

#include "app/app_folder.h"
#include "app/file_path.h"
#include "app/ini_document.h"
#include "app/logger.h"
#include "app/misc_func.h"
#include "skin/mem_dc.h"
#include "skin/skin_check.h"
#include "skin/skin_list.h"
#include "skin/skin_sizer.h"
#include "skin/skin_slider.h"
#include "skin/skin_string.h"
#include "skin/skin_wnd.h"

// Indexed by SkinFramePiece, so the order here must follow that enum: ApplyDescription reads key i
// into piece i.
const std::array<const wchar_t*, kFramePieceCount> kFramePieceKeys = {L"titlebar_left",
                                                                      L"titlebar_center",
                                                                      L"titlebar_fill",
                                                                      L"titlebar_right",
                                                                      L"titlebar_left_inactive",
                                                                      L"titlebar_center_inactive",
                                                                      L"titlebar_fill_inactive",
                                                                      L"titlebar_right_inactive",
                                                                      L"ctrlbar_left",
                                                                      L"ctrlbar_fill",
                                                                      L"ctrlbar_right",
                                                                      L"left_fill",
                                                                      L"right_fill",
                                                                      L"background_fill"};

namespace {

// Areas within the 135 x 51 window image, in SkinFramePiece order. One pixel separates neighbours:
// the first piece covers x 0 to 57 and the next starts at 59. The unfocused title bar repeats the
// focused one 26 rows lower, and 26 + 25 gives the image height of 51.
const std::array<QRect, kFramePieceCount> kBuiltInPieces = {
    QRect(0, 0, 58, 25),   QRect(59, 0, 10, 25),  QRect(70, 0, 10, 25),  QRect(81, 0, 10, 25),  QRect(0, 26, 58, 25),
    QRect(59, 26, 10, 25), QRect(70, 26, 10, 25), QRect(81, 26, 10, 25), QRect(92, 0, 10, 30),  QRect(103, 0, 10, 30),
    QRect(114, 0, 10, 30), QRect(125, 0, 5, 10),  QRect(125, 11, 5, 10), QRect(125, 22, 10, 10)};

// Created on first use with the built-in name. The reference serves both CurrentSkin and
// SetCurrentSkin, so there is a single copy to keep in step.
std::wstring& CurrentSkinPath() {
    static std::wstring path = kDefaultSkinName;
    return path;
}

// Tests only that the path exists and does not end as a folder does; whether the content can be
// read is left to CIniDocument::Read.
bool IsReadableFile(const std::wstring& path) {
    // The INI reader creates a missing file; a skin path must never do that.
    if (path.empty()) return false;
    CFilePath file(path);
    return file.Exists() && !path.ends_with(L"/");
}

}  // namespace

// Columns follow BuiltInControl: section, geometry, image, extra image, extra pieces. A negative
// width or height holds a right or bottom offset, as in ApplyControlSection: the screen's -165 and
// -40. The table is built once and lives until the program ends, so slots may keep pointers to its
// entries.
const std::vector<BuiltInControl>& BuiltInMainControls() {
    static const std::vector<BuiltInControl> table = {
        {L"screen", {5, 25, -165, -40}, 0, 0, 0},
        {L"sizer", {-160, 45, -155, -40}, 0, kBuiltInSizerBox, 6},
        {L"playlist", {-150, 45, -5, -40}, 0, 0, 0},
        {L"stop", {43, -24, 20, 20}, 20012, 0, 0},
        {L"open", {19, -24, 20, 20}, 20013, 0, 0},
        {L"mute", {182, -24, 20, 20}, 20014, 0, 0},
        {L"prev", {67, -24, 36, 20}, 20015, 0, 0},
        {L"playpause", {103, -24, 36, 20}, 20017, 0, 0},
        {L"next", {139, -24, 36, 20}, 20016, 0, 0},
        {L"menu", {7, 8, 10, 9}, 20018, 0, 0},
        {L"minimize", {-28, 7, 10, 9}, 137, 0, 0},
        {L"close", {-17, 7, 10, 9}, 20019, 0, 0},
        {L"playlist_open", {-150, 25, 20, 20}, 20013, 0, 0},
        {L"playlist_add", {-101, 25, 24, 18}, 20020, 0, 0},
        {L"playlist_delete", {-77, 25, 24, 18}, 20021, 0, 0},
        {L"playlist_mode", {-53, 25, 24, 18}, 20022, 0, 0},
        {L"playlist_sort", {-29, 25, 24, 18}, 20023, 0, 0},
        {L"position_bar", {5, -40, -5, 12}, kBuiltInSliderTrack, kBuiltInSliderThumb, 0},
        {L"volume_bar", {206, -20, 50, 12}, kBuiltInSliderTrack, kBuiltInSliderThumb, 0},
        {L"progress_string", {300, -24, 120, 19}, 0, 0, kBuiltInFontSize},
        {L"title_string", {75, 3, -100, 19}, 0, 0, kBuiltInFontSize},
    };
    return table;
}

// Differs from the table order: the playlist comes before the screen, and next before playpause.
// The names are matched against the table's sections in LoadDefaultSkin; a name that matches no
// slot adds nothing, and a slot not named here goes to the end of the list.
const std::vector<const wchar_t*>& BuiltInMainLayoutOrder() {
    static const std::vector<const wchar_t*> order = {
        L"playlist",      L"screen",        L"sizer",         L"stop",         L"open",
        L"mute",          L"prev",          L"next",          L"playpause",    L"menu",
        L"minimize",      L"close",         L"playlist_open", L"playlist_add", L"playlist_delete",
        L"playlist_mode", L"playlist_sort", L"position_bar",  L"volume_bar",   L"progress_string",
        L"title_string"};
    return order;
}

// These sections share image identifiers with the main window's buttons, but each window loads
// them into its own cache.
const std::vector<BuiltInControl>& BuiltInToolbarControls() {
    static const std::vector<BuiltInControl> table = {
        {L"fullscreen_stop", {43, 16, 20, 20}, 20012, 0, 0},
        {L"fullscreen_open", {19, 16, 20, 20}, 20013, 0, 0},
        {L"fullscreen_mute", {182, 16, 20, 20}, 20014, 0, 0},
        {L"fullscreen_prev", {67, 16, 36, 20}, 20015, 0, 0},
        {L"fullscreen_playpause", {103, 16, 36, 20}, 20017, 0, 0},
        {L"fullscreen_next", {142, 16, 36, 20}, 20016, 0, 0},
        {L"fullscreen_position_bar", {1, -40, -1, 12}, kBuiltInSliderTrack, kBuiltInSliderThumb, 0},
        {L"fullscreen_volume_bar", {206, -20, 50, 12}, kBuiltInSliderTrack, kBuiltInSliderThumb, 0},
        {L"fullscreen_progress_string", {300, -24, 120, 19}, 0, 0, kBuiltInFontSize},
    };
    return table;
}

// Searches the main window's table first, then the toolbar's. The result points into a static
// table and is not to be freed; a SkinSlot can hold it for good.
const BuiltInControl* FindBuiltInControl(const std::wstring& section) {
    for (const auto* table : {&BuiltInMainControls(), &BuiltInToolbarControls()})
        for (const BuiltInControl& c : *table)
            if (CompareNoCase(section, c.section) == 0) return &c;
    return nullptr;
}

// Pieces lie side by side, so width divided by pieces is the width of one: 20017 has 288 / 8 = 36,
// the width of playpause in the table above, and 20022 has 360 / 15 = 24, that of playlist_mode.
const std::vector<BuiltInImage>& BuiltInImages() {
    static const std::vector<BuiltInImage> images = {
        {20012, 80, 20, 4},  {20013, 80, 20, 4}, {20014, 160, 20, 8}, {20015, 144, 20, 4}, {20016, 144, 20, 4},
        {20017, 288, 20, 8}, {20018, 40, 9, 4},  {137, 40, 9, 4},     {20019, 40, 9, 4},   {20020, 72, 18, 3},
        {20021, 72, 18, 3},  {20022, 360, 18, 15}, {20023, 72, 18, 3},  {20024, 12, 12, 1},  {20025, 12, 12, 1},
        {20026, 135, 51, 1}, {136, 60, 50, 6},   {132, 8, 40, 1}};
    return images;
}

// Only forgets the image, which belongs to the window's cache. It has to run before the cache is
// released, or the frame would keep a pointer to a freed image.
void CSkinFrame::Clear() {
    image_ = nullptr;
    pieces_.fill(QRect());
}

void CSkinFrame::SetBuiltInPieces() { pieces_ = kBuiltInPieces; }

// The index is checked before it is used on the array. An empty text returns before parsing, so
// the piece keeps what Clear or SetBuiltInPieces put there.
bool CSkinFrame::SetFramePiece(int index, const std::wstring& text) {
    if (text.empty() || index < 0 || index >= kFramePieceCount) return false;
    return ParseSkinPiece(text, pieces_[static_cast<std::size_t>(index)]);
}

// The image may be null, as after Clear, and an index out of range gives an empty rectangle; the
// result is true even then, so callers have to look at the values.
bool CSkinFrame::Get(int index, CMemDC2*& image, QRect& piece) const {
    image = image_;
    piece = Piece(index);
    return true;
}

QRect CSkinFrame::Piece(int index) const {
    if (index < 0 || index >= kFramePieceCount) return QRect();
    return pieces_[static_cast<std::size_t>(index)];
}

// File names decide, not paths: a user's blue.ini in any subfolder hides a shipped blue.ini.
void CSkinning::ListSkinFiles(std::vector<std::wstring>& list) {
    CAppFolder folders;
    folders.SkinFiles(list);
    const std::wstring shipped = SystemSkinsFolder();
    if (shipped.empty()) return;
    std::vector<std::wstring> system;
    folders.FilesWithExtension(shipped, L"ini", system);
    std::vector<std::wstring> names;
    // Taken before any shipped skin is appended, so shipped skins are compared with the user's
    // only; two shipped files of the same name in different subfolders are both listed.
    for (const std::wstring& path : list) names.push_back(CFilePath(path).FileName());
    for (const std::wstring& path : system) {
        if (std::find(names.begin(), names.end(), CFilePath(path).FileName()) == names.end()) list.push_back(path);
    }
}

// The relative parts are appended without a separator, so ProgramFolder has to end with "/". For a
// program in <prefix>/lib/tvx/ the first candidate is <prefix>/lib/share/tvx/skins, normally
// absent, and the second <prefix>/share/tvx/skins.
std::wstring CSkinning::SystemSkinsFolder() {
    const std::wstring program = CAppFolder().ProgramFolder();
    for (const wchar_t* relative : {L"../share/tvx/skins", L"../../share/tvx/skins"}) {
        // realpath fails with null when the folder does not exist, which moves on to the next
        // candidate. Its result is allocated with malloc and has to be freed here, once it has
        // been copied.
        char* resolved = ::realpath(ToFsPath(program + relative).c_str(), nullptr);
        if (resolved == nullptr) continue;
        std::wstring folder = FromFsPath(resolved);
        std::free(resolved);
        if (CFilePath(folder + L"/").Exists()) return folder + L"/";
    }
    return {};
}

std::wstring CSkinning::SkinFolderOf(const std::wstring& descriptionPath) {
    return CFilePath(descriptionPath).Folder();
}

std::wstring CSkinning::SkinImagePath(const std::wstring& skinFolder, const std::wstring& name) {
    if (name.empty()) return std::wstring();
    // Links and ".." resolved on both sides, so that neither can lead out of the folder.
    char* image = ::realpath(ToFsPath(skinFolder + name).c_str(), nullptr);
    if (!image) return std::wstring();  // missing: nothing to load
    char* folder = ::realpath(ToFsPath(skinFolder).c_str(), nullptr);
    // A folder that cannot be resolved leaves the base empty, and the test below then refuses the
    // image.
    std::string base = folder ? folder : "";
    // The closing slash makes the prefix test stop at a folder boundary: without it, skins/blue
    // would also match skins/blue2/a.bmp. realpath leaves no slash at the end except for the root,
    // hence the check.
    if (!base.empty() && base.back() != '/') base += '/';
    const std::string resolved = image;
    std::free(image);
    std::free(folder);
    // A path no longer than the base cannot name something inside it: the name "." resolves to the
    // folder itself, one character shorter than the base with its slash.
    if (base.empty() || resolved.size() <= base.size() || resolved.compare(0, base.size(), base) != 0) {
        Print(LogSite("CSkinning::SkinImagePath", LogLevel::Info),
              "Skin image outside the skin's folder, not loaded: {%s}", ToAnsiCopy(skinFolder + name).c_str());
        return std::wstring();
    }
    // Hands on the resolved path rather than the name as written, so the loader gets the very path
    // that was compared.
    return FromFsPath(resolved);
}

// A refused or missing image arrives at LoadImageFile as an empty path. ApplyControlSection uses
// the result without a null check, so LoadImageFile has to return an image object, if an empty
// one, in that case too.
CMemDC2* CSkinning::LoadSkinImage(CSkinWnd& window, const std::wstring& skinFolder, const std::wstring& name) {
    return window.LoadImageFile(SkinImagePath(skinFolder, name));
}

void CSkinning::ApplyControlSection(CSkinWnd* window, const std::wstring& skinFolder, CSkinCtrl* control,
                                    const CIniSection* section) {
    if (!window || !control || !section) return;
    // Zero doubles as "not given" for the sizes and piece counts read through this, which is why
    // the defaults below test for 0.
    auto integer = [section](const wchar_t* key) { return ParseSkinInteger(section->GetValue(key)); };
    // Calls the setter only when the text parses, so a missing or malformed colour leaves the
    // default that ResetControlLooks restored.
    auto color = [section](const wchar_t* key, auto apply) {
        SkinColor c = 0;
        if (ParseSkinColor(section->GetValue(key), c)) apply(c);
    };

    CMemDC2* image = LoadSkinImage(*window, skinFolder, section->GetValue(L"image"));
    int pieces = integer(L"image_pieces");
    // Strips count as four pieces unless told otherwise. The count serves only to derive a width:
    // with neither width nor a negative right given, an image 80 wide makes a control 80 / 4 = 20
    // wide. A negative right takes precedence and is stored as the width itself.
    if (pieces == 0) pieces = 4;
    int width = integer(L"width");
    int height = integer(L"height");
    const int left = integer(L"left");
    const int top = integer(L"top");
    const int right = integer(L"right");
    const int bottom = integer(L"bottom");
    // A negative piece count would flip the derived width; a description cannot mean that.
    if (width == 0) width = right < 0 ? right : image->Width() / std::max(pieces, 1);
    // The same rule for the height, but undivided, since the pieces of a strip lie side by side.
    if (height == 0) height = bottom < 0 ? bottom : image->Height();
    control->SetGeometry(left, top, width, height);
    control->SetImage(image);

    // The kind selects the extra keys, and each cast guards against a type name that does not fit
    // the class. Kinds without a branch are complete with geometry and image.
    const std::wstring kind = control->GetTypeName();
    if (kind == L"Slider") {
        auto* slider = dynamic_cast<CSkinSlider*>(control);
        if (!slider) return;
        slider->SetHorizontal(integer(L"horz") != 0);
        CMemDC2* thumb = LoadSkinImage(*window, skinFolder, section->GetValue(L"box_image"));
        slider->SetThumb(image->Width(), image->Height(), thumb);
    } else if (kind == L"Sizer") {
        auto* sizer = dynamic_cast<CSkinSizer*>(control);
        if (!sizer) return;
        CMemDC2* box = LoadSkinImage(*window, skinFolder, section->GetValue(L"box_image"));
        sizer->SetBox(box, integer(L"box_pieces"));
        color(L"background_color", [sizer](SkinColor c) { sizer->SetBackgroundColor(c); });
    } else if (kind == L"String") {
        auto* text = dynamic_cast<CSkinString*>(control);
        if (!text) return;
        const int fontWidth = integer(L"font_width");
        const int fontHeight = integer(L"font_height");
        // Both sizes or neither: with font_width alone, the string keeps the size
        // ResetControlLooks gave it, 12 x 12 for the built-in strings.
        if (fontWidth != 0 && fontHeight != 0) {
            text->SetFontWidth(fontWidth);
            text->SetFontHeight(fontHeight);
        }
        color(L"text_color", [text](SkinColor c) { text->SetTextColor(c); });
        color(L"text_focus_color", [text](SkinColor c) { text->SetTextFocusColor(c); });
        color(L"background_color", [text](SkinColor c) { text->SetBackgroundColor(c); });
    } else if (kind == L"List") {
        auto* list = dynamic_cast<CSkinList*>(control);
        if (!list) return;
        // The colours belong to the view inside the list control, not to the control itself.
        CListCtrlApp& view = list->View();
        color(L"text_color", [&view](SkinColor c) { view.SetTextColor(c); });
        color(L"text_background_color", [&view](SkinColor c) { view.SetBackgroundColor(c); });
        color(L"text_error_color", [&view](SkinColor c) { view.SetErrorColor(c); });
        color(L"text_highlight_color", [&view](SkinColor c) { view.SetHighlightColor(c); });
        color(L"text_highlight_background_color", [&view](SkinColor c) { view.SetHighlightBackgroundColor(c); });
    }
}

// Serves both the built-in skin and a read skin that lacks this control's section; the geometry
// stays out of it because in the second case the control keeps its place.
void CSkinning::ApplyBuiltInImages(CSkinWnd& window, CSkinCtrl& control, const BuiltInControl& builtIn) {
    // Setting null for an element without an image matters too: it replaces a pointer to an image
    // that ReleaseImages has freed.
    control.SetImage(builtIn.imageId ? window.LoadImageResource(builtIn.imageId) : nullptr);
    if (auto* slider = dynamic_cast<CSkinSlider*>(&control)) {
        slider->SetHorizontal(true);
        slider->SetThumb(kBuiltInThumbSize, kBuiltInThumbSize,
                         builtIn.extraImageId ? window.LoadImageResource(builtIn.extraImageId) : nullptr);
    } else if (auto* sizer = dynamic_cast<CSkinSizer*>(&control)) {
        sizer->SetBox(builtIn.extraImageId ? window.LoadImageResource(builtIn.extraImageId) : nullptr,
                      builtIn.extraPieces);
    }
}

void CSkinning::ApplyBuiltInControl(CSkinWnd& window, CSkinCtrl& control, const BuiltInControl& builtIn) {
    control.SetGeometry(builtIn.geometry);
    ApplyBuiltInImages(window, control, builtIn);
    // Only strings use extraPieces as a font size; for a sizer the same field is the number of box
    // pieces, already used by ApplyBuiltInImages.
    if (auto* text = dynamic_cast<CSkinString*>(&control)) {
        text->SetFontWidth(builtIn.extraPieces);
        text->SetFontHeight(builtIn.extraPieces);
    }
}

// The order of the two tests counts: Read must not run for a missing file, because it would create
// it.
bool CSkinning::ReadDescription(const std::wstring& path, CIniDocument& description) {
    return IsReadableFile(path) && description.Read(path);
}

// Unlike the Apply methods, this one makes the control a child of the window and does not add it
// to the window's control list; that is left to the caller or to a later skin load.
bool CSkinning::CreateBuiltInControl(CSkinWnd& window, CSkinCtrl& control, const BuiltInControl& e) {
    const SkinGeometry& g = e.geometry;
    CMemDC2* image = e.imageId ? window.LoadImageResource(e.imageId) : nullptr;
    // Most derived kinds first: a play button is a check button is a button.
    if (auto* check = dynamic_cast<CSkinCheck*>(&control))
        return check->Create(&window, g.x, g.y, g.width, g.height, image, 0, 1, 2, 3, 4, 5, 6, 7);
    if (auto* button = dynamic_cast<CSkinButton*>(&control))
        return button->Create(&window, g.x, g.y, g.width, g.height, image, 0, 1, 2, 3);
    if (auto* slider = dynamic_cast<CSkinSlider*>(&control))
        return slider->Create(&window, true, g.x, g.y, g.width, g.height, image, kBuiltInThumbSize, kBuiltInThumbSize,
                              e.extraImageId ? window.LoadImageResource(e.extraImageId) : nullptr);
    if (auto* text = dynamic_cast<CSkinString*>(&control))
        return text->Create(&window, g.x, g.y, g.width, g.height, e.extraPieces, e.extraPieces);
    return false;
}

std::optional<SkinDescription> CSkinning::ReadSkin(const std::wstring& path) {
    auto description = std::make_shared<CIniDocument>();
    // A file that parses to no section at all is refused as well, since applying it would wipe the
    // current skin and put only control images in its place.
    if (!ReadDescription(path, *description) || description->Sections().empty()) return std::nullopt;
    SkinDescription skin;
    skin.path = path;
    skin.folder = SkinFolderOf(path);
    // A non-null pointer here is what makes IsBuiltIn false. The document becomes const, so copies
    // of the value can share it.
    skin.sections = std::move(description);
    return skin;
}

// Needed because a skin sets only the colours and font sizes it names; without the reset, the rest
// would carry over from the previous skin.
void CSkinning::ResetControlLooks(const std::vector<SkinSlot>& elements) {
    for (const SkinSlot& slot : elements) {
        if (!slot.control) continue;
        if (auto* text = dynamic_cast<CSkinString*>(slot.control)) {
            text->ResetColors();
            const int size = slot.builtIn ? slot.builtIn->extraPieces : -1;
            text->SetFontWidth(size);
            text->SetFontHeight(size);
        } else if (auto* list = dynamic_cast<CSkinList*>(slot.control)) {
            list->View().ResetColors();
        } else if (auto* sizer = dynamic_cast<CSkinSizer*>(slot.control)) {
            sizer->SetBackgroundColor(CSkinSizer::kDefaultBackgroundColor);
        }
    }
}

void CSkinning::ApplySkin(CSkinWnd& window, CSkinFrame& frame, const SkinDescription& skin,
                          const std::vector<SkinSlot>& elements) {
    // LoadDefaultSkin runs here with its default order, the main window's. For toolbar slots no
    // name matches, so their controls end up in the order given.
    if (skin.IsBuiltIn()) {
        LoadDefaultSkin(window, frame, elements);
        return;
    }
    frame.Clear();
    window.ClearControls();
    // Comes after the frame and the list have let go. The controls still hold pointers to the
    // freed images until ApplyDescription gives them new ones.
    window.ReleaseImages();
    ResetControlLooks(elements);
    ApplyDescription(window, frame, *skin.sections, skin.folder, elements);
    SetCurrentSkin(skin.path);
}

// The built-in name has no special meaning here: it is looked up as a file path. The built-in skin
// is reached through LoadDefaultSkin, or through ApplySkin with a default SkinDescription.
bool CSkinning::LoadSkin(CSkinWnd& window, CSkinFrame& frame, const std::wstring& path,
                         const std::vector<SkinSlot>& elements) {
    const std::optional<SkinDescription> skin = ReadSkin(path);
    if (!skin) return false;
    ApplySkin(window, frame, *skin, elements);
    return true;
}

void CSkinning::ApplyDescription(CSkinWnd& window, CSkinFrame& frame, const CIniDocument& description,
                                 const std::wstring& folder, const std::vector<SkinSlot>& elements) {
    // Without this section the frame stays as the caller cleared it, with no image and empty
    // pieces; unlike the controls, it does not fall back to the built-in look.
    if (const CIniSection* section = description.FindSection(L"window")) {
        frame.SetImage(LoadSkinImage(window, folder, section->GetValue(L"image")));
        for (int i = 0; i < kFramePieceCount; ++i)
            frame.SetFramePiece(i, section->GetValue(kFramePieceKeys[static_cast<std::size_t>(i)]));
    }
    ApplyControlSections(window, description, folder, elements);
}

void CSkinning::ApplyControlSections(CSkinWnd& window, const CIniDocument& description, const std::wstring& folder,
                                     const std::vector<SkinSlot>& elements) {
    for (const SkinSlot& slot : elements) {
        if (!slot.control) continue;
        // A slot with no built-in element has no section name to look for, so it gets neither
        // section nor images and is only added to the list.
        const CIniSection* section = slot.builtIn ? description.FindSection(slot.builtIn->section) : nullptr;
        if (section)
            ApplyControlSection(&window, folder, slot.control, section);
        else if (slot.builtIn)
            ApplyBuiltInImages(window, *slot.control, *slot.builtIn);
        window.AddControl(slot.control);
    }
}

void CSkinning::LoadDefaultSkin(CSkinWnd& window, CSkinFrame& frame, const std::vector<SkinSlot>& elements,
                                const std::vector<const wchar_t*>& layoutOrder) {
    frame.Clear();
    window.ClearControls();
    window.ReleaseImages();
    ResetControlLooks(elements);
    frame.SetBuiltInPieces();
    // The geometry is set here for each slot with a built-in element, which undoes any placement a
    // read skin left behind.
    for (const SkinSlot& slot : elements)
        if (slot.control && slot.builtIn) ApplyBuiltInControl(window, *slot.control, *slot.builtIn);
    frame.SetImage(window.LoadImageResource(kBuiltInWindowImage));

    // Marks slots already listed, so that a section named twice in the order does not add its
    // control twice. With slots in table order (screen, sizer, playlist), the list begins
    // playlist, screen, sizer.
    std::vector<bool> added(elements.size(), false);
    for (const wchar_t* section : layoutOrder) {
        for (std::size_t i = 0; i < elements.size(); ++i) {
            if (added[i] || !elements[i].control || !elements[i].builtIn) continue;
            if (CompareNoCase(section, elements[i].builtIn->section) != 0) continue;
            window.AddControl(elements[i].control);
            added[i] = true;
        }
    }
    // Picks up what the order did not name, including controls without a built-in element. An
    // empty order leaves all the work to this loop.
    for (std::size_t i = 0; i < elements.size(); ++i)
        if (!added[i] && elements[i].control) window.AddControl(elements[i].control);
    SetCurrentSkin(kDefaultSkinName);
}

// The reference follows later changes; a caller that needs the old path after a skin load has to
// copy it first.
const std::wstring& CSkinning::CurrentSkin() { return CurrentSkinPath(); }

// Records the path only; no skin is read or applied.
void CSkinning::SetCurrentSkin(const std::wstring& path) { CurrentSkinPath() = path; }
