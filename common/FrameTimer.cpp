// The frame timer: a monotonic nanosecond counter, or a 32-bit millisecond
// count of the same clock when the counter is missing. The clock is chosen
// once per initTimer; every readTimer starts the next interval.
#include "common/FrameTimer.h"

#include <ctime>

namespace {

bool systemFrequency(int64_t* ticksPerSecond)
{
    timespec resolution {};
    if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0) {
        *ticksPerSecond = 0;
        return false;
    }
    *ticksPerSecond = 1000000000;  // the counter counts nanoseconds
    return true;
}

void systemCounter(int64_t* ticks)
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    *ticks = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

uint32_t systemMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);  // wraps like any 32-bit millisecond count
}

const TimerClock systemClock = {systemFrequency, systemCounter, systemMilliseconds};

const TimerClock* requestedClock = &systemClock;
TimerClock clockInUse = systemClock;

int64_t lastTicks = 0;
float secondsPerTick = 0.0f;
bool useCounter = false;

int64_t widen(uint32_t milliseconds)
{
    return static_cast<int64_t>(static_cast<uint64_t>(milliseconds));
}

}  // namespace

void setTimerClock(const TimerClock* clock)
{
    requestedClock = clock != nullptr ? clock : &systemClock;
}

bool initTimer()
{
    clockInUse = *requestedClock;
    int64_t frequency = 0;
    if (clockInUse.queryFrequency(&frequency) && frequency != 0) {
        secondsPerTick = static_cast<float>(1.0 / static_cast<double>(frequency));
        clockInUse.queryCounter(&lastTicks);
        useCounter = true;
    } else {
        secondsPerTick = 0.001f;
        lastTicks = widen(clockInUse.milliseconds());
        useCounter = false;
    }
    return true;
}

float readTimer()
{
    int64_t now = 0;
    if (useCounter) {
        clockInUse.queryCounter(&now);
    } else {
        now = widen(clockInUse.milliseconds());
    }
    const int64_t difference = now - lastTicks;
    lastTicks = now;
    return static_cast<float>(difference) * secondsPerTick;
}
