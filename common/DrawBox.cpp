// drawBox: six quads in one glBegin/glEnd pair. Opposite faces share one
// vertex pattern, so the -x, -z and -y faces turn counter-clockwise and the
// +x, +z and +y faces clockwise seen from outside; the normals always point
// out. No program culls faces, so the mixed turning sense never shows.
#include "common/DrawBox.h"

#include "common/Demo.h"

#include <GL/gl.h>

namespace {

struct Face {
    float normal[3];
    float corner[4][3];  // signs of hx, hy, hz for vertex 1 to 4
};

constexpr Face faces[6] = {
    {{-1, 0, 0}, {{-1, +1, +1}, {-1, +1, -1}, {-1, -1, -1}, {-1, -1, +1}}},
    {{+1, 0, 0}, {{+1, +1, +1}, {+1, +1, -1}, {+1, -1, -1}, {+1, -1, +1}}},
    {{0, 0, +1}, {{-1, +1, +1}, {+1, +1, +1}, {+1, -1, +1}, {-1, -1, +1}}},
    {{0, 0, -1}, {{-1, +1, -1}, {+1, +1, -1}, {+1, -1, -1}, {-1, -1, -1}}},
    {{0, +1, 0}, {{-1, +1, -1}, {+1, +1, -1}, {+1, +1, +1}, {-1, +1, +1}}},
    {{0, -1, 0}, {{-1, -1, -1}, {+1, -1, -1}, {+1, -1, +1}, {-1, -1, +1}}},
};

// The whole texture once on every face, by the vertex's place in its face.
constexpr float texCoords[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};

}  // namespace

void drawBox(float width, float height, float depth)
{
    const float hx = width * 0.5f;
    const float hy = height * 0.5f;
    const float hz = depth * 0.5f;

    glBegin(GL_QUADS);
    for (const Face& face : faces) {
        glNormal3f(face.normal[0], face.normal[1], face.normal[2]);
        for (int v = 0; v < 4; ++v) {
            if (useTextures) {
                glTexCoord2f(texCoords[v][0], texCoords[v][1]);
            }
            glVertex3f(face.corner[v][0] * hx, face.corner[v][1] * hy, face.corner[v][2] * hz);
        }
    }
    glEnd();
}
