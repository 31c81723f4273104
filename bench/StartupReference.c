/* The start-up reference: a GLUT program that opens the programs' window
 * (double-buffered RGB with depth, 500 x 500 at 100, 100), clears it and
 * swaps once, then waits to be ended. */
#include <GL/freeglut.h>

static int drawn;

static void display(void)
{
    if (drawn)
        return;
    drawn = 1;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glutSwapBuffers();
}

int main(int argc, char** argv)
{
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(500, 500);
    glutInitWindowPosition(100, 100);
    glutCreateWindow("start-up reference");
    glutDisplayFunc(display);
    glutMainLoop();
    return 0;
}
