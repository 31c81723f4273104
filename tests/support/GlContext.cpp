#include "GlContext.h"

#include <GL/freeglut.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>

namespace {

// Keeps the loaded GL driver in memory until the process ends. Mesa unloads
// it at exit before LeakSanitizer looks, and the driver's blocks then show
// up as leaks from an unknown module that no suppression can name.
int pinDriver(dl_phdr_info* info, size_t, void*)
{
    if (std::strstr(info->dlpi_name, "_dri.so") != nullptr ||
        std::strstr(info->dlpi_name, "libgallium") != nullptr) {
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
    return 0;
}

}  // namespace

void ensureGlContext()
{
    static int window = 0;
    if (window != 0) {
        glutSetWindow(window);
        return;
    }
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(
            stderr, "this test needs an X display: run it through scripts/test, which starts Xvfb\n");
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
    dl_iterate_phdr(pinDriver, nullptr);
}
