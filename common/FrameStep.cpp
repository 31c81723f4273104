// The frame skeleton, the digit camera keys and the placing of a body that
// all three demos share. The demos call these from their own display, idle
// and key callbacks and add only their drawing and their own keys.
#include "common/FrameStep.h"

#include "common/Demo.h"
#include "common/FrameTimer.h"

#include <GL/freeglut.h>

float previousTimeStep = 0.0f;
float angleX = 32.9f;
float angleY = -11.2f;
float cameraTranslation[3] = {-7.0f, -25.0f, -20.0f};
bool cameraKeyHeld[10] = {};

namespace {

constexpr double growLimit = 1.2f;       // the float nearest 1.2, widened
constexpr double shrinkLimit = 0.8f;     // the float nearest 0.8, widened
constexpr float stepCap = 1.0f / 45.0f;  // seconds
constexpr double cameraStep = 0.1;       // degrees or world units per idle call

void nudge(float* value, double change)
{
    *value = static_cast<float>(static_cast<double>(*value) + change);
}

}  // namespace

float clampFrameTime(float frameTime)
{
    if (previousTimeStep != 0.0f) {
        const double previous = previousTimeStep;
        if (frameTime > previous * growLimit) {
            frameTime = static_cast<float>(previous * growLimit);
        }
        if (frameTime < previous * shrinkLimit) {
            frameTime = static_cast<float>(previous * shrinkLimit);
        }
    }
    if (frameTime > stepCap) {
        frameTime = stepCap;
    }
    previousTimeStep = frameTime;
    return frameTime;
}

void runFrame(void (*drawScene)())
{
    const float frameTime = clampFrameTime(readTimer());
    world->step(frameTime, 1, nullptr);

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();  // the modelview matrix: reshape leaves it current
    glRotatef(angleX, 1.0f, 0.0f, 0.0f);
    glRotatef(angleY, 0.0f, 1.0f, 0.0f);
    glTranslatef(cameraTranslation[0], cameraTranslation[1], cameraTranslation[2]);

    drawScene();

    glutSwapBuffers();
    glFlush();
}

bool cameraKeyDown(unsigned char key)
{
    if (key < '0' || key > '9') {
        return false;
    }
    cameraKeyHeld[key - '0'] = true;
    return true;
}

bool cameraKeyUp(unsigned char key)
{
    if (key < '0' || key > '9') {
        return false;
    }
    cameraKeyHeld[key - '0'] = false;
    return true;
}

void applyCameraKeys()
{
    // The order is fixed: the plus step of a pair comes before its minus step.
    if (cameraKeyHeld[4])
        nudge(&angleY, +cameraStep);
    if (cameraKeyHeld[3])
        nudge(&angleY, -cameraStep);
    if (cameraKeyHeld[2])
        nudge(&angleX, +cameraStep);
    if (cameraKeyHeld[1])
        nudge(&angleX, -cameraStep);
    if (cameraKeyHeld[5])
        nudge(&cameraTranslation[0], +cameraStep);
    if (cameraKeyHeld[6])
        nudge(&cameraTranslation[0], -cameraStep);
    if (cameraKeyHeld[7])
        nudge(&cameraTranslation[1], +cameraStep);
    if (cameraKeyHeld[8])
        nudge(&cameraTranslation[1], -cameraStep);
    if (cameraKeyHeld[9])
        nudge(&cameraTranslation[2], +cameraStep);
    if (cameraKeyHeld[0])
        nudge(&cameraTranslation[2], -cameraStep);
}

void makeBodyMatrix(const BodyTransform& transform, float bodyMatrix[16])
{
    for (int i = 0; i < 16; ++i) {
        bodyMatrix[i] = transform.m[i];
    }
    bodyMatrix[3] = 0.0f;
    bodyMatrix[7] = 0.0f;
    bodyMatrix[11] = 0.0f;
    bodyMatrix[15] = 1.0f;
}

namespace {

void pushTransform(const BodyTransform& transform)
{
    float bodyMatrix[16];
    makeBodyMatrix(transform, bodyMatrix);
    glPushMatrix();
    glMultMatrixf(bodyMatrix);
}

}  // namespace

void pushBody(const RigidBody* body)
{
    pushTransform(body->readTransform());
}

void pushBody(const KinematicBody* body)
{
    pushTransform(body->readTransform());
}
