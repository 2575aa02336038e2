/*
 * Builds the subtitle style controls, fills them from the settings and stores them again on OK.
 * The constructor only lays the controls out; OnInitDialog has to run before OnOK, or the blank
 * controls would be stored over the user's settings. The static tables tie each combo item to its
 * stored number and each colour button to its key, and loading and storing both go through them.
 * Storing ends with a font reload in the subtitle module.
 */
#include "ui/ppage_subtitle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "app/app_ini.h"
#include "app/settings_keys.h"
#include "app/translation.h"
#include "subtitle/subtitle.h"
#include "subtitle/subtitle_text.h"
#include "ui/button_color.h"
#include "ui/combo_box_font.h"

// The values are steps around the default, not point sizes. The texts are only marked for
// translation here; Fill translates them, because static data is set up before a translator can be
// installed.
const CPPageSubtitle::Choice CPPageSubtitle::kFontSizes[3] = {
    {QT_TRANSLATE_NOOP("CPPageSubtitle", "Smaller Font Size"), -1},
    {QT_TRANSLATE_NOOP("CPPageSubtitle", "Default Font Size"), 0},
    {QT_TRANSLATE_NOOP("CPPageSubtitle", "Bigger Font Size"), 1}};
const CPPageSubtitle::Choice CPPageSubtitle::kBorders[4] = {{QT_TRANSLATE_NOOP("CPPageSubtitle", "No Border"), -10},
                                                            {QT_TRANSLATE_NOOP("CPPageSubtitle", "Thinner Border"), -1},
                                                            {QT_TRANSLATE_NOOP("CPPageSubtitle", "Default Border"), 0},
                                                            {QT_TRANSLATE_NOOP("CPPageSubtitle", "Thicker Border"), 1}};
// Entry i belongs to colors_[i] and to labels[i] in the constructor, so reordering one means
// reordering all of them.
const wchar_t* const CPPageSubtitle::kColorKeys[4] = {
    settings_keys::kSubtitlePrimaryTextColor, settings_keys::kSubtitleSecondaryTextColor,
    settings_keys::kSubtitleOutlineColor, settings_keys::kSubtitleShadowColor};

namespace {

using settings_keys::kSubtitleFontBorderSize;
using settings_keys::kSubtitleFontName;
using settings_keys::kSubtitleFontSize;

// N is deduced from the array, so adding an item needs no separate count. Each item carries its
// setting value as item data, which makes the stored number independent of list position and
// language.
template <std::size_t N>
void Fill(QComboBox* combo, const CPPageSubtitle::Choice (&choices)[N], int stored) {
    combo->clear();
    for (const auto& c : choices) combo->addItem(QCoreApplication::translate("CPPageSubtitle", c.text), c.value);
    // The first item, in list order, whose value equals the stored one; none leaves no selection.
    combo->setCurrentIndex(combo->findData(stored));
    // Wide enough for its longest item in the desktop's font.
    combo->setMinimumWidth(combo->sizeHint().width());
}

// A stored size of 5 matches no item, so the index is -1 and OK writes 0, the value of the default
// item.
int SelectedValue(const QComboBox* combo) {
    const int index = combo->currentIndex();
    return index < 0 ? 0 : combo->itemData(index).toInt();
}

}  // namespace

CPPageSubtitle::CPPageSubtitle(QWidget* parent) : QWidget(parent) {
    setObjectName("page140");
    face_ = new CComboBoxFont(this);
    face_->setObjectName("combo1011");
    face_->setMinimumWidth(260);

    static const char* const labels[4] = {
        QT_TRANSLATE_NOOP("CPPageSubtitle", "&Primary Text:"), QT_TRANSLATE_NOOP("CPPageSubtitle", "&Secondary Text:"),
        QT_TRANSLATE_NOOP("CPPageSubtitle", "&Offline:"), QT_TRANSLATE_NOOP("CPPageSubtitle", "S&hadow:")};
    static const char* const names[4] = {"color1003", "color1005", "color1008", "color1009"};
    auto* group = new QGroupBox(QCoreApplication::translate("CPPageSubtitle", "Subtitle Styles"), this);
    auto* grid = new QGridLayout(group);
    for (int i = 0; i < 4; ++i) {
        colors_[i] = new CButtonColor(group);
        colors_[i]->setObjectName(names[i]);
        auto* label = new QLabel(QCoreApplication::translate("CPPageSubtitle", labels[i]), group);
        // The buddy makes the label's & shortcut move the focus to the colour button.
        label->setBuddy(colors_[i]);
        // Fills column by column: i = 0 and 1 go to rows 0 and 1 at column 0, i = 2 and 3 to the
        // same rows at column 3. Each pair takes a label and a button column, leaving column 2 as
        // the gap.
        const int row = i % 2, col = (i / 2) * 3;
        grid->addWidget(label, row, col);
        grid->addWidget(colors_[i], row, col + 1, Qt::AlignLeft);
    }
    size_ = new QComboBox(group);
    size_->setObjectName("combo1007");
    size_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    border_ = new QComboBox(group);
    border_->setObjectName("combo1010");
    border_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    grid->addWidget(size_, 2, 0, 1, 2, Qt::AlignLeft);
    grid->addWidget(border_, 2, 3, 1, 2, Qt::AlignLeft);
    // Column 2 holds no control; it keeps at least 24 pixels between the pairs and shares the
    // spare width with column 5.
    grid->setColumnMinimumWidth(2, 24);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(5, 1);
    grid->setVerticalSpacing(10);
    // Styled subtitles (ASS) keep their own look unless the user asks otherwise.
    applyToStyled_ =
        new QCheckBox(QCoreApplication::translate("CPPageSubtitle", "&Apply my style to styled subtitles too"), group);
    applyToStyled_->setObjectName("checkApplyToStyled");
    grid->addWidget(applyToStyled_, 3, 0, 1, 6, Qt::AlignLeft);
    // The empty row below the controls takes the spare height, so the rows above stay together.
    grid->setRowStretch(4, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(face_, 0, Qt::AlignLeft);
    layout->addSpacing(12);
    layout->addWidget(group, 1);
}

void CPPageSubtitle::OnInitDialog() {
    CAppIni& ini = GetAppIni();
    for (int i = 0; i < 4; ++i) colors_[i]->SetColor(ini.GetColor(kColorKeys[i]));
    Fill(size_, kFontSizes, ini.GetInt(kSubtitleFontSize));
    Fill(border_, kBorders, ini.GetInt(kSubtitleFontBorderSize));
    face_->FillAndSelect(ini.GetString(kSubtitleFontName), GetDefaultFontPackage());
    // This choice comes from the subtitle module, not from the ini object used above.
    applyToStyled_->setChecked(ApplyStyleToStyledSubtitles());
}

void CPPageSubtitle::OnOK() {
    CAppIni& ini = GetAppIni();
    // Everything is written whether changed or not, unlike on the playback page.
    for (int i = 0; i < 4; ++i) ini.SetColor(kColorKeys[i], colors_[i]->GetColor());
    ini.SetString(kSubtitleFontName, face_->GetFaceName());
    ini.SetInt(kSubtitleFontSize, SelectedValue(size_));
    ini.SetInt(kSubtitleFontBorderSize, SelectedValue(border_));
    // Writes the whole settings store, including what other pages set before this call.
    ini.Save();
    SetApplyStyleToStyledSubtitles(applyToStyled_->isChecked());
    // Comes last so that the reload finds the new settings and the styled-subtitles choice already
    // in place.
    ReloadSubtitleFonts();
}
