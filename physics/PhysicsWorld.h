// The physics kit that the three programs use: one world with fixed pools, a
// 256-entry material table, dynamic balls (RigidBody) and caller-placed boxes
// (KinematicBody), each with one sphere or box Geometry. Implemented over
// Bullet in PhysicsWorld.cpp; nothing here includes a Bullet header.
//
// Bodies and geometries belong to the world that made them and are used
// through the pointers it hands out; PhysicsWorld::destroy releases them all.
#pragma once

#include <cstdint>

namespace physics_internal {
struct BodyCore;  // what the world keeps for each body; defined in PhysicsWorld.cpp
}

// x, y, z and a fourth float that travels along and means nothing.
struct Vector3 {
    float x = 0, y = 0, z = 0, pad = 0;
};

// Orientation: vector part x, y, z and scalar part w. Identity is (0, 0, 0, 1).
struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;
};

// Sixteen floats in OpenGL column-major order: the body's x, y and z axes in
// world coordinates (elements 0-2, 4-6, 8-10), then its position (12-14).
// Elements 3, 7, 11 and 15 are pads.
struct BodyTransform {
    float m[16];
};

// Pool sizes handed to PhysicsWorld::create, in this order.
struct CapacityRecord {
    int32_t rigidBodiesCount;
    int32_t kinematicBodiesCount;
    int32_t rigidParticleCount;
    int32_t auxPoolCountA;
    int32_t overlapPairBufferSize;
    int32_t geometriesCount;
    int32_t auxPoolCountB;
    int32_t auxPoolCountC;
    int32_t auxCountD;
    int32_t auxPoolCountE;
    int32_t auxCountF;
    int32_t auxCountG;
};

// Timing report of a step; never requested by the programs, and step() fills
// in nothing when one is passed.
struct StepTimings;

class Geometry {
public:
    void makeBox(float x, float y, float z);  // full sizes along x, y, z
    void makeSphere(float diameter);
    // Not checked: an index outside 0..255 acts as an entry never defined.
    void useMaterial(int index);

protected:
    Geometry() = default;
    ~Geometry() = default;
};

class Body {
public:
    // A new box geometry of 1 x 1 x 1, material 0; null once the world's
    // geometriesCount geometries are out.
    Geometry* attachGeometry();
    void refreshBounds();

protected:
    Body() = default;
    ~Body() = default;

    // Set by the world when it makes the body; shared by both kinds of body.
    physics_internal::BodyCore* core = nullptr;
};

class RigidBody : public Body {
public:
    void setInertiaDiagonal(const Vector3& diagonal);
    void assignMass(float mass);
    // Each sub-step multiplies the angular momentum by (1 - |damping|).
    void setRotationDamping(float damping);
    void setPosition(const Vector3& position);
    // Non-zero: world gravity acts on the body from the next step on. The
    // switch leaves position and velocity as they are.
    void setGravityActive(int on);
    // Changes the linear velocity at once by impulse / mass; no spin.
    void addImpulse(const Vector3& impulse);
    // Pads come back as 0, 0, 0 and 1.
    BodyTransform readTransform() const;

    // Read-outs and settings for tests and tools; the programs do not use them.
    Vector3 getVelocity() const;
    Vector3 getAngularVelocity() const;
    void setVelocity(const Vector3& velocity);
    void setAngularVelocity(const Vector3& velocity);

protected:
    RigidBody() = default;
    ~RigidBody() = default;
};

class KinematicBody : public Body {
public:
    void setPosition(const Vector3& position);
    BodyTransform readTransform() const;
    // Unit length, w never negative.
    Quaternion getOrientation() const;
    // Rebuilds the rotation matrix from the four numbers as they are, without
    // normalising them; the geometry follows during the next step.
    void setOrientation(const Quaternion& q);

protected:
    KinematicBody() = default;
    ~KinematicBody() = default;
};

class PhysicsWorld {
public:
    // allocator is accepted for the callers' sake and ignored. Null only when
    // the world itself cannot be allocated. A null record gives empty pools,
    // a null gravity none.
    static PhysicsWorld* create(const CapacityRecord* capacities, void* allocator, const Vector3* gravity);
    static void destroy(PhysicsWorld* world);  // null is ignored

    // Index 0..255; false and nothing stored outside that range. Entries never
    // defined have friction 0.5 and restitution 0. A contact takes the smaller
    // friction and the smaller restitution of its two materials, as the table
    // stands when the contact is made.
    bool defineMaterial(int index, float friction, float restitution);
    RigidBody* newRigidBody();          // null once rigidBodiesCount are out
    KinematicBody* newKinematicBody();  // not held to kinematicBodiesCount
    // Advances exactly `seconds`, in `subSteps` equal sub-steps (one when the
    // count is below 1). A kinematic body moved since the last step moves
    // during the first sub-step and drags what touches it.
    void step(float seconds, int subSteps = 1, StepTimings* timings = nullptr);

    // Counts for tests: bodies and geometries made in this world so far.
    int rigidBodyCount() const;
    int kinematicBodyCount() const;
    int geometryCount() const;
    // Worlds created and not yet destroyed, over the whole process.
    static int liveWorldCount();

protected:
    PhysicsWorld() = default;
    ~PhysicsWorld() = default;
};

// Inertia diagonal of a solid sphere: 0.4 * mass * (diameter / 2)^2 on each axis.
Vector3 sphereInertia(float diameter, float mass);
