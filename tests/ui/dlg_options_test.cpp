// The options sheet and its subtitle page: layout, loading the stored values, OK storing and
// saving, Cancel storing nothing, the colour buttons and the font-face combo.
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "app/app_ini.h"
#include "subtitle/subtitle.h"
#include "subtitle/subtitle_internal.h"
#include "subtitle/subtitle_text.h"
#include "support/dialogs_test_support.h"
#include "ui/button_color.h"
#include "ui/combo_box_font.h"
#include "ui/dialog_support.h"
#include "ui/ppage_playback.h"
#include "ui/ppage_subtitle.h"
#include "ui/psheet_option.h"

namespace {

class OptionsTest : public ::testing::Test {
protected:
    // Both calls run before each test body, the application first. Resetting the settings keeps a
    // value stored by one test from showing up as a default in the next.
    void SetUp() override {
        dlgtest::App();
        dlgtest::ResetSettings();
    }
};

// Keeps the order of the combo, so comparing the result checks the order of the items as well as
// their texts.
std::vector<std::wstring> Items(const QComboBox* combo) {
    std::vector<std::wstring> out;
    for (int i = 0; i < combo->count(); ++i) out.push_back(combo->itemText(i).toStdWString());
    return out;
}

}  // namespace

TEST_F(OptionsTest, SheetHasSubtitleAndPlaybackTabsAndOkCancelAtTheRight) {
    CPSheetOption sheet(nullptr);
    EXPECT_EQ(sheet.windowTitle(), "Option");
    // Ends the test if a tab is missing, before the tabs are addressed by index.
    ASSERT_EQ(sheet.Tabs()->count(), 2);
    EXPECT_EQ(sheet.Tabs()->tabText(0), "Subtitle");
    EXPECT_EQ(sheet.Tabs()->tabText(1), "Playback");
    EXPECT_EQ(sheet.Tabs()->currentIndex(), 0);
    const auto buttons = sheet.Buttons()->buttons();
    ASSERT_EQ(buttons.size(), 2);
    QStringList texts;
    for (auto* b : buttons) texts << b->text();
    // QDialogButtonBox orders its buttons by the platform's style, so the texts are sorted before
    // they are compared.
    texts.sort();
    EXPECT_EQ(texts, (QStringList{"Cancel", "OK"}));
    sheet.show();
    ASSERT_TRUE(dlgtest::WaitFor([&] { return sheet.isVisible(); }));
    // Both buttons stand side by side at the right end of the row.
    QRect a = buttons[0]->geometry(), b = buttons[1]->geometry();
    // The geometry of a button is relative to its parent, so both rectangles are moved into the
    // coordinates of the sheet before they are measured against its width.
    a.moveTopLeft(buttons[0]->mapTo(&sheet, QPoint(0, 0)));
    b.moveTopLeft(buttons[1]->mapTo(&sheet, QPoint(0, 0)));
    // After the swap a is the left button whatever order the style chose, and the distances below
    // have a fixed meaning.
    if (a.x() > b.x()) std::swap(a, b);
    EXPECT_LT(sheet.width() - b.right(), 24);
    EXPECT_LT(b.left() - a.right(), 24);
    // The free space at the left shows that the pair is pushed to the right and not stretched over
    // the row.
    EXPECT_GT(a.left(), sheet.Tabs()->geometry().left() + 24);
}

TEST_F(OptionsTest, PageShowsItsLabelsAndTheComboItemsWithTheirValues) {
    CPPageSubtitle page;
    // The page stands alone here without a sheet, so the test makes the call that fills it.
    page.OnInitDialog();
    QStringList labels;
    for (auto* l : page.findChildren<QLabel*>()) labels << l->text();
    // The ampersands are part of the label text as Qt returns it; they mark the shortcut letters.
    for (const char* t : {"&Primary Text:", "&Secondary Text:", "&Offline:", "S&hadow:"})
        EXPECT_TRUE(labels.contains(t)) << t;
    ASSERT_NE(page.findChild<QGroupBox*>(), nullptr);
    EXPECT_EQ(page.findChild<QGroupBox*>()->title(), "Subtitle Styles");
    EXPECT_EQ(Items(page.FontSize()),
              (std::vector<std::wstring>{L"Smaller Font Size", L"Default Font Size", L"Bigger Font Size"}));
    EXPECT_EQ(Items(page.Border()),
              (std::vector<std::wstring>{L"No Border", L"Thinner Border", L"Default Border", L"Thicker Border"}));
    // The stored number is the item's data and not its index: "Default Font Size" has index 1 and
    // value 0, and "No Border" has index 0 and value -10.
    const int sizes[] = {-1, 0, 1}, borders[] = {-10, -1, 0, 1};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(page.FontSize()->itemData(i).toInt(), sizes[i]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(page.Border()->itemData(i).toInt(), borders[i]);
}

TEST_F(OptionsTest, PageLoadsTheStoredValues) {
    // Each case maps stored values to indexes. For {1, -1} the size 1 is the third item, index 2,
    // and the border -1 is the second, index 1. In the last case neither 7 nor -3 is among the
    // item data, so both combos stay at -1.
    struct Case {
        int size, border;
        int sizeIndex, borderIndex;  // -1: no selection
    } cases[] = {
        {0, 0, 1, 2}, {-1, -10, 0, 0}, {1, 1, 2, 3}, {1, -1, 2, 1}, {7, -3, -1, -1},  // not offered: no selection
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        GetAppIni().SetInt(L"subtitle::font_size", c.size);
        GetAppIni().SetInt(L"subtitle::font_border_size", c.border);
        GetAppIni().SetColor(L"subtitle::primary_text_color", RGB(0x12, 0xAB, 0x0F));
        GetAppIni().SetString(L"subtitle::shadow_color", L"zz");  // malformed: black
        // Built after the settings are stored, because the page reads them when it is initialised.
        CPPageSubtitle page;
        page.OnInitDialog();
        EXPECT_EQ(page.FontSize()->currentIndex(), c.sizeIndex);
        EXPECT_EQ(page.Border()->currentIndex(), c.borderIndex);
        EXPECT_EQ(page.PrimaryText()->GetColor(), RGB(0x12, 0xAB, 0x0F));
        // The secondary and outline colours are not stored by this test, so they show the defaults
        // after a reset.
        EXPECT_EQ(page.SecondaryText()->GetColor(), RGB(0xFF, 0xFF, 0xCC));
        EXPECT_EQ(page.Outline()->GetColor(), RGB(0, 0, 0));
        EXPECT_EQ(page.Shadow()->GetColor(), RGB(0, 0, 0));
    }
}

TEST_F(OptionsTest, OkStoresAndSavesEveryValue) {
    // Stored before the sheet is built, so that the sheet starts with a size that matches no item.
    GetAppIni().SetInt(L"subtitle::font_size", 7);  // not offered: OK stores 0
    CPSheetOption sheet(nullptr);
    CPPageSubtitle* page = sheet.SubtitlePage();
    page->PrimaryText()->SetColor(RGB(0x12, 0x34, 0x56));
    page->SecondaryText()->SetColor(RGB(0xFF, 0, 0));
    page->Outline()->SetColor(RGB(0, 0xFF, 0));
    page->Shadow()->SetColor(RGB(0, 0, 0xFF));
    page->Border()->setCurrentIndex(0);  // "No Border"
    // Makes sure that the size really is unselected before OK; otherwise the stored 0 could come
    // from a selected item.
    ASSERT_EQ(page->FontSize()->currentIndex(), -1);
    // Calling accept() takes the path of the OK button without showing the sheet.
    sheet.accept();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);

    // Reading the file itself shows that the values were saved and not just held in memory.
    // Colours are written as six lower-case hex digits, red first: RGB(0xFF, 0, 0) becomes ff0000.
    const std::wstring file = dlgtest::SettingsFileText();
    for (const wchar_t* line : {L"primary_text_color=123456", L"secondary_text_color=ff0000", L"outline_color=00ff00",
                                L"shadow_color=0000ff", L"font_border_size=-10", L"font_size=0"})
        EXPECT_NE(file.find(line), std::wstring::npos) << std::string(line, line + wcslen(line));
    EXPECT_EQ(GetAppIni().GetInt(L"subtitle::font_border_size"), -10);
    EXPECT_EQ(GetAppIni().GetString(L"subtitle::font_name"), page->FontFace()->GetFaceName());
    // The subtitle module took the new style at once.
    EXPECT_DOUBLE_EQ(SubtitleBorderSize(), 0.0);
}

// "Apply my style to styled subtitles too": off by default, shown as stored, saved by OK beside
// the settings file (whose keys stay as they are), and taken by the subtitle module at once.
TEST_F(OptionsTest, ApplyToStyledChoiceIsShownAndSavedOutsideTheSettingsFile) {
    // Deleting the state file and reloading gives the default, off. The result of remove is
    // ignored, as the file may not exist yet.
    std::remove(SubtitleOptionsStateFile().c_str());
    ReloadSubtitleOptionsState();
    // The order matters: the first pass finds the default off and stores on, and the second finds
    // that on and stores off. This is why each pass expects the opposite of what it is about to
    // set.
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        CPSheetOption sheet(nullptr);
        CPPageSubtitle* page = sheet.SubtitlePage();
        ASSERT_NE(page->ApplyToStyled(), nullptr);
        EXPECT_EQ(page->ApplyToStyled()->text(), QString("&Apply my style to styled subtitles too"));
        EXPECT_EQ(page->ApplyToStyled()->isChecked(), !on) << "the page does not show the stored choice";
        page->ApplyToStyled()->setChecked(on);
        sheet.accept();
        // Reloading replaces the value in memory with the one on disk, so the next check proves
        // that it was saved.
        ReloadSubtitleOptionsState();
        EXPECT_EQ(ApplyStyleToStyledSubtitles(), on);
        {
            // The style is shared state and is read under its lock. The inner block releases the
            // lock before the rest of the pass.
            std::lock_guard<std::recursive_mutex> lock(SubtitleLock());
            EXPECT_EQ(SubtitleState().style.apply_to_styled, on);
        }
        // The choice must leave no key in the settings file, so the text is searched for any name
        // containing "styled".
        EXPECT_EQ(dlgtest::SettingsFileText().find(L"styled"), std::wstring::npos);
    }
}

// The resume check box shows settings::resume_playback (absent: on). OK writes the key only when
// the user changed the choice: a settings file without the key keeps its bytes.
TEST_F(OptionsTest, ResumeCheckBoxShowsTheSettingAndOkWritesOnlyAChange) {
    // The first and fourth cases both show a ticked box and are left alone, yet one must end
    // without the key and the other with "1". This tells an absent setting from one stored as on.
    struct Case {
        const char* name;
        const wchar_t* stored;  // null: the key is absent
        bool shown;
        bool click;                  // the user toggles the box
        const wchar_t* expectedKey;  // the stored value after OK (null: absent)
    } cases[] = {
        {"absent, untouched", nullptr, true, false, nullptr},
        {"absent, turned off", nullptr, true, true, L"0"},
        {"off, turned on", L"0", false, true, L"1"},
        {"on, untouched", L"1", true, false, L"1"},
        {"on, turned off", L"1", true, true, L"0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture resets the settings once per test, so each case needs its own reset to start
        // without the key.
        dlgtest::ResetSettings();
        if (c.stored) GetAppIni().SetString(L"settings::resume_playback", c.stored);
        CPSheetOption sheet(nullptr);
        QCheckBox* box = sheet.PlaybackPage()->Resume();
        EXPECT_EQ(box->text(), QString("&Resume playback where it was left"));
        EXPECT_EQ(box->isChecked(), c.shown);
        if (c.click) box->click();
        sheet.accept();
        // An absent key reads as an empty string, which is why a null expectation is compared with
        // an empty text.
        EXPECT_EQ(GetAppIni().GetString(L"settings::resume_playback"), c.expectedKey ? c.expectedKey : L"");
        const std::wstring saved = dlgtest::SettingsFileText();
        if (c.expectedKey)
            EXPECT_NE(saved.find(std::wstring(L"resume_playback=") + c.expectedKey), std::wstring::npos);
        else
            EXPECT_EQ(saved.find(L"resume_playback"), std::wstring::npos);
    }
}

TEST_F(OptionsTest, CancelStoresNothing) {
    // Saving first writes the present values out, so the comparison after Cancel has a file to
    // start from.
    GetAppIni().Save();
    const std::wstring before = dlgtest::SettingsFileText();
    bool seen = false;
    // Every control is changed to something other than its default, so a value that slipped
    // through would show in the checks below.
    dlgtest::OnModalOf<CPSheetOption>(
        [](CPSheetOption* sheet) {
            CPPageSubtitle* page = sheet->SubtitlePage();
            page->PrimaryText()->SetColor(RGB(1, 2, 3));
            page->FontSize()->setCurrentIndex(2);
            page->Border()->setCurrentIndex(0);
            sheet->Buttons()->button(QDialogButtonBox::Cancel)->click();
        },
        &seen);
    EXPECT_EQ(ShowOptionSheet(nullptr), IDCANCEL);
    EXPECT_TRUE(seen);
    // The whole text is compared, which also catches a file that was rewritten with a different
    // order or with extra keys.
    EXPECT_EQ(dlgtest::SettingsFileText(), before);
    EXPECT_EQ(GetAppIni().GetColor(L"subtitle::primary_text_color"), RGB(0xCC, 0xFF, 0xFF));
    EXPECT_EQ(GetAppIni().GetInt(L"subtitle::font_size"), 0);
    EXPECT_EQ(GetAppIni().GetInt(L"subtitle::font_border_size"), 0);
}

TEST_F(OptionsTest, EntryPointOkAnswersIdOk) {
    QWidget main;
    // Registered before the sheet opens, since ShowOptionSheet returns only after a button has
    // closed it.
    dlgtest::OnModalOf<CPSheetOption>([&](CPSheetOption* sheet) {
        EXPECT_EQ(sheet->parentWidget(), &main);
        sheet->SubtitlePage()->FontSize()->setCurrentIndex(2);
        sheet->Buttons()->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(ShowOptionSheet(&main), IDOK);
    // Index 2 is "Bigger Font Size", whose stored value is 1.
    EXPECT_EQ(GetAppIni().GetInt(L"subtitle::font_size"), 1);
}

TEST_F(OptionsTest, ColourButtonTakesTheColourConfirmedInTheColourDialog) {
    CButtonColor button;
    EXPECT_EQ(button.GetColor(), RGB(0, 0, 0));  // black when constructed
    button.SetColor(RGB(10, 20, 30));
    struct Case {
        // The cases build on each other: the first confirms 200, 100, 50, and the second cancels
        // and has to leave that colour in place.
        bool confirm;
        COLORREF expected;
    } cases[] = {{true, RGB(200, 100, 50)}, {false, RGB(200, 100, 50)}};
    for (const auto& c : cases) {
        QColor start;
        dlgtest::OnModalOf<QColorDialog>([&](QColorDialog* dlg) {
            start = dlg->currentColor();
            // The cancelled pass also picks a new colour first; without it, keeping the old one
            // would prove nothing.
            dlg->setCurrentColor(c.confirm ? QColor(200, 100, 50) : QColor(1, 1, 1));
            if (c.confirm)
                dlg->accept();
            else
                dlg->reject();
        });
        // The click opens the dialog and returns after the handler has closed it, so the colour
        // can be read on the next line.
        button.click();
        EXPECT_EQ(button.GetColor(), c.expected);
        // The dialog starts from the button's colour.
        EXPECT_EQ(start, c.confirm ? QColor(10, 20, 30) : QColor(200, 100, 50));
    }
}

TEST_F(OptionsTest, ColourButtonPaintsItsColourInsideTheFrame) {
    CButtonColor button;
    button.resize(60, 26);
    button.SetColor(RGB(0x20, 0xC0, 0x40));
    // Painting into an image needs no visible window. The pixel positions below assume a scale
    // factor of 1.
    const QImage image = button.grab().toImage();
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    EXPECT_EQ(centre, QColor(0x20, 0xC0, 0x40));
    // Three pixels of frame stay around the colour.
    EXPECT_NE(image.pixelColor(1, image.height() / 2), QColor(0x20, 0xC0, 0x40));
    // Columns 0 to 2 belong to the frame, so column 3 is the first one in the button's colour.
    EXPECT_EQ(image.pixelColor(3, image.height() / 2), QColor(0x20, 0xC0, 0x40));
}

TEST_F(OptionsTest, FontComboSelectsTheStoredFaceOrFallsBack) {
    // Unsorted and in mixed case, with two faces that begin with "DejaVu Sans", so that a prefix
    // has more than one candidate.
    const std::vector<std::wstring> faces = {L"Liberation Serif", L"DejaVu Serif", L"dejavu sans", L"Cantarell",
                                             L"DejaVu Sans Mono"};
    struct Case {
        const char* why;
        std::vector<std::wstring> faces;
        std::wstring name, fallback;
        // The text of the selected item, which may differ from the face below: for the stored
        // "DejaVu Sans" the item is "dejavu sans".
        QString selected;  // empty: none
        // What GetFaceName answers. A match keeps the stored spelling, so OK does not rewrite the
        // user's setting. A missing fallback is still returned as the face although nothing is
        // selected, but with no fonts at all the answer is empty.
        std::wstring face;
    } cases[] = {
        {"exact", faces, L"Cantarell", L"DejaVu Serif", "Cantarell", L"Cantarell"},
        {"prefix keeps the stored text", faces, L"DejaVu Sans", L"Cantarell", "dejavu sans", L"DejaVu Sans"},
        {"case ignored", faces, L"LIBERATION", L"Cantarell", "Liberation Serif", L"LIBERATION"},
        {"not installed", faces, L"Arial", L"DejaVu Serif", "DejaVu Serif", L"DejaVu Serif"},
        {"fallback missing too", faces, L"Arial", L"Helvetica", "", L"Helvetica"},
        {"empty stored name", faces, L"", L"Cantarell", "Cantarell", L"Cantarell"},
        {"no fonts", {}, L"Arial", L"DejaVu Sans", "", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        CComboBoxFont combo;
        combo.FillAndSelectFrom(c.faces, c.name, c.fallback);
        // With no selection the index is -1, and the case then expects an empty text.
        EXPECT_EQ(combo.currentIndex() < 0 ? QString() : combo.currentText(), c.selected);
        EXPECT_EQ(combo.GetFaceName(), c.face);
    }
}

TEST_F(OptionsTest, FontComboIsSortedAndTheUsersPickBecomesTheFace) {
    CComboBoxFont combo;
    // The duplicate "b face" is expected once. Ignoring case puts "C face" last; sorted by
    // character code it would come first. The name "b" selects "b face" as a prefix but stays the
    // face until the user picks.
    combo.FillAndSelectFrom({L"b face", L"C face", L"a face", L"b face"}, L"b", L"");
    EXPECT_EQ(Items(&combo), (std::vector<std::wstring>{L"a face", L"b face", L"C face"}));
    EXPECT_EQ(combo.GetFaceName(), L"b");
    combo.show();
    combo.setFocus();
    // A key press counts as a choice by the user, for which QComboBox emits activated(); changing
    // the index from code does not. The step down goes from "b face" to "C face".
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(&combo, &down);
    EXPECT_EQ(combo.currentText(), "C face");
    EXPECT_EQ(combo.GetFaceName(), L"C face");
}

TEST_F(OptionsTest, InstalledFacesComeFromFontconfig) {
    const auto faces = CComboBoxFont::EnumerateFontFaces();
    // An empty list ends the test here, ahead of the checks that look into it.
    ASSERT_FALSE(faces.empty());
    EXPECT_NE(std::find(faces.begin(), faces.end(), L"DejaVu Sans"), faces.end());
    // Each name has to be strictly less than the next, which proves the order and also rules out
    // names that differ only in case.
    for (std::size_t i = 1; i < faces.size(); ++i)
        EXPECT_LT(QString::compare(QString::fromStdWString(faces[i - 1]), QString::fromStdWString(faces[i]),
                                   Qt::CaseInsensitive),
                  0);
    // front() needs a name that is not empty. On Windows a leading @ marks the variant of a font
    // for vertical text.
    for (const auto& f : faces) EXPECT_NE(f.front(), L'@');
    // The page fills from the same list and falls back to the system's default font.
    GetAppIni().SetString(L"subtitle::font_name", L"No Such Face Anywhere");
    // Built after the unknown name is stored, so the page has to look it up, miss it and take the
    // fallback.
    CPPageSubtitle page;
    page.OnInitDialog();
    EXPECT_EQ(page.FontFace()->count(), static_cast<int>(faces.size()));
    EXPECT_EQ(page.FontFace()->GetFaceName(), GetDefaultFontPackage());
}
