// What the long-running tests of the three programs share: a seeded input
// stream, a frame clock that the test sets frame by frame, the checks on
// body poses and the process's memory figures.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/Demo.h"
#include "common/FrameTimer.h"
#include "physics/PhysicsWorld.h"

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime; g++ ships no header for them.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
extern "C" int __lsan_do_recoverable_leak_check();
#define ORVANEL_RELIABILITY_ASAN 1
#else
#include <malloc.h>
#endif

namespace storm {

// The sanitizer build runs every loop this many times fewer rounds.
#if defined(ORVANEL_RELIABILITY_SANITIZED)
constexpr int scaleDown = 3;
#else
constexpr int scaleDown = 1;
#endif

constexpr int scaled(int count)
{
    return count / scaleDown;
}

// A frame clock whose next reading the test chooses: nanosecond ticks,
// advanced by `nextFrame` seconds at every read.
struct FrameClock {
    static inline int64_t ticks = 0;
    static inline double nextFrame = 1.0 / 60.0;

    static void install()
    {
        static const TimerClock clock = {
            [](int64_t* ticksPerSecond) {
                *ticksPerSecond = 1000000000;
                return true;
            },
            [](int64_t* now) {
                ticks += static_cast<int64_t>(nextFrame * 1e9);
                *now = ticks;
            },
            [] { return uint32_t(0); },
        };
        nextFrame = 1.0 / 60.0;
        setTimerClock(&clock);
    }
};

// A frame time as a display callback may meet it: mostly about 1/60 s,
// sometimes twice as long, nothing at all, a stall of seconds, a clock
// that jumps back, or a wake-up after days.
inline double randomFrameTime(std::mt19937& rng)
{
    const int kind = std::uniform_int_distribution<int>(0, 99)(rng);
    if (kind < 80)
        return std::uniform_real_distribution<double>(0.010, 0.040)(rng);
    if (kind < 88)
        return 0.0;
    if (kind < 93)
        return std::uniform_real_distribution<double>(0.5, 5.0)(rng);
    if (kind < 97)
        return -std::uniform_real_distribution<double>(0.001, 2.0)(rng);
    return 3.0e5;
}

struct Point {
    double x, y, z;
};

inline Point positionOf(const BodyTransform& t)
{
    return {t.m[12], t.m[13], t.m[14]};
}

template <class AnyBody> Point positionOf(const AnyBody* body)
{
    return positionOf(body->readTransform());
}

template <class AnyBody> bool finiteTransform(const AnyBody* body)
{
    const BodyTransform t = body->readTransform();
    for (float value : t.m)
        if (!std::isfinite(value))
            return false;
    return true;
}

// An axis-aligned box by its centre and half sizes.
struct Box {
    Point centre;
    Point half;
};

// True when a ball centre that moved along the straight line from `from`
// to `to` entered the box on the way. A contact lets a ball sink into a
// box by a part of its radius; only a ball on its way through gets its
// centre inside.
inline bool entersBox(const Point& from, const Point& to, const Box& box)
{
    const double a[3] = {from.x, from.y, from.z};
    const double b[3] = {to.x, to.y, to.z};
    const double lo[3] = {box.centre.x - box.half.x, box.centre.y - box.half.y, box.centre.z - box.half.z};
    const double hi[3] = {box.centre.x + box.half.x, box.centre.y + box.half.y, box.centre.z + box.half.z};
    double enter = 0.0;
    double leave = 1.0;
    for (int i = 0; i < 3; ++i) {
        const double d = b[i] - a[i];
        if (d == 0.0) {
            if (a[i] <= lo[i] || a[i] >= hi[i])
                return false;
            continue;
        }
        double t0 = (lo[i] - a[i]) / d;
        double t1 = (hi[i] - a[i]) / d;
        if (t0 > t1)
            std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter >= leave)
            return false;
    }
    return true;
}

inline std::string describe(const Point& p)
{
    char text[96];
    std::snprintf(text, sizeof text, "(%.3f, %.3f, %.3f)", p.x, p.y, p.z);
    return text;
}

// Bytes the program holds on the heap now.
inline size_t heapInUse()
{
#if defined(ORVANEL_RELIABILITY_ASAN)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// The process's peak resident size in KiB (VmHWM), 0 if unreadable.
inline long peakResidentKiB()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return 0;
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1)
            break;
    std::fclose(status);
    return kib;
}

// Runs LeakSanitizer now, in the sanitizer build; false when it found a
// leak. The release build has no leak checker and always passes.
inline bool noLeaksSoFar()
{
#if defined(ORVANEL_RELIABILITY_ASAN)
    return __lsan_do_recoverable_leak_check() == 0;
#else
    return true;
#endif
}

// Printed once a test has run, for the record of what it did.
inline void report(const char* what, long events, long frames, long resets)
{
    std::printf("[ figures  ] %s: %ld events, %ld frames, %ld resets, peak %ld KiB resident\n", what, events,
        frames, resets, peakResidentKiB());
}

// A seeded stream of one program's inputs, fed through its callback table
// the way GLUT feeds them: keys go down and come up in overlapping order,
// each released in either case, mouse buttons go down and up, and now and
// then the reset key. The quit keys are never sent.
class InputStream {
public:
    InputStream(const DemoCallbacks& program, std::string keySet, unsigned streamSeed)
        : demo(program)
        , keys(std::move(keySet))
        , rng(streamSeed)
        , seed(streamSeed)
    {
    }

    // Keys the stream must not press now (the labyrinth keeps its floor
    // within a tilt); the rest of the stream goes on as drawn.
    bool (*mayPress)(unsigned char key) = nullptr;
    int longestHold = 60;  // idle calls
    int resetOdds = 400;   // one reset in this many frames, on average

    // The events before one frame; true when they held a reset.
    bool sendEvents()
    {
        bool reset = false;
        for (size_t i = 0; i < held.size();) {
            if (--held[i].framesLeft > 0) {
                ++i;
                continue;
            }
            demo.keyUp(flipCase(held[i].key, coin()), 0, 0);
            ++events;
            held.erase(held.begin() + static_cast<long>(i));
        }
        if (draw(4) == 0) {
            const unsigned char key = keys[draw(static_cast<int>(keys.size()))];
            if (mayPress == nullptr || mayPress(key)) {
                const unsigned char sent = flipCase(key, coin());
                demo.keyDown(sent, 0, 0);
                ++events;
                held.push_back({sent, 1 + draw(longestHold)});
            }
        }
        if (draw(15) == 0) {
            const int button = draw(5);  // left, middle, right, wheel up, wheel down
            demo.mouse(button, coin() ? 0 : 1, draw(500), draw(500));
            ++events;
        }
        if (draw(resetOdds) == 0) {
            demo.keyDown(coin() ? 'i' : 'I', 0, 0);
            demo.keyUp(coin() ? 'i' : 'I', 0, 0);
            events += 2;
            ++resets;
            reset = true;
        }
        return reset;
    }

    // Lets go of every key still held.
    void releaseAll()
    {
        for (const Held& h : held) {
            demo.keyUp(h.key, 0, 0);
            ++events;
        }
        held.clear();
    }

    std::string where() const
    {
        return "seed " + std::to_string(seed) + ", after " + std::to_string(events) + " events";
    }

    std::mt19937& random() { return rng; }

    long events = 0;
    long resets = 0;

private:
    struct Held {
        unsigned char key;
        int framesLeft;
    };

    int draw(int below) { return std::uniform_int_distribution<int>(0, below - 1)(rng); }
    bool coin() { return draw(2) == 0; }

    static unsigned char flipCase(unsigned char key, bool flip)
    {
        if (!flip)
            return key;
        if (key >= 'a' && key <= 'z')
            return static_cast<unsigned char>(key - 'a' + 'A');
        if (key >= 'A' && key <= 'Z')
            return static_cast<unsigned char>(key - 'A' + 'a');
        return key;
    }

    const DemoCallbacks& demo;
    std::string keys;
    std::mt19937 rng;
    unsigned seed;
    std::vector<Held> held;
};

// One frame as GLUT's loop runs it: idle, then the display it asks for,
// after a frame time drawn from the stream.
inline void frame(const DemoCallbacks& demo, std::mt19937& rng)
{
    FrameClock::nextFrame = randomFrameTime(rng);
    demo.idle();
    demo.display();
}

// The reset run that every program goes through: 300 frames for the GL
// driver and the allocator to settle, 100 resets, then 900 more between two
// heap readings, with a frame after every tenth reset (beforeFrame first, if
// given). Each reset must leave exactly one world, the heap must stay flat and
// nothing may leak. The caller checks HasFatalFailure() afterwards.
struct ResetHeap {
    size_t before = 0;
    size_t after = 0;
};

inline void runThousandResets(
    const DemoCallbacks& demo, std::mt19937& rng, ResetHeap* heap, void (*beforeFrame)() = nullptr)
{
    auto resets = [&](int count) {
        for (int r = 0; r < count; ++r) {
            demo.keyDown(r % 2 ? 'i' : 'I', 0, 0);
            demo.keyUp('i', 0, 0);
            ASSERT_EQ(PhysicsWorld::liveWorldCount(), 1) << "after reset " << r;
            if (r % 10 == 0) {
                if (beforeFrame != nullptr)
                    beforeFrame();
                frame(demo, rng);
            }
        }
    };
    for (int f = 0; f < 300; ++f)
        frame(demo, rng);
    resets(100);
    if (::testing::Test::HasFatalFailure())
        return;
    heap->before = heapInUse();
    resets(900);
    if (::testing::Test::HasFatalFailure())
        return;
    heap->after = heapInUse();
    EXPECT_LT(heap->after, heap->before + 64 * 1024)
        << "heap grew from " << heap->before << " to " << heap->after << " bytes";
    EXPECT_TRUE(noLeaksSoFar());
}

}  // namespace storm
