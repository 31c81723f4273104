/*
 * Drives the frame timer through a table of three clock functions that hand back whatever the test
 * has put into four variables, so elapsed time is exact and nothing has to wait. A test sets the
 * variables, calls initTimer to choose the clock and take the starting point, winds the clock on
 * and checks the seconds that readTimer returns. The fixture installs the table and takes it out
 * again; the last test runs on the system clock instead.
 */
#include "common/FrameTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// A clock the test winds by hand.
int64_t fakeFrequency = 0;
bool fakeHasCounter = true;
int64_t fakeTicks = 0;
uint32_t fakeMilliseconds = 0;

bool fakeQueryFrequency(int64_t* ticksPerSecond)
{
    *ticksPerSecond = fakeFrequency;
    // The frequency is written either way, so a test can pair a valid frequency with no counter,
    // or a counter with frequency 0.
    return fakeHasCounter;
}
void fakeQueryCounter(int64_t* ticks)
{
    *ticks = fakeTicks;
}
uint32_t fakeMillisecondClock()
{
    return fakeMilliseconds;
}

const TimerClock fakeClock = {fakeQueryFrequency, fakeQueryCounter, fakeMillisecondClock};

class FrameTimer : public testing::Test {
protected:
    void SetUp() override { setTimerClock(&fakeClock); }
    void TearDown() override { setTimerClock(nullptr); }
};

TEST_F(FrameTimer, CounterQuarterOfFrequencyIsAQuarterSecond)
{
    for (int64_t frequency : {int64_t {1000000000}, int64_t {3579545}, int64_t {1000}}) {
        SCOPED_TRACE(frequency);
        fakeHasCounter = true;
        fakeFrequency = frequency;
        fakeTicks = 123456789;
        fakeMilliseconds = 0;
        EXPECT_TRUE(initTimer());
        // Integer division drops a fraction of a tick: 3579545 / 4 gives 894886, short of 0.25 s
        // by about 0.07 microseconds and well inside the tolerance.
        fakeTicks += frequency / 4;
        EXPECT_NEAR(readTimer(), 0.25f, 1e-6f);
    }
}

TEST_F(FrameTimer, FirstReadingMeasuresFromInitThenIntervalsFollowOn)
{
    fakeHasCounter = true;
    fakeFrequency = 1000000000;
    fakeTicks = 5;
    initTimer();
    fakeTicks += 40000000;  // the time between init and the first display
    EXPECT_NEAR(readTimer(), 0.04f, 1e-7f);
    EXPECT_EQ(readTimer(), 0.0f);  // immediate succession
    fakeTicks += 16000000;
    EXPECT_NEAR(readTimer(), 0.016f, 1e-7f);
}

TEST_F(FrameTimer, WithoutCounterEveryResultIsWholeMilliseconds)
{
    struct Case {
        const char* name;
        bool hasCounter;
        int64_t frequency;
    };
    const Case cases[] = {
        {"no counter", false, 1000000000},
        {"counter of frequency 0", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakeHasCounter = c.hasCounter;
        fakeFrequency = c.frequency;
        fakeMilliseconds = 4000000000u;  // high bit set: widened without sign
        fakeTicks = 0;
        initTimer();
        fakeTicks = 1000000000;  // must not be read
        // The steps add up to 1020, so the millisecond clock stays below the 32-bit limit and does
        // not wrap.
        const uint32_t steps[] = {0, 1, 2, 1000, 17};
        const float expected[] = {0.0f, 0.001f, 0.002f, 1.0f, 0.017f};
        for (int i = 0; i < 5; ++i) {
            fakeMilliseconds += steps[i];
            EXPECT_NEAR(readTimer(), expected[i], 1e-6f) << "step " << i;
        }
    }
}

TEST_F(FrameTimer, ClockIsChosenOnlyByInit)
{
    fakeHasCounter = true;
    fakeFrequency = 1000;
    fakeTicks = 0;
    fakeMilliseconds = 0;
    initTimer();
    fakeHasCounter = false;  // the counter goes away: readTimer still uses it
    fakeTicks = 500;
    fakeMilliseconds = 7;
    EXPECT_NEAR(readTimer(), 0.5f, 1e-6f);
}

TEST(FrameTimerSystemClock, MeasuresRealElapsedTime)
{
    setTimerClock(nullptr);
    initTimer();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A sleep may last longer than asked, so the upper bound is wide, while the lower one leaves 1
    // ms of slack.
    const float slept = readTimer();
    EXPECT_GE(slept, 0.019f);
    EXPECT_LT(slept, 1.0f);
    const float immediate = readTimer();
    EXPECT_GE(immediate, 0.0f);
    EXPECT_LT(immediate, 0.005f);
}

}  // namespace
