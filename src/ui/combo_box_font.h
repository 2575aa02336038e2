#pragma once
// CComboBoxFont: the font-face combo of the subtitle options. It lists the font families
// fontconfig knows that libass can draw as scalable outlines (fonts in TrueType or OpenType/CFF
// form, not symbol fonts, no name starting with "@"), sorted ignoring
// case, each drawn in its own face. It keeps a current face name apart from the selection: filling
// selects the first face that begins with the stored name (ignoring case) while the name itself
// stays as stored, until the user picks an item.
//
// Ownership: a child widget of its page.
// Threads: user-interface thread only (the font list is read with fontconfig on that thread; it is
// rebuilt each time the options open).
#include <QComboBox>
#include <string>
#include <vector>

class CComboBoxFont : public QComboBox {
public:
    explicit CComboBoxFont(QWidget* parent = nullptr);

    // Lists the installed faces, then selects by `name` or, when no face begins with it (or it is
    // empty), by `fallback`; the current face name becomes the text that was used. With no faces at
    // all nothing changes.
    void FillAndSelect(const std::wstring& name, const std::wstring& fallback);
    // The same over a given list of faces (the list is sorted here).
    void FillAndSelectFrom(std::vector<std::wstring> faces, const std::wstring& name, const std::wstring& fallback);
    // The current face name.
    std::wstring GetFaceName() const { return face_; }

    // The installed faces as described above, sorted ignoring case, without duplicates.
    static std::vector<std::wstring> EnumerateFontFaces();

protected:
    // The selection field shows the current item in its own face too.
    void paintEvent(QPaintEvent* event) override;

private:
    void OnSelChange(int index);

    std::wstring face_;
};
