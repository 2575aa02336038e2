#pragma once
// CButtonColor: a push button that shows a colour and lets the user pick another. A click opens
// the colour dialog starting from the button's colour; when the user confirms, the chosen colour
// becomes the button's colour and the button repaints. Painting: the style's push-button frame
// (pressed while held down), then the colour filling the button deflated by 3 pixels each side.
//
// Ownership: a child widget of its page, which reads and writes the colour.
// Threads: user-interface thread only.
#include <QPushButton>

#include "app/app_ini.h"

class CButtonColor : public QPushButton {
public:
    explicit CButtonColor(QWidget* parent = nullptr);

    // The colour as the settings store holds it (lowest byte red); black when constructed.
    COLORREF GetColor() const { return color_; }
    void SetColor(COLORREF color);

    static QColor ToQColor(COLORREF color);
    static COLORREF FromQColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnClicked();

    COLORREF color_ = RGB(0, 0, 0);
};
