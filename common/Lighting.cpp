// The light and the material helper that the three demos share; the values
// of each demo's light come from its own set-up.
#include "common/Lighting.h"

#include "common/Demo.h"

void setupLight(const LightSetup& light)
{
    const GLfloat position[] = {0.0f, 5.0f, 13.0f, 0.0f};  // w = 0: directional

    if (light.materialSpecular != nullptr)
        glMaterialfv(light.materialFace, GL_SPECULAR, light.materialSpecular);
    glMaterialfv(light.materialFace, GL_SHININESS, &light.shininess);
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, light.diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, light.specular);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, light.ambient);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
}

void setMaterial(float r, float g, float b)
{
    if (!useLighting)
        return;
    const GLfloat colour[] = {r, g, b, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, colour);
}
