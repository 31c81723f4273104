// Helpers that the three demos share around a ball and a texture slot.
#pragma once

#include <GL/glu.h>

class RigidBody;
class ImageLoader;

// The ball at its current pose as a GLU sphere of 20 slices and 20 stacks:
// push, multiply, fill style, smooth normals, bind *texture and turn on the
// quadric's texture coordinates when useTextures is set and texture is not
// null, gluSphere, pop. Sets no colour and no material.
void drawBall(const RigidBody* body, float radius, GLUquadric* quadric, const GLuint* texture);
// The same, with glColor3f(colour) set after the texture and before the sphere.
void drawBall(
    const RigidBody* body, float radius, GLUquadric* quadric, const GLuint* texture, const float colour[3]);

// A new loader into *loader, a new texture name into *name, then
// LoadTexture(*name, path, 0).
void loadTextureSlot(ImageLoader** loader, GLuint* name, const char* path);
