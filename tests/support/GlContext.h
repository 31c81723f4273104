// A real GL context for unit tests: one hidden GLUT window on $DISPLAY
// (scripts/test runs the suite under Xvfb). GLUT calls such as
// glutPostRedisplay work once it exists.
#pragma once

// Creates the window on the first call; later calls only make it current.
// Ends the test program with a clear message when there is no display.
void ensureGlContext();
