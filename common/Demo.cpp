// The shared main sequence of the three demos, the projection on reshape and
// the release of the physics world.
#include "common/Demo.h"

#include "common/FrameStep.h"
#include "physics/PhysicsWorld.h"

#include <GL/freeglut.h>
#include <GL/glu.h>
#include <GL/glx.h>
#include <X11/XKBlib.h>

PhysicsWorld* world = nullptr;
int windowId = 0;
bool useTextures = true;
bool useLighting = true;

int runDemo(int argc, char** argv, const DemoCallbacks& demo)
{
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(500, 500);
    glutInitWindowPosition(100, 100);
    windowId = glutCreateWindow(demo.title);

    // Without detectable auto-repeat a held key sends a stream of false
    // key-ups; it has to be set on GLUT's own display connection to count.
    XkbSetDetectableAutoRepeat(glXGetCurrentDisplay(), True, nullptr);

    for (int i = 0; i < 3; ++i) {
        cameraTranslation[i] = demo.cameraStart[i];
    }
    demo.initGL();

    // Registered only now, so nothing is drawn while initGL runs.
    glutDisplayFunc(demo.display);
    glutReshapeFunc(reshape);
    glutIdleFunc(demo.idle);
    glutKeyboardFunc(demo.keyDown);
    glutKeyboardUpFunc(demo.keyUp);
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
