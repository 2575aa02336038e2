/*
 * Derives a clock with adjustable speed from CLOCK_MONOTONIC: GetTime extrapolates from the base_
 * and anchor_ pair, which SetRate replaces.
 */
#include "platform/graph/reference_clock.h"

#include <time.h>

#include <algorithm>
#include <cmath>

REFERENCE_TIME CSystemClock::Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<REFERENCE_TIME>(ts.tv_sec) * UNITS + ts.tv_nsec / 100;
}

// With base_ 500, anchor_ 1000 and rate 2, now = 1300 gives 500 + 300 * 2 = 1100.
REFERENCE_TIME CSystemClock::TimeAtLocked(REFERENCE_TIME now) const {
    if (rate_ == 1.0) return base_ + (now - anchor_);
    return base_ + static_cast<REFERENCE_TIME>(std::llround(static_cast<double>(now - anchor_) * rate_));
}

HRESULT CSystemClock::GetTime(REFERENCE_TIME* time) {
    if (!time) return E_POINTER;
    const REFERENCE_TIME now = Now();
    std::lock_guard<std::mutex> lock(mutex_);
    // Now is read before locking, so a thread may arrive with an older reading.
    last_ = std::max(last_, TimeAtLocked(now));
    *time = last_;
    return S_OK;
}

double CSystemClock::ClockRate() {
    std::lock_guard<std::mutex> lock(mutex_);
    return rate_;
}

void CSystemClock::SetRate(double rate) {
    // Written negated so that NaN is rejected too.
    if (!(rate > 0)) return;
    const REFERENCE_TIME now = Now();
    std::lock_guard<std::mutex> lock(mutex_);
    base_ = std::max(last_, TimeAtLocked(now));
    anchor_ = now;
    rate_ = rate;
}
