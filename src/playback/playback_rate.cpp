#include "playback/playback_rate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
// Rates within this of a step are that step (a rate that came through a double from a client).
constexpr double kSameRate = 1e-6;
}  // namespace

double ClampPlaybackRate(double rate) {
    if (std::isnan(rate)) return 1.0;
    return std::clamp(rate, kMinPlaybackRate, kMaxPlaybackRate);
}

double FasterPlaybackRate(double rate) {
    for (double step : kPlaybackRateSteps)
        if (step > rate + kSameRate) return step;
    return kMaxPlaybackRate;
}

double SlowerPlaybackRate(double rate) {
    double slower = kMinPlaybackRate;
    for (double step : kPlaybackRateSteps)
        if (step < rate - kSameRate) slower = step;
    return slower;
}

std::wstring FormatPlaybackRate(double rate) {
    wchar_t text[32];
    std::swprintf(text, 32, L"%.3f", rate);
    std::wstring s = text;
    while (!s.empty() && s.back() == L'0') s.pop_back();
    if (!s.empty() && s.back() == L'.') s.pop_back();
    return s;
}
