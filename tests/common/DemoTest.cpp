/*
 * Exercises the demo's shared window code: the reshape handler, the release of the global physics
 * world, and the entry sequence of runDemo. The first two tests call reshape and shutdownScene
 * directly and compare GL state and the live world count. The third runs runDemo in a child
 * process, where the callbacks drive the sequence: init checks the window and makes a world, the
 * first display lets idle send synthetic X input, and the input callbacks set flags that let idle
 * leave the loop. The child's findings reach the parent through stderr and the exit code.
 */
#include "common/Demo.h"

#include "GlContext.h"
#include "common/FrameStep.h"
#include "physics/PhysicsWorld.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Last: Xlib defines None and Bool as macros.
#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace {

PhysicsWorld* makeWorld()
{
    // The empty braces zero the capacities that are not named here. Room for one body is enough,
    // because the tests in this file add none and look only at the world's existence.
    CapacityRecord capacities {};
    capacities.rigidBodiesCount = 1;
    capacities.geometriesCount = 1;
    capacities.overlapPairBufferSize = 1;
    Vector3 gravity;
    gravity.y = -10;
    return PhysicsWorld::create(&capacities, nullptr, &gravity);
}

TEST(Demo, ReshapeSetsViewportAndPerspective)
{
    ensureGlContext();
    struct Case {
        int width, height;
        double aspect;
    };
    const Case cases[] = {{800, 400, 2.0}, {400, 800, 0.5}, {500, 500, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        // A translation left in the modelview acts as a marker: it sits in elements 12 to 14 of
        // the column-major matrix, so a reshape that reset the wrong stack would wipe it.
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(1, 2, 3);
        reshape(c.width, c.height);

        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[0], 0);
        EXPECT_EQ(viewport[1], 0);
        EXPECT_EQ(viewport[2], c.width);
        EXPECT_EQ(viewport[3], c.height);

        GLdouble p[16];
        glGetDoublev(GL_PROJECTION_MATRIX, p);
        // 22.5 degrees is half of a 45 degree vertical field of view, so f is about 2.414. A
        // perspective matrix holds f in element 5 and f / aspect in element 0, hence their
        // quotient gives the aspect back: 2.0 for 800 x 400.
        const double f = 1.0 / std::tan(22.5 * 3.14159265358979323846 / 180.0);
        EXPECT_NEAR(p[5], f, 1e-5);
        EXPECT_NEAR(p[5] / p[0], c.aspect, 1e-5);
        // Element 10 is (far + near) / (near - far) = 101 / -99 and element 14 is 2 * far * near /
        // (near - far) = 200 / -99.
        EXPECT_NEAR(p[10], -101.0 / 99.0, 1e-5);  // near 1, far 100
        EXPECT_NEAR(p[14], -200.0 / 99.0, 1e-5);
        EXPECT_EQ(p[11], -1.0);

        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
        GLfloat m[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        EXPECT_EQ(m[12], 1.0f);  // the modelview is left alone
        EXPECT_EQ(m[14], 3.0f);
    }
}

TEST(Demo, ShutdownSceneReleasesTheWorldOnce)
{
    ASSERT_EQ(world, nullptr);
    // Counts are compared with this starting value, so worlds that are alive elsewhere in the
    // process don't disturb the test.
    const int liveBefore = PhysicsWorld::liveWorldCount();
    shutdownScene();  // nothing to release
    EXPECT_EQ(world, nullptr);
    EXPECT_EQ(PhysicsWorld::liveWorldCount(), liveBefore);

    world = makeWorld();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(PhysicsWorld::liveWorldCount(), liveBefore + 1);
    shutdownScene();
    EXPECT_EQ(world, nullptr);
    EXPECT_EQ(PhysicsWorld::liveWorldCount(), liveBefore);
    shutdownScene();  // a second call after the release
    EXPECT_EQ(world, nullptr);
    EXPECT_EQ(PhysicsWorld::liveWorldCount(), liveBefore);
}

// The entry sequence runs in a child process of its own (glutInit may run
// only once per process). The child records what it sees, leaves the main
// loop from idle and prints one report line that the parent matches.
std::string problems;
// The GLUT callbacks take no context argument, so they share their progress through these flags.
// eventsSent limits the synthetic input to one round.
bool eventsSent = false;
bool displayed = false, keyDownSeen = false, keyUpSeen = false, mouseSeen = false;

// Collects failures as text instead of using a gtest assertion, since an expectation that fails in
// the child would not fail the parent's test. An empty string at the end means success.
void check(bool ok, const char* what)
{
    if (!ok)
        problems += std::string(what) + "; ";
}

// Needs an open window and a current GL context, because it asks GLUT and GLX about both.
bool entryInitGL()
{
    check(windowId > 0 && windowId == glutGetWindow(), "windowId");
    check(glutGet(GLUT_WINDOW_WIDTH) == 500 && glutGet(GLUT_WINDOW_HEIGHT) == 500, "window size");
    check(glutGet(GLUT_WINDOW_X) == 100 && glutGet(GLUT_WINDOW_Y) == 100, "window position");
    check(glutGet(GLUT_WINDOW_DOUBLEBUFFER) == 1, "double buffer");
    check(glutGet(GLUT_WINDOW_DEPTH_SIZE) > 0, "depth buffer");
    check(glutGet(GLUT_WINDOW_RGBA) == 1, "RGB mode");
    check(cameraTranslation[0] == 1.5f && cameraTranslation[1] == -2.5f && cameraTranslation[2] == -30.0f,
        "camera start copied before initGL");

    Display* display = glXGetCurrentDisplay();
    // With detectable auto-repeat, a held key sends repeated presses without releases between
    // them, so a release means that the key came up.
    Bool supported = False;
    check(XkbGetDetectableAutoRepeat(display, &supported) == True, "detectable auto-repeat");
    char* name = nullptr;
    XFetchName(display, glXGetCurrentDrawable(), &name);
    check(name != nullptr && std::strcmp(name, "Orvanel: Entry Test") == 0, "title");
    if (name != nullptr)
        XFree(name);

    // By default freeglut exits the process when its main loop ends. This option makes the loop
    // return, which lets runDemo come back and the report be printed.
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
    // Gives shutdownScene something to release; the final check for a null world would prove
    // nothing without it.
    world = makeWorld();
    return false;  // ignored
}

void entryDisplay()
{
    if (!displayed) {
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        check(viewport[2] == 500 && viewport[3] == 500, "shared reshape before the first display");
    }
    displayed = true;
    glutSwapBuffers();
}

void sendKeyAndButton()
{
    Display* display = glXGetCurrentDisplay();
    const Window window = glXGetCurrentDrawable();
    XEvent event {};
    event.xkey.display = display;
    event.xkey.window = window;
    event.xkey.root = DefaultRootWindow(display);
    event.xkey.same_screen = True;
    event.xkey.keycode = XKeysymToKeycode(display, XK_w);
    event.type = KeyPress;
    XSendEvent(display, window, True, KeyPressMask, &event);
    // The press is reused as the release: type is the first member of the event union, so the key
    // fields filled in above stay valid.
    event.type = KeyRelease;
    event.xkey.state = ControlMask;  // GLUT reports it as 0x17; the demo still sees w come up
    XSendEvent(display, window, True, KeyReleaseMask, &event);

    XEvent click {};
    click.xbutton.display = display;
    click.xbutton.window = window;
    click.xbutton.root = DefaultRootWindow(display);
    click.xbutton.same_screen = True;
    click.xbutton.button = Button1;
    click.type = ButtonPress;
    XSendEvent(display, window, True, ButtonPressMask, &click);
    XFlush(display);
}

void entryIdle()
{
    using Clock = std::chrono::steady_clock;
    // The deadline starts at the first idle call. If the input never arrives, the loop still ends
    // after ten seconds and the missing flags are reported, instead of the child hanging.
    static const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(10);
    if (displayed && !eventsSent) {
        sendKeyAndButton();
        eventsSent = true;
    }
    if ((keyDownSeen && keyUpSeen && mouseSeen) || Clock::now() > giveUp)
        glutLeaveMainLoop();
    glutPostRedisplay();
}

void entryKeyDown(unsigned char key, int, int)
{
    keyDownSeen = keyDownSeen || key == 'w';
}
void entryKeyUp(unsigned char key, int, int)
{
    check(key == 'w', "key-up with the key-down's character");
    keyUpSeen = true;
}
void entryMouse(int button, int state, int, int)
{
    mouseSeen = mouseSeen || (button == GLUT_LEFT_BUTTON && state == GLUT_DOWN);
}

[[noreturn]] void runEntryAndReport()
{
    // The camera start differs from the globals' own start values of -7, -25 and -20, so
    // entryInitGL can tell that it was copied.
    const DemoCallbacks callbacks = {
        "Orvanel: Entry Test",
        entryInitGL,
        entryDisplay,
        entryIdle,
        entryKeyDown,
        entryKeyUp,
        entryMouse,
        {1.5f, -2.5f, -30.0f},
    };
    // Writable arrays, because argv takes char* and string literals are const. The list ends in a
    // null pointer that the count of 3 leaves out.
    char program[] = "demo_test";
    char option[] = "-sync";  // an option GLUT knows and takes
    char other[] = "extra";   // ignored
    char* argv[] = {program, option, other, nullptr};
    const int result = runDemo(3, argv, callbacks);

    check(result == 0, "result");
    check(displayed, "display registered");
    check(keyDownSeen, "keyboard registered");
    check(keyUpSeen, "keyboard-up registered, through the held keys");
    check(mouseSeen, "mouse registered");
    check(world == nullptr && PhysicsWorld::liveWorldCount() == 0, "shutdownScene after the loop");
    std::fprintf(stderr, "entry: %s\n", problems.empty() ? "ok" : problems.c_str());
    // No exit handlers: the GL driver's blocks at exit are not this test's concern.
    std::_Exit(problems.empty() ? 0 : 1);
}

TEST(DemoDeathTest, RunDemoOpensWindowRunsInitThenWiresCallbacks)
{
    // The threadsafe style runs the test binary anew for the child, so it inherits no GLUT state,
    // GL context or world from earlier tests. That is why the child may expect a live count of
    // exactly 0.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runEntryAndReport(), testing::ExitedWithCode(0), "entry: ok");
}

}  // namespace
