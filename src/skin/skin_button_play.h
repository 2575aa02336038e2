#pragma once
// CSkinButtonPlay: the play/pause button (kind "Check"). Its play state decides the checked flag:
// 0 stopped and 1 paused show the unchecked (play) pieces, 2 playing the checked (pause) ones.
// The owner also switches the tooltip: "Play" in states 0 and 1, "Pause" in state 2.
//
// Ownership and threads: as CSkinCtrl.
#include "skin/skin_check.h"

class CSkinButtonPlay : public CSkinCheck {
public:
    CSkinButtonPlay() = default;

    // 0 stopped, 1 paused, 2 playing: sets the checked flag to (state == 2) and repaints.
    void SetPlayState(int state);
    int GetPlayState() const { return playState_; }

private:
    int playState_ = 0;
};
