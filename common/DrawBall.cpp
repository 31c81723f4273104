// The ball drawing and the texture-slot loading that the three demos share.
#include "common/DrawBall.h"

#include "common/Demo.h"
#include "common/FrameStep.h"
#include "common/tulmo/ImageLoader.h"
#include "physics/PhysicsWorld.h"

#include <GL/gl.h>

namespace {

// Both drawBall overloads end here; a null colour marks the one that sets none, so the current GL
// colour applies.
void drawSphere(
    const RigidBody* body, float radius, GLUquadric* quadric, const GLuint* texture, const float* colour)
{
    // Leaves a matrix pushed until the glPopMatrix below, so an early return in between would leak
    // a stack level.
    pushBody(body);
    gluQuadricDrawStyle(quadric, GLU_FILL);
    gluQuadricNormals(quadric, GLU_SMOOTH);
    if (useTextures && texture != nullptr) {
        glBindTexture(GL_TEXTURE_2D, *texture);
        gluQuadricTexture(quadric, GL_TRUE);
    }
    // The colour outlives the call, since glPopMatrix restores the matrix alone.
    if (colour != nullptr) {
        glColor3f(colour[0], colour[1], colour[2]);
    }
    gluSphere(quadric, static_cast<double>(radius), 20, 20);
    glPopMatrix();
}

}  // namespace

void drawBall(const RigidBody* body, float radius, GLUquadric* quadric, const GLuint* texture)
{
    drawSphere(body, radius, quadric, texture, nullptr);
}

void drawBall(
    const RigidBody* body, float radius, GLUquadric* quadric, const GLuint* texture, const float colour[3])
{
    drawSphere(body, radius, quadric, texture, colour);
}

void loadTextureSlot(ImageLoader** loader, GLuint* name, const char* path)
{
    *loader = new ImageLoader;
    // Needs a current GL context, so call this only once the window exists.
    glGenTextures(1, name);
    (*loader)->LoadTexture(*name, path, 0);
}
