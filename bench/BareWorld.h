// The reference for the physics benchmarks: a scene table built straight on
// Bullet, with every setting the physics layer makes (contact breaking
// threshold, min-combined materials, split impulse, no predictive contacts,
// a sphere's contacts found afresh every step and touching when just short,
// boxes without a collision margin, swept-sphere CCD, no sleeping, one exact
// step per call, damping of the spin per sub-step) and nothing of the layer's
// own bookkeeping.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "bench/SceneTable.h"

class BareWorld {
public:
    explicit BareWorld(const SceneTable& table);
    ~BareWorld();
    BareWorld(const BareWorld&) = delete;
    BareWorld& operator=(const BareWorld&) = delete;

    void step(btScalar seconds);
    // Adds `dx` to the x of box `index`'s orientation quaternion and sets the
    // rotation from the sum as it is, the way the labyrinth tilts its floor.
    void tiltBox(int index, float dx);
    void pushBall(int index, const btVector3& impulse);
    btVector3 ballPosition(int index) const;

private:
    struct Body {
        std::unique_ptr<btCollisionShape> shape;
        std::unique_ptr<btRigidBody> body;
        btScalar damping = 0;
    };

    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher {&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    std::unique_ptr<btDiscreteDynamicsWorld> dynamics;
    std::vector<Body> balls;
    std::vector<Body> boxes;
};
