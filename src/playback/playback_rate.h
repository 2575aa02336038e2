#pragma once
// The playback rates the player offers: 0.25x to 4x with the pitch kept (the audio renderer's
// tempo chain), stepped by the faster/slower commands through kPlaybackRateSteps. The engine holds
// the rate (CEngineDS::SetRate, clamped here), keeps it for every item of the run and never saves
// it, as mpv does.
//
// Pure functions; any thread.
#include <string>

inline constexpr double kMinPlaybackRate = 0.25;
inline constexpr double kMaxPlaybackRate = 4.0;
inline constexpr double kPlaybackRateSteps[] = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 4.0};

// The rate within [kMinPlaybackRate, kMaxPlaybackRate]; 1 for a value that is no number.
double ClampPlaybackRate(double rate);
// The first step above `rate` (the highest step when there is none); the last step below it (the
// lowest when there is none). A rate between steps goes to the neighbouring step.
double FasterPlaybackRate(double rate);
double SlowerPlaybackRate(double rate);
// "1.5", "0.25", "2": up to three decimals, no trailing zeros (the on-screen "Speed: 1.5x").
std::wstring FormatPlaybackRate(double rate);
