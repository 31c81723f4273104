/*
 * Checks how drawBall draws a physics body as a sphere and how loadTextureSlot fills a loader and
 * a texture name. The fixture builds a world with one ball and puts GL into a known state; capture
 * then runs a drawing call in feedback mode and turns the returned numbers into vertices, so
 * geometry, colour and texture coordinates can be compared without reading pixels. The texture
 * switch is a global, so SetUp saves it and TearDown puts it back together with the GL state.
 */
#include "common/DrawBall.h"

#include "GlContext.h"
#include "common/Demo.h"
#include "common/tulmo/ImageLoader.h"
#include "common/tulmo/MessageBox.h"
#include "physics/PhysicsWorld.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// One corner as feedback delivers it, without alpha and the last two texture coordinates. The
// depth is mapped back to clip space first.
struct FeedbackVertex {
    float position[3];
    float colour[3];
    float tex[2];
};

// A world with one ball at (0.2, -0.1, 0.3), drawn into GL feedback with
// identity matrices and a viewport that maps clip space 1:1 onto window x, y.
class DrawBall : public testing::Test {
protected:
    void SetUp() override
    {
        ensureGlContext();
        savedUseTextures = useTextures;
        CapacityRecord capacities {};
        capacities.rigidBodiesCount = 2;
        capacities.geometriesCount = 2;
        capacities.overlapPairBufferSize = 4;
        Vector3 gravity;
        gravity.y = -10;
        scene = PhysicsWorld::create(&capacities, nullptr, &gravity);
        ASSERT_NE(scene, nullptr);
        ball = scene->newRigidBody();
        // The physics sphere has radius 0.8 while the tests draw with 0.4, so a radius taken from
        // the geometry instead of the argument would fail the distance check.
        ball->attachGeometry()->makeSphere(0.8f);
        ball->assignMass(1);
        ball->setInertiaDiagonal(sphereInertia(0.8f, 1));
        Vector3 position;
        position.x = 0.2f;
        position.y = -0.1f;
        position.z = 0.3f;
        ball->setPosition(position);

        // The attribute stack covers the viewport, the enables, the bindings and the matrix mode,
        // but not the matrices, so both matrix stacks are pushed separately. TearDown pops the
        // attributes last, which also brings back the matrix mode that its own calls change.
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        // Window x is (x + 1) * 2 / 2 - 1, which is x again: the ball's 0.2 comes back as 0.2.
        glViewport(-1, -1, 2, 2);
        // Without lighting, the feedback colour is the current colour. Without culling, the far
        // half of the sphere is returned as well.
        glDisable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    void TearDown() override
    {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glPopAttrib();
        PhysicsWorld::destroy(scene);
        useTextures = savedUseTextures;
    }

    // The buffer must be registered before feedback mode starts. Going back to GL_RENDER returns
    // the number of floats written, or a negative number if they did not fit; the expectation then
    // fails and the loop below is skipped.
    template <typename Draw> std::vector<FeedbackVertex> capture(Draw draw)
    {
        std::vector<GLfloat> buffer(1 << 18);
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
        glRenderMode(GL_FEEDBACK);
        draw();
        const GLint count = glRenderMode(GL_RENDER);
        EXPECT_GT(count, 0) << "feedback buffer empty or too small";
        std::vector<FeedbackVertex> vertices;
        // Walks the buffer by hand: a token, a corner count, then 11 floats per corner (x y z, r g
        // b a, s t r q). A triangle thus takes 2 + 3 * 11 = 35 floats. After an unexpected token
        // the length of its record is unknown, so reading stops.
        for (GLint i = 0; i < count;) {
            if (static_cast<GLenum>(buffer[i++]) != GL_POLYGON_TOKEN) {
                ADD_FAILURE() << "unexpected feedback token";
                break;
            }
            const int corners = static_cast<int>(buffer[i++]);
            for (int v = 0; v < corners; ++v, i += 11) {
                const GLfloat* f = &buffer[i];
                // Window depth runs from 0 to 1, so it is stretched back to -1 to 1: the ball's
                // centre at 0.3 has depth 0.65, and 0.65 * 2 - 1 = 0.3.
                vertices.push_back({{f[0], f[1], f[2] * 2 - 1}, {f[3], f[4], f[5]}, {f[7], f[8]}});
            }
        }
        return vertices;
    }

    PhysicsWorld* scene = nullptr;
    RigidBody* ball = nullptr;
    bool savedUseTextures = true;
};

TEST_F(DrawBall, DrawsASphereOfTheRadiusAtTheBallAndPopsItsMatrix)
{
    useTextures = false;
    GLUquadric* quadric = gluNewQuadric();
    const std::vector<FeedbackVertex> vertices = capture([&] { drawBall(ball, 0.4f, quadric, nullptr); });
    gluDeleteQuadric(quadric);

    // 20 slices and 20 stacks: far more corners than a coarser sphere has.
    EXPECT_GE(vertices.size(), 20u * 18u * 3u);
    // The sphere reaches at most 0.3 + 0.4 = 0.7 along an axis, so it stays inside the clip volume
    // and clipping adds no corners off its surface.
    for (const FeedbackVertex& v : vertices) {
        const float dx = v.position[0] - 0.2f, dy = v.position[1] + 0.1f, dz = v.position[2] - 0.3f;
        ASSERT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 0.4f, 1e-4f);
    }
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 2);  // the fixture's push only
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // i % 5 == 0 picks elements 0, 5, 10 and 15, the diagonal of the identity that the fixture
    // loaded.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], (i % 5 == 0) ? 1.0f : 0.0f);
}

TEST_F(DrawBall, BindsAndTexturesOnlyWithSwitchAndTexture)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    struct Case {
        bool useTextures;
        bool withTexture;
        bool textured;
    };
    // All four combinations of switch and texture; texturing is expected only when both are there.
    const Case cases[] = {
        {true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "useTextures " << c.useTextures << ", texture " << c.withTexture);
        useTextures = c.useTextures;
        glBindTexture(GL_TEXTURE_2D, 0);
        // A vertex drawn without its own texture coordinate carries the current one, so this
        // marker shows up wherever drawBall generated none. Both values are exact binary
        // fractions, which allows the comparison with ==.
        const float marker[2] = {0.375f, 0.625f};
        glTexCoord2fv(marker);
        // A new quadric for each case, since the setting for texture coordinates is stored in the
        // quadric and would carry over to the next one.
        GLUquadric* quadric = gluNewQuadric();
        const std::vector<FeedbackVertex> vertices =
            capture([&] { drawBall(ball, 0.4f, quadric, c.withTexture ? &texture : nullptr); });
        gluDeleteQuadric(quadric);

        GLint bound = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(bound, c.textured ? static_cast<GLint>(texture) : 0);
        int marked = 0;
        for (const FeedbackVertex& v : vertices) {
            if (v.tex[0] == marker[0] && v.tex[1] == marker[1])
                ++marked;
        }
        if (c.textured) {
            EXPECT_LT(marked, static_cast<int>(vertices.size()) / 10);
        } else {
            EXPECT_EQ(marked, static_cast<int>(vertices.size()));
        }
    }
    glDeleteTextures(1, &texture);
}

TEST_F(DrawBall, SetsAColourOnlyWhenGivenOne)
{
    useTextures = true;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    GLUquadric* quadric = gluNewQuadric();

    glColor3f(0.25f, 0.5f, 0.75f);
    std::vector<FeedbackVertex> vertices = capture([&] { drawBall(ball, 0.4f, quadric, &texture); });
    ASSERT_FALSE(vertices.empty());
    EXPECT_FLOAT_EQ(vertices[0].colour[0], 0.25f);
    EXPECT_FLOAT_EQ(vertices[0].colour[2], 0.75f);

    const float black[3] = {0, 0, 0};
    // The earlier call leaves the last argument out and must keep the current colour; this one
    // passes black and must replace it.
    vertices = capture([&] { drawBall(ball, 0.4f, quadric, &texture, black); });
    ASSERT_FALSE(vertices.empty());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(vertices[0].colour[i], 0.0f);
    // The colour stays current after drawBall returns, so whatever is drawn next inherits it
    // unless it sets its own.
    GLfloat current[4];
    glGetFloatv(GL_CURRENT_COLOR, current);
    EXPECT_EQ(current[0], 0.0f);

    gluDeleteQuadric(quadric);
    glDeleteTextures(1, &texture);
}

// A 2 x 1 24-bit BMP: blue-green-red pixels, rows padded to 4 bytes.
std::string writeSmallBmp()
{
    const unsigned char bytes[] = {
        'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
        40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0x13, 0x0B, 0, 0, 0x13,
        0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0,  // red, green, padding
    };
    const std::string path = testing::TempDir() + "draw_ball_slot.bmp";
    FILE* file = std::fopen(path.c_str(), "wb");
    // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
    // function that returns a string.
    EXPECT_NE(file, nullptr);
    if (file != nullptr) {
        std::fwrite(bytes, 1, sizeof bytes, file);
        std::fclose(file);
    }
    return path;
}

int boxesShown = 0;
void countBox(const char*, const char*)
{
    ++boxesShown;
}

TEST_F(DrawBall, LoadTextureSlotMakesLoaderAndNameAndLoads)
{
    setMessageBoxHandler(countBox);
    boxesShown = 0;

    ImageLoader* loader = nullptr;
    GLuint name = 0;
    // The temporary path string lives until the end of this full expression, so its pointer stays
    // valid during the call.
    loadTextureSlot(&loader, &name, writeSmallBmp().c_str());
    ASSERT_NE(loader, nullptr);
    EXPECT_NE(name, 0u);
    EXPECT_EQ(loader->pixels, nullptr);  // freed after the upload
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 2);

    // A missing file still leaves a loader and a name behind.
    ImageLoader* missingLoader = nullptr;
    GLuint missingName = 0;
    loadTextureSlot(&missingLoader, &missingName, "no/such/file.bmp");
    EXPECT_NE(missingLoader, nullptr);
    EXPECT_NE(missingName, 0u);
    EXPECT_NE(missingName, name);
    // One box in total: the good file showed none and the missing file showed one.
    EXPECT_EQ(boxesShown, 1);

    setMessageBoxHandler(nullptr);
    // The test deletes both the texture names and the loaders; the slots are plain pointers that
    // free nothing by themselves.
    glDeleteTextures(1, &name);
    glDeleteTextures(1, &missingName);
    delete loader;
    delete missingLoader;
}

}  // namespace
