// The physics kit over Bullet (double precision). Each PhysicsWorld owns one
// btDiscreteDynamicsWorld and every body and geometry made in it; the
// programs see only the types of PhysicsWorld.h. Where the kit's behaviour is
// not Bullet's default, the code below does the work and says why.
#include "physics/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace physics_internal {

struct WorldImpl;

struct Material {
    float friction;
    float restitution;
};

// The entry of every index that no defineMaterial call has set, and of every
// index outside 0..255: Bullet's own defaults (friction 0.5, no bounce).
constexpr Material undefinedMaterial {0.5f, 0.0f};
constexpr int materialCount = 256;

struct GeometryImpl;

struct BodyCore {
    WorldImpl* world = nullptr;
    bool kinematic = false;
    long long createdAtStep = 0;
    std::unique_ptr<btRigidBody> body;
    std::vector<GeometryImpl*> geometries;      // owned by the world
    std::unique_ptr<btCompoundShape> compound;  // only with two or more geometries
    bool inWorld = false;

    void insert();
    void remove();
    void rebuildShape();
    // Until the body has taken part in a step, a new pose is a placement and
    // not a motion.
    bool notYetStepped() const;
    int materialIndex() const;
};

struct GeometryImpl final : Geometry {
    explicit GeometryImpl(BodyCore* body)
        : owner(body)
    {
    }

    void replaceShape(std::unique_ptr<btCollisionShape> next);

    BodyCore* owner;
    std::unique_ptr<btCollisionShape> shape = std::make_unique<btBoxShape>(btVector3(0.5, 0.5, 0.5));
    int material = 0;
    bool sphere = false;
    btScalar radius = 0;
};

struct RigidImpl final : RigidBody {
    RigidImpl() { core = &own; }

    void applyMassProps();
    void applyGravity();

    BodyCore own;
    // A body that is never given mass or inertia still simulates sanely.
    btScalar mass = 1;
    btVector3 inertia {1, 1, 1};
    btScalar rotationDamping = 0;
    bool gravityOn = true;
};

struct KinematicImpl final : KinematicBody {
    KinematicImpl()
    {
        core = &own;
        for (int i = 0; i < 16; ++i)
            pose.m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }

    void applyPose();

    BodyCore own;
    BodyTransform pose;  // exactly as the caller set it
};

bool touchesBall(const btPersistentManifold& manifold)
{
    return manifold.getBody0()->getCollisionShape()->getShapeType() == SPHERE_SHAPE_PROXYTYPE
        || manifold.getBody1()->getCollisionShape()->getShapeType() == SPHERE_SHAPE_PROXYTYPE;
}

class DynamicsWorld final : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

protected:
    // Predictive contacts took most of the restitution out of a ball's bounce
    // off a cushion; the swept-sphere clamp of integrateTransforms alone
    // already stops fast balls from passing through boxes.
    void createPredictiveContacts(btScalar) override { releasePredictiveContacts(); }

    void performDiscreteCollisionDetection() override
    {
        // A ball's contacts are found afresh every step, as Bullet already
        // does between two spheres. Kept from step to step, the points under
        // a rolling ball hardly part (its lowest point is at rest), so three
        // or four old ones piled up behind a slow ball and their share of its
        // weight pushed it forwards: at 1/45 s a ball at 0.4 units/s sped up
        // to 0.42 over 4 s where it should slow to 0.24.
        btDispatcher& dispatcher = *getDispatcher();
        for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
            btPersistentManifold& m = *dispatcher.getManifoldByIndexInternal(i);
            if (touchesBall(m))
                m.clearManifold();
        }

        btDiscreteDynamicsWorld::performDiscreteCollisionDetection();

        // A contact found just short of touching counts as touching: the
        // solver would otherwise let the ball close the gap within the step
        // and take gap / step off its bounce (a low bounce at 1/1000 s came
        // back at 0.49 of its height instead of 0.64).
        for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
            btPersistentManifold& m = *dispatcher.getManifoldByIndexInternal(i);
            if (!touchesBall(m))
                continue;
            for (int p = 0; p < m.getNumContacts(); ++p) {
                btManifoldPoint& point = m.getContactPoint(p);
                point.m_distance1 = std::min(point.m_distance1, btScalar(0));
            }
        }
    }
};

struct WorldImpl final : PhysicsWorld {
    WorldImpl(const CapacityRecord& counts, const btVector3& g)
        : capacities(counts)
        , gravity(g)
    {
        materials.fill(undefinedMaterial);
        dispatcher = std::make_unique<btCollisionDispatcher>(configuration.get());
        dynamics = std::make_unique<DynamicsWorld>(
            dispatcher.get(), broadphase.get(), solver.get(), configuration.get());
        dynamics->setGravity(gravity);
        // Split impulse for every penetration: position correction then adds
        // no velocity, so a bounce keeps the restitution it was given.
        dynamics->getSolverInfo().m_splitImpulse = 1;
        dynamics->getSolverInfo().m_splitImpulsePenetrationThreshold = 0;
    }

    ~WorldImpl()
    {
        for (auto& b : rigidBodies)
            b->own.remove();
        for (auto& b : kinematicBodies)
            b->own.remove();
        // The members then go in reverse: bodies, geometries, the world,
        // solver, broadphase, dispatcher and configuration.
    }

    const Material& material(int index) const
    {
        if (index < 0 || index >= materialCount)
            return undefinedMaterial;
        return materials[static_cast<size_t>(index)];
    }

    void initBody(BodyCore& core, btScalar mass, const btVector3& inertia)
    {
        core.world = this;
        core.createdAtStep = stepCount;
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, &emptyShape, inertia);
        core.body = std::make_unique<btRigidBody>(info);
        core.body->setUserPointer(&core);
    }

    CapacityRecord capacities;
    btVector3 gravity;
    std::array<Material, materialCount> materials;
    long long stepCount = 0;  // sub-steps that advanced time

    std::unique_ptr<btDefaultCollisionConfiguration> configuration =
        std::make_unique<btDefaultCollisionConfiguration>();
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btBroadphaseInterface> broadphase = std::make_unique<btDbvtBroadphase>();
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver =
        std::make_unique<btSequentialImpulseConstraintSolver>();
    std::unique_ptr<DynamicsWorld> dynamics;
    btEmptyShape emptyShape;  // the shape of a body that has no geometry yet
    std::vector<std::unique_ptr<GeometryImpl>> geometries;
    std::vector<std::unique_ptr<KinematicImpl>> kinematicBodies;
    std::vector<std::unique_ptr<RigidImpl>> rigidBodies;
};

void BodyCore::insert()
{
    if (inWorld)
        return;
    world->dynamics->addRigidBody(body.get());
    inWorld = true;
}

void BodyCore::remove()
{
    if (!inWorld)
        return;
    world->dynamics->removeRigidBody(body.get());
    inWorld = false;
}

bool BodyCore::notYetStepped() const
{
    return world->stepCount == createdAtStep;
}

int BodyCore::materialIndex() const
{
    // A body of several geometries meets others with its first one's material.
    return geometries.empty() ? -1 : geometries.front()->material;
}

void BodyCore::rebuildShape()
{
    // Bullet caches a collision algorithm per pair and shape, so the body
    // leaves the world while its shape changes.
    const bool wasInWorld = inWorld;
    remove();
    // The old compound lives until the body points at its successor.
    std::unique_ptr<btCompoundShape> retired = std::move(compound);

    btCollisionShape* shape = &world->emptyShape;
    if (geometries.size() == 1) {
        shape = geometries.front()->shape.get();
    } else if (geometries.size() > 1) {
        compound = std::make_unique<btCompoundShape>();
        btTransform centred;
        centred.setIdentity();
        for (GeometryImpl* g : geometries)
            compound->addChildShape(centred, g->shape.get());
        shape = compound.get();
    }
    body->setCollisionShape(shape);

    // Continuous collision for a lone sphere: without it a fast ball passed
    // through a 2-unit box. The slightly smaller swept sphere leaves the
    // touching contact to the ordinary narrow phase.
    const bool ccd = !kinematic && geometries.size() == 1 && geometries.front()->sphere;
    const btScalar r = ccd ? geometries.front()->radius : btScalar(0);
    body->setCcdMotionThreshold(r);
    body->setCcdSweptSphereRadius(btScalar(0.9) * r);

    if (wasInWorld)
        insert();
}

void GeometryImpl::replaceShape(std::unique_ptr<btCollisionShape> next)
{
    // The old shape lives until the body no longer refers to it.
    std::unique_ptr<btCollisionShape> retired = std::move(shape);
    shape = std::move(next);
    owner->rebuildShape();
}

void RigidImpl::applyMassProps()
{
    // Changing between zero and non-zero mass changes the body's broadphase
    // group, so it is taken out and put back.
    const bool wasInWorld = own.inWorld;
    own.remove();
    own.body->setMassProps(mass, inertia);
    own.body->updateInertiaTensor();
    if (wasInWorld)
        own.insert();
    applyGravity();
}

void RigidImpl::applyGravity()
{
    // The force Bullet applies is mass x acceleration, so it is refreshed
    // whenever the mass or the switch changes.
    if (gravityOn) {
        own.body->setFlags(own.body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        own.body->setGravity(own.world->gravity);
    } else {
        // The flag keeps the switch off should the world's gravity be set again.
        own.body->setFlags(own.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        own.body->setGravity(btVector3(0, 0, 0));
    }
}

void KinematicImpl::applyPose()
{
    const float* m = pose.m;
    btTransform t;
    // Set element by element: btMatrix3x3::setRotation would normalise.
    t.getBasis().setValue(m[0], m[4], m[8], m[1], m[5], m[9], m[2], m[6], m[10]);
    t.setOrigin(btVector3(m[12], m[13], m[14]));
    btRigidBody& b = *own.body;
    b.setWorldTransform(t);
    if (own.notYetStepped()) {
        // Bullet derives a kinematic body's velocity from its last pose; the
        // first placement is not a jump from the origin.
        b.setInterpolationWorldTransform(t);
        b.setLinearVelocity(btVector3(0, 0, 0));
        b.setAngularVelocity(btVector3(0, 0, 0));
    }
    if (own.inWorld)
        own.world->dynamics->updateSingleAabb(&b);
}

const Material& contactMaterial(const btCollisionObject* object, Material& own)
{
    const auto* core = static_cast<const BodyCore*>(object->getUserPointer());
    if (core)
        return core->world->material(core->materialIndex());
    own = Material {static_cast<float>(object->getFriction()), static_cast<float>(object->getRestitution())};
    return own;
}

// A contact takes the smaller friction and the smaller restitution of its two
// materials; Bullet multiplies them. The table is read as the contact is made.
btScalar combinedFriction(const btCollisionObject* a, const btCollisionObject* b)
{
    Material ma, mb;
    return std::min(contactMaterial(a, ma).friction, contactMaterial(b, mb).friction);
}

btScalar combinedRestitution(const btCollisionObject* a, const btCollisionObject* b)
{
    Material ma, mb;
    return std::min(contactMaterial(a, ma).restitution, contactMaterial(b, mb).restitution);
}

void configureBullet()
{
    // A small breaking threshold, set before any body exists: at Bullet's
    // default a bounce of e = 0.8 came back anywhere between 0.63 and 0.90.
    gContactBreakingThreshold = btScalar(0.001);
    gCalculateCombinedFrictionCallback = &combinedFriction;
    gCalculateCombinedRestitutionCallback = &combinedRestitution;
}

int liveWorlds = 0;

WorldImpl& impl(PhysicsWorld* w)
{
    return *static_cast<WorldImpl*>(w);
}
const WorldImpl& impl(const PhysicsWorld* w)
{
    return *static_cast<const WorldImpl*>(w);
}
RigidImpl& impl(RigidBody* b)
{
    return *static_cast<RigidImpl*>(b);
}
const RigidImpl& impl(const RigidBody* b)
{
    return *static_cast<const RigidImpl*>(b);
}
KinematicImpl& impl(KinematicBody* b)
{
    return *static_cast<KinematicImpl*>(b);
}
const KinematicImpl& impl(const KinematicBody* b)
{
    return *static_cast<const KinematicImpl*>(b);
}
GeometryImpl& impl(Geometry* g)
{
    return *static_cast<GeometryImpl*>(g);
}

bool poolFull(size_t used, int32_t capacity)
{
    return static_cast<long long>(used) >= static_cast<long long>(capacity);
}

btVector3 toBullet(const Vector3& v)
{
    return btVector3(v.x, v.y, v.z);
}

Vector3 fromBullet(const btVector3& v)
{
    Vector3 out;
    out.x = static_cast<float>(v.x());
    out.y = static_cast<float>(v.y());
    out.z = static_cast<float>(v.z());
    return out;
}

}  // namespace physics_internal

using namespace physics_internal;

// ---- PhysicsWorld ----

PhysicsWorld* PhysicsWorld::create(
    const CapacityRecord* capacities, void* /*allocator*/, const Vector3* gravity)
{
    configureBullet();
    const CapacityRecord counts = capacities ? *capacities : CapacityRecord {};
    const btVector3 g = gravity ? toBullet(*gravity) : btVector3(0, 0, 0);
    WorldImpl* world = new (std::nothrow) WorldImpl(counts, g);
    if (!world)
        return nullptr;
    ++liveWorlds;
    return world;
}

void PhysicsWorld::destroy(PhysicsWorld* world)
{
    if (!world)
        return;
    delete &impl(world);
    --liveWorlds;
}

bool PhysicsWorld::defineMaterial(int index, float friction, float restitution)
{
    if (index < 0 || index >= materialCount)
        return false;
    impl(this).materials[static_cast<size_t>(index)] = Material {friction, restitution};
    return true;
}

RigidBody* PhysicsWorld::newRigidBody()
{
    WorldImpl& w = impl(this);
    if (poolFull(w.rigidBodies.size(), w.capacities.rigidBodiesCount))
        return nullptr;
    auto body = std::make_unique<RigidImpl>();
    w.initBody(body->own, body->mass, body->inertia);
    btRigidBody& b = *body->own.body;
    // Nothing falls asleep: resting balls must follow a floor that tilts later.
    b.setActivationState(DISABLE_DEACTIVATION);
    body->own.insert();
    body->applyGravity();
    w.rigidBodies.push_back(std::move(body));
    return w.rigidBodies.back().get();
}

KinematicBody* PhysicsWorld::newKinematicBody()
{
    WorldImpl& w = impl(this);
    auto body = std::make_unique<KinematicImpl>();
    body->own.kinematic = true;
    w.initBody(body->own, 0, btVector3(0, 0, 0));
    btRigidBody& b = *body->own.body;
    // Flagged before it enters the world, which files it by these flags.
    b.setCollisionFlags(b.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    b.setActivationState(DISABLE_DEACTIVATION);
    body->own.insert();
    w.kinematicBodies.push_back(std::move(body));
    return w.kinematicBodies.back().get();
}

void PhysicsWorld::step(float seconds, int subSteps, StepTimings* /*timings*/)
{
    WorldImpl& w = impl(this);
    if (subSteps < 1)
        subSteps = 1;  // a zero count would divide by zero
    const btScalar dt = btScalar(seconds) / subSteps;
    for (int i = 0; i < subSteps; ++i) {
        // maxSubSteps 0 makes Bullet run one step of exactly dt instead of
        // its fixed internal steps with time carried over.
        w.dynamics->stepSimulation(dt, 0);
        // Bullet skips a step of no time, and with it the kinematic bodies'
        // saved poses: such a step does not end a body's first placement.
        if (!btFuzzyZero(dt))
            ++w.stepCount;
        // Bullet's own angular damping scales with time; the kit's takes a
        // fixed share of the spin per sub-step.
        for (auto& body : w.rigidBodies) {
            if (body->rotationDamping == 0)
                continue;
            btRigidBody& b = *body->own.body;
            b.setAngularVelocity(b.getAngularVelocity() * (1 - body->rotationDamping));
        }
    }
}

int PhysicsWorld::rigidBodyCount() const
{
    return static_cast<int>(impl(this).rigidBodies.size());
}

int PhysicsWorld::kinematicBodyCount() const
{
    return static_cast<int>(impl(this).kinematicBodies.size());
}

int PhysicsWorld::geometryCount() const
{
    return static_cast<int>(impl(this).geometries.size());
}

int PhysicsWorld::liveWorldCount()
{
    return liveWorlds;
}

// ---- Geometry ----

void Geometry::makeBox(float x, float y, float z)
{
    GeometryImpl& g = impl(this);
    g.sphere = false;
    g.radius = 0;
    auto box = std::make_unique<btBoxShape>(btVector3(btScalar(x) / 2, btScalar(y) / 2, btScalar(z) / 2));
    // Sharp edges, as the sizes say: Bullet's margin of 0.04 rounds them, and
    // a ball pushed level into a wall's top edge came back with a vertical
    // speed of 0.2 times its horizontal one. A sphere keeps its own margin,
    // its radius, which the convex tests need.
    box->setMargin(0);
    g.replaceShape(std::move(box));
}

void Geometry::makeSphere(float diameter)
{
    GeometryImpl& g = impl(this);
    g.sphere = true;
    g.radius = btScalar(diameter) / 2;
    g.replaceShape(std::make_unique<btSphereShape>(g.radius));
}

void Geometry::useMaterial(int index)
{
    impl(this).material = index;
}

// ---- Body ----

Geometry* Body::attachGeometry()
{
    WorldImpl& w = *core->world;
    if (poolFull(w.geometries.size(), w.capacities.geometriesCount))
        return nullptr;
    w.geometries.push_back(std::make_unique<GeometryImpl>(core));
    GeometryImpl* g = w.geometries.back().get();
    core->geometries.push_back(g);
    core->rebuildShape();
    return g;
}

void Body::refreshBounds()
{
    if (core->inWorld)
        core->world->dynamics->updateSingleAabb(core->body.get());
}

// ---- RigidBody ----

void RigidBody::setInertiaDiagonal(const Vector3& diagonal)
{
    RigidImpl& b = impl(this);
    b.inertia = toBullet(diagonal);
    b.applyMassProps();
}

void RigidBody::assignMass(float mass)
{
    RigidImpl& b = impl(this);
    b.mass = mass;
    b.applyMassProps();
}

void RigidBody::setRotationDamping(float damping)
{
    impl(this).rotationDamping = std::fabs(btScalar(damping));
}

void RigidBody::setPosition(const Vector3& position)
{
    RigidImpl& b = impl(this);
    btRigidBody& body = *b.own.body;
    btTransform t = body.getWorldTransform();
    t.setOrigin(toBullet(position));
    body.setWorldTransform(t);
    body.setInterpolationWorldTransform(t);
    if (b.own.inWorld)
        b.own.world->dynamics->updateSingleAabb(&body);
}

void RigidBody::setGravityActive(int on)
{
    RigidImpl& b = impl(this);
    b.gravityOn = on != 0;
    b.applyGravity();
}

void RigidBody::addImpulse(const Vector3& impulse)
{
    btRigidBody& body = *impl(this).own.body;
    body.activate(true);
    body.applyCentralImpulse(toBullet(impulse));
}

BodyTransform RigidBody::readTransform() const
{
    const btTransform& t = impl(this).own.body->getWorldTransform();
    const btMatrix3x3& r = t.getBasis();
    BodyTransform out;
    for (int col = 0; col < 3; ++col) {
        for (int row = 0; row < 3; ++row)
            out.m[col * 4 + row] = static_cast<float>(r[row][col]);
        out.m[col * 4 + 3] = 0;
    }
    for (int i = 0; i < 3; ++i)
        out.m[12 + i] = static_cast<float>(t.getOrigin()[i]);
    out.m[15] = 1;
    return out;
}

Vector3 RigidBody::getVelocity() const
{
    return fromBullet(impl(this).own.body->getLinearVelocity());
}

Vector3 RigidBody::getAngularVelocity() const
{
    return fromBullet(impl(this).own.body->getAngularVelocity());
}

void RigidBody::setVelocity(const Vector3& velocity)
{
    btRigidBody& body = *impl(this).own.body;
    body.activate(true);
    body.setLinearVelocity(toBullet(velocity));
}

void RigidBody::setAngularVelocity(const Vector3& velocity)
{
    btRigidBody& body = *impl(this).own.body;
    body.activate(true);
    body.setAngularVelocity(toBullet(velocity));
}

// ---- KinematicBody ----

void KinematicBody::setPosition(const Vector3& position)
{
    KinematicImpl& b = impl(this);
    b.pose.m[12] = position.x;
    b.pose.m[13] = position.y;
    b.pose.m[14] = position.z;
    b.pose.m[15] = position.pad;
    b.applyPose();
}

BodyTransform KinematicBody::readTransform() const
{
    return impl(this).pose;
}

Quaternion KinematicBody::getOrientation() const
{
    const float* m = impl(this).pose.m;
    // r(row, col) of the column-major matrix.
    auto r = [m](int row, int col) { return double(m[col * 4 + row]); };
    const double trace = r(0, 0) + r(1, 1) + r(2, 2);
    double x, y, z, w;
    if (trace > 0) {
        const double s = std::sqrt(trace + 1) * 2;
        w = s / 4;
        x = (r(2, 1) - r(1, 2)) / s;
        y = (r(0, 2) - r(2, 0)) / s;
        z = (r(1, 0) - r(0, 1)) / s;
    } else if (r(0, 0) > r(1, 1) && r(0, 0) > r(2, 2)) {
        const double s = std::sqrt(1 + r(0, 0) - r(1, 1) - r(2, 2)) * 2;
        w = (r(2, 1) - r(1, 2)) / s;
        x = s / 4;
        y = (r(0, 1) + r(1, 0)) / s;
        z = (r(0, 2) + r(2, 0)) / s;
    } else if (r(1, 1) > r(2, 2)) {
        const double s = std::sqrt(1 + r(1, 1) - r(0, 0) - r(2, 2)) * 2;
        w = (r(0, 2) - r(2, 0)) / s;
        x = (r(0, 1) + r(1, 0)) / s;
        y = s / 4;
        z = (r(1, 2) + r(2, 1)) / s;
    } else {
        const double s = std::sqrt(1 + r(2, 2) - r(0, 0) - r(1, 1)) * 2;
        w = (r(1, 0) - r(0, 1)) / s;
        x = (r(0, 2) + r(2, 0)) / s;
        y = (r(1, 2) + r(2, 1)) / s;
        z = s / 4;
    }
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    const double sign = w < 0 ? -1 : 1;
    Quaternion q;
    q.x = static_cast<float>(sign * x / length);
    q.y = static_cast<float>(sign * y / length);
    q.z = static_cast<float>(sign * z / length);
    q.w = static_cast<float>(sign * w / length);
    return q;
}

void KinematicBody::setOrientation(const Quaternion& q)
{
    KinematicImpl& b = impl(this);
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    float* m = b.pose.m;
    m[0] = 1 - 2 * (y * y + z * z);
    m[1] = 2 * (x * y + z * w);
    m[2] = 2 * (x * z - y * w);
    m[3] = 0;
    m[4] = 2 * (x * y - z * w);
    m[5] = 1 - 2 * (x * x + z * z);
    m[6] = 2 * (y * z + x * w);
    m[7] = 0;
    m[8] = 2 * (x * z + y * w);
    m[9] = 2 * (y * z - x * w);
    m[10] = 1 - 2 * (x * x + y * y);
    m[11] = 0;
    b.applyPose();
}

// ---- helpers ----

Vector3 sphereInertia(float diameter, float mass)
{
    const double radius = double(diameter) / 2;
    const float moment = static_cast<float>(0.4 * double(mass) * radius * radius);
    Vector3 out;
    out.x = out.y = out.z = moment;
    return out;
}
