// The frame-rate reference: draws what one of the programs draws (its boxes
// as immediate-mode quads, its balls as 20 x 20 GLU spheres, its textures and
// its light, from the same camera in the same 500 x 500 window) at the
// bodies' start poses, with no physics and no program logic. Run as
// "frame_reference labyrinth|bouncing_balls|billiard" from the programs'
// folder, so that "../images/" holds their textures.
#include <GL/freeglut.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/tulmo/ImageLoader.h"

namespace {

// Draws one of three fixed scenes over and over, as a measure of what the drawing alone costs. The
// scenes are plain tables of boxes, balls, a camera and a light; main picks one by name and leaves
// a pointer to it in `scene`, which the setup and the callbacks read. setupGL needs both that
// pointer and an open window, and it fills the texture lists in the same order as the scene's
// bodies. After that GLUT drives everything: idle asks for a new frame, and display draws it from
// the tables without changing them.
struct Box {
    float size[3];  // as drawn
    float centre[3];
    const char* texture;  // null: drawn without texture and texture coordinates
    float colour[3];      // glColor and the ambient and diffuse material
};

// Unlike a box, a ball is drawn with texturing switched on whatever its `texture` is, so each one
// should name an image.
struct Ball {
    float radius;
    float centre[3];
    const char* texture;
    float colour[3];
};

// `face` applies only to the specular colour and shininess of the material. Without whiteSpecular
// the material keeps OpenGL's default black specular, so the light's specular part adds nothing.
struct Light {
    GLenum face;
    bool whiteSpecular;  // the material's specular colour set to white
    float shininess;
    float diffuse[4];
    float specular[4];
    float ambient[4];
};

// `camera` is the shift applied to the world, the negative of the eye's position: {-7, -25, -25}
// puts the eye at (7, 25, 25).
struct Scene {
    const char* name;
    float camera[3];
    Light light;
    std::vector<Box> boxes;
    std::vector<Ball> balls;
};

std::vector<Scene> scenes()
{
    // The floor's top is at -7 + 2 / 2 = -6, so balls of radius 0.4 at height -5.6 just rest on
    // it.
    Scene labyrinth {"labyrinth", {-7, -25, -25},
        {GL_FRONT, true, 50, {1, 1, 1, 1}, {1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 0}},
        {
            {{20, 2, 20}, {0, -7, -10}, "../images/wood.bmp", {0.7f, 0.4f, 0.2f}},
            {{1, 6, 21}, {10, -6, -10}, "../images/wood2.bmp", {0.5f, 0.3f, 0.1f}},
            {{1, 6, 21}, {-10, -6, -10}, "../images/wood2.bmp", {0.5f, 0.3f, 0.1f}},
            {{21, 6, 1}, {0, -6, -20}, "../images/wood2.bmp", {0.5f, 0.3f, 0.1f}},
            {{21, 6, 1}, {0, -6, 0}, "../images/wood2.bmp", {0.5f, 0.3f, 0.1f}},
        },
        {
            {0.4f, {0, -5.6f, -15}, "../images/met.bmp", {1, 1, 0}},
            {0.4f, {0, -5.6f, -10}, "../images/met2.bmp", {1, 0, 0}},
        }};

    // The floor's top is at -6 + 1 = -5, and the walls, 10 high around 0, stand on it. Both balls
    // start in the air.
    Scene bouncing {"bouncing_balls", {-7, -25, -20},
        {GL_FRONT_AND_BACK, true, 50, {0.8f, 0.8f, 0.8f, 1}, {0.8f, 0.8f, 0.8f, 1}, {0.8f, 0.8f, 0.8f, 1}},
        {
            {{50, 2, 50}, {0, -6, -20}, "../images/green.bmp", {0.2f, 0.3f, 0.1f}},
            {{1, 10, 11}, {5.5f, 0, -20}, "../images/brick.bmp", {0.5f, 0.5f, 0.4f}},
            {{1, 10, 11}, {-5.5f, 0, -20}, "../images/brick.bmp", {0.5f, 0.5f, 0.4f}},
            {{11, 10, 1}, {0, 0, -25.5f}, "../images/brick.bmp", {0.5f, 0.5f, 0.4f}},
        },
        {
            {0.5f, {0, 5, -20}, "../images/ball.bmp", {1, 1, 1}},
            {0.25f, {0.15f, 3.05f, -20.05f}, "../images/ball2.bmp", {1, 1, 1}},
        }};

    // The cloth's top is at -5.5 + 0.5 = -5, which a ball of radius 0.4 at -4.6 just touches. The
    // first ball stands apart from the rack.
    Scene billiard {"billiard", {-7, -25, -20},
        {GL_FRONT, false, 75, {1, 1, 1, 1}, {1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 1}},
        {
            {{20, 1, 40}, {0, -5.5f, -20}, nullptr, {0, 0.3f, 0}},
            {{2, 2, 42}, {10, -4, -20}, "../images/wood4.bmp", {0.5f, 0.3f, 0.1f}},
            {{2, 2, 42}, {-10, -4, -20}, "../images/wood4.bmp", {0.5f, 0.3f, 0.1f}},
            {{22, 2, 2}, {0, -4, -40}, "../images/wood4.bmp", {0.5f, 0.3f, 0.1f}},
            {{22, 2, 2}, {0, -4, 0}, "../images/wood4.bmp", {0.5f, 0.3f, 0.1f}},
        },
        {{0.4f, {0, -4.6f, -10}, "../images/0.jpg", {1, 1, 1}}}};
    static const char* const numbered[15] = {"../images/1.jpg", "../images/2.jpg", "../images/3.jpg",
        "../images/4.jpg", "../images/5.jpg", "../images/6.jpg", "../images/7.jpg", "../images/8.jpg",
        "../images/9.jpg", "../images/10.jpg", "../images/11.jpg", "../images/12.jpg", "../images/13.jpg",
        "../images/14.jpg", "../images/15.jpg"};
    // x and z of the racked balls, in rows of 1, 2, 3, 4 and 5 going away from the first ball.
    // Entry i goes with image i of `numbered`, so the two arrays must keep the same order and
    // length.
    const float rack[15][2] = {{0.0f, -20.0f}, {-0.42f, -20.82f}, {0.42f, -20.82f}, {-0.82f, -21.62f},
        {0.0f, -21.62f}, {0.82f, -21.62f}, {-1.22f, -22.42f}, {-0.42f, -22.42f}, {0.42f, -22.42f},
        {1.22f, -22.42f}, {-1.62f, -23.22f}, {-0.82f, -23.22f}, {0.0f, -23.22f}, {0.82f, -23.22f},
        {1.62f, -23.22f}};
    for (int i = 0; i < 15; ++i)
        billiard.balls.push_back({0.4f, {rack[i][0], -4.6f, rack[i][1]}, numbered[i], {1, 1, 1}});

    return {labyrinth, bouncing, billiard};
}

// Points into the static list in main. It is set before the window opens and does not change
// afterwards.
const Scene* scene = nullptr;
// Entry i belongs to box i of the scene; a box without a texture still takes a place, with name 0,
// so that the indices stay in step.
std::vector<GLuint> boxTextures;
std::vector<GLuint> ballTextures;
GLUquadric* quadric = nullptr;

// Needs a current GL context, so it may run only once the window exists.
GLuint loadTexture(const char* path)
{
    if (!path)
        return 0;
    GLuint name = 0;
    glGenTextures(1, &name);
    ImageLoader loader;
    loader.LoadTexture(name, path, 0);
    return name;
}

void setupGL()
{
    glClearColor(0, 0, 0, 0);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    // The texture is multiplied by the lit colour, so the material colours below tint the images.
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    const Light& l = scene->light;
    const GLfloat white[] = {1, 1, 1, 1};
    const GLfloat position[] = {0, 5, 13, 0};
    if (l.whiteSpecular)
        glMaterialfv(l.face, GL_SPECULAR, white);
    glMaterialfv(l.face, GL_SHININESS, &l.shininess);
    // The last component 0 makes this a direction, not a place. OpenGL transforms it by the
    // modelview matrix of this moment, still the identity, so the light stays fixed to the camera
    // and not to the scene.
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, l.diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, l.specular);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, l.ambient);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);

    for (const Box& b : scene->boxes)
        boxTextures.push_back(loadTexture(b.texture));
    for (const Ball& b : scene->balls)
        ballTextures.push_back(loadTexture(b.texture));
    glEnable(GL_TEXTURE_2D);
    quadric = gluNewQuadric();
    gluQuadricDrawStyle(quadric, GLU_FILL);
    gluQuadricNormals(quadric, GLU_SMOOTH);
    // Without this gluSphere would emit no texture coordinates.
    gluQuadricTexture(quadric, GL_TRUE);
}

void colour(const float c[3])
{
    const GLfloat material[] = {c[0], c[1], c[2], 1};
    glColor3f(c[0], c[1], c[2]);
    // With lighting on, the material decides the colour; setupGL does not enable
    // GL_COLOR_MATERIAL, so glColor3f alone would not show.
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, material);
}

// Six quads, outward normals, the whole texture once per face.
void box(const float size[3], bool textured)
{
    // Each row holds the normal and then four corners in units of half the size: for size {1, 6,
    // 21} the corner (1, 1, -1) lands at (0.5, 3, -10.5). The winding differs between faces, so
    // turning on GL_CULL_FACE would make some of them vanish.
    static const float faces[6][5][3] = {
        {{-1, 0, 0}, {-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}},
        {{1, 0, 0}, {1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},
        {{0, 0, 1}, {-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},
        {{0, 0, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}},
        {{0, 1, 0}, {-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},
        {{0, -1, 0}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
    };
    static const float st[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const float h[3] = {size[0] / 2, size[1] / 2, size[2] / 2};
    glBegin(GL_QUADS);
    for (const auto& f : faces) {
        // The normals have length one and the modelview matrix only turns and shifts, so
        // GL_NORMALIZE is not needed.
        glNormal3fv(f[0]);
        for (int v = 0; v < 4; ++v) {
            if (textured)
                glTexCoord2fv(st[v]);
            glVertex3f(f[v + 1][0] * h[0], f[v + 1][1] * h[1], f[v + 1][2] * h[2]);
        }
    }
    glEnd();
}

void display()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    // OpenGL applies the last call first: a point is shifted by the camera, then turned about y,
    // then about x.
    glRotatef(32.9f, 1, 0, 0);
    glRotatef(-11.2f, 0, 1, 0);
    glTranslatef(scene->camera[0], scene->camera[1], scene->camera[2]);

    for (size_t i = 0; i < scene->boxes.size(); ++i) {
        const Box& b = scene->boxes[i];
        if (b.texture) {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, boxTextures[i]);
        } else {
            glDisable(GL_TEXTURE_2D);
        }
        colour(b.colour);
        // Push and pop keep one body's shift from carrying over to the next.
        glPushMatrix();
        glTranslatef(b.centre[0], b.centre[1], b.centre[2]);
        box(b.size, b.texture != nullptr);
        glPopMatrix();
    }
    // The last box may have left texturing off.
    glEnable(GL_TEXTURE_2D);
    for (size_t i = 0; i < scene->balls.size(); ++i) {
        const Ball& b = scene->balls[i];
        glBindTexture(GL_TEXTURE_2D, ballTextures[i]);
        colour(b.colour);
        glPushMatrix();
        glTranslatef(b.centre[0], b.centre[1], b.centre[2]);
        gluSphere(quadric, b.radius, 20, 20);
        glPopMatrix();
    }

    glutSwapBuffers();
    glFlush();
}

void reshape(int width, int height)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(width) / height, 1.0, 100.0);
    // display resets and builds on the current matrix, so the modelview must be selected again
    // here.
    glMatrixMode(GL_MODELVIEW);
}

void idle()
{
    // Asks for the next frame whenever GLUT has nothing else to do, so frames follow one another
    // without a timer.
    glutPostRedisplay();
}

}  // namespace

int main(int argc, char** argv)
{
    // Takes GLUT's own options out of argv, so that argv[1] is then the scene's name.
    glutInit(&argc, argv);
    // Static, since `scene` keeps pointing into it while the callbacks run.
    static const std::vector<Scene> all = scenes();
    for (const Scene& s : all)
        if (argc > 1 && std::strcmp(argv[1], s.name) == 0)
            scene = &s;
    // A missing or unknown name ends here, before a window is opened.
    if (!scene) {
        std::fprintf(stderr, "usage: frame_reference labyrinth|bouncing_balls|billiard\n");
        return 2;
    }
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(500, 500);
    glutInitWindowPosition(100, 100);
    glutCreateWindow(scene->name);
    setupGL();
    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    glutIdleFunc(idle);
    glutMainLoop();
    return 0;
}
