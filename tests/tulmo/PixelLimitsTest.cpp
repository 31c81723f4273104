/*
 * Runs the size check on a table of sizes that sit exactly on a limit or one step past it, plus
 * empty and negative ones. Standard output is captured around each call, so both the answer and
 * the exact text are compared: silence for an accepted size, one line for a refused one.
 */
#include "common/tulmo/PixelLimits.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Each limit admits its own value and refuses one more.
TEST(PixelLimits, AcceptsEachCapItselfAndRefusesOneMore)
{
    constexpr int64_t side = maxImageSide;
    constexpr int64_t cap = maxPixelBytes;
    // The table relies on 16384 rows of 16384 bytes making exactly 256 MiB; with other caps its
    // cases would miss the edges, so the build stops here.
    static_assert(side == 16384 && cap == int64_t {256} << 20, "the caps these cases are made for");
    struct Case {
        const char* name;
        int64_t width;
        int64_t height;
        int64_t rowBytes;
        int64_t libraryBytes;
        bool accepted;
    };
    const Case cases[] = {
        {"widest", side, 1, 3 * side, 0, true},
        {"one column wider", side + 1, 1, 3 * (side + 1), 0, false},
        {"tallest", 1, side, 3, 0, true},
        {"one row taller", 1, side + 1, 3, 0, false},
        {"buffer of the cap", side, side, side, 0, true},
        {"buffer one row of bytes over", side, side, side + 1, 0, false},
        {"row of the cap", 1, 1, cap, 0, true},
        {"row one byte over", 1, 1, cap + 1, 0, false},
        {"buffer and library bytes of the cap", side, side / 2, side, cap / 2, true},
        {"buffer and library bytes one over", side, side / 2, side, cap / 2 + 1, false},
        {"library bytes of the cap", 0, 0, 0, cap, true},
        {"library bytes one over", 0, 0, 0, cap + 1, false},
        {"empty", 0, 0, 0, 0, true},
        {"negative width", -1, 1, 3, 0, false},
        {"negative height", 1, -1, 3, 0, false},
        {"negative row", 1, 1, -3, 0, false},
        {"negative library bytes", 1, 1, 3, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        // The depth stays 24 even where rowBytes is not 3 * width, so the row size, not the depth,
        // must decide.
        bool accepted = pixelSizeAcceptable("tag", c.width, c.height, 24, c.rowBytes, c.libraryBytes);
        // Ends the capture before the checks, or a failure report would be swallowed with the
        // output.
        std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(output,
            c.accepted ? ""
                       : "(tag) size not supported, width: " + std::to_string(c.width) +
                    ", height: " + std::to_string(c.height) + ", bpp: 24\n");
    }
}

}  // namespace
