// The scene tables; the numbers are those of each program's setupScene.
#include "bench/SceneTable.h"

namespace {

// Builds the benchmark scenes as plain data, creating no physics bodies. Each table function fills
// a fresh SceneTable and returns it by value. The two billiard scenes share one ball-less table
// and one ball maker, so they differ only in the balls they append.
constexpr float billiardBallDiameter = 0.8f;
// Bed top is -5.5 + 1 / 2 = -5; adding the 0.4 radius puts a resting ball's centre at -4.6.
constexpr float billiardBallHeight = -4.6f;

BallRow billiardBall(float x, float y, float z)
{
    return BallRow {billiardBallDiameter, 10.0f, 0.01f, {x, y, z}, 1};
}

SceneTable emptyBilliardTable()
{
    // SceneTable gives gravityY and materials no defaults, so they are indeterminate until set
    // here.
    SceneTable s;
    s.gravityY = -10;
    s.materials[0] = {0.4f, 0.5f};
    s.materials[1] = {0.4f, 0.5f};
    s.boxes = {
        {{20, 1, 40}, {0, -5.5f, -20}, 0},
        {{2, 2, 40}, {10, -4, -20}, 0},
        {{2, 2, 40}, {-10, -4, -20}, 0},
        {{20, 2, 2}, {0, -4, -40}, 0},
        {{20, 2, 2}, {0, -4, 0}, 0},
    };
    return s;
}

}  // namespace

SceneTable labyrinthTable()
{
    SceneTable s;
    s.gravityY = -10;
    s.materials[0] = {0.5f, 0.5f};
    s.materials[1] = {0.5f, 0.5f};
    // The floor's top is at -7 + 2 / 2 = -6, so both balls start resting on it.
    s.balls = {
        {0.8f, 10.0f, 0.01f, {0, -5.6f, -15}, 1},
        {0.8f, 10.0f, 0.01f, {0, -5.6f, -10}, 1},
    };
    s.boxes = {
        {{20, 2, 20}, {0, -7, -10}, 0},  // the floor, the box that tilts
        {{1, 6, 20}, {10, -6, -10}, 0},
        {{1, 6, 20}, {-10, -6, -10}, 0},
        {{20, 6, 1}, {0, -6, -20}, 0},
        {{20, 6, 1}, {0, -6, 0}, 0},
    };
    return s;
}

SceneTable bouncingBallsTable()
{
    SceneTable s;
    s.gravityY = -10;
    s.materials[0] = {0.4f, 0.8f};
    s.materials[1] = {0.2f, 1.0f};
    // The light ball starts 0.15 and 0.05 off the heavy one's vertical, so a meeting between them
    // is off-centre.
    s.balls = {
        {1.0f, 100.0f, 0.01f, {0, 5, -20}, 1},
        {0.5f, 10.0f, 0.01f, {0.15f, 3.05f, -20.05f}, 1},
    };
    s.boxes = {
        {{50, 2, 50}, {0, -6, -20}, 0},
        {{1, 10, 10}, {5.5f, 0, -20}, 0},
        {{1, 10, 10}, {-5.5f, 0, -20}, 0},
        {{10, 10, 1}, {0, 0, -25.5f}, 0},
    };
    return s;
}

SceneTable billiardTable()
{
    // Must stay equal to the rack in billiard/Billiard.cpp, or the benchmark no longer matches the
    // program.
    static const float rack[15][2] = {
        {0.0f, -20.0f},
        {-0.42f, -20.82f},
        {0.42f, -20.82f},
        {-0.82f, -21.62f},
        {0.0f, -21.62f},
        {0.82f, -21.62f},
        {-1.22f, -22.42f},
        {-0.42f, -22.42f},
        {0.42f, -22.42f},
        {1.22f, -22.42f},
        {-1.62f, -23.22f},
        {-0.82f, -23.22f},
        {0.0f, -23.22f},
        {0.82f, -23.22f},
        {1.62f, -23.22f},
    };
    SceneTable s = emptyBilliardTable();
    // The cue ball goes in first to be ball 0; rack entry i becomes ball i + 1.
    s.balls.push_back(billiardBall(0, billiardBallHeight, -10));
    for (const auto& r : rack)
        s.balls.push_back(billiardBall(r[0], billiardBallHeight, r[1]));
    return s;
}

SceneTable filledTable(int count)
{
    // 21 x 44 balls on the bed's 18 x 38 free area, 0.05 apart; each higher
    // layer is shifted half a cell into the hollows of the one below it.
    constexpr float pitch = 0.85f;
    SceneTable s = emptyBilliardTable();
    // A zero or negative count skips the loop and leaves no balls.
    for (int layer = 0; static_cast<int>(s.balls.size()) < count; ++layer) {
        // The product is a float, so odd layers shift by 0.425, not by a truncated zero.
        const float shift = (layer % 2) * pitch / 2;
        // One column and row fewer keeps shifted layers inside the cushions: x runs from -8.075 to
        // 8.075.
        const int columns = 21 - layer % 2;
        const int rows = 44 - layer % 2;
        const float y = billiardBallHeight + layer * pitch;
        // Every loop tests the count, so the last layer may stop mid-row: 1000 balls give 924,
        // then 76.
        for (int row = 0; row < rows && static_cast<int>(s.balls.size()) < count; ++row)
            for (int column = 0; column < columns && static_cast<int>(s.balls.size()) < count; ++column)
                s.balls.push_back(
                    billiardBall(-8.5f + shift + column * pitch, y, -1.5f - shift - row * pitch));
    }
    return s;
}
