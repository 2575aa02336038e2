/*
 * Maps key presses and clicks on the transport buttons to player commands, each through its own
 * fixed table. The key table starts as a copy of the defaults in a map keyed by one integer for
 * key and modifiers; the settings section is applied on top and overwrites or erases entries, so
 * it changes nothing it does not name. Binding and lookup reduce the key in the same way and must
 * keep doing so, or a bound key would not be found. The button half shares no state with the key
 * half: a window hands in its controls, and a click is matched by the address of its sender.
 */
#include "ui/key_table.h"

#include <QKeySequence>
#include <QString>

#include "app/ini_document.h"
#include "app/logger.h"
#include "app/misc_func.h"
#include "platform/hresult.h"
#include "skin/skin_ctrl.h"

namespace {

// Modifiers outside this mask never reach the map. Ctrl with the keypad's plus arrives with the
// keypad flag set as well; masked, it finds the ordinary Ctrl+Plus entry.
constexpr Qt::KeyboardModifiers kBindableModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

struct DefaultBinding {
    QKeyCombination key;
    PlayerCommand command;
};

// Time amounts are in UNITS, one second each: 10 * UNITS is a ten-second seek and UNITS / 10 a
// delay step of 100 ms. Volume amounts are plain steps, and 0 stands where no amount is given. A
// key listed twice would keep the later row, because Bind overwrites.
const DefaultBinding kDefaults[] = {
    {Qt::Key_Return, {PlayerCommandId::FullScreen, 0}},
    {Qt::Key_Enter, {PlayerCommandId::FullScreen, 0}},
    {Qt::Key_Escape, {PlayerCommandId::LeaveFullScreen, 0}},
    {Qt::Key_Space, {PlayerCommandId::PlayPause, 0}},
    {Qt::Key_PageUp, {PlayerCommandId::Previous, 0}},
    {Qt::Key_PageDown, {PlayerCommandId::Next, 0}},
    {Qt::Key_End, {PlayerCommandId::Last, 0}},
    {Qt::Key_Home, {PlayerCommandId::First, 0}},
    {Qt::Key_Backspace, {PlayerCommandId::SpeedReset, 0}},
    {QKeyCombination(Qt::ControlModifier, Qt::Key_Backspace), {PlayerCommandId::StartFromBeginning, 0}},
    {Qt::Key_BracketRight, {PlayerCommandId::SpeedUp, 0}},
    {Qt::Key_BracketLeft, {PlayerCommandId::SpeedDown, 0}},
    {Qt::Key_Left, {PlayerCommandId::Seek, -10 * UNITS}},
    {Qt::Key_Right, {PlayerCommandId::Seek, 10 * UNITS}},
    {Qt::Key_Up, {PlayerCommandId::Volume, 5}},
    {Qt::Key_Down, {PlayerCommandId::Volume, -5}},
    {Qt::Key_Period, {PlayerCommandId::FrameStep, 0}},
    {Qt::Key_Comma, {PlayerCommandId::FrameBackStep, 0}},
    {Qt::Key_L, {PlayerCommandId::ABLoop, 0}},
    {Qt::Key_S, {PlayerCommandId::Screenshot, 0}},
    {QKeyCombination(Qt::ControlModifier, Qt::Key_Right), {PlayerCommandId::NextChapter, 0}},
    {QKeyCombination(Qt::ControlModifier, Qt::Key_Left), {PlayerCommandId::PreviousChapter, 0}},
    {QKeyCombination(Qt::ControlModifier, Qt::Key_U), {PlayerCommandId::OpenUrl, 0}},
    {Qt::Key_Z, {PlayerCommandId::SubtitleDelay, -UNITS / 10}},
    {Qt::Key_X, {PlayerCommandId::SubtitleDelay, UNITS / 10}},
    {QKeyCombination(Qt::ControlModifier, Qt::Key_Minus), {PlayerCommandId::AudioDelay, -UNITS / 10}},
    {QKeyCombination(Qt::ControlModifier, Qt::Key_Plus), {PlayerCommandId::AudioDelay, UNITS / 10}},
    // Plus needs Shift on most layouts (Qt then reports Shift with it); "=" is the same key.
    {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Plus), {PlayerCommandId::AudioDelay, UNITS / 10}},
    {QKeyCombination(Qt::ControlModifier, Qt::Key_Equal), {PlayerCommandId::AudioDelay, UNITS / 10}},
};

// Assign looks up these same five names and dereferences the result unchecked, so a name changed
// here must be changed there too.
const std::pair<const wchar_t*, PlayerCommandId> kTransportButtons[] = {
    {L"playpause", PlayerCommandId::PlayPause}, {L"stop", PlayerCommandId::Stop}, {L"prev", PlayerCommandId::Previous},
    {L"next", PlayerCommandId::Next},           {L"mute", PlayerCommandId::Mute},
};

}  // namespace

std::optional<PlayerCommandId> TransportButtonCommand(const std::wstring& element) {
    for (const auto& [name, id] : kTransportButtons)
        if (element == name) return id;
    return std::nullopt;
}

// The old entries go first, so no pointer to a control of an earlier build stays behind. Calling
// it with five nulls leaves the list empty.
void CTransportButtons::Assign(CSkinCtrl* playpause, CSkinCtrl* stop, CSkinCtrl* prev, CSkinCtrl* next,
                               CSkinCtrl* mute) {
    entries_.clear();
    const std::pair<CSkinCtrl*, const wchar_t*> buttons[] = {
        {playpause, L"playpause"}, {stop, L"stop"}, {prev, L"prev"}, {next, L"next"}, {mute, L"mute"}};
    for (const auto& [control, element] : buttons)
        if (control) entries_.emplace_back(control, *TransportButtonCommand(element));
}

std::optional<PlayerCommandId> CTransportButtons::CommandOf(const ISubject* subject) const {
    // Both sides are compared as ISubject pointers, since a base part may lie at another address
    // than the whole control. No entry is null, so a null subject matches nothing.
    for (const auto& [control, command] : entries_)
        if (static_cast<const ISubject*>(control) == subject) return command;
    return std::nullopt;
}

CKeyTable::CKeyTable() {
    for (const DefaultBinding& d : kDefaults) Bind(d.key, d.command);
}

QKeyCombination CKeyTable::Normalize(QKeyCombination key) {
    return QKeyCombination(key.keyboardModifiers() & kBindableModifiers, key.key());
}

// Binding a bound key replaces its command; unbinding a key that has none changes nothing.
void CKeyTable::Bind(QKeyCombination key, std::optional<PlayerCommand> command) {
    const int id = Normalize(key).toCombined();
    if (command)
        bindings_[id] = *command;
    else
        bindings_.erase(id);
}

std::optional<PlayerCommand> CKeyTable::Lookup(int key, Qt::KeyboardModifiers modifiers) const {
    const auto it = bindings_.find(Normalize(QKeyCombination(modifiers, static_cast<Qt::Key>(key))).toCombined());
    if (it == bindings_.end()) return std::nullopt;
    return it->second;
}

std::optional<QKeyCombination> CKeyTable::ParseKey(const std::wstring& text) {
    const QKeySequence sequence =
        QKeySequence::fromString(QString::fromStdWString(text).trimmed(), QKeySequence::PortableText);
    // The count is tested before the first element is read: empty text gives 0 keys, and a chord
    // such as "Ctrl+K, Ctrl+C" gives 2, and both are refused.
    if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown) return std::nullopt;
    return sequence[0];
}

int CKeyTable::ApplyIniSection(const CIniDocument& document) {
    const CIniSection* section = document.FindSection(kSection);
    if (!section) return 0;
    int refused = 0;
    for (const auto& entry : section->Keys()) {
        const std::optional<QKeyCombination> key = ParseKey(entry->Name());
        std::optional<PlayerCommand> command;
        // A blank value has to be told apart from an unreadable one, because both leave the
        // command empty. "Space=" erases the binding, while a value Parse cannot read is counted
        // as refused and Space keeps what it had.
        const bool unbind = entry->Value().find_first_not_of(L" \t") == std::wstring::npos;
        if (!unbind) command = CPlayerCommands::Parse(entry->Value());
        if (!key || (!unbind && !command)) {
            Print(LogSite("CKeyTable::ApplyIniSection", LogLevel::Info), "Key binding ignored: %s=%s",
                  ToThreadAnsi(entry->Name()).c_str(), ToThreadAnsi(entry->Value()).c_str());
            ++refused;
            continue;
        }
        Bind(*key, command);
    }
    return refused;
}
