// The shared frame skeleton fed frame times of every kind through the real
// frame timer: nothing, clocks that jump back, stalls of days, and long
// seeded mixtures of them, with a ball resting in a real world meanwhile.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "GlContext.h"
#include "Storm.h"
#include "common/Demo.h"
#include "common/FrameStep.h"

namespace {

using storm::FrameClock;

constexpr float stepCap = 1.0f / 45.0f;

// A ball of diameter 1 lying on a 10 x 1 x 10 box whose top face is y = 0.
void makeRestingBall(RigidBody** ball)
{
    CapacityRecord counts {};
    counts.rigidBodiesCount = 1;
    counts.kinematicBodiesCount = 1;
    counts.overlapPairBufferSize = 1;
    counts.geometriesCount = 2;
    const Vector3 gravity = {0, -10, 0};
    world = PhysicsWorld::create(&counts, nullptr, &gravity);
    world->defineMaterial(0, 0.5f, 0.5f);

    *ball = world->newRigidBody();
    Geometry* sphere = (*ball)->attachGeometry();
    sphere->makeSphere(1.0f);
    (*ball)->refreshBounds();
    (*ball)->setInertiaDiagonal(sphereInertia(1.0f, 10.0f));
    (*ball)->assignMass(10.0f);
    (*ball)->setRotationDamping(0.01f);
    (*ball)->setPosition({0, 0.5f, 0});

    KinematicBody* ground = world->newKinematicBody();
    ground->attachGeometry()->makeBox(10, 1, 10);
    ground->refreshBounds();
    ground->setPosition({0, -0.5f, 0});
}

class FrameSkeleton : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureGlContext();
        FrameClock::install();
        initTimer();
        previousTimeStep = 0.0f;
        makeRestingBall(&ball);
    }

    void TearDown() override
    {
        shutdownScene();
        setTimerClock(nullptr);
    }

    // One frame of the skeleton after a measured frame time of `seconds`;
    // fails when the step it took leaves the bounds set by the step before.
    void frameAfter(double seconds, const std::string& where)
    {
        const float previous = previousTimeStep;
        FrameClock::nextFrame = seconds;
        runFrame([] {});
        const float step = previousTimeStep;
        ASSERT_LE(step, stepCap) << where;
        if (previous != 0.0f) {
            ASSERT_GT(step, 0.0f) << where;
            ASSERT_GE(step, static_cast<float>(previous * double(0.8f))) << where;
            ASSERT_LE(step, static_cast<float>(previous * double(1.2f))) << where;
        }
        ASSERT_TRUE(storm::finiteTransform(ball)) << where;
    }

    // The ball still lies on the box: neither sunk into it nor thrown off.
    void expectBallAtRest(const std::string& where)
    {
        const storm::Point p = storm::positionOf(ball);
        EXPECT_NEAR(p.y, 0.5, 0.05) << where;
        EXPECT_NEAR(p.x, 0.0, 0.05) << where;
        EXPECT_NEAR(p.z, 0.0, 0.05) << where;
    }

    RigidBody* ball = nullptr;
};

TEST_F(FrameSkeleton, StepStaysWithinItsBoundsForExtremeFrameTimes)
{
    const double huge = 3.0e5;  // days away from the last frame
    struct Case {
        const char* name;
        std::vector<double> frames;
    };
    const Case cases[] = {
        {"steady", {1 / 60.0, 1 / 60.0, 1 / 60.0}},
        {"nothing after a step", {1 / 60.0, 0, 0, 0, 0, 0}},
        {"nothing from the start", {0, 0, 1 / 60.0, 0}},
        {"clock jumps back", {1 / 60.0, -1.0, -1e-6, -huge, 1 / 60.0}},
        {"stall", {1 / 60.0, huge, huge, 5.0, 0.5}},
        {"stall from the start", {huge, 1 / 60.0, 1e-9}},
        {"swinging", {1 / 60.0, huge, -huge, huge, 0, huge, -1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        previousTimeStep = 0.0f;
        for (size_t i = 0; i < c.frames.size(); ++i)
            ASSERT_NO_FATAL_FAILURE(frameAfter(c.frames[i], "frame " + std::to_string(i)));
        expectBallAtRest("after the frames");
    }
}

// A run of empty frames shrinks the step by 0.8 each time; the step never
// reaches 0, the world stays sound in it, and the step grows back by 1.2 a
// frame once the frames take time again.
TEST_F(FrameSkeleton, RunsOfEmptyFramesKeepAPositiveStepAndASoundWorld)
{
    for (int emptyFrames : {300, 2000}) {
        SCOPED_TRACE(std::to_string(emptyFrames) + " empty frames");
        previousTimeStep = 0.0f;
        ASSERT_NO_FATAL_FAILURE(frameAfter(1 / 60.0, "first frame"));
        for (int i = 0; i < emptyFrames; ++i)
            ASSERT_NO_FATAL_FAILURE(frameAfter(0.0, "empty frame " + std::to_string(i)));
        EXPECT_LT(previousTimeStep, 1e-28f);
        for (int i = 0; i < 600; ++i)
            ASSERT_NO_FATAL_FAILURE(frameAfter(1 / 60.0, "frame " + std::to_string(i) + " after them"));
        expectBallAtRest("after the empty frames");
    }
    // After the shorter run the step climbs back to the measured frame time.
    previousTimeStep = 0.0f;
    frameAfter(1 / 60.0, "first frame");
    for (int i = 0; i < 300; ++i)
        frameAfter(0.0, "empty frame");
    for (int i = 0; i < 600; ++i)
        frameAfter(1 / 60.0, "frame after them");
    EXPECT_NEAR(previousTimeStep, 1 / 60.0, 1e-6);
}

TEST_F(FrameSkeleton, SeededMixturesOfFrameTimesKeepTheStepBounded)
{
    for (unsigned seed : {1u, 77u, 31337u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        previousTimeStep = 0.0f;
        const int frames = storm::scaled(4000);
        for (int i = 0; i < frames; ++i)
            ASSERT_NO_FATAL_FAILURE(frameAfter(storm::randomFrameTime(rng), "frame " + std::to_string(i)));
        expectBallAtRest("after the mixture");
        storm::report("frame times", 0, frames, 0);
    }
}

// Without the high-resolution counter the timer counts 32-bit milliseconds;
// across the wrap one reading comes out some 50 days negative.
TEST_F(FrameSkeleton, MillisecondClockWrapLiftsTheStep)
{
    static uint32_t now = 0;
    static const TimerClock millisecondsOnly = {
        [](int64_t* ticksPerSecond) {
            *ticksPerSecond = 0;
            return false;
        },
        [](int64_t* ticks) { *ticks = 0; },
        [] { return now; },
    };
    now = std::numeric_limits<uint32_t>::max() - 40;
    setTimerClock(&millisecondsOnly);
    initTimer();
    previousTimeStep = 0.0f;
    for (int i = 0; i < 6; ++i) {
        now += 16;  // wraps on the third frame
        ASSERT_NO_FATAL_FAILURE(frameAfter(0.0, "frame " + std::to_string(i)));
    }
    EXPECT_EQ(now, 55u);
    expectBallAtRest("after the wrap");
}

}  // namespace
