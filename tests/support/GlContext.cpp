#include "GlContext.h"

#include <GL/freeglut.h>
#include <cstdio>
#include <cstdlib>

void ensureGlContext()
{
    static int window = 0;
    if (window != 0) {
        glutSetWindow(window);
        return;
    }
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "this test needs an X display: run it through scripts/test, which starts Xvfb\n");
        std::exit(2);
    }
    int argc = 1;
    char name[] = "unit-test";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(64, 64);
    window = glutCreateWindow("unit test");
    glutDisplayFunc([] {});
    glutHideWindow();
}
