#pragma once
// The one QApplication of a test program: created on first use on the calling thread (which must
// be the main thread), offscreen and with SDL's dummy audio driver unless the environment says
// otherwise, and never destroyed, so every later test and every static destructor still finds it.
#include <gtest/gtest.h>

class QApplication;

QApplication& TestApp();

// For a test program whose every test needs the application from its start (timers, posted
// events): register it with ::testing::AddGlobalTestEnvironment(new TestAppEnvironment).
class TestAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
};
