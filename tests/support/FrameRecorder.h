// Records what one frame of a demo draws, body by body, and checks it
// against a table. Every drawBox (one glBegin) and every gluSphere is one
// body: the test programs are linked with --wrap=glBegin,--wrap=gluSphere,
// so each such call of the program passes through the recorder first, which
// reads the GL state that the body will be drawn with and marks the body in
// a GL feedback buffer. The feedback then gives the vertices that GL drew.
#pragma once

#include <GL/gl.h>

#include <array>
#include <string>
#include <vector>

class KinematicBody;
class RigidBody;

using Rgba = std::array<GLfloat, 4>;

struct DrawnVertex {
    float local[3];  // in the body's own axes: the drawn vertex through the inverse modelview
    float texCoord[2];
};

struct DrawnBody {
    enum Kind { box, sphere } kind;
    // The GL state at the moment the body was drawn.
    std::array<GLfloat, 16> modelview;
    Rgba frontAmbient, frontDiffuse, backAmbient, backDiffuse;
    Rgba colour;     // the current colour
    bool texturing;  // GL_TEXTURE_2D enabled
    GLuint texture;  // the bound 2D texture
    GLfloat texCoordBefore[2];
    // What GL drew for it.
    std::vector<DrawnVertex> vertices;
};

// What recordFrame sets before the frame: a body drawn without a colour,
// material or binding of the frame's own shows these.
constexpr Rgba startColour = {0.625f, 0.75f, 0.875f, 0.5f};
constexpr Rgba startMaterial = {0.25f, 0.375f, 0.125f, 0.75f};
constexpr GLuint startTexture = 0;

// Runs display once with the camera at the identity (angles 0, translation 0,
// restored afterwards) and an orthographic projection that maps eye space
// 1:1 into feedback, and returns the bodies in the order drawn.
std::vector<DrawnBody> recordFrame(void (*display)());

// What a table says about one body.
struct Shape {
    DrawnBody::Kind kind;
    float size[3];  // a box's full sizes; a sphere's radius in size[0]
    int slices, stacks;
};
inline Shape boxOf(float width, float height, float depth)
{
    return {DrawnBody::box, {width, height, depth}, 0, 0};
}
inline Shape sphereOf(float radius, int slices, int stacks)
{
    return {DrawnBody::sphere, {radius, 0, 0}, slices, stacks};
}

struct Look {
    Rgba colour;
    Rgba material;  // ambient and diffuse of both faces
    bool texturing;
    GLuint texture;
    bool texCoords;  // whether the body's vertices carry texture coordinates of their own
};

// The program's two switches, useTextures and useLighting.
struct Switches {
    bool textures, lighting;
};
// Every combination of the two.
extern const Switches switchCases[4];
std::string describe(const Switches& switches);
// Sets the two and GL_TEXTURE_2D as the demos' initGL leaves them: enabled
// only where textures are loaded.
void applySwitches(const Switches& switches);
// A body's look where the frame gives it a colour, a material and a texture:
// the material only with lighting, the binding and texture coordinates only
// with textures; startMaterial and startTexture stay where they are left out.
Look switchedLook(const Switches& switches, const Rgba& colour, const Rgba& material, GLuint texture);

struct ExpectedBody {
    std::string name;
    std::array<GLfloat, 16> placement;  // the body's matrix, as placementOf gives it
    Shape shape;
    Look look;
};

std::array<GLfloat, 16> placementOf(const RigidBody* body);
std::array<GLfloat, 16> placementOf(const KinematicBody* body);

// The frame draws exactly these bodies in this order, each placed, shaped and
// coloured as its row says.
void expectFrame(const std::vector<DrawnBody>& drawn, const std::vector<ExpectedBody>& expected);
