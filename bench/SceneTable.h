// The bodies of the physics benchmarks as plain tables, so that the layer and
// the bare Bullet reference build the very same scenes: the three programs'
// scenes as their setupScene makes them, and the billiard table filled with
// any number of balls.
#pragma once

#include <vector>

struct BallRow {
    float diameter;
    float mass;
    float damping;  // share of the spin taken per sub-step
    float position[3];
    int material;
};

struct BoxRow {
    float size[3];  // full sizes
    float centre[3];
    int material;
};

struct MaterialRow {
    float friction;
    float restitution;
};

// Boxes are kinematic, balls dynamic; balls are made first, then the boxes,
// in table order, as every program does.
struct SceneTable {
    float gravityY;
    MaterialRow materials[2];  // 0 the boxes, 1 the balls
    std::vector<BallRow> balls;
    std::vector<BoxRow> boxes;
};

constexpr float frameSeconds = 1.0f / 60.0f;  // one displayed frame, one sub-step
constexpr float tiltPerFrame = 0.0005f;       // on the floor quaternion's x, key s held
constexpr float breakImpulse = 200.0f;        // on the cue ball, towards the rack (-z)

SceneTable labyrinthTable();
SceneTable bouncingBallsTable();  // gravity on from the first step
SceneTable billiardTable();
// The billiard table with `count` balls in a grid of layers over the bed;
// ball 0 is the one that takes the break impulse.
SceneTable filledTable(int count);
