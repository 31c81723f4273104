// billiard under long seeded input storms, shots charged for ten thousand
// idle calls and a thousand resets: the program's own callbacks in real
// Bullet with a hidden GL window, checked after every frame.

#include "billiard/Billiard.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "GlContext.h"
#include "Storm.h"

namespace {

using namespace billiard;
using storm::Box;
using storm::Point;

const Box cushionBoxes[4] = {
    {{10, -4, -20}, {1, 1, 20}},
    {{-10, -4, -20}, {1, 1, 20}},
    {{0, -4, -40}, {10, 1, 1}},
    {{0, -4, 0}, {10, 1, 1}},
};

// The cue ball from frame to frame: it may fly over a cushion and leave the
// table, but its centre never gets inside one.
struct CueTrack {
    Point last;

    void restart() { last = storm::positionOf(cueBall); }

    std::string move()
    {
        if (!storm::finiteTransform(cueBall))
            return "a transform that is not finite";
        const Point now = storm::positionOf(cueBall);
        std::string fault;
        for (const Box& cushion : cushionBoxes)
            if (storm::entersBox(last, now, cushion))
                fault = "through a cushion from " + storm::describe(last) + " to " + storm::describe(now);
        last = now;
        return fault;
    }
};

class BilliardStorm : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ensureGlContext();
        storm::FrameClock::install();
        useTextures = false;
        initGL();
    }

    static void TearDownTestSuite()
    {
        shutdownScene();
        gluDeleteQuadric(cueQuadric);
        cueQuadric = nullptr;
        for (GLUquadric*& quadric : ballQuadrics) {
            gluDeleteQuadric(quadric);
            quadric = nullptr;
        }
        setTimerClock(nullptr);
    }

    void SetUp() override
    {
        std::memset(chargeHeld, 0, sizeof chargeHeld);
        std::memset(cueImpulse, 0, sizeof cueImpulse);
        keyDown('i', 0, 0);
        cue.restart();
    }

    static bool allFinite()
    {
        for (const KinematicBody* box : {tableBed, cushions[0], cushions[1], cushions[2], cushions[3]})
            if (!storm::finiteTransform(box))
                return false;
        for (const RigidBody* ball : objectBalls)
            if (!storm::finiteTransform(ball))
                return false;
        return storm::finiteTransform(cueBall);
    }

    CueTrack cue;
};

TEST_F(BilliardStorm, CueBallNeverPassesThroughACushionUnderSeededStreams)
{
    for (unsigned seed : {5u, 314159u, 4242u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        storm::InputStream stream(callbacks, "wsadWSAD0123456789exzbp\r\t\x1b\x7f\xe9", seed);
        stream.longestHold = 300;  // charges up to a few hundred
        const int frames = storm::scaled(4000);
        for (int f = 0; f < frames; ++f) {
            if (stream.sendEvents())
                cue.restart();
            storm::frame(callbacks, stream.random());
            const std::string fault = cue.move();
            ASSERT_TRUE(fault.empty()) << "cue ball " << fault << ", " << stream.where() << ", frame " << f;
            ASSERT_TRUE(allFinite()) << stream.where() << ", frame " << f;
        }
        stream.releaseAll();
        EXPECT_EQ(PhysicsWorld::liveWorldCount(), 1);
        EXPECT_EQ(cueImpulse[1], 0.0f) << "every shot stays horizontal";
        storm::report("billiard storm", stream.events, frames, stream.resets);
    }
}

// Charges of ten thousand idle calls: speeds of 1000 units per second that
// cross the table in a few frames.
TEST_F(BilliardStorm, ShotsChargedForTenThousandIdleCallsStopAtTheCushions)
{
    const char* const directions[] = {"w", "s", "a", "d", "wd", "sa"};
    std::mt19937 rng(8);
    for (const char* keys : directions) {
        SCOPED_TRACE(std::string("keys ") + keys);
        keyDown('i', 0, 0);
        cue.restart();
        for (const char* k = keys; *k != '\0'; ++k)
            keyDown(static_cast<unsigned char>(*k), 0, 0);
        for (int call = 0; call < 10000; ++call)
            idle();
        EXPECT_EQ(std::fabs(cueImpulse[0]) + std::fabs(cueImpulse[2]), 10000.0f * float(std::strlen(keys)));
        keyUp(static_cast<unsigned char>(keys[0]), 0, 0);
        for (int f = 0; f < storm::scaled(600); ++f) {
            storm::frame(callbacks, rng);
            const std::string fault = cue.move();
            ASSERT_TRUE(fault.empty()) << "cue ball " << fault << ", frame " << f;
            ASSERT_TRUE(allFinite()) << "frame " << f;
        }
    }
    // The program goes on: one more charged shot on a fresh table.
    keyDown('i', 0, 0);
    keyDown('w', 0, 0);
    idle();
    keyUp('w', 0, 0);
    storm::frame(callbacks, rng);
    EXPECT_LT(storm::positionOf(cueBall).z, -10.0);
    EXPECT_EQ(PhysicsWorld::liveWorldCount(), 1);
    storm::report("billiard extreme shots", 6 * 3, 6 * storm::scaled(600) + 1, 7);
}

TEST_F(BilliardStorm, ThousandResetsKeepOneWorldAndFlatMemory)
{
    std::mt19937 rng(5);
    storm::ResetHeap heap;
    storm::runThousandResets(callbacks, rng, &heap);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(world->rigidBodyCount(), 16);
    EXPECT_EQ(storm::positionOf(cueBall).z, -10.0);
    std::printf("[ figures  ] billiard: 1000 resets, heap %zu -> %zu bytes\n", heap.before, heap.after);
    storm::report("billiard resets", 2000, 100, 1000);
}

}  // namespace
