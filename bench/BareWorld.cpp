// The bare Bullet scene of BareWorld.h.
#include "bench/BareWorld.h"

#include <algorithm>

namespace {

// Builds a Bullet world from a scene table and advances it step by step, so that its cost and its
// result can be set beside the layer's. The constructor fixes the global and solver settings, then
// adds balls and boxes in table order, so an index passed to the other methods is a row number.
// The bodies and shapes belong to the two vectors, while the world holds bare pointers to them.
// BallContactWorld reworks sphere contacts inside each step; spin damping follows the step, and a
// tilt or a push takes effect in the next one.
bool hasSphere(const btPersistentManifold* manifold)
{
    return manifold->getBody0()->getCollisionShape()->getShapeType() == SPHERE_SHAPE_PROXYTYPE
        || manifold->getBody1()->getCollisionShape()->getShapeType() == SPHERE_SHAPE_PROXYTYPE;
}

// As in the layer: the predictive contacts are dropped as soon as made, and a
// sphere's contacts are found afresh every step, a point found at a positive
// distance counting as touching.
class BallContactWorld final : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

protected:
    // Bullet's own version releases the old predictive manifolds and then sweeps for new ones;
    // only the release is kept here.
    void createPredictiveContacts(btScalar) override { releasePredictiveContacts(); }

    void performDiscreteCollisionDetection() override
    {
        btDispatcher& dispatcher = *getDispatcher();
        // Emptying comes before the base detection, which would otherwise keep old points and
        // their stored impulses. The manifolds themselves stay with the dispatcher.
        for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
            if (hasSphere(dispatcher.getManifoldByIndexInternal(i)))
                dispatcher.getManifoldByIndexInternal(i)->clearManifold();
        }
        btDiscreteDynamicsWorld::performDiscreteCollisionDetection();
        for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
            btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
            if (!hasSphere(manifold))
                continue;
            for (int k = 0; k < manifold->getNumContacts(); ++k) {
                btManifoldPoint& point = manifold->getContactPoint(k);
                // A distance of 0.0005 becomes 0, while -0.002 stays. With a positive distance the
                // solver would still allow enough approach speed to close the gap.
                point.m_distance1 = std::min(point.m_distance1, btScalar(0));
            }
        }
    }
};

// Each object carries its material in its own friction and restitution.
btScalar smallerFriction(const btCollisionObject* a, const btCollisionObject* b)
{
    // Bullet's default multiplies the two: 0.5 and 0.2 would give 0.1, here they give 0.2.
    return std::min(a->getFriction(), b->getFriction());
}

btScalar smallerRestitution(const btCollisionObject* a, const btCollisionObject* b)
{
    return std::min(a->getRestitution(), b->getRestitution());
}

}  // namespace

BareWorld::BareWorld(const SceneTable& table)
{
    // These three are process-wide globals, so they affect other Bullet worlds too, and the last
    // world to set them wins.
    gContactBreakingThreshold = btScalar(0.001);
    gCalculateCombinedFrictionCallback = &smallerFriction;
    gCalculateCombinedRestitutionCallback = &smallerRestitution;

    dynamics = std::make_unique<BallContactWorld>(&dispatcher, &broadphase, &solver, &configuration);
    dynamics->setGravity(btVector3(0, table.gravityY, 0));
    dynamics->getSolverInfo().m_splitImpulse = 1;
    // Contacts at zero distance or deeper are pushed apart by split impulse, which adds no speed
    // to the bodies.
    dynamics->getSolverInfo().m_splitImpulsePenetrationThreshold = 0;

    // the balls
    for (const BallRow& b : table.balls) {
        const btScalar radius = btScalar(b.diameter) / 2;
        // Solid sphere, 2/5 m r²: mass 1 and diameter 0.8 give 0.4 * 0.4 * 0.4 = 0.064.
        const float moment = static_cast<float>(0.4 * double(b.mass) * radius * radius);
        Body ball;
        ball.shape = std::make_unique<btSphereShape>(radius);
        btRigidBody::btRigidBodyConstructionInfo info(
            b.mass, nullptr, ball.shape.get(), btVector3(moment, moment, moment));
        const MaterialRow& m = table.materials[b.material];
        info.m_friction = m.friction;
        info.m_restitution = m.restitution;
        ball.body = std::make_unique<btRigidBody>(info);
        btTransform t;
        t.setIdentity();
        t.setOrigin(btVector3(b.position[0], b.position[1], b.position[2]));
        ball.body->setWorldTransform(t);
        ball.body->setInterpolationWorldTransform(t);
        ball.body->setActivationState(DISABLE_DEACTIVATION);
        // With radius 0.4, the sweep starts once a step moves the ball more than 0.4, and uses a
        // sphere of 0.36.
        ball.body->setCcdMotionThreshold(radius);
        ball.body->setCcdSweptSphereRadius(btScalar(0.9) * radius);
        ball.damping = btScalar(b.damping);
        dynamics->addRigidBody(ball.body.get());
        balls.push_back(std::move(ball));
    }

    // the boxes
    for (const BoxRow& b : table.boxes) {
        Body box;
        box.shape = std::make_unique<btBoxShape>(
            btVector3(btScalar(b.size[0]) / 2, btScalar(b.size[1]) / 2, btScalar(b.size[2]) / 2));
        box.shape->setMargin(0);  // sharp edges, as in the layer
        btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, box.shape.get(), btVector3(0, 0, 0));
        const MaterialRow& m = table.materials[b.material];
        info.m_friction = m.friction;
        info.m_restitution = m.restitution;
        box.body = std::make_unique<btRigidBody>(info);
        // Zero mass alone makes the body static; this flag marks it as one that is moved from
        // outside, as tiltBox does.
        box.body->setCollisionFlags(box.body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        box.body->setActivationState(DISABLE_DEACTIVATION);
        btTransform t;
        t.setIdentity();
        t.setOrigin(btVector3(b.centre[0], b.centre[1], b.centre[2]));
        box.body->setWorldTransform(t);
        // Bullet derives a kinematic body's velocity from the change since this transform. Left at
        // identity, the box would seem to leap from the origin in the first step.
        box.body->setInterpolationWorldTransform(t);
        dynamics->addRigidBody(box.body.get());
        boxes.push_back(std::move(box));
    }
}

BareWorld::~BareWorld()
{
    // The vectors are destroyed before `dynamics`, whose destructor still visits the bodies it
    // lists, so they must leave the world first.
    for (Body& b : boxes)
        dynamics->removeRigidBody(b.body.get());
    for (Body& b : balls)
        dynamics->removeRigidBody(b.body.get());
}

void BareWorld::step(btScalar seconds)
{
    // Zero substeps makes Bullet take one step of exactly `seconds`, without splitting or saving
    // up time.
    dynamics->stepSimulation(seconds, 0);
    for (Body& b : balls) {
        // A damping of 0.1 leaves 0.9 of the spin after each call, whatever `seconds` is.
        if (b.damping != 0)
            b.body->setAngularVelocity(b.body->getAngularVelocity() * (1 - b.damping));
    }
}

void BareWorld::tiltBox(int index, float dx)
{
    btRigidBody& body = *boxes[static_cast<size_t>(index)].body;
    btTransform t = body.getWorldTransform();
    btQuaternion q;
    t.getBasis().getRotation(q);
    // q and -q are the same rotation, but adding dx to x would tilt them opposite ways, so the
    // sign with w >= 0 is chosen.
    if (q.w() < 0)
        q = -q;
    // From identity with dx = 0.01, the matrix gets 0.9998 on the diagonal and 0.02 beside it.
    const btScalar x = q.x() + btScalar(dx), y = q.y(), z = q.z(), w = q.w();
    // The rotation of the quaternion as it stands: setRotation would normalise.
    t.getBasis().setValue(1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w),
        2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w), 2 * (x * z - y * w),
        2 * (y * z + x * w), 1 - 2 * (x * x + y * y));
    body.setWorldTransform(t);
    dynamics->updateSingleAabb(&body);
}

void BareWorld::pushBall(int index, const btVector3& impulse)
{
    // The index must be in range. The impulse changes the velocity at once by impulse / mass; the
    // position follows in the next step.
    btRigidBody& body = *balls[static_cast<size_t>(index)].body;
    body.activate(true);
    body.applyCentralImpulse(impulse);
}

btVector3 BareWorld::ballPosition(int index) const
{
    return balls[static_cast<size_t>(index)].body->getWorldTransform().getOrigin();
}
