// The bouncing_balls scene, keys and mouse driven in real Bullet, and its
// frame drawn into a real GL context.
#include "bouncing_balls/BouncingBalls.h"

#include <GL/glut.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/Demo.h"
#include "common/FrameStep.h"
#include "common/tulmo/MessageBox.h"
#include "physics/PhysicsWorld.h"
#include "tests/support/GlContext.h"

using namespace bouncing_balls;

namespace {

// Drives the two-ball scene through its key, mouse and idle callbacks, steps the shared world by
// hand and compares the balls' positions and speeds with worked physics. Tests without a fixture
// that need a scene call setupScene themselves, which leaves gravity on, and shut it down again.
// The main fixture starts with the reset key, so both balls hang weightless until a mouse button
// or a direct call turns gravity on; a single push or collision can then be studied alone. The
// last group runs initGL once and looks at the GL state that display leaves.
constexpr float frame = 1 / 60.f;

void stepFor(float seconds, float dt = frame)
{
    // Rounded and not cut off, since the float quotient may land just under a whole number: 0.3
    // seconds must give 18 steps, not 17.
    for (int i = 0, n = int(std::lround(seconds / dt)); i < n; ++i)
        world->step(dt, 1);
}

Vector3 positionOf(const RigidBody* body)
{
    BodyTransform t = body->readTransform();
    return {t.m[12], t.m[13], t.m[14]};
}

void expectNear(const Vector3& actual, const Vector3& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

const Vector3 heavyStart = {0, 5, -20};
// The light ball hangs below the heavy one with about 1.2 between their surfaces. In free fall
// both drop alike, so they do not meet before the light one lands.
const Vector3 lightStart = {0.15f, 3.05f, -20.05f};

void press(unsigned char key)
{
    keyDown(key, 0, 0);
}

// Rebuilds the scene the way the reset key does: gravity off for both balls.
class BouncingBallsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureGlContext();
        press('i');
    }
    void TearDown() override { shutdownScene(); }
};

}  // namespace

TEST(BouncingBallsScene, InertiaDiagonalsFollowEachBallsOwnSphere)
{
    // A solid sphere has an inertia of 2/5 * m * r * r, with r half the diameter: 0.4 * 100 * 0.25
    // = 10 for the heavy ball and 0.4 * 10 * 0.0625 = 0.25 for the light one.
    struct Case {
        float diameter, mass, expected;
    } cases[] = {
        {1.0f, 100, 10},    // heavy ball
        {0.5f, 10, 0.25f},  // light ball: a fortieth of the heavy one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mass);
        Vector3 inertia = sphereInertia(c.diameter, c.mass);
        expectNear(inertia, {c.expected, c.expected, c.expected}, 1e-5f);
    }
}

TEST(BouncingBallsScene, SetupTwiceLeavesOneWorldWithSixBodies)
{
    const int before = PhysicsWorld::liveWorldCount();
    setupScene();
    setupScene();
    EXPECT_EQ(PhysicsWorld::liveWorldCount(), before + 1);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->rigidBodyCount(), 2);
    EXPECT_EQ(world->kinematicBodyCount(), 4);
    EXPECT_EQ(world->geometryCount(), 6);
    shutdownScene();
    EXPECT_EQ(PhysicsWorld::liveWorldCount(), before);
}

TEST(BouncingBallsScene, SetupAloneLetsBothBallsFall)
{
    setupScene();
    // Thirty steps that update speed before position fall 10 / 3600 * 465 = 1.29, a little more
    // than the exact 1.25; the tolerance of 0.05 covers the difference.
    stepFor(0.5f);
    // free fall: 0.5 * 10 * 0.5^2 = 1.25 for both, nothing touched yet
    EXPECT_NEAR(positionOf(heavyBall).y, heavyStart.y - 1.25f, 0.05f);
    EXPECT_NEAR(positionOf(lightBall).y, lightStart.y - 1.25f, 0.05f);
    shutdownScene();
}

TEST_F(BouncingBallsTest, BallsStartWhereTheyAreTouchingNothing)
{
    expectNear(positionOf(heavyBall), heavyStart, 1e-6f);
    expectNear(positionOf(lightBall), lightStart, 1e-6f);
    // with gravity off any contact would push the balls apart
    stepFor(2);
    expectNear(positionOf(heavyBall), heavyStart, 1e-5f);
    expectNear(positionOf(lightBall), lightStart, 1e-5f);
    expectNear(heavyBall->getVelocity(), {0, 0, 0}, 1e-6f);
    expectNear(lightBall->getVelocity(), {0, 0, 0}, 1e-6f);
}

TEST_F(BouncingBallsTest, MouseButtonsSwitchGravityForBothBalls)
{
    struct Event {
        int button, state;
    };
    // A left button event turns gravity on whether it is a press or a release, and a right click
    // turns it off, so the later one decides: in the fourth case the late left release wins over
    // the right click. The middle button does nothing.
    struct Case {
        const char* name;
        std::vector<Event> events;
        bool gravityOn;
    } cases[] = {
        {"left press", {{GLUT_LEFT_BUTTON, GLUT_DOWN}}, true},
        {"left release alone", {{GLUT_LEFT_BUTTON, GLUT_UP}}, true},
        {"left click then right click",
            {{GLUT_LEFT_BUTTON, GLUT_DOWN}, {GLUT_LEFT_BUTTON, GLUT_UP}, {GLUT_RIGHT_BUTTON, GLUT_DOWN},
                {GLUT_RIGHT_BUTTON, GLUT_UP}},
            false},
        {"left held, right click, left released",
            {{GLUT_LEFT_BUTTON, GLUT_DOWN}, {GLUT_RIGHT_BUTTON, GLUT_DOWN}, {GLUT_RIGHT_BUTTON, GLUT_UP},
                {GLUT_LEFT_BUTTON, GLUT_UP}},
            true},
        {"middle click", {{GLUT_MIDDLE_BUTTON, GLUT_DOWN}, {GLUT_MIDDLE_BUTTON, GLUT_UP}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        press('i');
        for (const Event& e : c.events)
            mouseButton(e.button, e.state, 250, 250);
        stepFor(0.5f);
        const float drop = c.gravityOn ? 1.25f : 0;
        EXPECT_NEAR(positionOf(heavyBall).y, heavyStart.y - drop, 0.05f);
        EXPECT_NEAR(positionOf(lightBall).y, lightStart.y - drop, 0.05f);
    }
}

TEST_F(BouncingBallsTest, RightClickWhileFallingKeepsTheSpeedOfThatMoment)
{
    mouseButton(GLUT_LEFT_BUTTON, GLUT_DOWN, 0, 0);
    stepFor(0.3f);
    mouseButton(GLUT_RIGHT_BUTTON, GLUT_DOWN, 0, 0);
    const Vector3 heavyVelocity = heavyBall->getVelocity();
    const Vector3 lightVelocity = lightBall->getVelocity();
    EXPECT_NEAR(heavyVelocity.y, -3, 0.1f);
    // With gravity off the balls must coast at the speed they had. Over both halves each drops
    // about 0.45 + 0.9 = 1.35, which keeps the light ball far above the floor, so no contact
    // disturbs the speeds.
    stepFor(0.3f);
    expectNear(heavyBall->getVelocity(), heavyVelocity, 1e-3f);
    expectNear(lightBall->getVelocity(), lightVelocity, 1e-3f);
}

TEST_F(BouncingBallsTest, ImpulseKeysPushOnlyTheHeavyBall)
{
    // An impulse of 1000 gives the mass of 100 a speed of 10. s pushes down, while w and x push
    // along z; e and space do nothing.
    struct Case {
        unsigned char key;
        Vector3 velocity;
    } cases[] = {
        {'a', {-10, 0, 0}},
        {'A', {-10, 0, 0}},
        {'d', {10, 0, 0}},
        {'D', {10, 0, 0}},
        {'s', {0, -10, 0}},
        {'S', {0, -10, 0}},
        {'w', {0, 0, -10}},
        {'W', {0, 0, -10}},
        {'x', {0, 0, 10}},
        {'X', {0, 0, 10}},
        {'e', {0, 0, 0}},
        {' ', {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        press('i');
        press(c.key);
        expectNear(heavyBall->getVelocity(), c.velocity, 1e-4f);
        keyUp(c.key, 0, 0);  // letters have no release action
        // Even s, which sends the heavy ball towards the light one, only brings it from y = 5 to 4
        // in this time: its underside at 3.5 is still above the light ball's top at 3.3.
        stepFor(0.1f);
        expectNear(heavyBall->getVelocity(), c.velocity, 1e-3f);
        expectNear(lightBall->getVelocity(), {0, 0, 0}, 1e-6f);
        expectNear(positionOf(lightBall), lightStart, 1e-5f);
    }
}

TEST_F(BouncingBallsTest, SuccessiveImpulsesAddUp)
{
    press('d');
    press('d');
    EXPECT_NEAR(heavyBall->getVelocity().x, 20, 1e-4f);
    // weightless, it moves straight towards the wall at x = +5.5
    stepFor(0.15f);
    expectNear(positionOf(heavyBall), {3, 5, -20}, 0.02f);
}

TEST_F(BouncingBallsTest, ImpulseMovesTheHeavyBallLyingAtRest)
{
    mouseButton(GLUT_LEFT_BUTTON, GLUT_DOWN, 0, 0);
    // Long enough for Bullet to put a resting body to sleep, a state in which it is not moved; the
    // push must get the ball going all the same.
    stepFor(30);
    const Vector3 rest = positionOf(heavyBall);
    ASSERT_NEAR(rest.y, -4.5f, 0.05f);
    ASSERT_LT(std::fabs(heavyBall->getVelocity().y), 0.05f);
    press('d');
    stepFor(0.2f);
    EXPECT_GT(positionOf(heavyBall).x - rest.x, 1.0f);
}

TEST_F(BouncingBallsTest, HeavyBallBouncesOffTheFloorWithRestitution08)
{
    // the light ball hangs out of the way
    lightBall->setPosition({20, 10, 0});
    heavyBall->setGravityActive(1);
    // Ten times finer than a display frame, so the speeds read just before and after the impact
    // lie close to the true ones.
    const float dt = 1 / 600.f;
    float fastestDown = 0;
    float rebound = 0;
    // The fall of 9.5 takes about 1.4 seconds, so three are ample. A ball that does not come back
    // up leaves rebound at 0 and fails the ratio below.
    for (int i = 0; i < 3 * 600 && rebound == 0; ++i) {
        world->step(dt, 1);
        const float vy = heavyBall->getVelocity().y;
        if (vy < fastestDown)
            fastestDown = vy;
        if (vy > 0 && fastestDown < -1)
            rebound = vy;
    }
    ASSERT_LT(fastestDown, -13);  // sqrt(2 * 10 * 9.5) = 13.8
    EXPECT_NEAR(rebound / -fastestDown, 0.8f, 0.03f);
}

TEST_F(BouncingBallsTest, BallsCollideWithEachOtherElastically)
{
    // weightless, side by side above the pen; d sends the heavy ball at 10
    heavyBall->setPosition({-3, 8, -20});
    lightBall->setPosition({0, 8, -20});
    press('d');
    // The gap of 3 - 0.75 = 2.25 closes after about 0.23 seconds. Equal y and z make the hit
    // head-on, and without gravity both balls then keep their speeds, about 8.18 for the heavy one
    // and 18.18 for the light one.
    stepFor(1);
    const Vector3 heavy = heavyBall->getVelocity();
    const Vector3 light = lightBall->getVelocity();
    // 100 * 10 = 100 * v1 + 10 * v2 and v2 - v1 = e * 10 with e = 1
    EXPECT_NEAR(light.x - heavy.x, 10, 0.3f);
    EXPECT_NEAR(100 * heavy.x + 10 * light.x, 1000, 10);
    EXPECT_NEAR(light.x, 18.18f, 0.4f);
}

TEST_F(BouncingBallsTest, ResetBringsBothBallsBackHangingStill)
{
    mouseButton(GLUT_LEFT_BUTTON, GLUT_DOWN, 0, 0);
    press('d');
    stepFor(2);
    ASSERT_LT(positionOf(lightBall).y, 0);
    const float cameraX = cameraTranslation[0];
    press('I');
    expectNear(positionOf(heavyBall), heavyStart, 1e-6f);
    expectNear(positionOf(lightBall), lightStart, 1e-6f);
    // A second of steps shows that the old velocities are gone and gravity is off again, which the
    // positions right after the reset cannot show.
    stepFor(1);
    expectNear(positionOf(heavyBall), heavyStart, 1e-5f);
    expectNear(positionOf(lightBall), lightStart, 1e-5f);
    EXPECT_EQ(cameraTranslation[0], cameraX);
}

TEST_F(BouncingBallsTest, DigitKeysMoveTheCameraThroughIdle)
{
    const float startX = cameraTranslation[0];
    press('5');
    EXPECT_TRUE(cameraKeyHeld[5]);
    for (int i = 0; i < 10; ++i)
        idle();
    keyUp('5', 0, 0);
    EXPECT_FALSE(cameraKeyHeld[5]);
    idle();
    EXPECT_NEAR(cameraTranslation[0], startX + 1, 1e-4f);
    cameraTranslation[0] = startX;
}

// initGL runs once per process, as in the program, which never releases its
// loaders and quadrics. No images lie at "../images/" here: every load fails
// softly and its texture name stays without an image.
class BouncingBallsGl : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ensureGlContext();
        // Set before initGL, so that messages raised while the image loads fail are swallowed and
        // do not hold up the run.
        setMessageBoxHandler([](const char*, const char*) {});
        initGL();
        setMessageBoxHandler(nullptr);
    }
    static void TearDownTestSuite()
    {
        // The display test ends with both switches off, and as globals they outlive this group.
        useTextures = true;
        useLighting = true;
        shutdownScene();
    }
};

// Comparing names by size works as long as GL hands them out in rising order, which is common but
// not promised by the standard.
TEST_F(BouncingBallsGl, InitNamesTexturesInLoadOrderAndLeavesBallsHanging)
{
    // brick, green, ball, ball2
    EXPECT_LT(textureNames[0], floorTexture);
    EXPECT_LT(floorTexture, textureNames[1]);
    EXPECT_LT(textureNames[1], textureNames[2]);
    EXPECT_NE(heavyQuadric, lightQuadric);
    stepFor(1);
    expectNear(positionOf(heavyBall), heavyStart, 1e-5f);
    expectNear(positionOf(lightBall), lightStart, 1e-5f);
}

// The frame's last material and texture are the light ball's; with a switch
// clear its calls are left out and the sentinel state stays.
TEST_F(BouncingBallsGl, DisplayBalancesTheMatrixStackAndEndsOnTheLightBall)
{
    struct Case {
        bool textures, lighting;
    } cases[] = {
        {true, true},
        {false, true},
        {true, false},
        {false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "textures " << c.textures << ", lighting " << c.lighting);
        useTextures = c.textures;
        useLighting = c.lighting;
        const GLfloat sentinel[] = {0.3f, 0.3f, 0.3f, 1};
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, sentinel);
        glBindTexture(GL_TEXTURE_2D, 0);
        while (glGetError() != GL_NO_ERROR) { }

        display();

        GLint depth = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        EXPECT_EQ(depth, 1);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

        GLfloat diffuse[4];
        glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
        const GLfloat red[] = {1, 0, 0, 1}, white[] = {1, 1, 1, 1};
        const GLfloat* expected = sentinel;
        // White lets the texture show in its own colours, and red colours the ball when there is
        // none.
        if (c.lighting)
            expected = c.textures ? white : red;
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(diffuse[i], expected[i]) << i;

        // Starts at -1, so a query that wrote nothing cannot pass for the expected 0.
        GLint bound = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(bound, c.textures ? GLint(textureNames[2]) : 0);
    }
}
