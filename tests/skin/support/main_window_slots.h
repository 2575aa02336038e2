#pragma once
// Pairs the built-in table's rows with the controls of a window that holds every element of the
// main window under the main window's member names (the skin tests' window and the skin fuzz
// target's), in the table's order, as CSkinning expects them. Header only: the fuzz target
// compiles it without the test framework.
#include <cstddef>
#include <vector>

#include "skin/skin_ctrl.h"
#include "skin/skinning.h"

template <typename Window>
std::vector<SkinSlot> MainWindowSlots(Window& w) {
    CSkinCtrl* controls[] = {&w.screen,       &w.sizer,        &w.playlist,     &w.stop,        &w.open,
                             &w.mute,         &w.prev,         &w.playpause,    &w.next,        &w.menu,
                             &w.minimize,     &w.close,        &w.playlistOpen, &w.playlistAdd, &w.playlistDelete,
                             &w.playlistMode, &w.playlistSort, &w.positionBar,  &w.volumeBar,   &w.progressString,
                             &w.titleString};
    std::vector<SkinSlot> paired;
    std::size_t i = 0;
    for (const BuiltInControl& builtIn : BuiltInMainControls()) paired.push_back({&builtIn, controls[i++]});
    return paired;
}
