// What one billiard frame draws, body by body: the bed and the four cushions,
// then the cue ball and the fifteen object balls, each with its colour,
// material, texture and drawn size.

#include "billiard/Billiard.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <string>

#include "FrameRecorder.h"
#include "GlContext.h"
#include "common/FrameTimer.h"

namespace {

using namespace billiard;

// The program's state as initGL leaves it with the two switches: texture
// names without images, new quadrics and the scene at its start.
class BilliardDraw : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ensureGlContext();
        glGenTextures(17, textureNames);
        initTimer();
    }
    static void TearDownTestSuite()
    {
        glDeleteTextures(17, textureNames);
        applySwitches({true, true});
    }

    void start(const Switches& switches)
    {
        applySwitches(switches);
        deleteQuadrics();
        cueQuadric = gluNewQuadric();
        for (GLUquadric*& quadric : ballQuadrics)
            quadric = gluNewQuadric();
        setupScene();
    }
    static void deleteQuadrics()
    {
        gluDeleteQuadric(cueQuadric);
        cueQuadric = nullptr;
        for (GLUquadric*& quadric : ballQuadrics) {
            gluDeleteQuadric(quadric);
            quadric = nullptr;
        }
    }
    void TearDown() override
    {
        shutdownScene();
        deleteQuadrics();
    }
};

TEST_F(BilliardDraw, EveryBodyHasItsColourMaterialTextureAndSize)
{
    for (const Switches& c : switchCases) {
        SCOPED_TRACE(describe(c));
        start(c);
        const std::vector<DrawnBody> drawn = recordFrame(display);

        // The bed is drawn with texturing off; after it texturing is on
        // whatever the switch says.
        const auto look = [&](const Rgba& colour, const Rgba& material, int slot) {
            Look switched = switchedLook(c, colour, material, textureNames[slot]);
            switched.texturing = true;
            return switched;
        };
        const Rgba green = {0, 0.3f, 0, 1};
        const Rgba brown = {0.5f, 0.3f, 0.1f, 1};
        const Rgba white = {1, 1, 1, 1};
        const Look bed = {green, c.lighting ? green : startMaterial, false, startTexture, false};
        const Look cushion = look(brown, brown, 0);
        std::vector<ExpectedBody> expected = {
            {"bed", placementOf(tableBed), boxOf(20, 1, 40), bed},
            {"side cushion at x = +10", placementOf(cushions[0]), boxOf(2, 2, 42), cushion},
            {"side cushion at x = -10", placementOf(cushions[1]), boxOf(2, 2, 42), cushion},
            {"end cushion at z = -40", placementOf(cushions[2]), boxOf(22, 2, 2), cushion},
            {"end cushion at z = 0", placementOf(cushions[3]), boxOf(22, 2, 2), cushion},
            {"cue ball", placementOf(cueBall), sphereOf(0.4f, 20, 20), look(white, white, 1)},
        };
        // the cue ball's white stays current for all fifteen
        const Rgba objectMaterial = c.textures ? white : Rgba {1, 0, 0, 1};
        for (int i = 0; i < 15; ++i) {
            expected.push_back({"object ball " + std::to_string(i), placementOf(objectBalls[i]),
                sphereOf(0.4f, 20, 20), look(white, objectMaterial, i + 2)});
        }
        expectFrame(drawn, expected);
    }
}

}  // namespace
