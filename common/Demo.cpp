// The shared main sequence of the three demos, the projection on reshape and
// the release of the physics world. The demo's key callbacks are reached
// through the held keys (HeldKeys.h), which look at the X keyboard here.
#include "common/Demo.h"

#include "common/FrameStep.h"
#include "common/HeldKeys.h"
#include "physics/PhysicsWorld.h"

#include <GL/freeglut.h>
#include <GL/glu.h>
#include <GL/glx.h>
#include <X11/XKBlib.h>

PhysicsWorld* world = nullptr;
int windowId = 0;
bool useTextures = true;
bool useLighting = true;

namespace {

DemoCallbacks running {};  // the demo that runDemo runs

// ---- the keyboard, on GLUT's own display connection ----

Display* keyboardDisplay = nullptr;

int x11KeycodeOf(unsigned char key)
{
    // Latin-1 keysyms are the characters themselves; a control character
    // is Ctrl on the key of the character 0x40 above it (0x17 + 0x40: W).
    const KeySym keysym = key < 0x20 ? key + 0x40 : key;
    return XKeysymToKeycode(keyboardDisplay, keysym);
}

void x11ReadKeymap(char keymap[32])
{
    XQueryKeymap(keyboardDisplay, keymap);
}

const Keyboard x11Keyboard = {x11KeycodeOf, x11ReadKeymap};

void useX11Keyboard()
{
    keyboardDisplay = glXGetCurrentDisplay();
    if (keyboardDisplay == nullptr)
        return;
    // Without detectable auto-repeat a held key sends a stream of false
    // key-ups; it has to be set on GLUT's own display connection to count.
    XkbSetDetectableAutoRepeat(keyboardDisplay, True, nullptr);
    setKeyboard(&x11Keyboard);
}

// ---- the demo's callbacks, with the held keys kept in between ----

void keyDownThroughBase(unsigned char key, int x, int y)
{
    noteKeyDown(key, x, y);
    running.keyDown(key, x, y);
}

void keyUpThroughBase(unsigned char key, int x, int y)
{
    noteKeyUp(key, x, y, running.keyUp);
}

void idleThroughBase()
{
    releaseKeysFoundUp(running.keyUp);  // a key let go in another window comes up here
    running.idle();
}

}  // namespace

int runDemo(int argc, char** argv, const DemoCallbacks& demo)
{
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(500, 500);
    glutInitWindowPosition(100, 100);
    windowId = glutCreateWindow(demo.title);
    useX11Keyboard();
    running = demo;

    for (int i = 0; i < 3; ++i) {
        cameraTranslation[i] = demo.cameraStart[i];
    }
    demo.initGL();

    // Registered only now, so nothing is drawn while initGL runs.
    glutDisplayFunc(demo.display);
    glutReshapeFunc(reshape);
    glutIdleFunc(idleThroughBase);
    glutKeyboardFunc(keyDownThroughBase);
    glutKeyboardUpFunc(keyUpThroughBase);
    glutMouseFunc(demo.mouse);

    glutMainLoop();

    shutdownScene();
    return 0;
}

void reshape(int width, int height)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // No guard for a height of 0: a viewport without rows shows nothing, and
    // the next reshape sets the projection anew.
    const double aspect = static_cast<double>(width) / static_cast<double>(height);
    gluPerspective(45.0, aspect, 1.0, 100.0);
    glMatrixMode(GL_MODELVIEW);
}

void shutdownScene()
{
    if (world != nullptr) {
        PhysicsWorld::destroy(world);
        world = nullptr;
    }
}

void ignoreMouse(int, int, int, int) { }
