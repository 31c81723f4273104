// The billiard scene, shot and frame driven through the real callbacks in a
// real Bullet world; idle posts a redisplay, so a GL context is made first.

#include "billiard/Billiard.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "GlContext.h"
#include "common/Demo.h"
#include "common/FrameStep.h"
#include "common/FrameTimer.h"
#include "physics/PhysicsWorld.h"

namespace {

// Drives the billiard program from outside: tests send key events, count idle calls, step the
// shared world and read positions and speeds back from the bodies. A shot has three stages: a
// key-down marks a direction as held, each idle call adds one unit per held direction to
// cueImpulse, and the key-up of a held key spends the sum on the cue ball. Scene, charge and
// camera are globals: the fixture renews the first two, and a test that moves the camera puts it
// back. A reset replaces the bodies, so pointers to them must be fetched again afterwards.
struct Point {
    float x, y, z;
};

// Elements 12 to 14 hold the translation, as in the column-by-column matrices of OpenGL.
Point positionOf(const RigidBody* body)
{
    const BodyTransform t = body->readTransform();
    return {t.m[12], t.m[13], t.m[14]};
}

Point positionOf(const KinematicBody* body)
{
    const BodyTransform t = body->readTransform();
    return {t.m[12], t.m[13], t.m[14]};
}

float distance(const Point& a, const Point& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// All sixteen balls, the cue ball first.
std::vector<const RigidBody*> allBalls()
{
    // With the cue ball at index 0, object ball i sits at i + 1, the number that failure messages
    // use for it.
    std::vector<const RigidBody*> balls {billiard::cueBall};
    for (const RigidBody* ball : billiard::objectBalls)
        balls.push_back(ball);
    return balls;
}

void idleCalls(int n)
{
    for (int i = 0; i < n; ++i)
        billiard::idle();
}

void press(unsigned char key)
{
    billiard::keyDown(key, 0, 0);
}
void release(unsigned char key)
{
    billiard::keyUp(key, 0, 0);
}

class Billiard : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureGlContext();
        billiard::setupScene();
        // setupScene leaves the charge alone, as ResetKeepsTheCharge demands, so both arrays are
        // zeroed by hand; otherwise a key left down by one test would add to the next one's shot.
        std::memset(billiard::chargeHeld, 0, sizeof billiard::chargeHeld);
        std::memset(billiard::cueImpulse, 0, sizeof billiard::cueImpulse);
    }
};

using BilliardScene = Billiard;
using BilliardShot = Billiard;
using BilliardFrame = Billiard;

TEST_F(BilliardScene, HoldsExactlyTheTablesBodies)
{
    // Pass 0 looks at the scene as built, passes 1 to 3 at it after that many resets; a reset that
    // added to the old world would raise the counts.
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE("after " + std::to_string(run) + " resets");
        EXPECT_EQ(PhysicsWorld::liveWorldCount(), 1);
        EXPECT_EQ(world->rigidBodyCount(), 16);
        EXPECT_EQ(world->kinematicBodyCount(), 5);
        EXPECT_EQ(world->geometryCount(), 21);
        press('i');
    }
}

TEST_F(BilliardScene, PlacesCueBallAndRack)
{
    // Index 0 is the cue ball; then come rows of 1, 2, 3, 4 and 5 balls, each farther from it. y =
    // -4.6 is the bed's top at -5 plus the ball radius of 0.4.
    const Point expected[16] = {
        {0, -4.6f, -10},
        {0, -4.6f, -20},
        {-0.42f, -4.6f, -20.82f},
        {0.42f, -4.6f, -20.82f},
        {-0.82f, -4.6f, -21.62f},
        {0, -4.6f, -21.62f},
        {0.82f, -4.6f, -21.62f},
        {-1.22f, -4.6f, -22.42f},
        {-0.42f, -4.6f, -22.42f},
        {0.42f, -4.6f, -22.42f},
        {1.22f, -4.6f, -22.42f},
        {-1.62f, -4.6f, -23.22f},
        {-0.82f, -4.6f, -23.22f},
        {0, -4.6f, -23.22f},
        {0.82f, -4.6f, -23.22f},
        {1.62f, -4.6f, -23.22f},
    };
    // Once as built, once after a shot has moved the cue ball and a reset.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "as built" : "after a shot and a reset");
        const std::vector<const RigidBody*> balls = allBalls();
        for (int i = 0; i < 16; ++i) {
            SCOPED_TRACE("ball " + std::to_string(i));
            const Point p = positionOf(balls[i]);
            EXPECT_NEAR(p.x, expected[i].x, 1e-5);
            EXPECT_NEAR(p.y, expected[i].y, 1e-5);
            EXPECT_NEAR(p.z, expected[i].z, 1e-5);
        }
        // Fifty idle calls give an impulse of 50 and, at mass 10, a speed of 5. Half a second of
        // frames then carries the ball at most about 2.5, past -10.5 but well short of the rack at
        // -20.
        press('w');
        idleCalls(50);
        release('w');
        for (int frame = 0; frame < 30; ++frame)
            world->step(1 / 60.f, 1);
        ASSERT_LT(positionOf(billiard::cueBall).z, -10.5f);
        press('i');
    }
}

TEST_F(BilliardScene, RackedBallsDoNotOverlap)
{
    const std::vector<const RigidBody*> balls = allBalls();
    for (size_t i = 0; i < balls.size(); ++i)
        for (size_t j = i + 1; j < balls.size(); ++j) {
            SCOPED_TRACE("balls " + std::to_string(i) + " and " + std::to_string(j));
            // Two radii of 0.4 make 0.8. The tightest neighbours, such as x = -1.22 and -0.42 in
            // the fourth row, lie just that far apart, so the rack has no slack there.
            EXPECT_GE(distance(positionOf(balls[i]), positionOf(balls[j])), 0.8f);
        }
}

TEST_F(BilliardScene, UntouchedRackStaysAtRest)
{
    std::vector<Point> start;
    for (const RigidBody* ball : allBalls())
        start.push_back(positionOf(ball));
    for (int frame = 0; frame < 300; ++frame)
        world->step(1 / 60.f, 1);
    const std::vector<const RigidBody*> balls = allBalls();
    for (size_t i = 0; i < balls.size(); ++i) {
        SCOPED_TRACE("ball " + std::to_string(i));
        EXPECT_LT(distance(positionOf(balls[i]), start[i]), 0.01f);
    }
}

TEST_F(BilliardScene, PlacesBedAndCushions)
{
    // The bed is 1 thick, so a centre at -5.5 puts its top at -5. The cushions are 2 thick and 2
    // high: their inner faces lie at x = +9 and -9, z = -39 and -1, and their tops at -3.
    const struct {
        const char* name;
        const KinematicBody* body;
        Point centre;
    } cases[] = {
        {"bed", billiard::tableBed, {0, -5.5f, -20}},
        {"side +x", billiard::cushions[0], {10, -4, -20}},
        {"side -x", billiard::cushions[1], {-10, -4, -20}},
        {"end -40", billiard::cushions[2], {0, -4, -40}},
        {"end 0", billiard::cushions[3], {0, -4, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Point p = positionOf(c.body);
        EXPECT_FLOAT_EQ(p.x, c.centre.x);
        EXPECT_FLOAT_EQ(p.y, c.centre.y);
        EXPECT_FLOAT_EQ(p.z, c.centre.z);
    }
}

// A charge of n idle calls on one key: an impulse of n in its direction and
// n / 10 of speed for the cue ball of mass 10. The release may come in the
// other case.
TEST_F(BilliardShot, ChargeOfNIdleCallsGivesImpulseN)
{
    const struct {
        unsigned char down, up;
        float dx, dz;
    } keys[] = {
        {'w', 'w', 0, -1},
        {'s', 'S', 0, 1},
        {'A', 'a', -1, 0},
        {'d', 'd', 1, 0},
        {'W', 'W', 0, -1},
    };
    for (const auto& k : keys) {
        // Zero covers a tap with no idle call in between, which must fire nothing; 37 must give an
        // impulse of 37 and a speed of 3.7.
        for (int n : {0, 1, 37, 400}) {
            SCOPED_TRACE(
                std::string("key ") + char(k.down) + " up " + char(k.up) + ", n " + std::to_string(n));
            billiard::setupScene();
            press(k.down);
            idleCalls(n);
            EXPECT_FLOAT_EQ(billiard::cueImpulse[0], k.dx * n);
            EXPECT_FLOAT_EQ(billiard::cueImpulse[1], 0);
            EXPECT_FLOAT_EQ(billiard::cueImpulse[2], k.dz * n);
            EXPECT_EQ(billiard::cueBall->getVelocity().z, 0) << "nothing fires while the key is held";
            release(k.up);
            // Read straight after the release with no step in between, so friction has not yet
            // slowed the ball.
            const Vector3 v = billiard::cueBall->getVelocity();
            EXPECT_NEAR(v.x, k.dx * n / 10.f, 1e-4);
            EXPECT_NEAR(v.y, 0, 1e-6);
            EXPECT_NEAR(v.z, k.dz * n / 10.f, 1e-4);
            EXPECT_FLOAT_EQ(billiard::cueImpulse[0], 0);
            EXPECT_FLOAT_EQ(billiard::cueImpulse[2], 0);
            for (int held : billiard::chargeHeld)
                EXPECT_EQ(held, 0);
        }
    }
}

TEST_F(BilliardShot, KeysHeldTogetherAddUp)
{
    const struct {
        const char* keys;
        float x, z;  // charge per idle call
    } cases[] = {
        {"wd", 1, -1},
        {"sa", -1, 1},
        {"ws", 0, 0},
        {"ad", 0, 0},
        {"wsa", -1, 0},
        {"wsad", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        billiard::setupScene();
        for (const char* k = c.keys; *k; ++k)
            press(*k);
        idleCalls(20);
        EXPECT_FLOAT_EQ(billiard::cueImpulse[0], 20 * c.x);
        EXPECT_FLOAT_EQ(billiard::cueImpulse[2], 20 * c.z);
        // One release is enough: it spends the whole charge and clears the other keys' held flags
        // too, so none leaks into the next case. For "wd", 20 calls charge 20 in x and -20 in z,
        // giving speeds of 2 and -2.
        release(c.keys[0]);
        const Vector3 v = billiard::cueBall->getVelocity();
        EXPECT_NEAR(v.x, 2 * c.x, 1e-5);
        EXPECT_NEAR(v.z, 2 * c.z, 1e-5);
    }
}

TEST_F(BilliardShot, ReleaseWhileAnotherKeyIsHeldFiresAllAndStopsBoth)
{
    press('w');
    press('d');
    // Five calls with both keys down charge 5 in x and -5 in z, which mass 10 turns into 0.5 and
    // -0.5.
    idleCalls(5);
    release('d');  // w stays down
    Vector3 v = billiard::cueBall->getVelocity();
    EXPECT_NEAR(v.x, 0.5f, 1e-5);
    EXPECT_NEAR(v.z, -0.5f, 1e-5);

    // w no longer charges until a new key-down comes for it
    idleCalls(10);
    EXPECT_FLOAT_EQ(billiard::cueImpulse[2], 0);
    release('w');
    v = billiard::cueBall->getVelocity();
    EXPECT_NEAR(v.z, -0.5f, 1e-5) << "the second release fires nothing";

    // a repeated key-down while held charges again
    press('w');
    idleCalls(3);
    release('w');
    EXPECT_NEAR(billiard::cueBall->getVelocity().z, -0.8f, 1e-5);
}

TEST_F(BilliardShot, ResetKeepsTheCharge)
{
    const RigidBody* oldCueBall = billiard::cueBall;
    press('w');
    idleCalls(10);
    press('I');
    ASSERT_NE(billiard::cueBall, oldCueBall);
    EXPECT_FLOAT_EQ(billiard::cueImpulse[2], -10);
    EXPECT_EQ(billiard::chargeHeld[0], 1);
    idleCalls(5);
    // The 10 units from before the reset and the 5 from after it go to the new ball together: 15 /
    // 10 = 1.5.
    release('w');
    EXPECT_NEAR(billiard::cueBall->getVelocity().z, -1.5f, 1e-5);
}

TEST_F(BilliardShot, OtherKeysChangeNothing)
{
    press('w');
    idleCalls(4);
    const float angles[2] = {angleX, angleY};
    float translation[3];
    std::memcpy(translation, cameraTranslation, sizeof translation);
    // w stays down throughout, and releasing one of these keys must not set off its shot. The
    // charge ends at 12: four calls before the loop and one for each of the eight keys.
    for (int key : {int('x'), int('e'), int('j'), int(' '), int('\r'), 27, 200, int('X')}) {
        SCOPED_TRACE(key);
        press(static_cast<unsigned char>(key));
        release(static_cast<unsigned char>(key));
        idleCalls(1);
    }
    EXPECT_FLOAT_EQ(billiard::cueImpulse[2], -12);
    EXPECT_EQ(billiard::chargeHeld[0], 1);
    EXPECT_EQ(billiard::cueBall->getVelocity().z, 0);
    EXPECT_EQ(angleX, angles[0]);
    EXPECT_EQ(angleY, angles[1]);
    EXPECT_EQ(std::memcmp(translation, cameraTranslation, sizeof translation), 0);
}

TEST_F(BilliardShot, DigitsMoveTheCameraWhileHeld)
{
    const float startX = cameraTranslation[0];
    press('5');
    idleCalls(10);
    release('5');
    idleCalls(10);
    EXPECT_NEAR(cameraTranslation[0], startX + 1.0f, 1e-4);
    // The fixture does not reset the camera, so a later test would start from the moved one.
    cameraTranslation[0] = startX;
}

// A break at a moderate charge: the rack scatters, and for ten seconds of
// frames no ball leaves the bed or jumps the cushions.
TEST_F(BilliardShot, BreakScattersTheRackAndKeepsBallsOnTheBed)
{
    std::vector<Point> start;
    for (const RigidBody* ball : billiard::objectBalls)
        start.push_back(positionOf(ball));
    press('w');
    idleCalls(150);
    release('w');
    const std::vector<const RigidBody*> balls = allBalls();
    for (int frame = 0; frame < 600; ++frame) {
        world->step(1 / 60.f, 1);
        for (size_t i = 0; i < balls.size(); ++i) {
            // Checked after every frame, so a ball that jumps a cushion and comes back is caught
            // too. The x and z limits are the cushions' inner faces and the upper y limit is their
            // top; a ball at rest lies at -4.6, which leaves 0.1 for sinking into the bed.
            const Point p = positionOf(balls[i]);
            ASSERT_TRUE(p.x > -9 && p.x < 9 && p.z > -39 && p.z < -1 && p.y > -4.7f && p.y < -3.0f)
                << "ball " << i << " at (" << p.x << ", " << p.y << ", " << p.z << ") in frame " << frame;
        }
    }
    // The blow runs through the whole rack: every ball is struck, the far
    // corners fly furthest, and the balls deep in the triangle, hemmed in by
    // their neighbours, move only a little.
    int travelled = 0;
    for (int i = 0; i < 15; ++i) {
        const float d = distance(positionOf(billiard::objectBalls[i]), start[i]);
        EXPECT_GT(d, 0.25f) << "ball " << i + 1;
        if (d > 1.0f)
            ++travelled;
    }
    EXPECT_GE(travelled, 8);
    // Rows of 1, 2, 3 and 4 balls take indices 0 to 9, so 10 is the first ball of the back row, at
    // x = -1.62.
    const float corner = distance(positionOf(billiard::objectBalls[10]), start[10]);
    EXPECT_GT(corner, 3.0f) << "a back corner of the rack";

    // At a display's 60 frames a second the table then comes to rest.
    for (int frame = 0; frame < 35 * 60; ++frame)
        world->step(1 / 60.f, 1);
    for (size_t i = 0; i < balls.size(); ++i) {
        const Vector3 v = balls[i]->getVelocity();
        EXPECT_LT(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 1e-3f) << "ball " << i;
    }
}

// The whole frame in a real context: the bed's untextured pass leaves the
// texture switch as it was and texturing enabled, and the matrix stack is
// balanced however many frames run.
TEST_F(BilliardFrame, DrawsWithoutLeavingStateBehind)
{
    billiard::cueQuadric = gluNewQuadric();
    for (GLUquadric*& quadric : billiard::ballQuadrics)
        quadric = gluNewQuadric();
    glGenTextures(17, billiard::textureNames);
    reshape(500, 500);
    initTimer();
    for (bool textures : {true, false}) {
        SCOPED_TRACE(textures ? "textures on" : "textures off");
        useTextures = textures;
        // Switched off beforehand, so finding it enabled later shows that display itself turned it
        // on.
        glDisable(GL_TEXTURE_2D);
        for (int frame = 0; frame < 100; ++frame)
            billiard::display();
        EXPECT_EQ(useTextures, textures);
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        GLint depth = 0;
        // The stack starts at depth 1; a push without its pop in any of the hundred frames would
        // leave it deeper.
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        EXPECT_EQ(depth, 1);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        for (int slot : {0, -1}) {
            billiard::drawTable(slot);
            EXPECT_EQ(useTextures, textures);
        }
    }
    // The last round leaves this global switch off, which would change what later tests draw.
    useTextures = true;
    gluDeleteQuadric(billiard::cueQuadric);
    for (GLUquadric* quadric : billiard::ballQuadrics)
        gluDeleteQuadric(quadric);
}

}  // namespace
