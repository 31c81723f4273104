// The labyrinth's program-wide state and callbacks, for its main and its tests.
#pragma once

#include <GL/glu.h>

#include "common/Demo.h"
#include "physics/PhysicsWorld.h"

class ImageLoader;

namespace labyrinth {

// Bodies in `world`, made by setupScene; void once the world is replaced.
extern RigidBody* ball1;
extern RigidBody* ball2;
extern KinematicBody* floorBody;
// The side walls at x = +10 and x = -10, then the end walls at z = -20 and z = 0.
extern KinematicBody* walls[4];

// Added to the floor's orientation quaternion once per displayed frame.
extern Vector3 tiltStep;
// One per tilt key, in the order w, a, s, d: 1.0 while held, else 0.
enum TiltKey { tiltW, tiltA, tiltS, tiltD };
extern float tiltKeyHeld[4];

// Slots: 0 floor, 1 walls, 2 ball1, 3 ball2.
extern GLuint textureNames[4];
extern ImageLoader* textureLoaders[4];
extern GLUquadric* quadric1;
extern GLUquadric* quadric2;

bool setupScene();
bool initGL();
void setupLights();
void loadTextures();

void display();
void drawBoard(int firstSlot);
void drawBall(const RigidBody* body, float radius, GLUquadric* quadric, int slot);

void keyDown(unsigned char key, int x, int y);
void keyUp(unsigned char key, int x, int y);
void idle();

extern const DemoCallbacks callbacks;

}  // namespace labyrinth
