// Billiard: a green table bed inside four wooden cushions, a white cue ball
// and fifteen numbered balls racked in a triangle ten units beyond it.
//
// Keys: hold w, s, a or d to charge a shot (towards the rack, back, left,
// right; keys held together add up), let go to fire the whole charge at the
// cue ball; i rebuilds the table, q quits, the digits move the camera.
// The viewer sees the cue ball run into the rack and the balls scatter
// against the cushions.

#include "billiard/Billiard.h"

#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>

#include "common/DrawBall.h"
#include "common/DrawBox.h"
#include "common/FrameStep.h"
#include "common/FrameTimer.h"
#include "common/Lighting.h"
#include "common/Scene.h"
#include "common/tulmo/ImageLoader.h"

namespace billiard {
namespace {

constexpr float ballDiameter = 0.8f;
constexpr float ballRadius = 0.4f;  // drawn
constexpr float ballMass = 10.0f;
constexpr float ballHeight = -4.6f;  // centre, resting on the bed's top at y = -5

// Object ball i of the rack: five rows from the apex at z = -20 towards -z,
// indices increasing with x within a row.
constexpr float rack[15][2] = {
    {0.0f, -20.0f},
    {-0.42f, -20.82f},
    {0.42f, -20.82f},
    {-0.82f, -21.62f},
    {0.0f, -21.62f},
    {0.82f, -21.62f},
    {-1.22f, -22.42f},
    {-0.42f, -22.42f},
    {0.42f, -22.42f},
    {1.22f, -22.42f},
    {-1.62f, -23.22f},
    {-0.82f, -23.22f},
    {0.0f, -23.22f},
    {0.82f, -23.22f},
    {1.62f, -23.22f},
};

// The five boxes of the table, in creation order: full sizes and centre.
struct TableBox {
    float size[3];
    Vector3 centre;
};
constexpr TableBox tableBoxes[5] = {
    {{20, 1, 40}, {0, -5.5f, -20}},  // the bed
    {{2, 2, 40}, {10, -4, -20}},     // side cushion, +x
    {{2, 2, 40}, {-10, -4, -20}},    // side cushion, -x
    {{20, 2, 2}, {0, -4, -40}},      // end cushion beyond the rack
    {{20, 2, 2}, {0, -4, 0}},        // end cushion behind the cue ball
};

// Drawn cushion lengths close the corner squares that the physics boxes leave open.
constexpr float drawnCushions[4][3] = {{2, 2, 42}, {2, 2, 42}, {22, 2, 2}, {22, 2, 2}};

enum Direction { chargeW, chargeS, chargeA, chargeD };

// Program state beyond the handles in the header.
Vector3 gravity;
ImageLoader* tableLoader = nullptr;
ImageLoader* cueLoader = nullptr;
ImageLoader* ballLoaders[15] = {};

}  // namespace

RigidBody* cueBall = nullptr;
RigidBody* objectBalls[15] = {};
KinematicBody* tableBed = nullptr;
KinematicBody* cushions[4] = {};
GLuint textureNames[17] = {};
GLUquadric* cueQuadric = nullptr;
GLUquadric* ballQuadrics[15] = {};
float cueImpulse[3] = {0, 0, 0};
int chargeHeld[4] = {0, 0, 0, 0};

// ---- scene ----

bool setupScene()
{
    // a fresh world: the old one goes with every body in it
    shutdownScene();
    CapacityRecord capacities = {};
    capacities.rigidBodiesCount = 16;
    capacities.kinematicBodiesCount = 5;
    capacities.rigidParticleCount = 0;
    capacities.auxPoolCountA = 50;
    capacities.overlapPairBufferSize = 210;  // every pair of the 21 bodies
    capacities.geometriesCount = 21;
    capacities.auxPoolCountB = 0;
    capacities.auxPoolCountC = 100;
    capacities.auxCountD = 2000;
    capacities.auxPoolCountE = 100;
    capacities.auxCountF = 0;
    capacities.auxCountG = -1;
    gravity = Vector3();
    gravity.y = -10;
    world = PhysicsWorld::create(&capacities, nullptr, &gravity);

    // materials: 0 the table, 1 the balls
    world->defineMaterial(boxMaterial, 0.4f, 0.5f);
    world->defineMaterial(ballMaterial, 0.4f, 0.5f);

    // the cue ball
    cueBall = makeBall(ballDiameter, ballMass, {0, ballHeight, -10});

    // the rack
    for (int i = 0; i < 15; ++i)
        objectBalls[i] = makeBall(ballDiameter, ballMass, {rack[i][0], ballHeight, rack[i][1]});

    // the bed and the cushions: all five made before any gets its box
    tableBed = world->newKinematicBody();
    for (KinematicBody*& cushion : cushions)
        cushion = world->newKinematicBody();
    KinematicBody* const boxes[5] = {tableBed, cushions[0], cushions[1], cushions[2], cushions[3]};
    for (int i = 0; i < 5; ++i) {
        const TableBox& box = tableBoxes[i];
        shapeBox(boxes[i], box.size[0], box.size[1], box.size[2], box.centre);
    }
    return true;
}

// ---- GL set-up and textures ----

namespace {

void setupLights()
{
    // no specular colour for the material: nothing shows a highlight
    setupLight({GL_FRONT, nullptr, 75.0f, {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f},
        {0.5f, 0.5f, 0.5f, 1.0f}});
}

void loadTextures()
{
    // both names are taken before either file loads
    tableLoader = new ImageLoader;
    cueLoader = new ImageLoader;
    glGenTextures(1, &textureNames[0]);
    glGenTextures(1, &textureNames[1]);
    tableLoader->LoadTexture(textureNames[0], "../images/wood4.bmp", 0);
    cueLoader->LoadTexture(textureNames[1], "../images/0.jpg", 0);

    // the numbered balls, each path echoed before its loader's lines
    for (int n = 1; n <= 15; ++n) {
        char path[17];
        std::snprintf(path, sizeof path, "../images/%d.jpg", n);
        std::printf("%s\n", path);
        std::fflush(stdout);
        loadTextureSlot(&ballLoaders[n - 1], &textureNames[n + 1], path);
    }
    glEnable(GL_TEXTURE_2D);
}

}  // namespace

bool initGL()
{
    glClearColor(0, 0, 0, 0);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    if (useTextures)
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    if (useLighting)
        setupLights();
    if (useTextures)
        loadTextures();
    cueQuadric = gluNewQuadric();
    for (GLUquadric*& quadric : ballQuadrics)
        quadric = gluNewQuadric();
    setupScene();
    initTimer();
    return true;
}

// ---- frame ----

namespace {

void drawScene()
{
    drawTable(0);

    // the cue ball
    glColor3f(1, 1, 1);
    setMaterial(1, 1, 1);
    drawBall(cueBall, ballRadius, cueQuadric, &textureNames[1]);

    // the object balls: red where no number texture shows
    if (useTextures)
        setMaterial(1, 1, 1);
    else
        setMaterial(1, 0, 0);
    for (int i = 0; i < 15; ++i)
        drawBall(objectBalls[i], ballRadius, ballQuadrics[i], &textureNames[i + 2]);
}

}  // namespace

void drawTable(int textureSlot)
{
    // the bed, plain green: no texture and no texture coordinates
    const bool texturesWereOn = useTextures;
    useTextures = false;
    glDisable(GL_TEXTURE_2D);
    pushBody(tableBed);
    glColor3f(0, 0.3f, 0);
    setMaterial(0, 0.3f, 0);
    drawBox(20, 1, 40);
    glPopMatrix();
    useTextures = texturesWereOn;
    glEnable(GL_TEXTURE_2D);

    // the cushions, all under one binding and one colour
    if (useTextures && textureSlot != -1)
        glBindTexture(GL_TEXTURE_2D, textureNames[textureSlot]);
    glColor3f(0.5f, 0.3f, 0.1f);
    setMaterial(0.5f, 0.3f, 0.1f);
    for (int i = 0; i < 4; ++i) {
        pushBody(cushions[i]);
        drawBox(drawnCushions[i][0], drawnCushions[i][1], drawnCushions[i][2]);
        glPopMatrix();
    }
}

void display()
{
    runFrame(drawScene);
}

// ---- keys ----

void idle()
{
    applyCameraKeys();
    // one unit of charge per call in each held direction; opposites cancel
    if (chargeHeld[chargeW])
        cueImpulse[2] -= 1;
    if (chargeHeld[chargeS])
        cueImpulse[2] += 1;
    if (chargeHeld[chargeA])
        cueImpulse[0] -= 1;
    if (chargeHeld[chargeD])
        cueImpulse[0] += 1;
    glutPostRedisplay();
}

namespace {

// The direction flag of a key in either case, or -1.
int directionOf(unsigned char key)
{
    switch (key) {
    case 'w':
    case 'W':
        return chargeW;
    case 's':
    case 'S':
        return chargeS;
    case 'a':
    case 'A':
        return chargeA;
    case 'd':
    case 'D':
        return chargeD;
    default:
        return -1;
    }
}

// The whole charge at once, whichever key was let go; every direction stops.
void fireShot()
{
    Vector3 shot;
    shot.x = cueImpulse[0];
    shot.y = cueImpulse[1];
    shot.z = cueImpulse[2];
    for (int& held : chargeHeld)
        held = 0;
    cueBall->addImpulse(shot);
    cueImpulse[0] = cueImpulse[1] = cueImpulse[2] = 0;
}

}  // namespace

void keyDown(unsigned char key, int, int)
{
    if (cameraKeyDown(key))
        return;
    const int direction = directionOf(key);
    if (direction != -1) {
        chargeHeld[direction] = 1;
        return;
    }
    switch (key) {
    case 'i':
    case 'I':
        setupScene();  // the charge and the held keys carry over
        break;
    case 'q':
    case 'Q':
        glutDestroyWindow(windowId);
        std::exit(0);
    default:
        break;
    }
}

void keyUp(unsigned char key, int, int)
{
    if (cameraKeyUp(key))
        return;
    if (directionOf(key) != -1)
        fireShot();
}

// ---- callbacks ----

const DemoCallbacks callbacks = {
    "Orvanel: Billiard",
    initGL,
    display,
    idle,
    keyDown,
    keyUp,
    ignoreMouse,
    {-7, -25, -20},
};

}  // namespace billiard
