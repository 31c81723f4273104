// What every demo's display, idle and key callbacks share: the frame
// skeleton (time the frame, step the world, clear, camera, draw, swap), the
// digit camera keys, and placing a body's transform on the modelview matrix.
#pragma once

#include "physics/PhysicsWorld.h"

// Camera state, one set per program. cameraTranslation starts at the demo's
// DemoCallbacks::cameraStart.
extern float previousTimeStep;  // seconds
extern float angleX;            // degrees, about x, applied first
extern float angleY;            // degrees, about y, applied second
extern float cameraTranslation[3];
extern bool cameraKeyHeld[10];  // indexed by digit

// Limits a measured frame time against previousTimeStep (0.8 to 1.2 times it,
// once it is non-zero), caps it at 1/45 s and stores it in previousTimeStep.
float clampFrameTime(float frameTime);

// One whole frame: readTimer, clampFrameTime, world->step(t, 1), clear,
// camera, drawScene(), swap, flush.
void runFrame(void (*drawScene)());

// Digit keys: set or clear cameraKeyHeld. False for any other key.
bool cameraKeyDown(unsigned char key);
bool cameraKeyUp(unsigned char key);
// Moves the camera by 0.1 per held digit, in the fixed order 4 3 2 1 5 6 7 8 9 0.
void applyCameraKeys();

// bodyMatrix: the transform with pads 0, 0, 0, 1.
void makeBodyMatrix(const BodyTransform& transform, float bodyMatrix[16]);
// glPushMatrix, then glMultMatrixf with the body's matrix; the caller pops.
void pushBody(const RigidBody* body);
void pushBody(const KinematicBody* body);
