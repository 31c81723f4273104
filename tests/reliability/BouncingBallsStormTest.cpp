// bouncing_balls under long seeded input storms, a hundred impulses in a
// row and a thousand resets: the program's own callbacks in real Bullet with
// a hidden GL window, checked after every frame.

#include "bouncing_balls/BouncingBalls.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include "GlContext.h"
#include "Storm.h"
#include "physics/PhysicsWorld.h"

namespace {

using namespace bouncing_balls;
using storm::Box;
using storm::Point;

const Box floorBox = {{0, -6, -20}, {25, 1, 25}};
const Box wallBoxes[3] = {
    {{5.5, 0, -20}, {0.5, 5, 5}},
    {{-5.5, 0, -20}, {0.5, 5, 5}},
    {{0, 0, -25.5}, {5, 5, 0.5}},
};

bool overFloor(const Point& p)
{
    return p.x > -25 && p.x < 25 && p.z > -45 && p.z < 5;
}

// One ball followed from frame to frame: it may leave the floor's extent
// (a push can send it off the edge), but while it is over the floor it
// never goes through it: its centre never gets inside the floor.
struct Track {
    const RigidBody* ball;
    Point last;
    bool off;

    void restart(const RigidBody* body)
    {
        ball = body;
        last = storm::positionOf(body);
        off = false;
    }

    // Empty when the move since the last frame was sound, else what went wrong.
    std::string move(bool checkWalls)
    {
        if (!storm::finiteTransform(ball))
            return "a transform that is not finite";
        const Point now = storm::positionOf(ball);
        std::string fault;
        if (!off && storm::entersBox(last, now, floorBox))
            fault = "through the floor";
        if (checkWalls)
            for (const Box& wall : wallBoxes)
                if (storm::entersBox(last, now, wall))
                    fault = "through a wall";
        if (!fault.empty())
            fault += " from " + storm::describe(last) + " to " + storm::describe(now);
        if (!overFloor(now))
            off = true;
        last = now;
        return fault;
    }
};

class BouncingBallsStorm : public ::testing::Test {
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
        gluDeleteQuadric(heavyQuadric);
        gluDeleteQuadric(lightQuadric);
        heavyQuadric = lightQuadric = nullptr;
        setTimerClock(nullptr);
    }

    void SetUp() override
    {
        keyDown('i', 0, 0);
        restartTracks();
    }

    void restartTracks()
    {
        heavy.restart(heavyBall);
        light.restart(lightBall);
    }

    Track heavy {nullptr, {}, false};
    Track light {nullptr, {}, false};
};

TEST_F(BouncingBallsStorm, BallsNeverPassThroughTheFloorUnderSeededStreams)
{
    for (unsigned seed : {3u, 1999u, 65537u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        storm::InputStream stream(callbacks, "adswxADSWX0123456789ebzp\r\t\x1b\x7f\xe9", seed);
        stream.longestHold = 30;
        const int frames = storm::scaled(5000);
        for (int f = 0; f < frames; ++f) {
            if (stream.sendEvents())
                restartTracks();
            storm::frame(callbacks, stream.random());
            for (Track* track : {&heavy, &light}) {
                const std::string fault = track->move(false);
                ASSERT_TRUE(fault.empty()) << (track == &heavy ? "heavy ball " : "light ball ") << fault
                                           << ", " << stream.where() << ", frame " << f;
            }
        }
        stream.releaseAll();
        EXPECT_EQ(PhysicsWorld::liveWorldCount(), 1);
        storm::report("bouncing_balls storm", stream.events, frames, stream.resets);
    }
}

// A hundred presses of one key before the next frame: 1000 units per second
// on the heavy ball, hanging at its start or lying on the floor.
TEST_F(BouncingBallsStorm, HundredImpulsesInARowStopAtTheWallsAndTheFloor)
{
    std::mt19937 rng(42);
    for (bool lying : {false, true}) {
        for (unsigned char key : {'a', 'd', 'w', 's', 'x'}) {
            SCOPED_TRACE(std::string(lying ? "lying on the floor, key " : "hanging, key ") + char(key));
            keyDown('i', 0, 0);
            if (lying) {
                mouseButton(0, 0, 0, 0);
                for (int f = 0; f < 240; ++f)
                    storm::frame(callbacks, rng);
            }
            restartTracks();
            for (int press = 0; press < 100; ++press) {
                keyDown(key, 0, 0);
                keyUp(key, 0, 0);
            }
            for (int f = 0; f < storm::scaled(400); ++f) {
                storm::frame(callbacks, rng);
                for (Track* track : {&heavy, &light}) {
                    const std::string fault = track->move(true);
                    ASSERT_TRUE(fault.empty())
                        << (track == &heavy ? "heavy ball " : "light ball ") << fault << ", frame " << f;
                }
            }
        }
    }
    EXPECT_EQ(PhysicsWorld::liveWorldCount(), 1);
    storm::report("bouncing_balls impulses", 2 * 5 * 210, 2 * 5 * storm::scaled(400), 10);
}

TEST_F(BouncingBallsStorm, ThousandResetsKeepOneWorldAndFlatMemory)
{
    std::mt19937 rng(5);
    storm::ResetHeap heap;
    storm::runThousandResets(callbacks, rng, &heap, [] { mouseButton(0, 1, 0, 0); });
    ASSERT_FALSE(HasFatalFailure());
    // The last reset leaves both balls hanging still at their start.
    storm::frame(callbacks, rng);
    EXPECT_NEAR(storm::positionOf(heavyBall).y, 5.0, 1e-6);
    EXPECT_NEAR(storm::positionOf(lightBall).y, 3.05, 1e-6);
    std::printf("[ figures  ] bouncing_balls: 1000 resets, heap %zu -> %zu bytes\n", heap.before, heap.after);
    storm::report("bouncing_balls resets", 2100, 101, 1000);
}

}  // namespace
