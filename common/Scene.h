// The two body recipes that every scene follows, in the kit's order, in the
// program's `world`: a ball is a sphere of material 1 whose inertia is set
// before its mass and whose position comes last; a box gets its geometry,
// shape, material 0 and bounds before its position.
#pragma once

#include "physics/PhysicsWorld.h"

constexpr int boxMaterial = 0;
constexpr int ballMaterial = 1;
constexpr float ballRotationDamping = 0.01f;  // of the spin, per sub-step

// A new rigid body: a solid sphere of the given diameter and mass at rest at
// position.
RigidBody* makeBall(float diameter, float mass, const Vector3& position);

// Gives a kinematic body made beforehand its box of full sizes x, y, z and
// places it at position.
void shapeBox(KinematicBody* body, float x, float y, float z, const Vector3& position);
