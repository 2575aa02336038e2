#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "events/timer_service.h"
#include "support/test_app.h"
#include "support/wait.h"

namespace {

class Client : public ITimerClient {
public:
    void OnTimer(int id) override {
        ticks.push_back(id);
        if (onTick) onTick(id);
    }
    std::vector<int> ticks;
    std::function<void(int)> onTick;
};

class TimerServiceTest : public ::testing::Test {
protected:
    void SetUp() override { TestApp(); }  // the timer service needs the application
    void TearDown() override {
        for (int id : {0, 10, 42}) StopTimer(id);
    }
};

TEST_F(TimerServiceTest, StopOfUnknownIdGivesMinusOne) {
    EXPECT_EQ(StopTimer(77), -1);
    Client c;
    EXPECT_EQ(StartTimer(42, 1000, &c), 42);
    EXPECT_TRUE(CTimerService::Instance().IsRunning(42));
    EXPECT_EQ(StopTimer(42), 0);
    EXPECT_EQ(StopTimer(42), -1);
    EXPECT_FALSE(CTimerService::Instance().IsRunning(42));
}

TEST_F(TimerServiceTest, PeriodicTicksReachTheClientWithTheId) {
    Client c;
    StartTimer(10, 5, &c);
    ASSERT_TRUE(WaitUntil([&] { return c.ticks.size() >= 3; }));
    for (int id : c.ticks) EXPECT_EQ(id, 10);
    EXPECT_EQ(StopTimer(10), 0);
    std::size_t seen = c.ticks.size();
    // Nothing arrives after the stop (let the loop run a while to give a stray tick its chance).
    SpinFor(100);
    EXPECT_EQ(c.ticks.size(), seen);
}

TEST_F(TimerServiceTest, RestartingReplacesTheClient) {
    Client first, second;
    StartTimer(0, 60000, &first);  // would not fire within the test
    StartTimer(0, 1, &second);     // same id: new client and new period
    ASSERT_TRUE(WaitUntil([&] { return !second.ticks.empty(); }));
    EXPECT_TRUE(first.ticks.empty());
}

TEST_F(TimerServiceTest, ClientMayStopItsTimerInsideTheTick) {
    // The control center's shift delay: stopped at its first tick, so it acts once.
    Client c;
    c.onTick = [](int id) { EXPECT_EQ(StopTimer(id), 0); };
    StartTimer(0, 0, &c);  // a period of 0 fires on the next pass of the loop
    ASSERT_TRUE(WaitUntil([&] { return !c.ticks.empty(); }));
    SpinFor(100);
    EXPECT_EQ(c.ticks, std::vector<int>{0});
    EXPECT_FALSE(CTimerService::Instance().IsRunning(0));
}

TEST_F(TimerServiceTest, StopAllOfAClient) {
    Client a, b;
    StartTimer(0, 60000, &a);
    StartTimer(10, 60000, &a);
    StartTimer(42, 60000, &b);
    CTimerService::Instance().StopAllOf(&a);
    EXPECT_FALSE(CTimerService::Instance().IsRunning(0));
    EXPECT_FALSE(CTimerService::Instance().IsRunning(10));
    EXPECT_TRUE(CTimerService::Instance().IsRunning(42));
}

}  // namespace
