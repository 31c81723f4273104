// The bouncing_balls demo: a heavy and a light ball hanging weightless in a
// pen of three walls on a large floor. Its program-wide state and callbacks
// are declared here so that the tests can drive the real scene.
#pragma once

#include <GL/glu.h>

#include "common/Demo.h"

class ImageLoader;
class KinematicBody;
class RigidBody;

namespace bouncing_balls {

// Handles into `world`, set anew by every setupScene.
extern RigidBody* heavyBall;
extern RigidBody* lightBall;
extern KinematicBody* arenaFloor;
extern KinematicBody* arenaWalls[3];  // side wall at x = +5.5, side wall at x = -5.5, back wall

// GL resources, made once by initGL.
extern GLUquadric* heavyQuadric;
extern GLUquadric* lightQuadric;
extern GLuint textureNames[3];  // brick (walls), ball (heavy ball), ball2 (light ball)
extern GLuint floorTexture;
extern ImageLoader* textureLoaders[4];  // brick, green, ball, ball2

// The world with both balls at their start; gravity stays on until the
// caller switches it off. Always true.
bool setupScene();

bool initGL();
void setupLights();
void loadTextures();

void display();
void drawArena(int wallTextureSlot);

void idle();
void keyDown(unsigned char key, int x, int y);
void keyUp(unsigned char key, int x, int y);
void mouseButton(int button, int state, int x, int y);

extern const DemoCallbacks callbacks;

}  // namespace bouncing_balls
