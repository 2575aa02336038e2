#pragma once
// CKeyTable: which key runs which player command (playlist/player_commands.h), the table beside
// the menu table. The built-in bindings are the player's keys:
//   Return, Enter  fullscreen          Esc        leave-fullscreen
//   Space          play-pause          PgUp/PgDown previous / next     Home/End  first / last
//   Left/Right     seek -10 / seek 10  Up/Down    volume 5 / volume -5
//   Ctrl+Backspace start-from-beginning               Ctrl+U    open-url
//   ] / [          speed-up / speed-down               Backspace speed-reset
//   . (period)     frame-step          , (comma)  frame-back-step     L  ab-loop
//   Ctrl+Right     next-chapter        Ctrl+Left  previous-chapter
//   S              screenshot
//   Z / X          sub-delay -0.1 / sub-delay 0.1 (subtitles 100 ms earlier / later)
//   Ctrl+Minus     audio-delay -0.1    Ctrl+Plus, Ctrl+Shift+Plus, Ctrl+=  audio-delay 0.1
//                  (positive: the sound later than the picture)
// A user rebinds keys in a [keys] section of the settings file, one line per key:
//   [keys]
//   Right=seek 5
//   Ctrl+Right=seek 60
//   Space=
// The key is written as Qt's portable key text ("Right", "Ctrl+Right", "PgUp", "F"); the value is
// a command's text; an empty value unbinds the key. A line whose key or command cannot be read is
// logged and skipped; the rest of the table stands. The section is only read: the player never
// writes it, so a settings file without it keeps exactly its built-in keys.
//
// Ownership: a value held by the main window. Threads: user-interface thread only.
#include <QKeyCombination>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "playlist/player_commands.h"

class CIniDocument;
class CSkinCtrl;
class ISubject;

// The command of a transport button of the skin, by its element name ("playpause", "stop",
// "prev", "next", "mute"), the same in the main window and the full-screen toolbar; nothing for
// another element.
std::optional<PlayerCommandId> TransportButtonCommand(const std::wstring& element);

// The five transport buttons of a skinned window (main window, full-screen toolbar) paired with
// their commands, so both windows wire and dispatch them the same way. The controls are borrowed
// from the window that holds this value; Assign again after the window rebuilt its controls.
class CTransportButtons {
public:
    using Entry = std::pair<CSkinCtrl*, PlayerCommandId>;
    // Pairs each control with the command of its element; a null control is left out.
    void Assign(CSkinCtrl* playpause, CSkinCtrl* stop, CSkinCtrl* prev, CSkinCtrl* next, CSkinCtrl* mute);
    const std::vector<Entry>& Entries() const { return entries_; }
    // The command of the control that raised a click; nothing for another subject.
    std::optional<PlayerCommandId> CommandOf(const ISubject* subject) const;

private:
    std::vector<Entry> entries_;
};

class CKeyTable {
public:
    // The built-in bindings.
    CKeyTable();

    // Applies the [keys] section of the document over the current bindings. Returns the number of
    // lines that could not be read (each is logged).
    int ApplyIniSection(const CIniDocument& document);
    // Binds (or, with nothing, unbinds) the key.
    void Bind(QKeyCombination key, std::optional<PlayerCommand> command);

    // The command of a key press: keypad and other modifiers than Shift, Ctrl, Alt and Meta are
    // ignored. Nothing when the key is not bound.
    std::optional<PlayerCommand> Lookup(int key, Qt::KeyboardModifiers modifiers) const;

    // The key as the [keys] section writes it; nothing when it is not a key name.
    static std::optional<QKeyCombination> ParseKey(const std::wstring& text);

    static constexpr const wchar_t* kSection = L"keys";

private:
    static QKeyCombination Normalize(QKeyCombination key);
    std::map<int, PlayerCommand> bindings_;  // by QKeyCombination::toCombined()
};
