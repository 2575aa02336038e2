#pragma once
// COnScreenMessage: a short text drawn over the video for a moment ("Volume: 80%", the target of
// a seek), as players show what a key just did. A transparent child laid over the whole screen
// control (so over the engine's video window, in the window and in full screen alike); it takes
// no mouse input, so clicks and the wheel reach the video as before. It is never part of a
// picture: the video renderer's frames know nothing of it.
//
// Look: the subtitles' font, colours and outline (the "subtitle::" settings), at the subtitles'
// size relative to the screen's height, at the top left.
//
// Ownership: a child widget of the screen control, owned by Qt's parent chain (the main window
// keeps a guarded pointer). Threads: user-interface thread only.
#include <QTimer>
#include <QWidget>
#include <string>

class COnScreenMessage : public QWidget {
public:
    static constexpr int kShowMs = 1500;

    explicit COnScreenMessage(QWidget* screen);

    // Shows the text over the screen for kShowMs; a new message replaces the one shown and starts
    // the time again. An empty text hides the message.
    void ShowMessage(const std::wstring& text);
    const std::wstring& Text() const { return text_; }
    bool IsShowing() const { return isVisible(); }

    // The pixel size of the text for a screen of this height: the subtitles' percentage of the
    // height, never below 12 px.
    static int FontPixelSize(int screenHeight, double percentOfHeight);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::wstring text_;
    QTimer hideTimer_;
};
