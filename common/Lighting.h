// The one light and the material colours of the three demos.
#pragma once

#include <GL/gl.h>

// Light 0 as a demo sets it up once at start, while the modelview matrix is
// still the identity: a directional light from (0, 5, 13), above and behind
// the viewer, that stays fixed in eye space however the camera moves.
struct LightSetup {
    GLenum materialFace;              // the faces that take the specular colour and shininess
    const GLfloat* materialSpecular;  // null: the material keeps OpenGL's default
    GLfloat shininess;
    GLfloat diffuse[4];
    GLfloat specular[4];
    GLfloat ambient[4];  // the light model's; light 0's own ambient stays black
};

// Material specular and shininess, the light's position, diffuse and specular
// colours, the light-model ambient, then GL_LIGHTING and GL_LIGHT0 on.
void setupLight(const LightSetup& light);

// The ambient and diffuse colour of both faces, alpha 1; nothing while
// useLighting is clear.
void setMaterial(float r, float g, float b);
