/*
 * Runs a display function in OpenGL feedback mode, turns the token stream into one DrawnBody per
 * glBegin or gluSphere call, and compares such lists with expected rows. While recordFrame has
 * recording set, the wrapped calls go through noteBody, which stores the current GL state and
 * emits a pass-through mark carrying the body's index. After display returns, readFeedback uses
 * the marks to give polygons to their bodies and undoes the body's modelview. expectFrame then
 * checks the state and measures the geometry. A GL context must be current before recordFrame is
 * called.
 */
#include "FrameRecorder.h"

#include "common/Demo.h"
#include "common/FrameStep.h"
#include "physics/PhysicsWorld.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Feedback maps eye space 1:1: x and y directly, z through the depth range.
constexpr int eyeRange = 64;
constexpr float pi = 3.14159265f;

// The bodies of the frame being recorded; null outside recordFrame.
std::vector<DrawnBody>* recording = nullptr;

// Has to run before the real glBegin, because GL rejects state queries and glPassThrough between
// glBegin and glEnd. Needs recording to be set; the wrappers check that.
void noteBody(DrawnBody::Kind kind)
{
    DrawnBody body {};
    body.kind = kind;
    glGetFloatv(GL_MODELVIEW_MATRIX, body.modelview.data());
    glGetMaterialfv(GL_FRONT, GL_AMBIENT, body.frontAmbient.data());
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, body.frontDiffuse.data());
    glGetMaterialfv(GL_BACK, GL_AMBIENT, body.backAmbient.data());
    glGetMaterialfv(GL_BACK, GL_DIFFUSE, body.backDiffuse.data());
    glGetFloatv(GL_CURRENT_COLOR, body.colour.data());
    body.texturing = glIsEnabled(GL_TEXTURE_2D) == GL_TRUE;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    body.texture = static_cast<GLuint>(bound);
    GLfloat texCoord[4];
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, texCoord);
    body.texCoordBefore[0] = texCoord[0];
    body.texCoordBefore[1] = texCoord[1];
    // The mark is the index that push_back is about to give this body, so the size is read first:
    // the first body is marked 0 and ends up in bodies[0].
    glPassThrough(static_cast<GLfloat>(recording->size()));
    recording->push_back(body);
}

// The 3 x 3 inverse of the modelview's turn, row-major.
void invertTurn(const std::array<GLfloat, 16>& m, double inverse[3][3])
{
    // GL matrices are stored column by column, so a(0, 2) reads m[8].
    const auto a = [&](int row, int col) { return static_cast<double>(m[col * 4 + row]); };
    const double det = a(0, 0) * (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) -
        a(0, 1) * (a(1, 0) * a(2, 2) - a(1, 2) * a(2, 0)) + a(0, 2) * (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0));
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // cofactor of (col, row), so the result is the adjugate over det
            const int r0 = (col + 1) % 3, r1 = (col + 2) % 3, c0 = (row + 1) % 3, c1 = (row + 2) % 3;
            // The cyclic indices already carry the cofactor's sign. For row 0, col 1 they give r0
            // = 2, r1 = 0, c0 = 1, c1 = 2, hence a(2,1) * a(0,2) - a(2,2) * a(0,1), which is the
            // negated minor without a separate factor of -1.
            inverse[row][col] = (a(r0, c0) * a(r1, c1) - a(r0, c1) * a(r1, c0)) / det;
        }
    }
}

// Splits the feedback stream at the pass-through marks into the bodies'
// vertices, taken back into each body's own axes.
void readFeedback(const std::vector<GLfloat>& buffer, GLint used, std::vector<DrawnBody>& bodies)
{
    DrawnBody* body = nullptr;
    double inverse[3][3];
    // The index moves on inside the loop, by a different amount for each kind of token. A negative
    // count, which glRenderMode returns on overflow, skips the loop and leaves the bodies without
    // vertices.
    for (GLint i = 0; i < used;) {
        const GLenum token = static_cast<GLenum>(buffer[i++]);
        if (token == GL_PASS_THROUGH_TOKEN) {
            body = &bodies.at(static_cast<size_t>(buffer[i++]));
            // Computed once per mark and reused for the polygons that follow, up to the next mark.
            invertTurn(body->modelview, inverse);
            continue;
        }
        // Other tokens have other lengths, so the reader could not find the next token after one
        // and gives up here.
        if (token != GL_POLYGON_TOKEN) {
            ADD_FAILURE() << "feedback token " << token << " where only polygons are drawn";
            return;
        }
        const int corners = static_cast<int>(buffer[i++]);
        if (body == nullptr) {
            ADD_FAILURE() << "a polygon drawn outside drawBox and gluSphere";
            return;
        }
        // In RGBA mode GL_3D_COLOR_TEXTURE writes 3 + 4 + 4 = 11 floats for a vertex.
        for (int v = 0; v < corners; ++v, i += 11) {
            const GLfloat* f = &buffer[i];  // x y z, r g b a, s t r q
            // The translation is taken off before the turn is undone, the reverse of how the
            // modelview applied them. The projection puts eye z = 64 at depth 0 and z = -64 at
            // depth 1, so depth 0.5 gives 64 * (1 - 1) = 0.
            const double eye[3] = {f[0] - body->modelview[12], f[1] - body->modelview[13],
                eyeRange * (1 - 2 * static_cast<double>(f[2])) - body->modelview[14]};
            DrawnVertex vertex {};
            for (int row = 0; row < 3; ++row) {
                vertex.local[row] = static_cast<float>(
                    inverse[row][0] * eye[0] + inverse[row][1] * eye[1] + inverse[row][2] * eye[2]);
            }
            vertex.texCoord[0] = f[7];
            vertex.texCoord[1] = f[8];
            body->vertices.push_back(vertex);
        }
    }
}

// How many distinct values, apart by more than tolerance, a list holds.
int distinctValues(std::vector<float> values, float tolerance)
{
    std::sort(values.begin(), values.end());
    int count = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        // Neighbours in sorted order are compared, not the first value of a group: with tolerance
        // 0.05, the values 0, 0.04 and 0.08 count as one. An empty list gives 0.
        if (i == 0 || values[i] - values[i - 1] > tolerance)
            ++count;
    }
    return count;
}

void expectRgba(const char* what, const Rgba& actual, const Rgba& expected)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(actual[i], expected[i]) << what << ", channel " << i;
}

// Needs at least one vertex, which expectFrame asserts before calling. A side of 2 must run from
// -1 to 1: the difference gives the size, and a sum of 0 shows that the box is centred on its own
// origin.
void expectBox(const DrawnBody& body, const float size[3])
{
    for (int axis = 0; axis < 3; ++axis) {
        float low = body.vertices[0].local[axis], high = low;
        for (const DrawnVertex& v : body.vertices) {
            low = std::min(low, v.local[axis]);
            high = std::max(high, v.local[axis]);
        }
        EXPECT_NEAR(high - low, size[axis], 1e-3f) << "drawn size along axis " << axis;
        EXPECT_NEAR(high + low, 0.0f, 1e-3f) << "centre along axis " << axis;
    }
}

// GLU's sphere has its poles on the local z axis: stacks + 1 heights of
// vertices, poles included, and slices directions around the axis.
void expectSphere(const DrawnBody& body, const Shape& shape)
{
    const float radius = shape.size[0];
    std::vector<float> heights, directions;
    // Both start at the expected radius, so a deviation shows up in just one of them: vertices all
    // at 1.2 with radius 1 leave nearest at 1 and fail on farthest.
    float nearest = radius, farthest = radius;
    for (const DrawnVertex& v : body.vertices) {
        const float x = v.local[0], y = v.local[1], z = v.local[2];
        const float distance = std::sqrt(x * x + y * y + z * z);
        nearest = std::min(nearest, distance);
        farthest = std::max(farthest, distance);
        heights.push_back(z);
        // Close to the poles x and y are mostly rounding error and atan2 would give meaningless
        // directions, so those vertices are left out.
        if (std::hypot(x, y) > 0.05f * radius)
            directions.push_back(std::atan2(y, x));
    }
    EXPECT_NEAR(nearest, radius, 1e-3f) << "drawn radius";
    EXPECT_NEAR(farthest, radius, 1e-3f) << "drawn radius";
    EXPECT_EQ(distinctValues(heights, 1e-3f * radius), shape.stacks + 1) << "stacks";
    // -pi and pi are one direction
    int slices = distinctValues(directions, 0.05f);
    const auto [lowest, highest] = std::minmax_element(directions.begin(), directions.end());
    // Rounding can put vertices of one meridian at both ends of the sorted list: -3.1416 + 6.2832
    // - 3.1416 is about 0, so one is taken off. The tolerance of 0.05 can separate at most about
    // 125 slices, since 2 * pi / 0.05 is 125.7. With no directions the first test fails and the
    // end iterators are not dereferenced.
    if (slices > 1 && *lowest + 2 * pi - *highest < 0.05f)
        --slices;
    EXPECT_EQ(slices, shape.slices) << "slices";
}

std::array<GLfloat, 16> placement(const BodyTransform& transform)
{
    std::array<GLfloat, 16> matrix;
    makeBodyMatrix(transform, matrix.data());
    return matrix;
}

}  // namespace

extern "C" {

// With the linker's --wrap option, __real_glBegin resolves to the library's function and calls to
// glBegin go to __wrap_glBegin. The linker matches these names literally, so they need C linkage.
void GLAPIENTRY __real_glBegin(GLenum mode);
void GLAPIENTRY __real_gluSphere(GLUquadric* quadric, GLdouble radius, GLint slices, GLint stacks);

void GLAPIENTRY __wrap_glBegin(GLenum mode)
{
    if (recording != nullptr)
        noteBody(DrawnBody::box);
    __real_glBegin(mode);
}

void GLAPIENTRY __wrap_gluSphere(GLUquadric* quadric, GLdouble radius, GLint slices, GLint stacks)
{
    if (recording != nullptr)
        noteBody(DrawnBody::sphere);
    __real_gluSphere(quadric, radius, slices, stacks);
}

}  // extern "C"

std::vector<DrawnBody> recordFrame(void (*display)())
{
    const float savedAngles[2] = {angleX, angleY};
    float savedTranslation[3];
    std::copy(cameraTranslation, cameraTranslation + 3, savedTranslation);
    // Without a camera turn or shift the modelview can be compared directly with a body's own
    // placement.
    angleX = angleY = 0;
    std::fill(cameraTranslation, cameraTranslation + 3, 0.0f);

    glPushAttrib(GL_VIEWPORT_BIT);
    // Viewport and projection cover the same range, so eye x = 10 becomes (10 / 64 + 1) * 64 - 64
    // = 10 in the window. Geometry beyond 64 units is clipped and would measure too small.
    glViewport(-eyeRange, -eyeRange, 2 * eyeRange, 2 * eyeRange);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-eyeRange, eyeRange, -eyeRange, eyeRange, -eyeRange, eyeRange);
    glMatrixMode(GL_MODELVIEW);

    glColor4fv(startColour.data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, startMaterial.data());
    glBindTexture(GL_TEXTURE_2D, startTexture);
    // Clears errors left from earlier calls, so the check after the frame reports just those
    // raised since.
    while (glGetError() != GL_NO_ERROR) { }

    std::vector<DrawnBody> bodies;
    // A quad takes 2 + 4 * 11 = 46 floats, so these 2097152 hold about 45000 quads.
    std::vector<GLfloat> buffer(1 << 21);
    // GL requires the buffer to be set before feedback mode is entered.
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    recording = &bodies;
    display();
    // The pointer refers to a local vector, so it must be cleared before this function returns.
    recording = nullptr;
    const GLint used = glRenderMode(GL_RENDER);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_GE(used, 0) << "the feedback buffer overflowed";
    readFeedback(buffer, used, bodies);

    // glPopMatrix acts on the selected stack, so the projection is selected first. Colour,
    // material and texture binding are not restored; they stay as the frame left them.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
    angleX = savedAngles[0];
    angleY = savedAngles[1];
    std::copy(savedTranslation, savedTranslation + 3, cameraTranslation);
    return bodies;
}

const Switches switchCases[4] = {{true, true}, {false, true}, {true, false}, {false, false}};

std::string describe(const Switches& switches)
{
    return std::string("textures ") + (switches.textures ? "on" : "off") + ", lighting " +
        (switches.lighting ? "on" : "off");
}

void applySwitches(const Switches& switches)
{
    useTextures = switches.textures;
    useLighting = switches.lighting;
    if (switches.textures)
        glEnable(GL_TEXTURE_2D);
    else
        glDisable(GL_TEXTURE_2D);
}

Look switchedLook(const Switches& switches, const Rgba& colour, const Rgba& material, GLuint texture)
{
    // With textures off and lighting on this gives {colour, material, false, startTexture, false}.
    return {colour, switches.lighting ? material : startMaterial, switches.textures,
        switches.textures ? texture : startTexture, switches.textures};
}

std::array<GLfloat, 16> placementOf(const RigidBody* body)
{
    return placement(body->readTransform());
}

std::array<GLfloat, 16> placementOf(const KinematicBody* body)
{
    return placement(body->readTransform());
}

void expectFrame(const std::vector<DrawnBody>& drawn, const std::vector<ExpectedBody>& expected)
{
    // Not an ASSERT, so that a wrong count still lets the leading bodies be compared and named.
    EXPECT_EQ(drawn.size(), expected.size()) << "bodies drawn";
    for (size_t i = 0; i < std::min(drawn.size(), expected.size()); ++i) {
        const DrawnBody& body = drawn[i];
        const ExpectedBody& row = expected[i];
        SCOPED_TRACE(testing::Message() << "body " << i + 1 << ", " << row.name);

        // A failed ASSERT leaves the function, so later bodies go unchecked. The shape checks
        // below rely on the kind and on there being vertices.
        ASSERT_EQ(body.kind, row.shape.kind) << (row.shape.kind == DrawnBody::box ? "a box" : "a sphere");
        for (int e = 0; e < 16; ++e)
            EXPECT_NEAR(body.modelview[e], row.placement[e], 1e-5f) << "placement, element " << e;
        ASSERT_FALSE(body.vertices.empty()) << "nothing drawn";
        if (row.shape.kind == DrawnBody::box)
            expectBox(body, row.shape.size);
        else
            expectSphere(body, row.shape);

        expectRgba("current colour", body.colour, row.look.colour);
        expectRgba("front ambient", body.frontAmbient, row.look.material);
        expectRgba("front diffuse", body.frontDiffuse, row.look.material);
        expectRgba("back ambient", body.backAmbient, row.look.material);
        expectRgba("back diffuse", body.backDiffuse, row.look.material);
        EXPECT_EQ(body.texturing, row.look.texturing) << "GL_TEXTURE_2D enabled";
        EXPECT_EQ(body.texture, row.look.texture) << "bound texture";
        // A body that sets no coordinates inherits the current one at every vertex. One differing
        // vertex is therefore enough to show that it issued its own.
        const bool texCoords =
            std::any_of(body.vertices.begin(), body.vertices.end(), [&](const DrawnVertex& v) {
                return v.texCoord[0] != body.texCoordBefore[0] || v.texCoord[1] != body.texCoordBefore[1];
            });
        EXPECT_EQ(texCoords, row.look.texCoords) << "texture coordinates issued";
    }
}
