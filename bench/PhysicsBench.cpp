// PhysicsWorld::step against bare Bullet doing the same work: each program's
// scene for three seconds of 60 Hz frames (the labyrinth with its floor
// tilting every frame, the bouncing balls falling, the billiard break), and
// the billiard table filled with more and more balls. The layer's runs use
// the programs' own setupScene; the reference builds the same bodies from
// SceneTable. Each benchmark times the two in pairs and reports the median
// CPU time per step of each and the median ratio within a pair.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <vector>

#include "bench/BareWorld.h"
#include "bench/SceneTable.h"
#include "billiard/Billiard.h"
#include "bouncing_balls/BouncingBalls.h"
#include "common/Demo.h"
#include "labyrinth/Labyrinth.h"
#include "physics/PhysicsWorld.h"

namespace {

constexpr int sceneSteps = 180;  // three seconds of frames
constexpr int tableSteps = 120;  // two seconds of frames

enum class Scene { labyrinth, bouncingBalls, billiard };

SceneTable tableOf(Scene scene)
{
    switch (scene) {
    case Scene::labyrinth:
        return labyrinthTable();
    case Scene::bouncingBalls:
        return bouncingBallsTable();
    case Scene::billiard:
        break;
    }
    return billiardTable();
}

// ---- the layer: the programs' scenes ----

void setupProgramScene(Scene scene)
{
    switch (scene) {
    case Scene::labyrinth:
        labyrinth::setupScene();
        break;
    case Scene::bouncingBalls:
        bouncing_balls::setupScene();  // gravity stays on
        break;
    case Scene::billiard:
        billiard::setupScene();
        billiard::cueBall->addImpulse(Vector3 {0, 0, -breakImpulse, 0});
        break;
    }
}

// One displayed frame's physics as the program does it.
void stepProgramScene(Scene scene)
{
    world->step(frameSeconds, 1, nullptr);
    if (scene == Scene::labyrinth) {
        Quaternion q = labyrinth::floorBody->getOrientation();
        q.x += tiltPerFrame;
        labyrinth::floorBody->setOrientation(q);
    }
}

std::vector<const RigidBody*> programBalls(Scene scene)
{
    switch (scene) {
    case Scene::labyrinth:
        return {labyrinth::ball1, labyrinth::ball2};
    case Scene::bouncingBalls:
        return {bouncing_balls::heavyBall, bouncing_balls::lightBall};
    case Scene::billiard:
        break;
    }
    std::vector<const RigidBody*> balls {billiard::cueBall};
    for (const RigidBody* b : billiard::objectBalls)
        balls.push_back(b);
    return balls;
}

// ---- the layer: a scene table through the API, as billiard's setupScene does ----

struct LayerScene {
    PhysicsWorld* world = nullptr;
    std::vector<RigidBody*> balls;

    explicit LayerScene(const SceneTable& table)
    {
        const int ballCount = static_cast<int>(table.balls.size());
        const int boxCount = static_cast<int>(table.boxes.size());
        const int bodies = ballCount + boxCount;
        const CapacityRecord capacities = {
            ballCount, boxCount, 0, 50, bodies * (bodies - 1) / 2, bodies, 0, 100, 2000, 100, 0, -1};
        const Vector3 gravity {0, table.gravityY, 0, 0};
        world = PhysicsWorld::create(&capacities, nullptr, &gravity);
        for (int i = 0; i < 2; ++i)
            world->defineMaterial(i, table.materials[i].friction, table.materials[i].restitution);

        for (const BallRow& b : table.balls) {
            RigidBody* ball = world->newRigidBody();
            Geometry* g = ball->attachGeometry();
            g->makeSphere(b.diameter);
            g->useMaterial(b.material);
            ball->refreshBounds();
            ball->setInertiaDiagonal(sphereInertia(b.diameter, b.mass));
            ball->assignMass(b.mass);
            ball->setRotationDamping(b.damping);
            ball->setPosition(Vector3 {b.position[0], b.position[1], b.position[2], 0});
            balls.push_back(ball);
        }

        std::vector<KinematicBody*> boxes;
        for (int i = 0; i < boxCount; ++i)
            boxes.push_back(world->newKinematicBody());
        for (int i = 0; i < boxCount; ++i) {
            const BoxRow& b = table.boxes[static_cast<size_t>(i)];
            Geometry* g = boxes[static_cast<size_t>(i)]->attachGeometry();
            g->makeBox(b.size[0], b.size[1], b.size[2]);
            g->useMaterial(b.material);
            boxes[static_cast<size_t>(i)]->refreshBounds();
            boxes[static_cast<size_t>(i)]->setPosition(Vector3 {b.centre[0], b.centre[1], b.centre[2], 0});
        }
    }
    ~LayerScene() { PhysicsWorld::destroy(world); }
    LayerScene(const LayerScene&) = delete;
    LayerScene& operator=(const LayerScene&) = delete;
};

// ---- timing: layer and reference in pairs ----

// The machine is shared: a run of the layer and a run of the reference are
// timed back to back, in turn first, on this thread's CPU clock, and the
// layer's cost is read from the ratio within each pair, which the load of
// the moment touches alike.
double threadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

struct Pairs {
    std::vector<double> layer, bare, ratio;  // per step, and layer / bare per pair

    template <typename LayerRun, typename BareRun>
    void measure(benchmark::State& state, int steps, LayerRun layerRun, BareRun bareRun)
    {
        double l = 0, b = 0;
        if (state.iterations() % 2 == 0) {
            l = layerRun();
            b = bareRun();
        } else {
            b = bareRun();
            l = layerRun();
        }
        layer.push_back(l / steps);
        bare.push_back(b / steps);
        ratio.push_back(l / b);
    }

    // layer_s and bare_s: median CPU time per step; ratio: median of the pairs' ratios.
    void report(benchmark::State& state) const
    {
        state.counters["layer_s"] = median(layer);
        state.counters["bare_s"] = median(bare);
        state.counters["ratio"] = median(ratio);
        state.counters["pairs"] = static_cast<double>(ratio.size());
    }
};

// Each returns the CPU seconds of its steps alone, set-up and tear-down left out.
double runProgramScene(Scene scene)
{
    setupProgramScene(scene);
    const double t0 = threadSeconds();
    for (int i = 0; i < sceneSteps; ++i)
        stepProgramScene(scene);
    const double t = threadSeconds() - t0;
    shutdownScene();
    return t;
}

double runBareScene(Scene scene, const SceneTable& table)
{
    BareWorld bare(table);
    if (scene == Scene::billiard)
        bare.pushBall(0, btVector3(0, 0, -breakImpulse));
    const double t0 = threadSeconds();
    for (int i = 0; i < sceneSteps; ++i) {
        bare.step(btScalar(frameSeconds));
        if (scene == Scene::labyrinth)
            bare.tiltBox(0, tiltPerFrame);
    }
    return threadSeconds() - t0;
}

double runLayerTable(const SceneTable& table)
{
    LayerScene scene(table);
    scene.balls[0]->addImpulse(Vector3 {0, 0, -breakImpulse, 0});
    const double t0 = threadSeconds();
    for (int i = 0; i < tableSteps; ++i)
        scene.world->step(frameSeconds, 1, nullptr);
    return threadSeconds() - t0;
}

double runBareTable(const SceneTable& table)
{
    BareWorld bare(table);
    bare.pushBall(0, btVector3(0, 0, -breakImpulse));
    const double t0 = threadSeconds();
    for (int i = 0; i < tableSteps; ++i)
        bare.step(btScalar(frameSeconds));
    return threadSeconds() - t0;
}

// ---- the benchmarks ----

void ScenePair(benchmark::State& state, Scene scene)
{
    const SceneTable table = tableOf(scene);
    Pairs pairs;
    for (auto _ : state)
        pairs.measure(
            state, sceneSteps, [&] { return runProgramScene(scene); },
            [&] { return runBareScene(scene, table); });
    pairs.report(state);
}

void TablePair(benchmark::State& state)
{
    const SceneTable table = filledTable(static_cast<int>(state.range(0)));
    Pairs pairs;
    for (auto _ : state)
        pairs.measure(
            state, tableSteps, [&] { return runLayerTable(table); }, [&] { return runBareTable(table); });
    pairs.report(state);
}

BENCHMARK_CAPTURE(ScenePair, labyrinth, Scene::labyrinth)->Name("Scene/labyrinth");
BENCHMARK_CAPTURE(ScenePair, bouncing_balls, Scene::bouncingBalls)->Name("Scene/bouncing_balls");
BENCHMARK_CAPTURE(ScenePair, billiard, Scene::billiard)->Name("Scene/billiard");
BENCHMARK(TablePair)->Name("Table")->Arg(16)->Arg(100)->Arg(500)->Arg(1000)->Arg(2000);

// The reference is only a reference if it does what the layer does: both run
// each scene for its three seconds and the balls must end where the other's do.
void checkReference()
{
    const Scene scenes[3] = {Scene::labyrinth, Scene::bouncingBalls, Scene::billiard};
    const char* names[3] = {"labyrinth", "bouncing_balls", "billiard"};
    for (int s = 0; s < 3; ++s) {
        const Scene scene = scenes[s];
        setupProgramScene(scene);
        for (int i = 0; i < sceneSteps; ++i)
            stepProgramScene(scene);
        BareWorld bare(tableOf(scene));
        if (scene == Scene::billiard)
            bare.pushBall(0, btVector3(0, 0, -breakImpulse));
        for (int i = 0; i < sceneSteps; ++i) {
            bare.step(btScalar(frameSeconds));
            if (scene == Scene::labyrinth)
                bare.tiltBox(0, tiltPerFrame);
        }
        const std::vector<const RigidBody*> balls = programBalls(scene);
        double worst = 0;
        for (size_t i = 0; i < balls.size(); ++i) {
            const BodyTransform t = balls[i]->readTransform();
            const btVector3 p = bare.ballPosition(static_cast<int>(i));
            for (int k = 0; k < 3; ++k)
                worst = std::fmax(worst, std::fabs(double(t.m[12 + k]) - p[k]));
        }
        std::fprintf(stderr, "reference check: %s, largest ball distance after %d steps: %.3g\n", names[s],
            sceneSteps, worst);
        shutdownScene();
    }
    for (int count : {16, 500}) {
        const SceneTable table = filledTable(count);
        // One world after the other: each sets Bullet's global material callbacks.
        LayerScene layer(table);
        layer.balls[0]->addImpulse(Vector3 {0, 0, -breakImpulse, 0});
        for (int i = 0; i < tableSteps; ++i)
            layer.world->step(frameSeconds, 1, nullptr);
        BareWorld bare(table);
        bare.pushBall(0, btVector3(0, 0, -breakImpulse));
        for (int i = 0; i < tableSteps; ++i)
            bare.step(btScalar(frameSeconds));
        double worst = 0;
        for (int i = 0; i < count; ++i) {
            const BodyTransform t = layer.balls[static_cast<size_t>(i)]->readTransform();
            const btVector3 p = bare.ballPosition(i);
            for (int k = 0; k < 3; ++k)
                worst = std::fmax(worst, std::fabs(double(t.m[12 + k]) - p[k]));
        }
        std::fprintf(stderr, "reference check: table of %d, largest ball distance after %d steps: %.3g\n",
            count, tableSteps, worst);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    checkReference();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
