// What one bouncing_balls frame draws, body by body: the floor and the three
// walls of the pen, then the heavy and the light ball, each with its
// material, texture and drawn size. The program sets no current colour.

#include "bouncing_balls/BouncingBalls.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include "FrameRecorder.h"
#include "GlContext.h"
#include "common/FrameTimer.h"
#include "physics/PhysicsWorld.h"

namespace {

using namespace bouncing_balls;

// The program's state as initGL leaves it with the two switches: texture
// names without images, new quadrics and the balls hanging at their start.
class BouncingBallsDraw : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ensureGlContext();
        glGenTextures(1, &textureNames[0]);
        glGenTextures(1, &floorTexture);
        glGenTextures(2, &textureNames[1]);
        initTimer();
    }
    static void TearDownTestSuite()
    {
        glDeleteTextures(3, textureNames);
        glDeleteTextures(1, &floorTexture);
        applySwitches({true, true});
    }

    void start(const Switches& switches)
    {
        applySwitches(switches);
        deleteQuadrics();
        heavyQuadric = gluNewQuadric();
        lightQuadric = gluNewQuadric();
        setupScene();
        heavyBall->setGravityActive(0);
        lightBall->setGravityActive(0);
    }
    static void deleteQuadrics()
    {
        gluDeleteQuadric(heavyQuadric);
        gluDeleteQuadric(lightQuadric);
        heavyQuadric = lightQuadric = nullptr;
    }
    void TearDown() override
    {
        shutdownScene();
        deleteQuadrics();
    }
};

TEST_F(BouncingBallsDraw, EveryBodyHasItsMaterialTextureAndSize)
{
    for (const Switches& c : switchCases) {
        SCOPED_TRACE(describe(c));
        start(c);
        const std::vector<DrawnBody> drawn = recordFrame(display);

        // startColour throughout: nothing sets a current colour
        const Look wall = switchedLook(c, startColour, {0.5f, 0.5f, 0.4f, 1}, textureNames[0]);
        const Rgba white = {1, 1, 1, 1};
        expectFrame(drawn,
            {
                {"floor", placementOf(arenaFloor), boxOf(50, 2, 50),
                    switchedLook(c, startColour, {0.2f, 0.3f, 0.1f, 1}, floorTexture)},
                {"side wall at x = +5.5", placementOf(arenaWalls[0]), boxOf(1, 10, 11), wall},
                {"side wall at x = -5.5", placementOf(arenaWalls[1]), boxOf(1, 10, 11), wall},
                {"back wall", placementOf(arenaWalls[2]), boxOf(11, 10, 1), wall},
                {"heavy ball", placementOf(heavyBall), sphereOf(0.5f, 20, 20),
                    switchedLook(
                        c, startColour, c.textures ? white : Rgba {0.1f, 0.1f, 0.1f, 1}, textureNames[1])},
                {"light ball", placementOf(lightBall), sphereOf(0.25f, 20, 20),
                    switchedLook(c, startColour, c.textures ? white : Rgba {1, 0, 0, 1}, textureNames[2])},
            });
    }
}

}  // namespace
