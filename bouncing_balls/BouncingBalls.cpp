// bouncing_balls: a heavy ball (mass 100) and a light ball (mass 10) hang
// weightless, one above the other, inside a pen of three walls on a large
// floor; the pen is open towards the viewer.
//
// Keys: a/d push the heavy ball towards -x/+x, w/x towards -z/+z, s down;
// i rebuilds the scene, q quits, digits 1-0 move the camera.
// Mouse: the left button switches gravity on for both balls, the right
// button switches it off.
//
// The viewer sees both balls still until a left click; then they fall,
// bounce on the floor and off each other, and stop speeding up after a
// right click.
#include "bouncing_balls/BouncingBalls.h"

#include <GL/glut.h>

#include <cstdlib>

#include "common/DrawBall.h"
#include "common/DrawBox.h"
#include "common/FrameStep.h"
#include "common/FrameTimer.h"
#include "common/Lighting.h"
#include "common/Scene.h"
#include "common/tulmo/ImageLoader.h"
#include "physics/PhysicsWorld.h"

namespace bouncing_balls {

constexpr float heavyDiameter = 1.0f;
constexpr float heavyMass = 100.0f;
constexpr float lightDiameter = 0.5f;
constexpr float lightMass = 10.0f;
constexpr float impulseStep = 1000.0f;  // 10 units/s on the heavy ball

constexpr int wallSlot = 0;
constexpr int heavyBallSlot = 1;
constexpr int lightBallSlot = 2;

RigidBody* heavyBall = nullptr;
RigidBody* lightBall = nullptr;
KinematicBody* arenaFloor = nullptr;
KinematicBody* arenaWalls[3] = {};

GLUquadric* heavyQuadric = nullptr;
GLUquadric* lightQuadric = nullptr;
GLuint textureNames[3] = {};
GLuint floorTexture = 0;
ImageLoader* textureLoaders[4] = {};

// ---- scene ----

bool setupScene()
{
    // a fresh world: the old one goes with every body in it
    shutdownScene();

    // the world: exactly room for six bodies and their fifteen pairs
    CapacityRecord capacities = {2, 4, 0, 50, 15, 6, 0, 100, 2000, 100, 0, -1};
    Vector3 gravity = {0, -10, 0};
    world = PhysicsWorld::create(&capacities, nullptr, &gravity);

    // materials: the boxes bounce balls back with 0.8, the balls each other with 1.0
    world->defineMaterial(boxMaterial, 0.4f, 0.8f);
    world->defineMaterial(ballMaterial, 0.2f, 1.0f);

    // the heavy ball, its centre level with the top of the walls
    heavyBall = makeBall(heavyDiameter, heavyMass, {0, 5, -20});

    // the light ball, below it and a little off its vertical
    lightBall = makeBall(lightDiameter, lightMass, {0.15f, 3.05f, -20.05f});

    // the boxes: all four bodies first, then shaped in the same order
    arenaFloor = world->newKinematicBody();
    for (KinematicBody*& wall : arenaWalls)
        wall = world->newKinematicBody();

    // the floor, its top face at y = -5
    shapeBox(arenaFloor, 50, 2, 50, {0, -6, -20});

    // the side wall at x = +5.5
    shapeBox(arenaWalls[0], 1, 10, 10, {5.5f, 0, -20});

    // the side wall at x = -5.5
    shapeBox(arenaWalls[1], 1, 10, 10, {-5.5f, 0, -20});

    // the back wall; the pen stays open towards +z
    shapeBox(arenaWalls[2], 10, 10, 1, {0, 0, -25.5f});

    return true;
}

static void switchGravity(int on)
{
    heavyBall->setGravityActive(on);
    lightBall->setGravityActive(on);
}

// ---- GL set-up ----

void setupLights()
{
    const GLfloat white[] = {1.0f, 1.0f, 1.0f, 1.0f};
    setupLight({GL_FRONT_AND_BACK, white, 50.0f, {0.8f, 0.8f, 0.8f, 1.0f}, {0.8f, 0.8f, 0.8f, 1.0f},
        {0.8f, 0.8f, 0.8f, 1.0f}});
}

// Names and log lines come in the order brick, green, ball, ball2.
void loadTextures()
{
    loadTextureSlot(&textureLoaders[0], &textureNames[wallSlot], "../images/brick.bmp");
    loadTextureSlot(&textureLoaders[1], &floorTexture, "../images/green.bmp");
    loadTextureSlot(&textureLoaders[2], &textureNames[heavyBallSlot], "../images/ball.bmp");
    loadTextureSlot(&textureLoaders[3], &textureNames[lightBallSlot], "../images/ball2.bmp");
    glEnable(GL_TEXTURE_2D);
}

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
    heavyQuadric = gluNewQuadric();
    lightQuadric = gluNewQuadric();
    setupScene();
    switchGravity(0);  // both balls hang still until the left button
    return initTimer();
}

// ---- frame ----

// The walls are drawn 11 long over their 10-long physics boxes so that the
// drawn walls close the rear corners of the pen.
void drawArena(int wallTextureSlot)
{
    if (useTextures)
        glBindTexture(GL_TEXTURE_2D, floorTexture);

    // the floor
    pushBody(arenaFloor);
    setMaterial(0.2f, 0.3f, 0.1f);
    drawBox(50, 2, 50);
    glPopMatrix();

    // the first side wall sets the texture and material for all three
    pushBody(arenaWalls[0]);
    if (useTextures)
        glBindTexture(GL_TEXTURE_2D, textureNames[wallTextureSlot]);
    setMaterial(0.5f, 0.5f, 0.4f);
    drawBox(1, 10, 11);
    glPopMatrix();

    pushBody(arenaWalls[1]);
    drawBox(1, 10, 11);
    glPopMatrix();

    pushBody(arenaWalls[2]);
    drawBox(11, 10, 1);
    glPopMatrix();
}

// Textured balls are white so that their images show untinted; untextured
// the heavy one is dark grey and the light one red.
static void drawScene()
{
    drawArena(wallSlot);

    if (useTextures)
        setMaterial(1, 1, 1);
    else
        setMaterial(0.1f, 0.1f, 0.1f);
    ::drawBall(heavyBall, heavyDiameter / 2, heavyQuadric, &textureNames[heavyBallSlot]);

    if (useTextures)
        setMaterial(1, 1, 1);
    else
        setMaterial(1, 0, 0);
    ::drawBall(lightBall, lightDiameter / 2, lightQuadric, &textureNames[lightBallSlot]);
}

void display()
{
    runFrame(drawScene);
}

// ---- keys and mouse ----

void idle()
{
    applyCameraKeys();
    glutPostRedisplay();
}

static void pushHeavyBall(float x, float y, float z)
{
    const Vector3 impulse = {x, y, z};
    heavyBall->addImpulse(impulse);
}

void keyDown(unsigned char key, int, int)
{
    if (cameraKeyDown(key))
        return;
    switch (key) {
    case 'a':
    case 'A':
        pushHeavyBall(-impulseStep, 0, 0);
        break;
    case 'd':
    case 'D':
        pushHeavyBall(impulseStep, 0, 0);
        break;
    case 's':
    case 'S':
        pushHeavyBall(0, -impulseStep, 0);
        break;
    case 'w':
    case 'W':
        pushHeavyBall(0, 0, -impulseStep);
        break;
    case 'x':
    case 'X':
        pushHeavyBall(0, 0, impulseStep);
        break;
    case 'i':
    case 'I':
        setupScene();
        switchGravity(0);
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
    cameraKeyUp(key);
}

// Press and release act alike; the last left or right event decides.
void mouseButton(int button, int, int, int)
{
    if (button == GLUT_LEFT_BUTTON)
        switchGravity(1);
    else if (button == GLUT_RIGHT_BUTTON)
        switchGravity(0);
}

// ---- callbacks ----

const DemoCallbacks callbacks = {
    "Orvanel: Bouncing Balls",
    initGL,
    display,
    idle,
    keyDown,
    keyUp,
    mouseButton,
    {-7, -25, -20},
};

}  // namespace bouncing_balls
