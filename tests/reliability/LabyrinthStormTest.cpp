// The labyrinth under long seeded input storms, a thousand resets in a row
// and frame times of every kind: the program's own callbacks in real Bullet
// with a hidden GL window, checked after every frame.

#include "labyrinth/Labyrinth.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>

#include "GlContext.h"
#include "Storm.h"
#include "common/FrameStep.h"

namespace {

using namespace labyrinth;
using storm::Point;

constexpr float ballRadius = 0.4f;
// The walls' inner faces: x = +-9.5, z = -19.5 and -0.5.
constexpr double innerX = 9.5;
constexpr double innerNear = -0.5;
constexpr double innerFar = -19.5;
constexpr double contactSlack = 0.1;  // how far a ball may sink into a wall in a contact

// The stream keeps the floor within about 8 degrees of level on each axis:
// within that no edge of the floor gets near the top or the bottom of the
// walls, so the walls alone keep the balls in.
constexpr float tiltLimit = 0.08f;  // sine of the tilt at which a key stops being pressed

bool mayTilt(unsigned char key)
{
    const BodyTransform t = floorBody->readTransform();
    const float towardsFar = -t.m[6];   // grows while w is held
    const float towardsPlusX = t.m[4];  // grows while d is held
    switch (key) {
    case 'w':
        return towardsFar < tiltLimit;
    case 's':
        return -towardsFar < tiltLimit;
    case 'd':
        return towardsPlusX < tiltLimit;
    case 'a':
        return -towardsPlusX < tiltLimit;
    default:
        return true;
    }
}

bool insideWalls(const Point& p)
{
    const double reach = ballRadius - contactSlack;
    return std::fabs(p.x) <= innerX - reach && p.z <= innerNear - reach && p.z >= innerFar + reach;
}

class LabyrinthStorm : public ::testing::Test {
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
        gluDeleteQuadric(quadric1);
        gluDeleteQuadric(quadric2);
        quadric1 = quadric2 = nullptr;
        setTimerClock(nullptr);
    }

    void SetUp() override
    {
        for (float& held : tiltKeyHeld)
            held = 0.0f;
        tiltStep = Vector3();
        keyDown('i', 0, 0);
    }

    // Every body's pose finite and both balls within the walls.
    static void expectSound(const std::string& where)
    {
        for (const KinematicBody* box : {floorBody, walls[0], walls[1], walls[2], walls[3]})
            ASSERT_TRUE(storm::finiteTransform(box)) << where;
        for (const RigidBody* ball : {ball1, ball2}) {
            ASSERT_TRUE(storm::finiteTransform(ball)) << where;
            const Point p = storm::positionOf(ball);
            ASSERT_TRUE(insideWalls(p)) << "ball at " << storm::describe(p) << ", " << where;
        }
    }
};

TEST_F(LabyrinthStorm, BallsStayWithinTheWallsUnderSeededStreams)
{
    for (unsigned seed : {11u, 2027u, 90210u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        storm::InputStream stream(callbacks, "wasdWASD0123456789exzbp ,\r\t\x1b\x7f\xe9", seed);
        stream.mayPress = mayTilt;
        const int frames = storm::scaled(5000);
        for (int f = 0; f < frames; ++f) {
            stream.sendEvents();
            storm::frame(callbacks, stream.random());
            expectSound(stream.where() + ", frame " + std::to_string(f));
            if (HasFatalFailure())
                return;
        }
        stream.releaseAll();
        EXPECT_EQ(PhysicsWorld::liveWorldCount(), 1);
        EXPECT_GT(previousTimeStep, 0.0f);
        EXPECT_LE(previousTimeStep, 1.0f / 45.0f);
        storm::report("labyrinth storm", stream.events, frames, stream.resets);
    }
}

// A tilt key held across resets: each new floor starts level and tilts again.
TEST_F(LabyrinthStorm, HeldTiltKeySurvivesResetsWithTheBallsInside)
{
    std::mt19937 rng(7);
    keyDown('d', 0, 0);
    for (int round = 0; round < 20; ++round) {
        for (int f = 0; f < 80; ++f) {
            storm::frame(callbacks, rng);
            expectSound("round " + std::to_string(round) + ", frame " + std::to_string(f));
            if (HasFatalFailure())
                return;
        }
        keyDown('i', 0, 0);
        EXPECT_EQ(floorBody->readTransform().m[4], 0.0f) << "a reset brings the floor back level";
    }
    keyUp('d', 0, 0);
}

TEST_F(LabyrinthStorm, ThousandResetsKeepOneWorldAndFlatMemory)
{
    std::mt19937 rng(5);
    storm::ResetHeap heap;
    storm::runThousandResets(callbacks, rng, &heap);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(storm::positionOf(ball1).z, -15.0);
    EXPECT_EQ(storm::positionOf(ball2).z, -10.0);
    std::printf("[ figures  ] labyrinth: 1000 resets, heap %zu -> %zu bytes\n", heap.before, heap.after);
    storm::report("labyrinth resets", 2000, 100, 1000);
}

}  // namespace
