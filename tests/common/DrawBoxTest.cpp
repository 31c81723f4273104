/*
 * Checks the six faces that drawBox issues, with their order, corners, normals and texture
 * coordinates. Feedback mode returns positions and colours but no normals, so the fixture sets up
 * lights that encode each normal as a colour. capture draws a box, decodes the buffer and rebuilds
 * quads, and expectFaceTable compares them with a fixed table scaled by half the box size. Both
 * tests run over the same sizes, once with the global texture switch on and once with it turned
 * off and on again.
 */
#include "common/DrawBox.h"

#include "GlContext.h"
#include "common/Demo.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The normal is not read directly: it is recovered from the lit colour by normalFromColour.
struct Vertex {
    float position[3];
    float normal[3];
    float tex[2];
};
using Quad = std::vector<Vertex>;

// Captures drawBox through GL feedback. The viewport maps clip coordinates
// 1:1 onto window x and y; six directional lights turn the normal into the
// lit colour: +x gives red 0.5, -x red 0.25, and so on for green (y) and
// blue (z). Mesa hands a quad back either whole or as the triangles
// (1, 2, 4) and (2, 3, 4); both are put together again.
class DrawBox : public testing::Test {
protected:
    void SetUp() override
    {
        ensureGlContext();
        savedUseTextures = useTextures;
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glViewport(-1, -1, 2, 2);
        // Opposite faces list their corners in the same order, so one face of each pair winds the
        // other way round; culling would drop it.
        glDisable(GL_CULL_FACE);
        glDisable(GL_TEXTURE_2D);
        glEnable(GL_LIGHTING);
        const GLfloat black[4] = {0, 0, 0, 1};
        // With white diffuse material and the other terms black, the lit colour is just the sum of
        // the lights' diffuse colours weighted by the angle to the normal.
        const GLfloat white[4] = {1, 1, 1, 1};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
        // Two-sided lighting would flip the normal of faces that wind backwards and so report the
        // wrong direction.
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
        // Lights 0 to 2 shine from the positive axes at 0.5, lights 3 to 5 from the negative ones
        // at 0.25. Light 4, for example, has axis 1 and sign -1, so it gives green 0.25 to a face
        // with normal -y. A face along an axis is lit by exactly one of them.
        for (int light = 0; light < 6; ++light) {
            const int axis = light % 3;
            const float sign = light < 3 ? 1.0f : -1.0f;
            GLfloat direction[4] = {0, 0, 0, 0};
            direction[axis] = sign;
            GLfloat colour[4] = {0, 0, 0, 1};
            colour[axis] = light < 3 ? 0.5f : 0.25f;
            glEnable(GL_LIGHT0 + light);
            // The fourth component is 0, which makes the light directional. GL transforms the
            // direction by the modelview matrix at this call, so the identity has to be loaded
            // beforehand.
            glLightfv(GL_LIGHT0 + light, GL_POSITION, direction);
            glLightfv(GL_LIGHT0 + light, GL_DIFFUSE, colour);
            glLightfv(GL_LIGHT0 + light, GL_AMBIENT, black);
            glLightfv(GL_LIGHT0 + light, GL_SPECULAR, black);
        }
    }
    void TearDown() override
    {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glPopAttrib();
        useTextures = savedUseTextures;
    }

    // Maps a colour channel back to a normal component. A value that matches no light becomes NAN,
    // which is equal to nothing, so the later EXPECT_EQ fails instead of passing by chance.
    static float normalFromColour(float channel)
    {
        if (std::fabs(channel - 0.5f) < 0.01f)
            return 1.0f;
        if (std::fabs(channel - 0.25f) < 0.01f)
            return -1.0f;
        return channel < 0.01f ? 0.0f : NAN;
    }

    std::vector<Quad> capture(float width, float height, float depth)
    {
        // Six quads need 6 * (2 + 4 * 11) = 276 floats and twelve triangles need 12 * 35 = 420, so
        // 8192 leaves ample room.
        std::vector<GLfloat> buffer(8192);
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
        glRenderMode(GL_FEEDBACK);
        drawBox(width, height, depth);
        const GLint count = glRenderMode(GL_RENDER);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

        std::vector<Quad> polygons;
        for (GLint i = 0; i < count;) {
            if (static_cast<GLenum>(buffer[i++]) != GL_POLYGON_TOKEN) {
                ADD_FAILURE() << "unexpected feedback token";
                return {};
            }
            const int corners = static_cast<int>(buffer[i++]);
            Quad polygon;
            for (int v = 0; v < corners; ++v, i += 11) {
                const GLfloat* f = &buffer[i];  // x y z, r g b a, s t r q
                polygon.push_back({{f[0], f[1], f[2] * 2 - 1},
                    {normalFromColour(f[3]), normalFromColour(f[4]), normalFromColour(f[5])}, {f[7], f[8]}});
            }
            polygons.push_back(polygon);
        }
        std::vector<Quad> quads;
        for (size_t p = 0; p < polygons.size(); ++p) {
            if (polygons[p].size() == 4) {
                quads.push_back(polygons[p]);
            } else if (polygons[p].size() == 3 && p + 1 < polygons.size() && polygons[p + 1].size() == 3) {
                // Triangle a holds corners 1, 2, 4 and b holds 2, 3, 4, so only b[1], corner 3, is
                // missing from a. The extra ++p steps over b, which has been used up.
                const Quad& a = polygons[p];
                const Quad& b = polygons[p + 1];
                quads.push_back({a[0], a[1], b[1], a[2]});
                ++p;
            } else {
                ADD_FAILURE() << "feedback polygon of " << polygons[p].size() << " corners";
            }
        }
        return quads;
    }

    bool savedUseTextures = true;
};

// The face table: normal, then the signs of hx, hy, hz for vertex 1 to 4.
struct Face {
    float normal[3];
    float corner[4][3];
};
// The rows also fix the drawing order, because quad f is compared with row f.
const Face faceTable[6] = {
    {{-1, 0, 0}, {{-1, +1, +1}, {-1, +1, -1}, {-1, -1, -1}, {-1, -1, +1}}},
    {{+1, 0, 0}, {{+1, +1, +1}, {+1, +1, -1}, {+1, -1, -1}, {+1, -1, +1}}},
    {{0, 0, +1}, {{-1, +1, +1}, {+1, +1, +1}, {+1, -1, +1}, {-1, -1, +1}}},
    {{0, 0, -1}, {{-1, +1, -1}, {+1, +1, -1}, {+1, -1, -1}, {-1, -1, -1}}},
    {{0, +1, 0}, {{-1, +1, -1}, {+1, +1, -1}, {+1, +1, +1}, {-1, +1, +1}}},
    {{0, -1, 0}, {{-1, -1, -1}, {+1, -1, -1}, {+1, -1, +1}, {-1, -1, +1}}},
};
const float texTable[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};

// A null fixedTex means that the corners must carry the coordinates of texTable; otherwise all of
// them must carry the pair it points to.
void expectFaceTable(const std::vector<Quad>& quads, const float size[3], const float* fixedTex)
{
    // This has to be an ASSERT: with fewer quads the loops below would index past the end.
    ASSERT_EQ(quads.size(), 6u);
    const float half[3] = {size[0] * 0.5f, size[1] * 0.5f, size[2] * 0.5f};
    for (int f = 0; f < 6; ++f) {
        for (int v = 0; v < 4; ++v) {
            SCOPED_TRACE(testing::Message() << "face " << f + 1 << " vertex " << v + 1);
            const Vertex& got = quads[f][v];
            for (int a = 0; a < 3; ++a) {
                // For width 1.0 the half size is 0.5, so a corner sign of -1 expects x = -0.5. For
                // width -1.0 the half size is -0.5 and the same corner expects +0.5, while the
                // expected normal stays -1.
                EXPECT_NEAR(got.position[a], faceTable[f].corner[v][a] * half[a], 1e-5f) << "axis " << a;
                EXPECT_EQ(got.normal[a], faceTable[f].normal[a]) << "axis " << a;
            }
            const float* tex = fixedTex != nullptr ? fixedTex : texTable[v];
            EXPECT_EQ(got.tex[0], tex[0]);
            EXPECT_EQ(got.tex[1], tex[1]);
        }
    }
}

// Sizes that fit the unit clip volume; a negative size mirrors the vertices
// while the normals keep their directions.
const float sizes[][3] = {{1.0f, 0.5f, 1.5f}, {1.8f, 0.2f, 0.6f}, {-1.0f, 0.5f, 1.5f}};

TEST_F(DrawBox, IssuesTheFaceTableWithTextureCoordinates)
{
    useTextures = true;
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1] << " x " << size[2]);
        expectFaceTable(capture(size[0], size[1], size[2]), size, nullptr);
    }
}

TEST_F(DrawBox, WithoutTexturesIssuesNoTextureCoordinate)
{
    // These values differ from the 0 and 1 of texTable, so a vertex that kept the current
    // coordinate can be told from one that was given its own.
    const float marker[4] = {0.375f, 0.625f, 0.125f, 1.0f};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1] << " x " << size[2]);
        useTextures = false;
        glTexCoord4fv(marker);
        expectFaceTable(capture(size[0], size[1], size[2]), size, marker);
        // Reading the current coordinate back also covers r and q, which the captured vertices
        // leave out, and a coordinate set after the last vertex.
        GLfloat current[4];
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, current);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(current[i], marker[i]);

        // The switch is read at every call: set again, the next box has them.
        useTextures = true;
        expectFaceTable(capture(size[0], size[1], size[2]), size, nullptr);
    }
}

}  // namespace
