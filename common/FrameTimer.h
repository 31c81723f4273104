// Seconds between displayed frames, from the monotonic clock; a 32-bit
// millisecond count of the same clock stands in when the counter is missing.
#pragma once

#include <cstdint>

bool initTimer();   // always true
float readTimer();  // seconds since the previous initTimer or readTimer

// The clock the timer reads, replaceable in tests. queryFrequency fills in
// ticks per second and returns false when there is no high-resolution counter.
struct TimerClock {
    bool (*queryFrequency)(int64_t* ticksPerSecond);
    void (*queryCounter)(int64_t* ticks);
    uint32_t (*milliseconds)();
};

// nullptr puts the system clock back. Takes effect at the next initTimer.
void setTimerClock(const TimerClock* clock);
