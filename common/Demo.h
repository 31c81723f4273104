// The shared program entry: every demo fills a DemoCallbacks and hands it to
// runDemo from its own main. runDemo opens the window, runs the demo's
// initialisation and wires GLUT to the demo's callbacks; the key callbacks go
// through the held keys (HeldKeys.h), so that a key-up reaches the demo with
// the character of its key-down.
#pragma once

class PhysicsWorld;

struct DemoCallbacks {
    const char* title;
    bool (*initGL)();  // run once the window exists; its result is ignored
    void (*display)();
    void (*idle)();
    void (*keyDown)(unsigned char key, int x, int y);
    void (*keyUp)(unsigned char key, int x, int y);
    void (*mouse)(int button, int state, int x, int y);
    float cameraStart[3];  // start value of cameraTranslation
};

// The program-wide values that the base and the demo share.
extern PhysicsWorld* world;  // null until the demo's setupScene makes it
extern int windowId;         // from glutCreateWindow; the quit keys destroy it
extern bool useTextures;     // read by drawBox at every call
extern bool useLighting;

// glutInit, the 500 x 500 double-buffered window at (100, 100), the demo's
// initGL, the callbacks, the main loop; shutdownScene should the loop return.
int runDemo(int argc, char** argv, const DemoCallbacks& demo);

void reshape(int width, int height);
void shutdownScene();  // destroys `world` if there is one

// Mouse callback for the demos that ignore the mouse.
void ignoreMouse(int button, int state, int x, int y);
