/*
 * Builds bodies for `world`, which must exist before makeBall runs: makeBall creates its own body,
 * while shapeBox fills in one the caller made.
 */
#include "common/Scene.h"

#include "common/Demo.h"

RigidBody* makeBall(float diameter, float mass, const Vector3& position)
{
    RigidBody* ball = world->newRigidBody();
    Geometry* sphere = ball->attachGeometry();
    // The full diameter, where drawBall takes a radius: 1.0 here matches 0.5 there.
    sphere->makeSphere(diameter);
    sphere->useMaterial(ballMaterial);
    ball->refreshBounds();
    ball->setInertiaDiagonal(sphereInertia(diameter, mass));
    ball->assignMass(mass);
    ball->setRotationDamping(ballRotationDamping);
    ball->setPosition(position);
    return ball;
}

void shapeBox(KinematicBody* body, float x, float y, float z, const Vector3& position)
{
    Geometry* box = body->attachGeometry();
    box->makeBox(x, y, z);
    box->useMaterial(boxMaterial);
    body->refreshBounds();
    body->setPosition(position);
}
