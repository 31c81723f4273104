// The physics kit, headless: scenes are built through the kit's operations,
// stepped with real Bullet and read back through the kit's transforms.
#include "physics/PhysicsWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float frame = 1.0f / 60;  // a typical display frame

Vector3 vec(float x, float y, float z)
{
    Vector3 v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

CapacityRecord capacities(int rigid, int kinematic)
{
    const int n = rigid + kinematic;
    return CapacityRecord {rigid, kinematic, 0, 50, n * (n - 1) / 2, n, 0, 100, 2000, 100, 0, -1};
}

// A world released at the end of the test, whatever the test did.
struct World {
    World(int rigid, int kinematic, Vector3 gravity = vec(0, -10, 0))
    {
        const CapacityRecord record = capacities(rigid, kinematic);
        world = PhysicsWorld::create(&record, nullptr, &gravity);
    }
    ~World() { PhysicsWorld::destroy(world); }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The ball sequence of the scenes.
    RigidBody* ball(float diameter, float mass, Vector3 position, int material = 1, float damping = 0.01f)
    {
        RigidBody* body = world->newRigidBody();
        Geometry* g = body->attachGeometry();
        g->makeSphere(diameter);
        g->useMaterial(material);
        body->refreshBounds();
        body->setInertiaDiagonal(sphereInertia(diameter, mass));
        body->assignMass(mass);
        body->setRotationDamping(damping);
        body->setPosition(position);
        return body;
    }

    // The box sequence of the scenes.
    KinematicBody* box(Vector3 size, Vector3 position, int material = 0)
    {
        KinematicBody* body = world->newKinematicBody();
        Geometry* g = body->attachGeometry();
        g->makeBox(size.x, size.y, size.z);
        g->useMaterial(material);
        body->refreshBounds();
        body->setPosition(position);
        return body;
    }

    void run(int frames, float seconds = frame)
    {
        for (int i = 0; i < frames; ++i)
            world->step(seconds, 1);
    }

    PhysicsWorld* world = nullptr;
};

Vector3 positionOf(const BodyTransform& t)
{
    return vec(t.m[12], t.m[13], t.m[14]);
}
Vector3 positionOf(const RigidBody* b)
{
    return positionOf(b->readTransform());
}

// The labyrinth's board and balls as its scene builds them.
struct Labyrinth : World {
    Labyrinth()
        : World(2, 6)
    {
        world->defineMaterial(0, 0.5f, 0.5f);
        world->defineMaterial(1, 0.5f, 0.5f);
        ball1 = ball(0.8f, 10, vec(0, -5.6f, -15));
        ball2 = ball(0.8f, 10, vec(0, -5.6f, -10));
        floorBody = world->newKinematicBody();
        for (KinematicBody*& w : walls)
            w = world->newKinematicBody();
        shape(floorBody, vec(20, 2, 20), vec(0, -7, -10));
        shape(walls[0], vec(1, 6, 20), vec(10, -6, -10));
        shape(walls[1], vec(1, 6, 20), vec(-10, -6, -10));
        shape(walls[2], vec(20, 6, 1), vec(0, -6, -20));
        shape(walls[3], vec(20, 6, 1), vec(0, -6, 0));
    }

    static void shape(KinematicBody* body, Vector3 size, Vector3 position)
    {
        Geometry* g = body->attachGeometry();
        g->makeBox(size.x, size.y, size.z);
        g->useMaterial(0);
        body->refreshBounds();
        body->setPosition(position);
    }

    // One frame of the board tilt: the orientation read, the step added to
    // its vector part, written back unnormalised.
    void tilt(Vector3 tiltStep)
    {
        Quaternion q = floorBody->getOrientation();
        q.x += tiltStep.x;
        q.y += tiltStep.y;
        q.z += tiltStep.z;
        floorBody->setOrientation(q);
    }

    RigidBody* ball1 = nullptr;
    RigidBody* ball2 = nullptr;
    KinematicBody* floorBody = nullptr;
    KinematicBody* walls[4] = {};
};

// ---- set-up operations ----

TEST(SphereInertia, GivesTheSolidSphereDiagonal)
{
    struct Case {
        float diameter, mass, expected;
    };
    const Case cases[] = {{0.8f, 10, 0.64f}, {1.0f, 100, 10}, {0.5f, 10, 0.25f}, {0, 10, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "diameter " << c.diameter << " mass " << c.mass);
        const Vector3 d = sphereInertia(c.diameter, c.mass);
        EXPECT_FLOAT_EQ(d.x, c.expected);
        EXPECT_FLOAT_EQ(d.y, c.expected);
        EXPECT_FLOAT_EQ(d.z, c.expected);
    }
}

TEST(PhysicsWorld, DefineMaterialAcceptsOnlyTheTableRange)
{
    World w(1, 1);
    const struct {
        int index;
        bool accepted;
    } cases[] = {
        {-1, false}, {0, true}, {1, true}, {255, true}, {256, false}, {INT_MIN, false}, {INT_MAX, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(w.world->defineMaterial(c.index, 0.3f, 0.7f), c.accepted);
    }
}

TEST(PhysicsWorld, RigidBodyPoolGivesNullWhenUsedUp)
{
    World w(2, 1);
    EXPECT_NE(w.world->newRigidBody(), nullptr);
    EXPECT_NE(w.world->newRigidBody(), nullptr);
    EXPECT_EQ(w.world->newRigidBody(), nullptr);
    EXPECT_EQ(w.world->rigidBodyCount(), 2);
}

TEST(PhysicsWorld, KinematicBodiesAreNotHeldToTheirCount)
{
    World w(0, 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(w.world->newKinematicBody(), nullptr);
    EXPECT_EQ(w.world->kinematicBodyCount(), 3);
}

TEST(Body, AttachGeometryGivesNullOnceThePoolIsOut)
{
    const CapacityRecord record {2, 2, 0, 50, 6, 3, 0, 100, 2000, 100, 0, -1};
    const Vector3 g = vec(0, -10, 0);
    PhysicsWorld* world = PhysicsWorld::create(&record, nullptr, &g);
    RigidBody* ball = world->newRigidBody();
    KinematicBody* box = world->newKinematicBody();
    // The pool is shared by both kinds of body.
    EXPECT_NE(ball->attachGeometry(), nullptr);
    EXPECT_NE(box->attachGeometry(), nullptr);
    EXPECT_NE(box->attachGeometry(), nullptr);
    EXPECT_EQ(ball->attachGeometry(), nullptr);
    EXPECT_EQ(world->newKinematicBody()->attachGeometry(), nullptr);
    EXPECT_EQ(world->geometryCount(), 3);
    world->step(frame);  // a world with a body left without geometry still steps
    PhysicsWorld::destroy(world);
}

TEST(PhysicsWorld, MissingOrNegativeCapacitiesGiveEmptyPools)
{
    const CapacityRecord negative {-1, 0, 0, 0, 0, -5, 0, 0, 0, 0, 0, -1};
    const Vector3 g = vec(0, -10, 0);
    for (const CapacityRecord* record : {&negative, static_cast<const CapacityRecord*>(nullptr)}) {
        SCOPED_TRACE(record ? "negative counts" : "no record");
        PhysicsWorld* world = PhysicsWorld::create(record, nullptr, record ? &g : nullptr);
        ASSERT_NE(world, nullptr);
        EXPECT_EQ(world->newRigidBody(), nullptr);
        EXPECT_EQ(world->newKinematicBody()->attachGeometry(), nullptr);
        world->step(frame);
        PhysicsWorld::destroy(world);
    }
}

TEST(PhysicsWorld, CreateCopiesTheCallersRecords)
{
    PhysicsWorld* world;
    {
        CapacityRecord record = capacities(1, 0);
        Vector3 gravity = vec(0, -10, 0);
        world = PhysicsWorld::create(&record, nullptr, &gravity);
        record.rigidBodiesCount = 0;
        gravity.y = 0;
    }
    RigidBody* b = world->newRigidBody();
    ASSERT_NE(b, nullptr);
    world->step(0.5f);
    EXPECT_FLOAT_EQ(b->getVelocity().y, -5);
    PhysicsWorld::destroy(world);
}

TEST(PhysicsWorld, DestroyReleasesEveryWorldAndIgnoresNull)
{
    const int before = PhysicsWorld::liveWorldCount();
    PhysicsWorld::destroy(nullptr);
    EXPECT_EQ(PhysicsWorld::liveWorldCount(), before);
    // Full scenes made and released over and over; LeakSanitizer checks the
    // memory in the sanitizer build.
    for (int i = 0; i < 1000; ++i) {
        Labyrinth scene;
        EXPECT_EQ(PhysicsWorld::liveWorldCount(), before + 1);
        scene.run(2);
        scene.tilt(vec(0.0005f, 0, 0));
        scene.run(1);
    }
    EXPECT_EQ(PhysicsWorld::liveWorldCount(), before);
}

TEST(RigidBody, StartsAtRestWithGravityOnAndPadsSet)
{
    World w(1, 0);
    RigidBody* b = w.world->newRigidBody();
    const BodyTransform t = b->readTransform();
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(t.m[i], identity[i]) << "element " << i;
    EXPECT_EQ(b->getVelocity().y, 0);
    w.run(1, 0.1f);
    EXPECT_LT(b->getVelocity().y, 0);
}

TEST(RigidBody, PartlyConfiguredBodiesLeaveTheWorldSound)
{
    // Bodies without geometry, mass or inertia, stepped next to a full ball.
    World w(4, 1);
    w.world->defineMaterial(0, 0.5f, 0.5f);
    w.box(vec(10, 1, 10), vec(0, -0.5f, 0));
    RigidBody* bare = w.world->newRigidBody();
    RigidBody* shaped = w.world->newRigidBody();
    shaped->attachGeometry()->makeSphere(1);
    shaped->setPosition(vec(2, 3, 0));
    RigidBody* massless = w.world->newRigidBody();
    massless->attachGeometry();
    massless->setInertiaDiagonal(vec(1, 1, 1));
    massless->setPosition(vec(-2, 3, 0));
    RigidBody* ball = w.ball(1, 10, vec(0, 0.5f, 0), 0);
    w.run(200);
    for (RigidBody* b : {bare, shaped, massless, ball}) {
        const Vector3 p = positionOf(b);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    }
    EXPECT_NEAR(positionOf(shaped).y, 0.5f, 0.01f);  // default mass, resting on the box
    EXPECT_NEAR(positionOf(ball).y, 0.5f, 1e-3f);
}

TEST(Body, SecondGeometryJoinsTheBodysShape)
{
    World w(1, 2);
    w.world->defineMaterial(0, 0.5f, 0.0f);
    w.box(vec(10, 1, 10), vec(0, -0.5f, 0));
    RigidBody* b = w.ball(0.5f, 1, vec(0, 2, 0), 0);
    b->attachGeometry()->makeSphere(2);  // the larger sphere decides where it rests
    b->refreshBounds();
    w.run(300);
    EXPECT_NEAR(positionOf(b).y, 1.0f, 0.01f);
}

// ---- step ----

TEST(PhysicsWorld, StepRunsTheGivenNumberOfEqualSubSteps)
{
    // Free fall from rest: after n sub-steps of h the drop is g h^2 n(n+1)/2.
    struct Case {
        float seconds;
        int subSteps;
        float drop;
    };
    const Case cases[] = {{1, 1, 10}, {1, 10, 5.5f}, {0.5f, 4, 1.5625f}, {0.25f, 0, 0.625f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s in " << c.subSteps);
        World w(1, 0);
        RigidBody* b = w.ball(1, 1, vec(0, 0, 0));
        w.world->step(c.seconds, c.subSteps);
        EXPECT_NEAR(positionOf(b).y, -c.drop, 1e-5f);
        EXPECT_NEAR(b->getVelocity().y, -10 * c.seconds, 1e-5f);
    }
}

TEST(PhysicsWorld, StepAdvancesExactlyTheGivenTime)
{
    World w(1, 0, vec(0, 0, 0));
    RigidBody* b = w.ball(1, 1, vec(0, 0, 0), 1, 0);
    b->setVelocity(vec(3, 0, 0));
    float total = 0;
    for (float dt : {0.013f, 0.022222223f, 0.0178f, 0.001f}) {
        w.world->step(dt, 1);
        total += dt;
    }
    EXPECT_NEAR(positionOf(b).x, 3 * total, 1e-6f);
}

TEST(RigidBody, RotationDampingTakesItsShareOfTheSpinPerSubStep)
{
    struct Case {
        float damping;
        int steps, subSteps;
    };
    const Case cases[] = {{0.01f, 1, 1}, {0.01f, 50, 1}, {-0.01f, 50, 1}, {0.1f, 3, 4}, {0, 20, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "d " << c.damping << ", " << c.steps << " x " << c.subSteps);
        World w(1, 0, vec(0, 0, 0));
        RigidBody* b = w.ball(0.8f, 10, vec(0, 0, 0), 1, c.damping);
        b->setAngularVelocity(vec(0, 4, 2));
        for (int i = 0; i < c.steps; ++i)
            w.world->step(frame, c.subSteps);
        const double factor = std::pow(1.0 - std::fabs(c.damping), double(c.steps) * c.subSteps);
        const Vector3 spin = b->getAngularVelocity();
        EXPECT_NEAR(spin.x, 0, 1e-6);
        EXPECT_NEAR(spin.y, 4 * factor, 1e-5);
        EXPECT_NEAR(spin.z, 2 * factor, 1e-5);
    }
}

// ---- impulse and gravity switch ----

TEST(RigidBody, ImpulseChangesVelocityByImpulseOverMassAndLeavesSpin)
{
    World w(1, 0);
    RigidBody* heavy = w.ball(1.0f, 100, vec(0, 5, -20));
    heavy->setAngularVelocity(vec(0.5f, -1, 2));
    heavy->addImpulse(vec(1000, 0, 0));
    EXPECT_EQ(heavy->getVelocity().x, 10);
    EXPECT_EQ(heavy->getVelocity().y, 0);
    EXPECT_EQ(heavy->getVelocity().z, 0);
    heavy->addImpulse(vec(1000, 0, -1000));
    EXPECT_EQ(heavy->getVelocity().x, 20);
    EXPECT_EQ(heavy->getVelocity().z, -10);
    const Vector3 spin = heavy->getAngularVelocity();
    EXPECT_EQ(spin.x, 0.5f);
    EXPECT_EQ(spin.y, -1);
    EXPECT_EQ(spin.z, 2);
}

TEST(RigidBody, MassAndInertiaMayComeInEitherOrder)
{
    World w(2, 0);
    RigidBody* massFirst = w.world->newRigidBody();
    massFirst->attachGeometry()->makeSphere(1);
    massFirst->assignMass(100);
    massFirst->setInertiaDiagonal(sphereInertia(1, 100));
    RigidBody* inertiaFirst = w.ball(1, 100, vec(5, 0, 0));
    for (RigidBody* b : {massFirst, inertiaFirst}) {
        b->addImpulse(vec(0, 0, 1000));
        EXPECT_EQ(b->getVelocity().z, 10);
    }
    w.run(1, 0.5f);
    EXPECT_FLOAT_EQ(massFirst->getVelocity().y, -5);  // gravity acts on the real mass
    EXPECT_FLOAT_EQ(inertiaFirst->getVelocity().y, -5);
}

TEST(RigidBody, GravitySwitchKeepsPositionAndVelocity)
{
    World w(1, 0);
    RigidBody* b = w.ball(1, 100, vec(0, 100, 0), 1, 0);
    w.run(30);
    const Vector3 p0 = positionOf(b), v0 = b->getVelocity();
    ASSERT_LT(v0.y, -4);

    b->setGravityActive(0);
    EXPECT_EQ(positionOf(b).y, p0.y);
    EXPECT_EQ(b->getVelocity().y, v0.y);
    w.run(30);
    EXPECT_FLOAT_EQ(b->getVelocity().y, v0.y);  // no longer speeds up
    EXPECT_NEAR(positionOf(b).y, p0.y + v0.y * 0.5f, 1e-4f);

    b->setGravityActive(7);  // any non-zero value is on
    w.run(30);
    EXPECT_NEAR(b->getVelocity().y, v0.y - 5, 1e-4f);
}

TEST(RigidBody, BallHangingStillFallsWhenGravityReturns)
{
    // Seconds without motion put a Bullet body to sleep unless told otherwise.
    World w(1, 0);
    RigidBody* b = w.ball(1, 100, vec(0, 5, -20));
    b->setGravityActive(0);
    w.run(300);
    EXPECT_EQ(positionOf(b).y, 5);
    b->setGravityActive(1);
    w.run(6);
    EXPECT_NEAR(b->getVelocity().y, -1, 1e-4f);
}

TEST(RigidBody, GravityOffSurvivesMassChanges)
{
    World w(1, 0);
    RigidBody* b = w.world->newRigidBody();
    b->setGravityActive(0);
    b->setInertiaDiagonal(vec(2, 2, 2));
    b->assignMass(5);
    w.run(10);
    EXPECT_EQ(b->getVelocity().y, 0);
    EXPECT_EQ(positionOf(b).y, 0);
}

// ---- contacts ----

// A box sliding on a floor stops after v^2 / (2 mu g) with the smaller of the
// two frictions.
TEST(PhysicsWorld, ContactTakesTheSmallerFriction)
{
    struct Case {
        float floorFriction, boxFriction, expected;
    };
    const Case cases[] = {{0.4f, 0.2f, 0.2f}, {0.2f, 0.4f, 0.2f}, {0.5f, 0.5f, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.floorFriction << " against " << c.boxFriction);
        World w(1, 1);
        w.world->defineMaterial(0, c.floorFriction, 0);
        w.world->defineMaterial(1, c.boxFriction, 0);
        w.box(vec(200, 2, 20), vec(0, -1, 0), 0);
        RigidBody* slider = w.world->newRigidBody();
        Geometry* g = slider->attachGeometry();
        g->makeBox(1, 1, 1);
        g->useMaterial(1);
        slider->refreshBounds();
        slider->setInertiaDiagonal(vec(1000, 1000, 1000));  // slides, does not tip
        slider->assignMass(1);
        slider->setPosition(vec(0, 0.5f, 0));
        w.run(30);  // settle
        const float x0 = positionOf(slider).x;
        slider->setVelocity(vec(4, 0, 0));
        w.run(600);
        EXPECT_NEAR(slider->getVelocity().x, 0, 1e-3f);
        const float ideal = 16 / (2 * c.expected * 10);
        EXPECT_NEAR(positionOf(slider).x - x0, ideal, 0.05f * ideal);
    }
}

// The heavy ball of the bouncing-balls scene dropped on its floor: each bounce
// leaves with e times the speed it came in with, so the heights go by e^2,
// whatever the frame length.
TEST(PhysicsWorld, ContactTakesTheSmallerRestitution)
{
    struct Case {
        float floorRestitution, ballRestitution, expected, frameTime, height;
    };
    const Case cases[] = {
        {0.8f, 1.0f, 0.8f, frame, 9.5f},
        {0.8f, 1.0f, 0.8f, 0.01f, 9.5f},
        {0.8f, 1.0f, 0.8f, 0.01f, 3.0f},
        {0.8f, 1.0f, 0.8f, 1.0f / 45, 3.0f},
        {0.5f, 0.8f, 0.5f, frame, 9.5f},
        {1.0f, 0.6f, 0.6f, frame, 9.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.floorRestitution << " against " << c.ballRestitution
                                        << ", frame " << c.frameTime << ", from " << c.height);
        World w(1, 1);
        w.world->defineMaterial(0, 0.4f, c.floorRestitution);
        w.world->defineMaterial(1, 0.2f, c.ballRestitution);
        w.box(vec(50, 2, 50), vec(0, -6, -20));  // top face at y = -5
        RigidBody* ball = w.ball(1.0f, 100, vec(0, -4.5f + c.height, -20));
        std::vector<float> peaks;
        float top = -1e9f, previousY = positionOf(ball).y;
        bool rising = false;
        for (int i = 0; i < 3000 && peaks.size() < 3; ++i) {
            w.run(1, c.frameTime);
            const float y = positionOf(ball).y;
            if (y > previousY) {
                rising = true;
                top = std::max(top, y);
            } else if (rising) {
                peaks.push_back(top + 4.5f);  // the lowest point above the floor
                rising = false;
                top = -1e9f;
            }
            previousY = y;
        }
        ASSERT_EQ(peaks.size(), 3u);
        // Bounces lower than a unit are left out: there the frame's length
        // is no longer small against the time in the air.
        float ideal = c.height;
        for (float peak : peaks) {
            ideal *= c.expected * c.expected;
            if (ideal < 1)
                break;
            EXPECT_NEAR(peak, ideal, 0.04f * ideal);
        }
    }
}

TEST(Geometry, MaterialOutsideTheTableActsAsAnUndefinedEntry)
{
    // Undefined entries do not bounce; indices outside 0..255 read none of
    // the table's memory.
    for (int index : {-1, 256, 100000, 17}) {
        SCOPED_TRACE(index);
        World w(1, 1);
        w.world->defineMaterial(0, 0.5f, 1.0f);
        w.box(vec(10, 2, 10), vec(0, -1, 0));
        RigidBody* ball = w.ball(1, 1, vec(0, 3, 0), index);
        float highest = 0;
        for (int i = 0; i < 120; ++i) {
            w.run(1);
            if (ball->getVelocity().y > 0)
                highest = std::max(highest, positionOf(ball).y);
        }
        EXPECT_LT(highest, 0.6f);
        EXPECT_NEAR(positionOf(ball).y, 0.5f, 1e-3f);
    }
}

TEST(PhysicsWorld, FastBallDoesNotPassThroughABox)
{
    for (float speed : {100.0f, 1000.0f}) {
        SCOPED_TRACE(speed);
        World w(1, 1, vec(0, 0, 0));
        w.world->defineMaterial(0, 0.4f, 0.5f);
        w.world->defineMaterial(1, 0.4f, 0.5f);
        w.box(vec(2, 2, 40), vec(10, 0, 0));  // the near face at x = 9
        RigidBody* ball = w.ball(0.8f, 10, vec(0, 0, 0));
        ball->setVelocity(vec(speed, 0, 0));
        for (int i = 0; i < 10; ++i) {
            w.run(1, 1.0f / 45);
            EXPECT_LT(positionOf(ball).x, 9 - 0.4f + 0.05f) << "after step " << i;
        }
        EXPECT_LT(ball->getVelocity().x, 0);  // it came back
        EXPECT_NEAR(ball->getVelocity().x, -0.5f * speed, 0.1f * speed);
    }
}

// ---- at the frame times of people's machines ----
// A display at 120 or 60 Hz, a slow machine at the 1/45 s cap, and the test
// machine's short frames.

class FrameTime : public testing::TestWithParam<float> {
protected:
    float dt() const { return GetParam(); }
    int steps(float seconds) const { return static_cast<int>(std::lround(seconds / dt())); }
};

INSTANTIATE_TEST_SUITE_P(Displays, FrameTime, testing::Values(1.0f / 45, 1.0f / 60, 1.0f / 120, 1.0f / 500),
    [](const testing::TestParamInfo<float>& step) {
        return "Step1over" + std::to_string(std::lround(1 / step.param));
    });

float speedOf(const RigidBody* ball)
{
    const Vector3 v = ball->getVelocity();
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// A rolling solid sphere keeps 1 - 2d/7 of its speed per sub-step when d of
// its spin is damped away: the spin holds 2/7 of the momentum about the
// contact point. The billiard's ball and cloth.
TEST_P(FrameTime, RollingBallSlowsByTheDampedShareOfItsSpin)
{
    for (float start : {2.0f, 0.1f}) {
        SCOPED_TRACE(testing::Message() << "from " << start << " units/s");
        World w(1, 1);
        w.world->defineMaterial(0, 0.4f, 0.5f);
        w.world->defineMaterial(1, 0.4f, 0.5f);
        w.box(vec(400, 1, 40), vec(0, -5.5f, -20));
        RigidBody* ball = w.ball(0.8f, 10, vec(-150, -4.6f, -20));
        ball->setVelocity(vec(start, 0, 0));
        ball->setAngularVelocity(vec(0, 0, -start / 0.4f));
        w.run(steps(0.25f), dt());

        const float first = speedOf(ball);
        float previous = first;
        for (int quarter = 1; quarter <= 16; ++quarter) {
            w.run(steps(0.25f), dt());
            EXPECT_LE(speedOf(ball), previous) << "after " << quarter << " quarters of a second";
            previous = speedOf(ball);
        }
        const double expected = steps(4) * std::log(1 - 2 * 0.01 / 7);
        EXPECT_NEAR(std::log(previous / first), expected, 0.1 * std::fabs(expected));
    }
}

// The bouncing balls' heavy ball on the floor at restitution 0.8 comes back
// to 0.64 of each height, from 8 units down to a tenth of a unit.
TEST_P(FrameTime, BounceReturnsRestitutionSquaredOfEachHeight)
{
    World w(1, 1);
    w.world->defineMaterial(0, 0.4f, 0.8f);
    w.world->defineMaterial(1, 0.2f, 1.0f);
    w.box(vec(50, 2, 50), vec(0, -6, -20));  // top face at y = -5
    RigidBody* ball = w.ball(1.0f, 100, vec(0, -4.5f + 8, -20));
    std::vector<float> heights {8};
    float previousVy = 0;
    for (int i = 0; i < steps(30) && heights.back() >= 0.1f; ++i) {
        w.run(1, dt());
        const float vy = ball->getVelocity().y;
        if (previousVy > 0 && vy <= 0)  // the top of a bounce, to within a step
            heights.push_back(positionOf(ball).y + 4.5f + vy * vy / 20);
        previousVy = vy;
    }
    ASSERT_LT(heights.back(), 0.1f);
    for (size_t i = 1; i < heights.size(); ++i)
        EXPECT_NEAR(heights[i] / heights[i - 1], 0.64f, 0.025f) << "bounce " << i << " from " << heights[i - 1];
}

// The heavy ball of the bouncing balls, weightless with its centre level with
// the top of a wall, pushed at the wall: box edges are sharp, so it comes
// back level instead of being thrown upwards off a rounded edge.
TEST_P(FrameTime, BallPushedLevelIntoATopEdgeComesBackLevel)
{
    World w(1, 1);
    w.world->defineMaterial(0, 0.4f, 0.8f);
    w.world->defineMaterial(1, 0.2f, 1.0f);
    w.box(vec(1, 10, 10), vec(5.5f, 0, -20));  // top face at y = 5
    RigidBody* ball = w.ball(1.0f, 100, vec(0, 5, -20));
    ball->setGravityActive(0);
    ball->addImpulse(vec(1000, 0, 0));
    w.run(steps(1), dt());
    const Vector3 v = ball->getVelocity();
    EXPECT_NEAR(v.x, -8, 0.1f);
    EXPECT_LT(std::fabs(v.y), 0.05f * std::fabs(v.x));
}

TEST_P(FrameTime, BallAtRestStaysPut)
{
    World w(1, 1);
    w.world->defineMaterial(0, 0.4f, 0.5f);
    w.world->defineMaterial(1, 0.4f, 0.5f);
    w.box(vec(20, 1, 40), vec(0, -5.5f, -20));
    RigidBody* ball = w.ball(0.8f, 10, vec(0, -4.6f, -20));
    w.run(steps(20), dt());
    const Vector3 p = positionOf(ball);
    EXPECT_NEAR(p.x, 0, 1e-4f);
    EXPECT_NEAR(p.y, -4.6f, 1e-4f);
    EXPECT_NEAR(p.z, -20, 1e-4f);
    EXPECT_LT(speedOf(ball), 1e-4f);
}

// ---- the labyrinth's board ----

TEST(PhysicsWorld, LabyrinthBallsRestOnTheLevelFloor)
{
    Labyrinth scene;
    for (int i = 0; i < 1000; ++i) {
        scene.tilt(vec(0, 0, 0));  // every frame writes the orientation back
        scene.run(1);
    }
    const Vector3 p1 = positionOf(scene.ball1), p2 = positionOf(scene.ball2);
    EXPECT_NEAR(p1.y, -5.6f, 1e-4f);
    EXPECT_NEAR(p2.y, -5.6f, 1e-4f);
    EXPECT_NEAR(p1.x, 0, 1e-4f);
    EXPECT_NEAR(p1.z, -15, 1e-4f);
    EXPECT_NEAR(p2.x, 0, 1e-4f);
    EXPECT_NEAR(p2.z, -10, 1e-4f);
}

TEST(PhysicsWorld, LabyrinthBallRollsToTheWallOfATippedFloor)
{
    Labyrinth scene;
    scene.run(300);  // long enough at rest that a sleeping body would doze off
    // Tip the floor towards +x (the d key) for 30 frames, then hold it.
    for (int i = 0; i < 30; ++i) {
        scene.tilt(vec(0, 0, -0.0005f));
        scene.run(1);
    }
    for (int i = 0; i < 60 * 30; ++i) {
        scene.tilt(vec(0, 0, 0));
        scene.run(1);
    }
    for (RigidBody* ball : {scene.ball1, scene.ball2}) {
        EXPECT_NEAR(positionOf(ball).x, 9.1f, 0.01f);
        EXPECT_NEAR(ball->getVelocity().x, 0, 1e-3f);
    }
}

// ---- kinematic bodies ----

TEST(KinematicBody, FirstPlacementIsNotAMotion)
{
    // A box placed far above the origin before its first real step would
    // otherwise fling the ball lying on it. A step of no time moves nothing,
    // so a placement after one is still the first.
    for (float earlierStep : {-1.0f, 0.0f}) {
        SCOPED_TRACE(earlierStep < 0 ? "no step before the placement" : "a zero-length step before it");
        World w(1, 1);
        w.world->defineMaterial(0, 0.5f, 0.5f);
        w.world->defineMaterial(1, 0.5f, 0.5f);
        KinematicBody* box = w.world->newKinematicBody();
        Geometry* g = box->attachGeometry();
        g->makeBox(4, 2, 4);
        box->refreshBounds();
        if (earlierStep >= 0)
            w.world->step(earlierStep, 1);
        box->setPosition(vec(0, 50, 0));
        RigidBody* ball = w.ball(1, 1, vec(0, 51.5f, 0));
        w.run(1);
        EXPECT_NEAR(ball->getVelocity().y, 0, 0.2f);
        w.run(60);
        EXPECT_NEAR(positionOf(ball).y, 51.5f, 1e-3f);
    }
}

TEST(KinematicBody, MovingBoxCarriesWhatLiesOnIt)
{
    World w(1, 1);
    w.world->defineMaterial(0, 0.5f, 0.0f);
    w.world->defineMaterial(1, 0.5f, 0.0f);
    KinematicBody* lift = w.box(vec(4, 2, 4), vec(0, -1, 0));
    RigidBody* ball = w.ball(1, 1, vec(0, 0.5f, 0));
    w.run(10);
    // Up by 0.01 per frame: 0.6 units per second.
    for (int i = 1; i <= 120; ++i) {
        lift->setPosition(vec(0, -1 + 0.01f * i, 0));
        w.run(1);
    }
    EXPECT_NEAR(ball->getVelocity().y, 0.6f, 0.05f);
    EXPECT_NEAR(positionOf(ball).y, 0.5f + 1.2f, 0.02f);
}

// ---- orientation ----

TEST(KinematicBody, StartsWithTheIdentityTransform)
{
    World w(0, 1);
    KinematicBody* b = w.world->newKinematicBody();
    const BodyTransform t = b->readTransform();
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(t.m[i], identity[i]) << "element " << i;
    const Quaternion q = b->getOrientation();
    EXPECT_EQ(q.x, 0);
    EXPECT_EQ(q.y, 0);
    EXPECT_EQ(q.z, 0);
    EXPECT_EQ(q.w, 1);
}

TEST(KinematicBody, SetOrientationBuildsTheMatrixUnnormalised)
{
    World w(0, 1);
    KinematicBody* b = w.world->newKinematicBody();
    Vector3 at = vec(0, -7, -10);
    at.pad = 3;
    b->setPosition(at);
    Quaternion q;
    q.x = -0.0005f;
    b->setOrientation(q);

    const BodyTransform t = b->readTransform();
    const float expected[16] = {1, 0, 0, 0,  // x axis
        0, 0.9999995f, -0.001f, 0,           // y axis
        0, 0.001f, 0.9999995f, 0,            // z axis
        0, -7, -10, 3};                      // position kept
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(t.m[i], expected[i]) << "element " << i;

    // An unnormalised quaternion goes into the formula as it is.
    Quaternion big;
    big.w = 2;
    big.x = 1;
    b->setOrientation(big);
    const BodyTransform s = b->readTransform();
    EXPECT_FLOAT_EQ(s.m[5], -1);  // 1 - 2 x^2
    EXPECT_FLOAT_EQ(s.m[6], 4);   // 2 x w
    EXPECT_FLOAT_EQ(s.m[9], -4);  // -2 x w
}

TEST(KinematicBody, GetOrientationIsUnitLengthWithWNotNegative)
{
    const float h = std::sqrt(0.5f);
    struct Case {
        Quaternion set, expected;
    };
    const Case cases[] = {
        {{0, 0, 0, 1}, {0, 0, 0, 1}},
        {{0, 0, 0, -1}, {0, 0, 0, 1}},
        {{0, 0, 0, 2}, {0, 0, 0, 1}},
        {{-0.0005f, 0, 0, 1}, {-0.0005f, 0, 0, 1}},
        {{0, -h, 0, -h}, {0, h, 0, h}},  // negated whole
        {{1, 0, 0, 0}, {1, 0, 0, 0}},    // half a turn: w = 0
        {{0, 1, 0, 0}, {0, 1, 0, 0}},
        {{0, 0, 1, 0}, {0, 0, 1, 0}},
        {{0.5f, -0.5f, 0.5f, 0.5f}, {0.5f, -0.5f, 0.5f, 0.5f}},
    };
    World w(0, 1);
    KinematicBody* b = w.world->newKinematicBody();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.set.x << " " << c.set.y << " " << c.set.z << " " << c.set.w);
        b->setOrientation(c.set);
        const Quaternion q = b->getOrientation();
        EXPECT_NEAR(q.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(q.y, c.expected.y, 1e-6f);
        EXPECT_NEAR(q.z, c.expected.z, 1e-6f);
        EXPECT_NEAR(q.w, c.expected.w, 1e-6f);
        EXPECT_GE(q.w, 0);
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1, 1e-6f);
    }
}

TEST(KinematicBody, HundredTiltFramesTurnTheFloorAboutATenthOfARadian)
{
    Labyrinth scene;
    for (int i = 0; i < 100; ++i) {
        scene.tilt(vec(-0.0005f, 0, 0));
        scene.run(1);
    }
    const BodyTransform t = scene.floorBody->readTransform();
    const float angle = std::atan2(-t.m[6], t.m[5]);  // the y axis turned towards -z
    EXPECT_NEAR(angle, 0.1f, 0.002f);
    EXPECT_NEAR(t.m[13], -7, 1e-6f);  // about its own centre
    EXPECT_NEAR(t.m[14], -10, 1e-6f);
    for (KinematicBody* wall : scene.walls)
        EXPECT_EQ(wall->readTransform().m[0], 1);
}

}  // namespace
