/*
 * Checks the work done per frame: limiting the time step, moving the camera while digit keys are
 * held, turning a body's transform into a GL matrix, and running one whole frame. The step and
 * camera values are globals, which the FrameStep fixture saves and restores around each of its
 * tests. Key tests follow the order of real use: key down sets a held flag, each applyCameraKeys
 * call moves the values, key up clears the flag. The frame test replaces the timer's clock with a
 * counter set by hand and passes a drawing hook that records the GL state it finds.
 */
#include "common/FrameStep.h"

#include "GlContext.h"
#include "common/Demo.h"
#include "common/FrameTimer.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

// Saves the camera and step state before each test and puts it back after,
// so that every test starts from the program's start values.
class FrameStep : public testing::Test {
protected:
    void SetUp() override
    {
        savedStep = previousTimeStep;
        savedAngleX = angleX;
        savedAngleY = angleY;
        for (int i = 0; i < 3; ++i)
            savedTranslation[i] = cameraTranslation[i];
        for (int i = 0; i < 10; ++i)
            savedHeld[i] = cameraKeyHeld[i];
    }
    void TearDown() override
    {
        previousTimeStep = savedStep;
        angleX = savedAngleX;
        angleY = savedAngleY;
        for (int i = 0; i < 3; ++i)
            cameraTranslation[i] = savedTranslation[i];
        for (int i = 0; i < 10; ++i)
            cameraKeyHeld[i] = savedHeld[i];
    }

private:
    float savedStep = 0, savedAngleX = 0, savedAngleY = 0;
    float savedTranslation[3] = {};
    bool savedHeld[10] = {};
};

// About 0.0222 seconds, the longest step that clampFrameTime lets through.
constexpr float stepCap = 1.0f / 45.0f;

// Has room for rigid and kinematic bodies, since the pushBody test needs one of each.
PhysicsWorld* makeWorld()
{
    CapacityRecord capacities {};
    capacities.rigidBodiesCount = 4;
    capacities.kinematicBodiesCount = 4;
    capacities.overlapPairBufferSize = 16;
    capacities.geometriesCount = 8;
    Vector3 gravity;
    gravity.y = -10;
    return PhysicsWorld::create(&capacities, nullptr, &gravity);
}

// The other tests rely on these values: the key tests start from -7 and -11.2, and the
// press-and-release test compares with them directly.
TEST_F(FrameStep, StartValues)
{
    EXPECT_EQ(previousTimeStep, 0.0f);
    EXPECT_EQ(angleX, 32.9f);
    EXPECT_EQ(angleY, -11.2f);
    EXPECT_EQ(cameraTranslation[0], -7.0f);
    EXPECT_EQ(cameraTranslation[1], -25.0f);
    EXPECT_EQ(cameraTranslation[2], -20.0f);
    for (bool held : cameraKeyHeld)
        EXPECT_FALSE(held);
}

TEST_F(FrameStep, ClampFrameTimeHoldsRatioThenCap)
{
    struct Case {
        float previous, frameTime, expected;
    };
    // The ratio to the previous step is limited first, then the cap applies. After 0.01 the step
    // may lie between 0.008 and 0.012. After 0.02 the ratio allows 0.024, which the cap cuts to
    // about 0.0222. A previous step of 0 must skip the ratio, or the first step would be held at 0
    // and so would the ones after it.
    const Case cases[] = {
        {0.0f, 0.5f, stepCap},            // first frame: only the cap
        {0.0f, 0.005f, 0.005f},           // first frame below the cap
        {stepCap, 0.001f, 0.017777778f},  // falls by at most 0.8
        {0.01f, 1.0f, 0.012f},            // rises by at most 1.2
        {0.02f, 0.03f, stepCap},          // 0.024 from the ratio, then the cap
        {0.01f, 0.0f, 0.008f},            // zero is lifted
        {0.01f, -3.0f, 0.008f},           // so is a negative reading
        {0.01f, 0.011f, 0.011f},          // inside the band: kept
        {0.01f, 0.0081f, 0.0081f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "previous " << c.previous << ", frame " << c.frameTime);
        previousTimeStep = c.previous;
        const float step = clampFrameTime(c.frameTime);
        EXPECT_FLOAT_EQ(step, c.expected);
        // The limited step, not the raw reading, is what the next frame is measured against.
        EXPECT_EQ(previousTimeStep, step);
    }
}

TEST_F(FrameStep, ClampFrameTimeCapIsTheFloatNearestOneFortyFifth)
{
    previousTimeStep = 0.0f;
    // Compared exactly, so a cap computed to a neighbouring float would fail here, though
    // EXPECT_FLOAT_EQ above would accept it.
    EXPECT_EQ(clampFrameTime(0.5f), 0.022222223f);
}

TEST_F(FrameStep, StepNeverFallsToZero)
{
    previousTimeStep = 0.02f;
    float expected = 0.02f;
    for (int frame = 0; frame < 100; ++frame) {
        // Repeats the expected arithmetic: the float 0.8f is widened, multiplied in double and
        // rounded back to float, which makes exact comparison possible. After 100 frames the step
        // is about 4e-12, tiny but still above zero.
        expected = static_cast<float>(expected * static_cast<double>(0.8f));
        EXPECT_EQ(clampFrameTime(0.0f), expected) << "frame " << frame;
        EXPECT_GT(previousTimeStep, 0.0f);
    }
}

TEST_F(FrameStep, HeldKeyStepsAreDoublePrecisionStoredAsFloat)
{
    struct Case {
        // Rounding to float after every step leaves a small remainder that depends on the
        // arithmetic. Ten steps of 0.1 from -7 give -6.000001, and 70 steps end just below zero
        // instead of on it.
        unsigned char key;
        int idleCalls;
        const float* value;
        float expected;
    };
    // Near zero, float steps of 0.1f would land on other values.
    const Case cases[] = {
        {'5', 10, &cameraTranslation[0], -6.000001f},
        {'5', 70, &cameraTranslation[0], -4.42713508e-06f},
        {'4', 112, &angleY, 6.62952652e-06f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " held for " << c.idleCalls << " idle calls");
        // Puts back the start values that the previous case moved away from.
        cameraTranslation[0] = -7.0f;
        angleY = -11.2f;
        cameraKeyDown(c.key);
        for (int i = 0; i < c.idleCalls; ++i)
            applyCameraKeys();
        cameraKeyUp(c.key);
        EXPECT_EQ(*c.value, c.expected);
    }
}

TEST_F(FrameStep, EachDigitMovesItsValueOnly)
{
    struct Case {
        unsigned char key;
        float* value;
        float change;
    };
    const Case cases[] = {
        {'4', &angleY, +0.1f},
        {'3', &angleY, -0.1f},
        {'2', &angleX, +0.1f},
        {'1', &angleX, -0.1f},
        {'5', &cameraTranslation[0], +0.1f},
        {'6', &cameraTranslation[0], -0.1f},
        {'7', &cameraTranslation[1], +0.1f},
        {'8', &cameraTranslation[1], -0.1f},
        {'9', &cameraTranslation[2], +0.1f},
        {'0', &cameraTranslation[2], -0.1f},
    };
    // All values that a camera key can change. Those other than the case's own must come out
    // exactly as they went in.
    float* values[] = {&angleX, &angleY, &cameraTranslation[0], &cameraTranslation[1], &cameraTranslation[2]};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        float before[5];
        for (int i = 0; i < 5; ++i)
            before[i] = *values[i];
        const float start = *c.value;
        // Two applications while the key is held, then one after its release that must add
        // nothing. Key 5 starting from -7 therefore ends near -6.8. The start is read anew for
        // each case because the moves add up over the loop.
        EXPECT_TRUE(cameraKeyDown(c.key));
        applyCameraKeys();
        applyCameraKeys();
        EXPECT_TRUE(cameraKeyUp(c.key));
        applyCameraKeys();
        EXPECT_NEAR(*c.value, start + 2 * c.change, 1e-5f);
        for (int i = 0; i < 5; ++i) {
            if (values[i] != c.value) {
                EXPECT_EQ(*values[i], before[i]) << "value " << i;
            }
        }
    }
}

// The comparison is exact, so even a rounding remainder from adding and subtracting 0.1 would
// fail.
TEST_F(FrameStep, BothKeysOfAPairCancel)
{
    const unsigned char pairs[][2] = {{'1', '2'}, {'3', '4'}, {'5', '6'}, {'7', '8'}, {'9', '0'}};
    for (const auto& pair : pairs) {
        SCOPED_TRACE(testing::Message() << pair[0] << pair[1]);
        const float startX = angleX, startY = angleY;
        const float start[3] = {cameraTranslation[0], cameraTranslation[1], cameraTranslation[2]};
        cameraKeyDown(pair[0]);
        cameraKeyDown(pair[1]);
        applyCameraKeys();
        cameraKeyUp(pair[0]);
        cameraKeyUp(pair[1]);
        EXPECT_EQ(angleX, startX);
        EXPECT_EQ(angleY, startY);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(cameraTranslation[i], start[i]) << "axis " << i;
    }
}

// Camera keys are held flags, not queued presses: a key that goes down and up between two idle
// calls leaves no movement behind.
TEST_F(FrameStep, PressAndReleaseWithoutIdleLeaveCameraAlone)
{
    for (unsigned char key = '0'; key <= '9'; ++key) {
        cameraKeyDown(key);
        cameraKeyUp(key);
    }
    applyCameraKeys();
    EXPECT_EQ(angleX, 32.9f);
    EXPECT_EQ(angleY, -11.2f);
    EXPECT_EQ(cameraTranslation[0], -7.0f);
    EXPECT_EQ(cameraTranslation[1], -25.0f);
    EXPECT_EQ(cameraTranslation[2], -20.0f);
}

TEST_F(FrameStep, OnlyDigitsAreCameraKeys)
{
    // '/' and ':' are the direct neighbours of '0' and '9', which tests both ends of the range.
    // 0xB0 is '0' with the top bit set, so it would slip through if that bit were dropped.
    const unsigned char others[] = {'/', ':', 'a', 'W', ' ', '\0', 0xB0};
    for (unsigned char key : others) {
        // Traced as a number, because the list holds a zero byte and one value outside ASCII.
        SCOPED_TRACE(static_cast<int>(key));
        EXPECT_FALSE(cameraKeyDown(key));
        EXPECT_FALSE(cameraKeyUp(key));
    }
    for (bool held : cameraKeyHeld)
        EXPECT_FALSE(held);
    EXPECT_TRUE(cameraKeyDown('0'));
    EXPECT_TRUE(cameraKeyHeld[0]);
    EXPECT_TRUE(cameraKeyUp('0'));
    EXPECT_FALSE(cameraKeyHeld[0]);
}

// The source holds 100 to 115, none of them 0 or 1, so a pad that was copied instead of set would
// show. In column-major order elements 3, 7, 11 and 15 form the bottom row, which must be 0 0 0 1
// for a GL matrix.
TEST(BodyMatrix, SetsPadsAndCopiesTheRest)
{
    BodyTransform transform;
    for (int i = 0; i < 16; ++i)
        transform.m[i] = 100.0f + i;
    float bodyMatrix[16];
    makeBodyMatrix(transform, bodyMatrix);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        if (i == 3 || i == 7 || i == 11) {
            EXPECT_EQ(bodyMatrix[i], 0.0f);
        } else if (i == 15) {
            EXPECT_EQ(bodyMatrix[i], 1.0f);
        } else {
            EXPECT_EQ(bodyMatrix[i], transform.m[i]);
        }
    }
}

void readModelview(float m[16])
{
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
}

TEST(PushBody, MultipliesBothKindsOfBodyOntoANewMatrix)
{
    ensureGlContext();
    PhysicsWorld* scene = makeWorld();
    ASSERT_NE(scene, nullptr);

    KinematicBody* box = scene->newKinematicBody();
    box->attachGeometry()->makeBox(1, 1, 1);
    Vector3 boxPosition;
    boxPosition.x = 1;
    boxPosition.y = 2;
    boxPosition.z = 3;
    box->setPosition(boxPosition);
    // A quaternion holds the sine and cosine of half the angle; both are sqrt(0.5) at 45 degrees,
    // which makes a turn of 90 degrees.
    Quaternion quarterTurnAboutZ;
    quarterTurnAboutZ.z = std::sqrt(0.5f);
    quarterTurnAboutZ.w = std::sqrt(0.5f);
    box->setOrientation(quarterTurnAboutZ);

    RigidBody* ball = scene->newRigidBody();
    ball->attachGeometry()->makeSphere(1);
    ball->assignMass(1);
    ball->setInertiaDiagonal(sphereInertia(1, 1));
    Vector3 ballPosition;
    ballPosition.x = -4;
    ballPosition.y = 5;
    ballPosition.z = -6;
    ball->setPosition(ballPosition);

    // x turns into y: columns (0 1 0), (-1 0 0), (0 0 1), then the position.
    const float boxExpected[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    const float ballExpected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -4, 5, -6, 1};

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(10, 0, 0);  // the body goes on top of what is there
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind == 0 ? "kinematic" : "rigid");
        GLint depthBefore = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
        // The two bodies have different types, so each branch calls pushBody with its own kind of
        // argument.
        if (kind == 0) {
            pushBody(box);
        } else {
            pushBody(ball);
        }
        const float* expected = kind == 0 ? boxExpected : ballExpected;
        GLint depth = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        EXPECT_EQ(depth, depthBefore + 1);
        float m[16];
        readModelview(m);
        for (int i = 0; i < 16; ++i) {
            // The matrix underneath is a pure translation, so the product differs from the body's
            // own matrix only in element 12: 1 + 10 = 11 for the box and -4 + 10 = 6 for the ball.
            const float outer = (i == 12) ? 10.0f : 0.0f;  // the translation by 10 along x
            EXPECT_NEAR(m[i], expected[i] + outer, 1e-5f) << "element " << i;
        }
        // pushBody leaves its matrix on the stack, and the caller has to pop it. Without this the
        // second body would be multiplied onto the first.
        glPopMatrix();
    }
    PhysicsWorld::destroy(scene);
}

// runFrame's hook: what the demo's drawing finds in place.
struct SeenByDrawing {
    int calls = 0;
    float modelview[16] = {};
    float colour[4] = {};
    float depth = 0;
};
// The hook takes no arguments, so it hands its findings to the test through this global.
SeenByDrawing seen;

// Runs in the middle of runFrame, after the clear and the camera placement. It reads the back
// buffer, and since it draws nothing, the pixel shows the bare clear colour and depth.
void recordScene()
{
    ++seen.calls;
    readModelview(seen.modelview);
    glReadBuffer(GL_BACK);
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_FLOAT, seen.colour);
    glReadPixels(10, 10, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &seen.depth);
}

int64_t frameTicks = 0;
// Reports 1000 ticks per second, so a tick counts as a millisecond and frameTicks = 500 means half
// a second.
bool hasCounter(int64_t* ticksPerSecond)
{
    *ticksPerSecond = 1000;
    return true;
}
void readFrameTicks(int64_t* ticks)
{
    *ticks = frameTicks;
}
uint32_t noMilliseconds()
{
    return 0;
}
const TimerClock frameClock = {hasCounter, readFrameTicks, noMilliseconds};

TEST_F(FrameStep, RunFrameStepsClearsPlacesCameraAndDraws)
{
    ensureGlContext();
    world = makeWorld();
    ASSERT_NE(world, nullptr);
    RigidBody* ball = world->newRigidBody();
    ball->attachGeometry()->makeSphere(1);
    ball->assignMass(1);
    ball->setInertiaDiagonal(sphereInertia(1, 1));
    // The velocity check below depends on this: gravity is what sets the resting ball in motion.
    ball->setGravityActive(1);
    Vector3 high;
    high.y = 50;
    ball->setPosition(high);

    // The clock must be in place before initTimer, and the counter may move on only afterwards, so
    // that the frame measures from 0 to 500 ticks.
    setTimerClock(&frameClock);
    frameTicks = 0;
    initTimer();
    frameTicks = 500;  // half a second: the first step is capped at 1/45

    // Leave green and a near depth behind, so the clear shows.
    glViewport(0, 0, 64, 64);
    glClearColor(0, 1, 0, 1);
    glClearDepth(0.25);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Only sets the values for the next clear; red and depth 1 reach the buffers when runFrame
    // clears them.
    glClearColor(1, 0, 0, 1);
    glClearDepth(1.0);
    glMatrixMode(GL_MODELVIEW);
    // A leftover matrix with a scale of 2 and an offset of 9. If runFrame multiplied onto it
    // instead of starting from the identity, the camera checks would fail.
    glLoadMatrixf(std::array<float, 16> {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 9, 9, 9, 1}.data());

    previousTimeStep = 0;
    angleX = 90;
    angleY = 90;
    cameraTranslation[0] = 1;
    cameraTranslation[1] = 2;
    cameraTranslation[2] = 3;
    seen = SeenByDrawing {};
    runFrame(recordScene);
    setTimerClock(nullptr);

    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(previousTimeStep, stepCap);
    // One step from rest gives -10 / 45, about -0.222. The uncapped half second would have given
    // -5.
    EXPECT_NEAR(ball->getVelocity().y, -10.0f * stepCap, 1e-4f);

    EXPECT_EQ(seen.colour[0], 1.0f);
    EXPECT_EQ(seen.colour[1], 0.0f);
    EXPECT_FLOAT_EQ(seen.depth, 1.0f);

    // Rx(90) Ry(90) T(1, 2, 3): the x axis goes to (0, 1, 0), the origin to (3, 1, 2).
    const float expectedX[3] = {0, 1, 0};
    // Traced from the last factor to the first: the translation moves the origin to (1, 2, 3), the
    // turn about y takes that to (3, 2, -1), and the turn about x takes it to (3, 1, 2).
    const float expectedOrigin[3] = {3, 1, 2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(seen.modelview[i], expectedX[i], 1e-5f) << "x axis " << i;
        EXPECT_NEAR(seen.modelview[12 + i], expectedOrigin[i], 1e-5f) << "origin " << i;
    }

    // The fixture restores only the step and camera state, so the test releases its world here.
    // This also sets the global back to null, which the shutdown test in DemoTest.cpp asserts at
    // its start.
    shutdownScene();
}

}  // namespace
