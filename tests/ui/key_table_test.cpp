// The key table: the built-in keys, the [keys] section of the settings file over them (rebinding,
// unbinding, lines that cannot be read), and that reading it changes nothing the settings file
// would write.
#include <gtest/gtest.h>

#include <QKeySequence>
#include <iterator>
#include <optional>
#include <utility>

#include "app/ini_document.h"
#include "platform/hresult.h"
#include "skin/skin_button.h"
#include "support/test_app.h"
#include "ui/key_table.h"

namespace {

using Id = PlayerCommandId;

// One lookup and its result. An empty expected value means the key must run nothing, which is as
// much a requirement here as a binding. The what text is printed on failure, as the one clue to
// which row went wrong.
struct KeyCase {
    const char* what;
    int key;
    Qt::KeyboardModifiers modifiers;
    // The number beside the id is the command's argument: a signed time for seeks and delays, a
    // signed step for the volume, and 0 where the command takes none. The sign carries the
    // direction, so Left and Right share Id::Seek and differ by -10 and +10 seconds.
    std::optional<PlayerCommand> expected;
};

// Times count UNITS, 10000000 to the second, so UNITS / 10 is 1000000, or 100 ms. The keypad flag
// must not change a match: Right with and without it seeks alike. Shift and Ctrl do count, and the
// "is another key" rows catch a lookup that drops them: without Shift, Shift+Backspace would reset
// the speed. Plus is the exception, because many keyboards need Shift to type it, so Ctrl with
// Plus, Shift+Plus or Equal gives one command.
const KeyCase kBuiltIn[] = {
    {"Return", Qt::Key_Return, Qt::NoModifier, PlayerCommand{Id::FullScreen, 0}},
    {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, PlayerCommand{Id::FullScreen, 0}},
    {"Esc", Qt::Key_Escape, Qt::NoModifier, PlayerCommand{Id::LeaveFullScreen, 0}},
    {"Space", Qt::Key_Space, Qt::NoModifier, PlayerCommand{Id::PlayPause, 0}},
    {"PgUp", Qt::Key_PageUp, Qt::NoModifier, PlayerCommand{Id::Previous, 0}},
    {"PgDown", Qt::Key_PageDown, Qt::NoModifier, PlayerCommand{Id::Next, 0}},
    {"Home", Qt::Key_Home, Qt::NoModifier, PlayerCommand{Id::First, 0}},
    {"End", Qt::Key_End, Qt::NoModifier, PlayerCommand{Id::Last, 0}},
    // Backspace is normal speed (as in mpv); the resumed file's start moved to Ctrl+Backspace.
    {"Backspace", Qt::Key_Backspace, Qt::NoModifier, PlayerCommand{Id::SpeedReset, 0}},
    {"Ctrl+Backspace", Qt::Key_Backspace, Qt::ControlModifier, PlayerCommand{Id::StartFromBeginning, 0}},
    {"]", Qt::Key_BracketRight, Qt::NoModifier, PlayerCommand{Id::SpeedUp, 0}},
    {"[", Qt::Key_BracketLeft, Qt::NoModifier, PlayerCommand{Id::SpeedDown, 0}},
    {"Shift+Backspace is another key", Qt::Key_Backspace, Qt::ShiftModifier, std::nullopt},
    {"Left", Qt::Key_Left, Qt::NoModifier, PlayerCommand{Id::Seek, -10 * UNITS}},
    {"Right", Qt::Key_Right, Qt::NoModifier, PlayerCommand{Id::Seek, 10 * UNITS}},
    {"keypad Right", Qt::Key_Right, Qt::KeypadModifier, PlayerCommand{Id::Seek, 10 * UNITS}},
    {"Up", Qt::Key_Up, Qt::NoModifier, PlayerCommand{Id::Volume, 5}},
    {"Down", Qt::Key_Down, Qt::NoModifier, PlayerCommand{Id::Volume, -5}},
    {"period", Qt::Key_Period, Qt::NoModifier, PlayerCommand{Id::FrameStep, 0}},
    {"comma", Qt::Key_Comma, Qt::NoModifier, PlayerCommand{Id::FrameBackStep, 0}},
    {"L", Qt::Key_L, Qt::NoModifier, PlayerCommand{Id::ABLoop, 0}},
    {"Ctrl+Right", Qt::Key_Right, Qt::ControlModifier, PlayerCommand{Id::NextChapter, 0}},
    {"Ctrl+Left", Qt::Key_Left, Qt::ControlModifier, PlayerCommand{Id::PreviousChapter, 0}},
    {"Shift+Right is another key", Qt::Key_Right, Qt::ShiftModifier, std::nullopt},
    {"Ctrl+Up is another key", Qt::Key_Up, Qt::ControlModifier, std::nullopt},
    {"S", Qt::Key_S, Qt::NoModifier, PlayerCommand{Id::Screenshot, 0}},
    {"Z", Qt::Key_Z, Qt::NoModifier, PlayerCommand{Id::SubtitleDelay, -UNITS / 10}},
    {"X", Qt::Key_X, Qt::NoModifier, PlayerCommand{Id::SubtitleDelay, UNITS / 10}},
    {"Ctrl+Minus", Qt::Key_Minus, Qt::ControlModifier, PlayerCommand{Id::AudioDelay, -UNITS / 10}},
    {"Ctrl+keypad Minus", Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier,
     PlayerCommand{Id::AudioDelay, -UNITS / 10}},
    {"Ctrl+Plus", Qt::Key_Plus, Qt::ControlModifier, PlayerCommand{Id::AudioDelay, UNITS / 10}},
    {"Ctrl+Shift+Plus (plus needs Shift)", Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier,
     PlayerCommand{Id::AudioDelay, UNITS / 10}},
    {"Ctrl+= (the plus key unshifted)", Qt::Key_Equal, Qt::ControlModifier, PlayerCommand{Id::AudioDelay, UNITS / 10}},
    {"Minus alone is another key", Qt::Key_Minus, Qt::NoModifier, std::nullopt},
    {"an unbound key", Qt::Key_F, Qt::NoModifier, std::nullopt},
};

// Takes a pointer and a count so that tables of different lengths can share it; the count must
// come from the array itself, as the pointer no longer knows its size.
void ExpectTable(const CKeyTable& table, const KeyCase* cases, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const KeyCase& c = cases[i];
        const std::optional<PlayerCommand> got = table.Lookup(c.key, c.modifiers);
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch. Comparing the
        // optionals catches both a missing binding and an unwanted one, since an empty value
        // equals no command.
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(KeyTable, TheBuiltInKeys) {
    // No settings are applied, so the bindings found here come from construction alone.
    CKeyTable table;
    ExpectTable(table, kBuiltIn, std::size(kBuiltIn));
}

// Good and bad lines are mixed in one section, which shows that a bad line neither stops the
// reading nor undoes its neighbours.
TEST(KeyTable, TheKeysSectionRebindsUnbindsAndSkipsWhatItCannotRead) {
    CIniDocument doc;
    doc.ReadBytes(
        "[keys]\r\n"
        "Right=seek 5\r\n"
        "ctrl+right = seek 60.5\r\n"
        "Space=\r\n"
        "F=fullscreen\r\n"
        "Left=rewind\r\n"     // no such command: Left keeps its binding
        "NoSuchKey=stop\r\n"  // no such key
        "Up=volume\r\n"       // missing argument: Up keeps its binding
        "[settings]\r\n"
        "loop_mode=playlist_loop\r\n");
    CKeyTable table;
    // The result counts the lines that could not be read, not the bindings made. Of the seven
    // lines under [keys], four apply (Right, ctrl+right, Space, F) and three fail (Left,
    // NoSuchKey, Up). Unbinding Space is no failure, and loop_mode is not counted because it
    // belongs to another section.
    EXPECT_EQ(table.ApplyIniSection(doc), 3);
    // Fractions of a second survive: seek 60.5 becomes 60.5 * 10000000 = 605000000. Return has no
    // line in the section and stands for the defaults that must remain, since the section is laid
    // over them and does not replace them.
    const KeyCase after[] = {
        {"Right rebound", Qt::Key_Right, Qt::NoModifier, PlayerCommand{Id::Seek, 5 * UNITS}},
        {"Ctrl+Right bound, case ignored", Qt::Key_Right, Qt::ControlModifier, PlayerCommand{Id::Seek, 605000000}},
        {"Space unbound", Qt::Key_Space, Qt::NoModifier, std::nullopt},
        {"F bound", Qt::Key_F, Qt::NoModifier, PlayerCommand{Id::FullScreen, 0}},
        {"Left kept", Qt::Key_Left, Qt::NoModifier, PlayerCommand{Id::Seek, -10 * UNITS}},
        {"Up kept", Qt::Key_Up, Qt::NoModifier, PlayerCommand{Id::Volume, 5}},
        {"Return untouched", Qt::Key_Return, Qt::NoModifier, PlayerCommand{Id::FullScreen, 0}},
    };
    ExpectTable(table, after, std::size(after));
}

TEST(KeyTable, ReadingTheSettingsWritesNothingIntoThem) {
    // A settings file without a [keys] section is written back byte for byte after the table has
    // read it; one with the section keeps it as the user wrote it.
    const std::string without = "[settings]\r\nloop_mode=playlist_loop\r\n";
    const std::string with = "[keys]\r\nRight=seek 5\r\n[settings]\r\nloop_mode=playlist_loop\r\n";
    for (const bool hasKeys : {false, true}) {
        // A fresh document and table per pass keep the first pass from affecting the second.
        CIniDocument doc;
        doc.ReadBytes(hasKeys ? with : without);
        // The reference is the document's own output before the table reads it, so a difference
        // below can come only from ApplyIniSection.
        const std::string before = doc.Serialize();
        CKeyTable table;
        table.ApplyIniSection(doc);
        EXPECT_EQ(doc.Serialize(), before);
        // Looking up a missing section must not create it; this check would notice even an empty
        // [keys] left in the document.
        EXPECT_EQ(doc.FindSection(L"keys") != nullptr, hasKeys);
    }
}

TEST(KeyTable, KeyNamesAreQtsPortableText) {
    EXPECT_EQ(CKeyTable::ParseKey(L"Right"), QKeyCombination(Qt::Key_Right));
    // Spaces around the name are ignored.
    EXPECT_EQ(CKeyTable::ParseKey(L" PgUp "), QKeyCombination(Qt::Key_PageUp));
    EXPECT_EQ(CKeyTable::ParseKey(L"Ctrl+Shift+S"),
              QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_S));
    EXPECT_FALSE(CKeyTable::ParseKey(L"").has_value());
    EXPECT_FALSE(CKeyTable::ParseKey(L"Right, Left").has_value());  // one key, not a sequence
    // An unknown modifier makes the whole name unreadable; dropping it would bind plain Q instead.
    EXPECT_FALSE(CKeyTable::ParseKey(L"Hyper+Q").has_value());
}

}  // namespace

// The transport buttons of both skinned windows: each control runs its element's command, a
// control left out (null) is not wired, and a click from any other subject runs nothing.
TEST(TransportButtons, EachControlRunsItsElementsCommand) {
    TestApp();
    // The button other is left out of the first Assign to play the foreign subject. The controls
    // are declared before the object that is given their addresses, so they outlive it.
    CSkinButton playpause, stop, prev, next, mute, other;
    CTransportButtons buttons;
    // Position decides the command: play/pause, stop, previous, next, mute. Swapped arguments
    // would still compile, as they share one type.
    buttons.Assign(&playpause, &stop, &prev, &next, &mute);
    const std::pair<CSkinButton*, Id> expected[] = {{&playpause, Id::PlayPause},
                                                    {&stop, Id::Stop},
                                                    {&prev, Id::Previous},
                                                    {&next, Id::Next},
                                                    {&mute, Id::Mute}};
    // The loop below visits only the expected controls, so a surplus entry would show up here
    // alone.
    ASSERT_EQ(buttons.Entries().size(), std::size(expected));
    for (const auto& [control, id] : expected) {
        EXPECT_EQ(buttons.CommandOf(control), std::optional<Id>(id));
    }
    EXPECT_EQ(buttons.CommandOf(&other), std::nullopt);
    EXPECT_EQ(buttons.CommandOf(nullptr), std::nullopt);

    // Assigned again (a window rebuilt its controls): the old pairs are gone, a null one is skipped.
    buttons.Assign(&other, nullptr, &prev, &next, &mute);
    // Five arguments less the null stop leave four entries; had the new pairs been added to the
    // old ones, there would be nine.
    EXPECT_EQ(buttons.Entries().size(), 4u);
    // The same button that named no command before now does, because it took the first position.
    EXPECT_EQ(buttons.CommandOf(&other), std::optional<Id>(Id::PlayPause));
    EXPECT_EQ(buttons.CommandOf(&playpause), std::nullopt);
    EXPECT_EQ(buttons.CommandOf(&stop), std::nullopt);
}
