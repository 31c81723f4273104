// Labyrinth: two balls on a square floor inside four walls. The floor tilts
// while w, a, s or d is held (w: far edge down, s: near edge down, a: the
// +x edge up, d: the +x edge down) and the balls roll under gravity towards
// the low side until a wall stops them. i puts the scene back to its start,
// q quits, and the digits 1 to 0 turn and move the camera.

#include "labyrinth/Labyrinth.h"

#include <GL/glut.h>

#include <cstdlib>

#include "common/DrawBall.h"
#include "common/DrawBox.h"
#include "common/FrameStep.h"
#include "common/FrameTimer.h"
#include "common/Lighting.h"
#include "common/Scene.h"
#include "common/tulmo/ImageLoader.h"

namespace labyrinth {

constexpr float ballDiameter = 0.8f;
constexpr float ballMass = 10.0f;
constexpr float tiltIncrement = 0.0005f;  // per frame, on the quaternion's x or z

const char* const texturePaths[4] = {
    "../images/wood.bmp",   // floor
    "../images/wood2.bmp",  // walls
    "../images/met.bmp",    // ball1
    "../images/met2.bmp",   // ball2
};

// ---- program state ----

RigidBody* ball1 = nullptr;
RigidBody* ball2 = nullptr;
KinematicBody* floorBody = nullptr;
KinematicBody* walls[4] = {};

Vector3 tiltStep;
float tiltKeyHeld[4] = {};

GLuint textureNames[4] = {};
ImageLoader* textureLoaders[4] = {};
GLUquadric* quadric1 = nullptr;
GLUquadric* quadric2 = nullptr;

// ---- scene ----

bool setupScene()
{
    // a reset replaces the old world whole
    shutdownScene();

    // the world: room for 2 balls and 6 boxes, every pair of them, 8 geometries
    const CapacityRecord capacities = {2, 6, 0, 50, 28, 8, 0, 100, 2000, 100, 0, -1};
    Vector3 gravity;
    gravity.y = -10.0f;
    world = PhysicsWorld::create(&capacities, nullptr, &gravity);

    world->defineMaterial(boxMaterial, 0.5f, 0.5f);
    world->defineMaterial(ballMaterial, 0.5f, 0.5f);

    // the balls, resting on the floor one radius above its top face
    ball1 = makeBall(ballDiameter, ballMass, {0.0f, -5.6f, -15.0f});
    ball2 = makeBall(ballDiameter, ballMass, {0.0f, -5.6f, -10.0f});

    // the board's bodies, all made before any is shaped
    floorBody = world->newKinematicBody();
    for (KinematicBody*& wall : walls)
        wall = world->newKinematicBody();

    // the floor: top face at y = -6, x from -10 to 10, z from -20 to 0
    shapeBox(floorBody, 20.0f, 2.0f, 20.0f, {0.0f, -7.0f, -10.0f});

    // the side walls at x = +10 and x = -10
    shapeBox(walls[0], 1.0f, 6.0f, 20.0f, {10.0f, -6.0f, -10.0f});
    shapeBox(walls[1], 1.0f, 6.0f, 20.0f, {-10.0f, -6.0f, -10.0f});

    // the end walls at z = -20 and z = 0
    shapeBox(walls[2], 20.0f, 6.0f, 1.0f, {0.0f, -6.0f, -20.0f});
    shapeBox(walls[3], 20.0f, 6.0f, 1.0f, {0.0f, -6.0f, 0.0f});

    return true;
}

// ---- GL set-up and textures ----

void setupLights()
{
    const GLfloat white[] = {1.0f, 1.0f, 1.0f, 1.0f};
    setupLight({GL_FRONT, white, 50.0f, {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f},
        {0.5f, 0.5f, 0.5f, 0.0f}});
}

void loadTextures()
{
    // logged and loaded in slot order: wood, wood2, met, met2
    for (int slot = 0; slot < 4; ++slot)
        loadTextureSlot(&textureLoaders[slot], &textureNames[slot], texturePaths[slot]);
    glEnable(GL_TEXTURE_2D);
}

bool initGL()
{
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    if (useTextures)
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    setupLights();
    if (useTextures)
        loadTextures();

    quadric1 = gluNewQuadric();
    quadric2 = gluNewQuadric();

    setupScene();
    // last, so that the first frame is not charged with the loading
    return initTimer();
}

// ---- frame ----

void drawBoard(int firstSlot)
{
    if (useTextures)
        glBindTexture(GL_TEXTURE_2D, textureNames[firstSlot]);

    // The floor is drawn as this frame's step saw it; the tilt written below
    // is stepped and drawn from the next frame on.
    float bodyMatrix[16];
    makeBodyMatrix(floorBody->readTransform(), bodyMatrix);

    Quaternion q = floorBody->getOrientation();
    q.x += tiltStep.x;
    q.y += tiltStep.y;
    q.z += tiltStep.z;
    floorBody->setOrientation(q);

    // the floor
    glPushMatrix();
    glMultMatrixf(bodyMatrix);
    glColor3f(0.5f, 0.3f, 0.1f);
    setMaterial(0.7f, 0.4f, 0.2f);
    drawBox(20.0f, 2.0f, 20.0f);
    glPopMatrix();

    // the walls, drawn 21 long to close the outer corners; the floor's colour stays current
    if (useTextures)
        glBindTexture(GL_TEXTURE_2D, textureNames[firstSlot + 1]);

    pushBody(walls[0]);
    setMaterial(0.5f, 0.3f, 0.1f);
    drawBox(1.0f, 6.0f, 21.0f);
    glPopMatrix();

    pushBody(walls[1]);
    drawBox(1.0f, 6.0f, 21.0f);
    glPopMatrix();

    pushBody(walls[2]);
    drawBox(21.0f, 6.0f, 1.0f);
    glPopMatrix();

    pushBody(walls[3]);
    drawBox(21.0f, 6.0f, 1.0f);
    glPopMatrix();
}

void drawBall(const RigidBody* body, float radius, GLUquadric* quadric, int slot)
{
    const float black[3] = {0.0f, 0.0f, 0.0f};
    ::drawBall(body, radius, quadric, &textureNames[slot], black);
}

static void drawScene()
{
    drawBoard(0);
    setMaterial(1.0f, 1.0f, 0.0f);  // yellow
    drawBall(ball1, 0.4f, quadric1, 2);
    setMaterial(1.0f, 0.0f, 0.0f);  // red
    drawBall(ball2, 0.4f, quadric2, 3);
}

void display()
{
    runFrame(drawScene);
}

// ---- keys ----

void keyDown(unsigned char key, int, int)
{
    if (cameraKeyDown(key))
        return;
    switch (key) {
    case 'q':
    case 'Q':
        glutDestroyWindow(windowId);
        std::exit(0);
    case 'i':
    case 'I':
        setupScene();
        break;
    case 'w':
    case 'W':
        tiltKeyHeld[tiltW] = 1.0f;
        break;
    case 'a':
    case 'A':
        tiltKeyHeld[tiltA] = 1.0f;
        break;
    case 's':
    case 'S':
        tiltKeyHeld[tiltS] = 1.0f;
        break;
    case 'd':
    case 'D':
        tiltKeyHeld[tiltD] = 1.0f;
        break;
    default:
        break;
    }
}

// Releasing either key of a pair stops that axis; a key still held sets it
// again at the next idle call.
void keyUp(unsigned char key, int, int)
{
    if (cameraKeyUp(key))
        return;
    switch (key) {
    case 'a':
    case 'A':
        tiltKeyHeld[tiltA] = 0.0f;
        tiltStep.z = 0.0f;
        break;
    case 'd':
    case 'D':
        tiltKeyHeld[tiltD] = 0.0f;
        tiltStep.z = 0.0f;
        break;
    case 'w':
    case 'W':
        tiltKeyHeld[tiltW] = 0.0f;
        tiltStep.x = 0.0f;
        break;
    case 's':
    case 'S':
        tiltKeyHeld[tiltS] = 0.0f;
        tiltStep.x = 0.0f;
        break;
    default:
        break;
    }
}

// With both keys of a pair held the later test wins: d over a, s over w.
void idle()
{
    applyCameraKeys();
    if (tiltKeyHeld[tiltA] == 1.0f)
        tiltStep.z = tiltIncrement;
    if (tiltKeyHeld[tiltD] == 1.0f)
        tiltStep.z = -tiltIncrement;
    if (tiltKeyHeld[tiltW] == 1.0f)
        tiltStep.x = -tiltIncrement;
    if (tiltKeyHeld[tiltS] == 1.0f)
        tiltStep.x = tiltIncrement;
    glutPostRedisplay();
}

// ---- the table handed to the shared entry ----

const DemoCallbacks callbacks = {
    "Orvanel: Labyrinth",
    initGL,
    display,
    idle,
    keyDown,
    keyUp,
    ignoreMouse,
    {-7.0f, -25.0f, -25.0f},
};

}  // namespace labyrinth
