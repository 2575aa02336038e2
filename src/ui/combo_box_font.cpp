/*
 * Lists the outline font families fontconfig knows and draws each in its own face, both in the
 * drop-down rows and in the closed field. FillAndSelect passes the result of EnumerateFontFaces to
 * FillAndSelectFrom, which sorts the names, fills the combo and selects by prefix. The stored name
 * lives in face_, apart from the selection: filling sets it to the name or the fallback as given,
 * and OnSelChange replaces it with an item's full text when the user picks one.
 */
#include "ui/combo_box_font.h"

#include <fontconfig/fontconfig.h>

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <algorithm>
#include <set>

#include "app/misc_func.h"
#include "ui/dialog_support.h"

using tvx_ui::FromQ;
using tvx_ui::ToQ;

namespace {

// The starting pixel size of a sample in the list and in the field; paintEvent shrinks it when the
// field is too low.
constexpr int kFacePixelHeight = 20;

// The size is set in pixels, not points, so the row and field arithmetic below does not depend on
// the screen's DPI.
QFont FaceFont(const QString& family) {
    QFont font(family);
    font.setPixelSize(kFacePixelHeight);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

// Draws each item's text in the face it names, 2 pixels from the left, centred 2 pixels low.
class FaceDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Measures the row in the face it names, since faces of one pixel size differ in height: with
    // 16 pixels for the control's font and 24 for the sample, the row is 28 high.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The text height in the control's own font plus 4; rows also fit the 20-pixel sample,
        // which would otherwise be clipped in the common 9-10 point interface fonts.
        const int own = QFontMetrics(option.font).height();
        const int sample = QFontMetrics(FaceFont(index.data().toString())).height();
        size.setHeight(std::max(own, sample) + 4);
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!index.isValid()) return;
        painter->save();
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& pal = option.palette;
        // The base class's paint is not called, so the background and the selection colour have to
        // be filled here before the text.
        painter->fillRect(option.rect, selected ? pal.highlight() : pal.base());
        painter->setPen(selected ? pal.highlightedText().color() : pal.text().color());
        const QString text = index.data().toString();
        const QFont font = FaceFont(text);
        painter->setFont(font);
        const QFontMetrics metrics(font);
        // In a 28-pixel row a 24-pixel face starts at (28 - 24) / 2 + 2 = 4 and ends exactly at
        // the row's bottom. drawText takes the baseline, hence the ascent added below.
        const int y = option.rect.top() + (option.rect.height() - metrics.height()) / 2 + 2;
        painter->drawText(QPoint(option.rect.left() + 2, y + metrics.ascent()), text);
        painter->restore();
    }
};

// Names that differ only in case fall back to the exact comparison, so "Arial" comes before
// "arial" and two names tie only when identical. That keeps identical names adjacent, which
// std::unique relies on.
bool CaseLess(const std::wstring& a, const std::wstring& b) {
    const int c = QString::compare(ToQ(a), ToQ(b), Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

}  // namespace

CComboBoxFont::CComboBoxFont(QWidget* parent) : QComboBox(parent) {
    // setItemDelegate does not take ownership; the combo as parent deletes the delegate.
    setItemDelegate(new FaceDelegate(this));
    setInsertPolicy(QComboBox::NoInsert);
    // Qt emits activated only for a choice by the user, not for setCurrentIndex, so filling the
    // list does not overwrite face_.
    connect(this, &QComboBox::activated, this, [this](int index) { OnSelChange(index); });
}

// An empty pattern matches every font; the object set names the properties to return. One family
// comes back once per style, and the set reduces these to one name.
std::vector<std::wstring> CComboBoxFont::EnumerateFontFaces() {
    std::set<std::wstring> names;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_FONTFORMAT, FC_OUTLINE, FC_SYMBOL, nullptr);
    FcFontSet* set = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        FcChar8* format = nullptr;
        FcBool outline = FcFalse, symbol = FcFalse;
        // A font without a format is skipped, while a missing outline or symbol property does not
        // exclude it.
        if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch) continue;
        const std::string f = reinterpret_cast<const char*>(format);
        if (f != "TrueType" && f != "CFF") continue;
        if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) == FcResultMatch && !outline) continue;
        if (FcPatternGetBool(font, FC_SYMBOL, 0, &symbol) == FcResultMatch && symbol) continue;
        // A family may carry names in several languages: take the English ones, or the first.
        std::vector<std::wstring> english, all;
        FcChar8* family = nullptr;
        // The family name and its language share the index k. A font named "A" for "ja" and "B"
        // for "en" is listed as "B" alone.
        for (int k = 0; FcPatternGetString(font, FC_FAMILY, k, &family) == FcResultMatch; ++k) {
            std::wstring name = FromAnsi(reinterpret_cast<const char*>(family));
            FcChar8* lang = nullptr;
            if (FcPatternGetString(font, FC_FAMILYLANG, k, &lang) == FcResultMatch &&
                std::string(reinterpret_cast<const char*>(lang)) == "en")
                english.push_back(name);
            all.push_back(std::move(name));
        }
        if (english.empty() && !all.empty()) english.push_back(all.front());
        for (const auto& name : english)
            if (!name.empty() && name[0] != L'@') names.insert(name);
    }
    // The strings read above belong to the patterns in this set; they were copied into names, so
    // the set can go now.
    if (set) FcFontSetDestroy(set);
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    std::vector<std::wstring> faces(names.begin(), names.end());
    std::sort(faces.begin(), faces.end(), CaseLess);
    return faces;
}

void CComboBoxFont::FillAndSelect(const std::wstring& name, const std::wstring& fallback) {
    FillAndSelectFrom(EnumerateFontFaces(), name, fallback);
}

void CComboBoxFont::FillAndSelectFrom(std::vector<std::wstring> faces, const std::wstring& name,
                                      const std::wstring& fallback) {
    std::sort(faces.begin(), faces.end(), CaseLess);
    // Only neighbours are compared, so the sort has to come first. Spellings that differ in case
    // both stay.
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    clear();
    for (const auto& face : faces) addItem(ToQ(face));
    if (count() > 0) {
        // findText with MatchStartsWith ignores case, as the list's own prefix search does. An
        // empty name would match the first face while storing nothing: take the fallback then.
        int index = name.empty() ? -1 : findText(ToQ(name), Qt::MatchStartsWith);
        // The name is kept as stored even if the match is longer: "Ari" may select "Arial" while
        // GetFaceName still returns "Ari". Sorting puts "Arial" before "Arial Black", so the
        // shorter name is found first.
        face_ = name;
        if (index < 0) {
            face_ = fallback;
            index = fallback.empty() ? -1 : findText(ToQ(fallback), Qt::MatchStartsWith);
        }
        // An index of -1, when the fallback matches nothing either, leaves no item selected; face_
        // still holds the fallback.
        setCurrentIndex(index);
    }
    // About 300 pixels of list below the field.
    const int row = itemDelegate()->sizeHint(QStyleOptionViewItem(), model()->index(0, 0)).height();
    // With 28-pixel rows this gives 300 / 28 - 1 = 9 items. The inner max avoids a division by
    // zero, the outer one keeps at least one row visible.
    setMaxVisibleItems(std::max(1, 300 / std::max(1, row) - 1));
}

void CComboBoxFont::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QString text = option.currentText;
    option.currentText.clear();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (text.isEmpty()) return;
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    QFont font = FaceFont(text);
    // The sample keeps to the field's height.
    const int fit = std::max(8, field.height() - 2);
    // Scales in proportion: a 24-pixel sample in a field that fits 20 gets 20 * 20 / 24 = 16
    // pixels, and never fewer than 6.
    if (QFontMetrics(font).height() > fit)
        font.setPixelSize(std::max(6, kFacePixelHeight * fit / QFontMetrics(font).height()));
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.setClipRect(field);
    painter.drawText(field.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
}

void CComboBoxFont::OnSelChange(int index) {
    if (index >= 0) face_ = FromQ(itemText(index));
}
