// The billiard program's state and callbacks: a table bed with four cushions,
// a cue ball and fifteen racked balls, and a shot charged by holding w, s, a
// or d and fired at the cue ball when the key is let go.
#pragma once

#include <GL/gl.h>
#include <GL/glu.h>

#include "common/Demo.h"
#include "physics/PhysicsWorld.h"

namespace billiard {

// The scene that setupScene builds, replaced on every run.
extern RigidBody* cueBall;
extern RigidBody* objectBalls[15];  // entry i is the ball numbered i + 1
extern KinematicBody* tableBed;
// Side cushion at x = 10, side at x = -10, end at z = -40, end at z = 0.
extern KinematicBody* cushions[4];

// Slot 0 the cushions' wood, slot 1 the cue ball, slot i + 2 object ball i.
extern GLuint textureNames[17];
extern GLUquadric* cueQuadric;
extern GLUquadric* ballQuadrics[15];

// The shot: the charged impulse (x, y, z; y stays 0) and the held direction
// keys in the order w, s, a, d.
extern float cueImpulse[3];
extern int chargeHeld[4];

bool setupScene();  // always true
bool initGL();
void display();
void drawTable(int textureSlot);  // slot -1 binds no texture
void idle();
void keyDown(unsigned char key, int x, int y);
void keyUp(unsigned char key, int x, int y);

extern const DemoCallbacks callbacks;

}  // namespace billiard
