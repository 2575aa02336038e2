/*
 * Maps play states to the checked flag; other values leave it unchanged.
 */
#include "skin/skin_button_play.h"

void CSkinButtonPlay::SetPlayState(int state) {
    playState_ = state;
    if (state == 0 || state == 1) SetCheck(false);
    if (state == 2) SetCheck(true);
    update();
}
