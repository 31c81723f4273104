// The labyrinth's scene, set-up, frame and keys, driven headless in real
// Bullet through the program's own callbacks, with a hidden GL window for
// the drawing and a frame clock that ticks exactly 1/60 s per frame.

#include "labyrinth/Labyrinth.h"

#include <GL/glut.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "GlContext.h"
#include "common/FrameStep.h"
#include "common/FrameTimer.h"
#include "common/tulmo/ImageLoader.h"
#include "common/tulmo/MessageBox.h"

namespace {

using namespace labyrinth;

// 600 ticks a second, 10 ticks per read: every readTimer gives 1/60 s.
int64_t fakeTicks = 0;
const TimerClock sixtyHertz = {
    [](int64_t* ticksPerSecond) {
        *ticksPerSecond = 600;
        return true;
    },
    [](int64_t* ticks) {
        // Time moves only when it is read, so the simulation advances by the same step per frame
        // however slow the machine is.
        fakeTicks += 10;
        *ticks = fakeTicks;
    },
    [] { return uint32_t(0); },
};

// The transform is a column-major 4 x 4 matrix as OpenGL uses it: elements 0-2, 4-6 and 8-10 are
// the body's axes, and 12-14 its position.
Vector3 positionOf(const RigidBody* body)
{
    const BodyTransform t = body->readTransform();
    Vector3 p;
    p.x = t.m[12];
    p.y = t.m[13];
    p.z = t.m[14];
    return p;
}

void expectIdentityTurn(const BodyTransform& t)
{
    const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    // Indices 3, 7 and 11 are the matrix's bottom row, not part of the turn, and are skipped. The
    // position is left to the caller.
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(t.m[i], identity[i], 1e-6);
    }
}

// Each test gets a scene freshly built by initGL, without textures. The program keeps its state in
// globals that outlive a test, so whatever a test or initGL changes has to be put back here or in
// the test itself.
class Labyrinth : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The context must exist before any GL call, those inside initGL included.
        ensureGlContext();
        glMatrixMode(GL_MODELVIEW);
        // GL transforms a light's position by the modelview matrix current when it is set, so a
        // matrix left by an earlier test would shift the light that initGL places.
        glLoadIdentity();
        setTimerClock(&sixtyHertz);
        tiltStep = Vector3();
        for (float& held : tiltKeyHeld)
            held = 0.0f;
        useTextures = false;
        initGL();
    }

    // Some tests call this themselves and run initGL again, so it can run twice in one test.
    // Clearing the pointers keeps a later pass from freeing the same object twice.
    void TearDown() override
    {
        shutdownScene();
        setTimerClock(nullptr);
        gluDeleteQuadric(quadric1);
        gluDeleteQuadric(quadric2);
        quadric1 = quadric2 = nullptr;
        for (ImageLoader*& loader : textureLoaders) {
            delete loader;
            loader = nullptr;
        }
        // The GL context is shared between tests, so texturing switched on by one would still be
        // on in the next.
        glDisable(GL_TEXTURE_2D);
        useTextures = true;
    }

    // What GLUT's loop does between two pictures: idle, then the display it asks for.
    static void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            // idle turns the held keys into the tilt step, so it has to run before the picture
            // that is to show their effect.
            idle();
            display();
        }
    }
};

TEST_F(Labyrinth, SceneHoldsTwoBallsAndFiveBoxesAtTheirStart)
{
    // The balls are the rigid bodies; the floor and the four walls are kinematic, moved by the
    // program and not by forces. Each of the seven has one geometry.
    EXPECT_EQ(world->rigidBodyCount(), 2);
    EXPECT_EQ(world->kinematicBodyCount(), 5);
    EXPECT_EQ(world->geometryCount(), 7);

    struct Case {
        const char* name;
        BodyTransform transform;
        float x, y, z;
    };
    // The balls start in contact with the floor: its centre is at -7 and it is 2 high, so its top
    // is at -6, and a radius of 0.4 puts a ball's centre at -5.6.
    const Case cases[] = {
        {"ball1", ball1->readTransform(), 0, -5.6f, -15},
        {"ball2", ball2->readTransform(), 0, -5.6f, -10},
        {"floor", floorBody->readTransform(), 0, -7, -10},
        {"wall +x", walls[0]->readTransform(), 10, -6, -10},
        {"wall -x", walls[1]->readTransform(), -10, -6, -10},
        {"wall -z", walls[2]->readTransform(), 0, -6, -20},
        {"wall 0z", walls[3]->readTransform(), 0, -6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(c.transform.m[12], c.x);
        EXPECT_FLOAT_EQ(c.transform.m[13], c.y);
        EXPECT_FLOAT_EQ(c.transform.m[14], c.z);
        expectIdentityTurn(c.transform);
    }
}

TEST_F(Labyrinth, BallsStayAtRestOnTheLevelFloor)
{
    // 180 frames are 3 s of simulated time.
    frames(180);
    const Vector3 p1 = positionOf(ball1);
    const Vector3 p2 = positionOf(ball2);
    EXPECT_NEAR(p1.x, 0.0f, 1e-3);
    EXPECT_NEAR(p1.y, -5.6f, 1e-2);
    EXPECT_NEAR(p1.z, -15.0f, 1e-3);
    EXPECT_NEAR(p2.x, 0.0f, 1e-3);
    EXPECT_NEAR(p2.y, -5.6f, 1e-2);
    EXPECT_NEAR(p2.z, -10.0f, 1e-3);

    // no tilt key pressed: every frame writes back the level orientation it read
    const Quaternion q = floorBody->getOrientation();
    // The comparison is exact because even a tiny rounding error, written back every frame, would
    // build up into a tilt.
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
    EXPECT_EQ(q.w, 1.0f);
}

TEST_F(Labyrinth, ResetsLeaveOneFreshWorldAndKeepTheKeysAndCamera)
{
    // A reset has to destroy the old world as it builds the new one; a leaked world would raise
    // this count.
    const int worldsBefore = PhysicsWorld::liveWorldCount();
    keyDown('w', 0, 0);
    frames(120);
    // Stops the test here if the ball has not moved, since the checks after the reset would then
    // pass without proving anything.
    ASSERT_LT(positionOf(ball1).z, -15.05f) << "the tilt should have rolled ball1";
    const float cameraX = cameraTranslation[0];
    const float angle = angleX;

    for (int i = 0; i < 3; ++i) {
        keyDown(i == 1 ? 'I' : 'i', 0, 0);
        EXPECT_EQ(PhysicsWorld::liveWorldCount(), worldsBefore);
    }
    EXPECT_EQ(world->rigidBodyCount(), 2);
    EXPECT_EQ(world->kinematicBodyCount(), 5);
    EXPECT_EQ(world->geometryCount(), 7);
    EXPECT_FLOAT_EQ(positionOf(ball1).z, -15.0f);
    EXPECT_FLOAT_EQ(positionOf(ball2).z, -10.0f);
    expectIdentityTurn(floorBody->readTransform());
    EXPECT_EQ(cameraTranslation[0], cameraX);
    EXPECT_EQ(angleX, angle);

    // w is still held: the new floor tilts again from the next frame
    EXPECT_EQ(tiltKeyHeld[tiltW], 1.0f);
    frames(1);
    EXPECT_LT(floorBody->getOrientation().x, 0.0f);
}

TEST_F(Labyrinth, OneTiltFrameTurnsTheStoredFloorButDrawsItLevel)
{
    // feedback mode, so that the floor's drawn vertices can be read back
    glMatrixMode(GL_PROJECTION);
    // In an orthographic view the drawn height does not depend on depth, so a level box gives just
    // two heights. The wide volume keeps the boxes from being clipped, which would add vertices.
    glLoadIdentity();
    glOrtho(-100, 100, -100, 100, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    std::vector<GLfloat> feedback(8192);
    // The distinct heights of the floor's drawn vertices: two while it is level.
    const auto floorHeights = [&] {
        // The buffer has to be named before feedback mode is entered. Going back to GL_RENDER
        // returns the number of values written, or a negative number if the buffer was too small,
        // which the check on used catches.
        glFeedbackBuffer(GLsizei(feedback.size()), GL_3D, feedback.data());
        glRenderMode(GL_FEEDBACK);
        drawBoard(0);
        const GLint used = glRenderMode(GL_RENDER);
        EXPECT_GT(used, 0);
        std::vector<std::vector<float>> polygonYs;
        // A polygon record is a token, a vertex count n and n times x, y, z, so the loop steps by
        // 2 + 3n: a quad takes 14 values, and the y of its second vertex is at i + 6.
        for (GLint i = 0; i < used;) {
            // Other kinds of record have other lengths, so one of them here would put the rest of
            // the walk out of step.
            EXPECT_EQ(feedback[i], GLfloat(GL_POLYGON_TOKEN));
            const int count = int(feedback[i + 1]);
            polygonYs.emplace_back();
            for (int v = 0; v < count; ++v)
                polygonYs.back().push_back(feedback[i + 2 + 3 * v + 1]);
            i += 2 + 3 * count;
        }
        // five boxes of equal polygon counts (GL may split a quad), the floor first
        std::set<float> heights;
        // With 60 polygons in all, the first 12 are the floor's. Rounding to four decimals keeps
        // float noise from counting as an extra height.
        for (size_t p = 0; p < polygonYs.size() / 5; ++p)
            for (float y : polygonYs[p])
                heights.insert(std::round(y * 1e4f) / 1e4f);
        return heights;
    };

    keyDown('w', 0, 0);
    idle();
    EXPECT_EQ(tiltStep.x, -0.0005f);
    EXPECT_EQ(floorHeights().size(), 2u) << "the first tilting frame draws the floor level";

    const BodyTransform t = floorBody->readTransform();
    // The step is a quaternion component, the sine of half the angle: -0.0005 is a turn of -0.001
    // rad about x. The y axis becomes (0, cos, sin) of that angle, which is (0, 0.9999995,
    // -0.001).
    const float yAxis[3] = {0, 0.9999995f, -0.001f};
    const float zAxis[3] = {0, 0.001f, 0.9999995f};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(t.m[4 + i], yAxis[i], 1e-7);
        EXPECT_NEAR(t.m[8 + i], zAxis[i], 1e-7);
    }
    // The floor turns about its own centre, so its position must not change.
    EXPECT_FLOAT_EQ(t.m[13], -7.0f);
    EXPECT_FLOAT_EQ(t.m[14], -10.0f);
    for (KinematicBody* wall : walls)
        expectIdentityTurn(wall->readTransform());

    // the next frame draws the turned floor
    EXPECT_GT(floorHeights().size(), 2u);
}

TEST_F(Labyrinth, TiltKeysRollTheBallsTowardsTheLowEdge)
{
    struct Case {
        unsigned char key;
        float dx, dz;  // signs of the expected roll
    };
    // dx and dz hold the direction of the expected roll, and multiplying by them makes a roll the
    // right way positive: for 'a', a ball at x = -0.3 gives -0.3 * -1 = 0.3, above the 0.2
    // required. Movement along the other axis must stay under 0.05.
    const Case cases[] = {{'w', 0, -1}, {'s', 0, 1}, {'a', -1, 0}, {'d', 1, 0}, {'D', 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, char(c.key)));
        // The floor keeps the tilt of the key before, so every key needs a new scene.
        setupScene();
        keyDown(c.key, 0, 0);
        frames(90);
        keyUp(c.key, 0, 0);
        frames(30);
        for (const RigidBody* ball : {ball1, ball2}) {
            const Vector3 p = positionOf(ball);
            const float dx = p.x;
            // x starts at 0 for both balls, but z has to be measured from each ball's own start.
            const float dz = p.z - (ball == ball1 ? -15.0f : -10.0f);
            EXPECT_GT(dx * c.dx + dz * c.dz, 0.2f);
            EXPECT_LT(std::fabs(c.dx != 0 ? dz : dx), 0.05f);
        }
    }
}

TEST_F(Labyrinth, HeldDRollsBothBallsToTheWallAtPlusTen)
{
    keyDown('d', 0, 0);
    // 200 turns of 0.001 rad would come to about 0.2 rad, a quaternion z near -0.1; the check
    // below asks for half of that.
    frames(200);
    keyUp('d', 0, 0);
    // Letting the key go clears the step at once, with no idle in between.
    EXPECT_EQ(tiltStep.z, 0.0f);
    frames(400);

    // the floor keeps its tilt once the key is let go
    const Quaternion held = floorBody->getOrientation();
    EXPECT_LT(held.z, -0.05f);
    frames(1);
    EXPECT_NEAR(floorBody->getOrientation().z, held.z, 1e-6);

    // at rest one radius inside the wall's inner face at x = 9.5
    for (const RigidBody* ball : {ball1, ball2}) {
        SCOPED_TRACE(ball == ball1 ? "ball1" : "ball2");
        // The wall's centre is at 10 and it is 1 thick, so its face is at 9.5, and 9.5 - 0.4 =
        // 9.1.
        EXPECT_NEAR(positionOf(ball).x, 9.1f, 0.02f);
        EXPECT_LT(std::fabs(ball->getVelocity().x), 0.05f);
    }
    EXPECT_NEAR(positionOf(ball1).z, -15.0f, 0.1f);
    EXPECT_NEAR(positionOf(ball2).z, -10.0f, 0.1f);
}

// keyDown only marks a key as held; idle works out the step from the held keys, w and s about x, a
// and d about z. keyUp clears the step of its own axis straight away, and the next idle sets it
// again if the opposite key is still down.
TEST_F(Labyrinth, TiltKeysSetTheStepOnlyThroughIdle)
{
    // 'v' key down, '^' key up, 'i' an idle call
    struct Event {
        char kind;
        unsigned char key;
    };
    struct Case {
        const char* name;
        std::vector<Event> events;
        float x, z;
    };
    const float step = 0.0005f;
    // With a and d held, d wins and z is -step. Letting d go gives 0, and only the following idle
    // picks up a and gives +step. An event of kind 'i' is an idle call, while the key 'i' appears
    // only as a key-up, since pressing it would reset the scene.
    const std::vector<Case> cases = {
        {"w", {{'v', 'w'}, {'i', 0}}, -step, 0},
        {"s", {{'v', 's'}, {'i', 0}}, step, 0},
        {"a", {{'v', 'a'}, {'i', 0}}, 0, step},
        {"d", {{'v', 'd'}, {'i', 0}}, 0, -step},
        {"capital W", {{'v', 'W'}, {'i', 0}}, -step, 0},
        {"w and d", {{'v', 'w'}, {'v', 'd'}, {'i', 0}}, -step, -step},
        {"a and d: d wins", {{'v', 'a'}, {'v', 'd'}, {'i', 0}}, 0, -step},
        {"a and d, d let go", {{'v', 'a'}, {'v', 'd'}, {'i', 0}, {'^', 'd'}}, 0, 0},
        {"a and d, d let go, idle", {{'v', 'a'}, {'v', 'd'}, {'i', 0}, {'^', 'd'}, {'i', 0}}, 0, step},
        {"w and s: s wins", {{'v', 'w'}, {'v', 's'}, {'i', 0}}, step, 0},
        {"tap without idle", {{'v', 'w'}, {'^', 'w'}}, 0, 0},
        {"w let go as W", {{'v', 'w'}, {'i', 0}, {'^', 'W'}, {'i', 0}}, 0, 0},
        {"d let go, w stays", {{'v', 'w'}, {'v', 'd'}, {'i', 0}, {'^', 'd'}}, -step, 0},
        {"other letters", {{'v', 'x'}, {'v', 'e'}, {'i', 0}, {'^', 'x'}, {'^', 'q'}, {'^', 'i'}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Some cases end with keys still held, which would leak into the next one.
        tiltStep = Vector3();
        for (float& held : tiltKeyHeld)
            held = 0.0f;
        for (const Event& e : c.events) {
            if (e.kind == 'v')
                keyDown(e.key, 0, 0);
            else if (e.kind == '^')
                keyUp(e.key, 0, 0);
            else
                idle();
        }
        EXPECT_EQ(tiltStep.x, c.x);
        EXPECT_EQ(tiltStep.y, 0.0f);
        EXPECT_EQ(tiltStep.z, c.z);
    }
}

TEST_F(Labyrinth, DigitKeysMoveTheCameraOncePerIdle)
{
    const float startX = cameraTranslation[0];
    keyDown('5', 0, 0);
    for (int i = 0; i < 10; ++i)
        idle();
    keyUp('5', 0, 0);
    idle();
    // Repeats the additions one by one, each in double and then rounded to float, because ten
    // rounded steps need not equal a single step of 1.0 and the check is exact. The idle after the
    // key-up must add nothing.
    float expected = startX;
    for (int i = 0; i < 10; ++i)
        expected = float(double(expected) + 0.1);
    EXPECT_EQ(cameraTranslation[0], expected);
    EXPECT_EQ(tiltStep.x, 0.0f);
    EXPECT_EQ(tiltStep.z, 0.0f);
    // Puts the shared camera back for the tests that follow.
    cameraTranslation[0] = startX;
}

TEST_F(Labyrinth, InitGLWithoutTexturesSetsTheLightAndLoadsNothing)
{
    // SetUp has already run initGL, so its scene and quadrics are released before initGL makes new
    // ones. The fixture's own TearDown frees the second set.
    TearDown();
    ensureGlContext();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    useTextures = false;
    // A texture load prints a line to standard output, so empty output shows that none was tried.
    testing::internal::CaptureStdout();
    initGL();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    for (ImageLoader* loader : textureLoaders)
        EXPECT_EQ(loader, nullptr);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_NE(world, nullptr);
    EXPECT_NE(quadric1, nullptr);
    EXPECT_NE(quadric2, nullptr);
    EXPECT_NE(quadric1, quadric2);

    GLfloat v[4];
    glGetLightfv(GL_LIGHT0, GL_POSITION, v);
    // The fourth component 0 makes this a directional light. GL returns the position in eye
    // coordinates, which equal the values set because the modelview matrix was the identity.
    EXPECT_EQ(std::vector<GLfloat>(v, v + 4), (std::vector<GLfloat> {0, 5, 13, 0}));
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, v);
    EXPECT_EQ(std::vector<GLfloat>(v, v + 4), (std::vector<GLfloat> {0.5f, 0.5f, 0.5f, 0}));
    glGetLightfv(GL_LIGHT0, GL_AMBIENT, v);
    EXPECT_EQ(std::vector<GLfloat>(v, v + 4), (std::vector<GLfloat> {0, 0, 0, 1}));
    glGetMaterialfv(GL_FRONT, GL_SHININESS, v);
    EXPECT_EQ(v[0], 50.0f);
}

// A 2 x 2 uncompressed 24-bit bitmap, each row padded to 8 bytes.
void writeBmp(const std::filesystem::path& path)
{
    // 54 bytes are the 14-byte file header and the 40-byte info header; 16 are two rows of 8, so
    // the file has 70 bytes.
    std::vector<unsigned char> bytes(54 + 16, 0);
    // Bitmap fields are little-endian whatever the machine: 70 is stored as 46 00 00 00 in
    // hexadecimal.
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = (v >> (8 * i)) & 0xff;
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, uint32_t(bytes.size()));
    // From here on come the offset of the pixels, the info header's size, the width and the
    // height; bytes 26 and 28 are the colour planes and the bits per pixel.
    put32(10, 54);
    put32(14, 40);
    put32(18, 2);
    put32(22, 2);
    bytes[26] = 1;
    bytes[28] = 24;
    for (size_t i = 54; i < bytes.size(); ++i)
        bytes[i] = 0x80;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The handler is a lambda without captures, so it needs a variable outside the test to write to.
std::vector<std::string> messageBoxes;

TEST_F(Labyrinth, TexturesLoadInSlotOrderAndAMissingOneOnlyShowsTheBox)
{
    TearDown();
    ensureGlContext();
    namespace fs = std::filesystem;
    // The process id keeps test runs that overlap from sharing a directory.
    const fs::path root = fs::temp_directory_path() / ("labyrinth-test-" + std::to_string(getpid()));
    fs::create_directories(root / "bin");
    fs::create_directories(root / "images");
    // met.bmp is left out, so slot 2 has to fail while slot 3 after it still loads.
    for (const char* name : {"wood.bmp", "wood2.bmp", "met2.bmp"})
        writeBmp(root / "images" / name);
    const fs::path previous = fs::current_path();
    // The image paths are relative, so ../images resolves only from a sibling directory such as
    // bin.
    fs::current_path(root / "bin");

    messageBoxes.clear();
    setMessageBoxHandler([](const char* text, const char* caption) {
        messageBoxes.push_back(std::string(caption) + ": " + text);
    });
    useTextures = true;
    testing::internal::CaptureStdout();
    initGL();
    const std::string out = testing::internal::GetCapturedStdout();
    // Everything global is restored before the first ASSERT, which would leave the test early. The
    // working directory is changed back before the tree that holds it is removed.
    setMessageBoxHandler(nullptr);
    fs::current_path(previous);
    fs::remove_all(root);

    const char* paths[4] = {
        "../images/wood.bmp", "../images/wood2.bmp", "../images/met.bmp", "../images/met2.bmp"};
    size_t at = 0;
    for (int slot = 0; slot < 4; ++slot) {
        SCOPED_TRACE(slot);
        const std::string line = "(tulmo) loading file: " + std::string(paths[slot]) + " into texture " +
            std::to_string(textureNames[slot]) + "\n";
        // Each search starts after the previous match, so a line printed out of slot order is not
        // found.
        const size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << out;
        at = found + line.size();
        if (slot > 0) {
            EXPECT_GT(textureNames[slot], textureNames[slot - 1]);
        }
    }
    EXPECT_NE(out.find("(tulmo) sorry, couldnt open ../images/met.bmp!\n"), std::string::npos) << out;
    EXPECT_EQ(
        messageBoxes, std::vector<std::string> {"(tulmo) Load: Could not open file: ../images/met.bmp"});

    // the three files that opened hold their image; met's name holds none
    const GLint expectedWidths[4] = {2, 2, 0, 2};
    for (int slot = 0; slot < 4; ++slot) {
        SCOPED_TRACE(slot);
        glBindTexture(GL_TEXTURE_2D, textureNames[slot]);
        // Starting at -1 tells a query that wrote nothing from a real width of 0, which is what a
        // texture without an image reports.
        GLint width = -1;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(width, expectedWidths[slot]);
    }
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLfloat mode = 0;
    glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(mode, GLfloat(GL_MODULATE));
    EXPECT_NE(world, nullptr);
}

TEST_F(Labyrinth, QuitKeyEndsTheProgramWithStatusZero)
{
    // In this style the death test runs the test binary anew in a child process, so the exit ends
    // the child and not the test run, and the child does not inherit a forked GL connection.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    windowId = glutGetWindow();
    EXPECT_EXIT(keyDown('q', 0, 0), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(keyDown('Q', 0, 0), testing::ExitedWithCode(0), "");
}

// This needs no fixture: it only reads the table and compares addresses, without a scene or a
// window.
TEST(LabyrinthCallbacks, TableNamesTheProgramAndItsCallbacks)
{
    EXPECT_STREQ(callbacks.title, "Orvanel: Labyrinth");
    EXPECT_EQ(callbacks.initGL, &initGL);
    EXPECT_EQ(callbacks.display, &display);
    EXPECT_EQ(callbacks.idle, &idle);
    EXPECT_EQ(callbacks.keyDown, &keyDown);
    EXPECT_EQ(callbacks.keyUp, &keyUp);
    EXPECT_EQ(callbacks.mouse, &ignoreMouse);
    EXPECT_EQ(callbacks.cameraStart[0], -7.0f);
    EXPECT_EQ(callbacks.cameraStart[1], -25.0f);
    EXPECT_EQ(callbacks.cameraStart[2], -25.0f);
}

}  // namespace
