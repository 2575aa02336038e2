#pragma once
// Waiting in tests: poll a condition with a generous time-out that ends as soon as it holds, so a
// loaded machine only makes a test slower, never wrong.
#include <functional>

inline constexpr int kDefaultWaitMs = 20000;

// Polls done() until it holds or timeoutMs have passed; returns done(). Between polls it runs the
// calling thread's Qt event loop when that thread is the application's (posted events, timers and
// queued calls are delivered as in the player), and otherwise only sleeps a little.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = kDefaultWaitMs);

// Runs the event loop (as WaitUntil does) for about ms milliseconds.
void SpinFor(int ms);
