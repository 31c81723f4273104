// What one labyrinth frame draws, body by body: the floor and the four walls,
// then the two balls, each with its colour, material, texture and drawn size.

#include "labyrinth/Labyrinth.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include "FrameRecorder.h"
#include "GlContext.h"
#include "common/FrameTimer.h"

namespace {

using namespace labyrinth;

// The program's state as initGL leaves it with the two switches: texture
// names without images, new quadrics and the scene at its start.
class LabyrinthDraw : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ensureGlContext();
        glGenTextures(4, textureNames);
        initTimer();
    }
    static void TearDownTestSuite()
    {
        glDeleteTextures(4, textureNames);
        applySwitches({true, true});
    }

    void start(const Switches& switches)
    {
        applySwitches(switches);
        deleteQuadrics();
        quadric1 = gluNewQuadric();
        quadric2 = gluNewQuadric();
        setupScene();
    }
    static void deleteQuadrics()
    {
        gluDeleteQuadric(quadric1);
        gluDeleteQuadric(quadric2);
        quadric1 = quadric2 = nullptr;
    }
    void TearDown() override
    {
        shutdownScene();
        deleteQuadrics();
    }
};

TEST_F(LabyrinthDraw, EveryBodyHasItsColourMaterialTextureAndSize)
{
    for (const Switches& c : switchCases) {
        SCOPED_TRACE(describe(c));
        start(c);
        const std::vector<DrawnBody> drawn = recordFrame(display);

        const Rgba brown = {0.5f, 0.3f, 0.1f, 1};  // the floor's colour, still current for the walls
        const Rgba black = {0, 0, 0, 1};
        const Look wall = switchedLook(c, brown, {0.5f, 0.3f, 0.1f, 1}, textureNames[1]);
        expectFrame(drawn,
            {
                {"floor", placementOf(floorBody), boxOf(20, 2, 20),
                    switchedLook(c, brown, {0.7f, 0.4f, 0.2f, 1}, textureNames[0])},
                {"side wall at x = +10", placementOf(walls[0]), boxOf(1, 6, 21), wall},
                {"side wall at x = -10", placementOf(walls[1]), boxOf(1, 6, 21), wall},
                {"end wall at z = -20", placementOf(walls[2]), boxOf(21, 6, 1), wall},
                {"end wall at z = 0", placementOf(walls[3]), boxOf(21, 6, 1), wall},
                {"ball1", placementOf(ball1), sphereOf(0.4f, 20, 20),
                    switchedLook(c, black, {1, 1, 0, 1}, textureNames[2])},
                {"ball2", placementOf(ball2), sphereOf(0.4f, 20, 20),
                    switchedLook(c, black, {1, 0, 0, 1}, textureNames[3])},
            });
    }
}

}  // namespace
