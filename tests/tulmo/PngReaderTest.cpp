/*
 * Feeds PNG files built in memory to LoadPNG through runReader and compares the log line, the
 * image fields and the pixel buffer with what the file should give. The cases cover row order,
 * sample formats, interlacing, progress reports, damaged files and size limits. A file that fails
 * before its image data must leave no image, while one that fails later keeps its buffer. The
 * progress tests share the global progressReports, which has to be cleared before each load.
 * Memory use is measured in a forked child, so that one load can be observed on its own.
 */
#include "RunReader.h"

#include <png.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>
#include <algorithm>
#include <fstream>

namespace {

// Rewrites the header chunk's width and height and its checksum.
void patchHeaderSize(Bytes& png, uint32_t width, uint32_t height)
{
    // A PNG starts with an 8-byte signature, then the header chunk's length at 8, its type at 12
    // and its data from 16. Width and height are stored high byte first: 16385 is 0x4001 and
    // becomes 00 00 40 01.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<unsigned char>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<unsigned char>(height >> (24 - 8 * i));
    }
    // The checksum covers the chunk's type and data but not its length: 4 + 13 = 17 bytes from
    // offset 12. Left stale, it would make the file fail as a damaged header before the size is
    // looked at.
    uLong crc = crc32(0, png.data() + 12, 17);
    for (int i = 0; i < 4; ++i)
        png[29 + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
}

// Gives the same irregular bytes on every run, from a linear congruential generator that wraps at
// 32 bits. Such bytes hardly compress, so a file made from them stays about as long as its pixels,
// and misplaced rows are easy to tell apart.
Bytes pattern(size_t size)
{
    Bytes bytes(size);
    uint32_t state = 12345;
    for (unsigned char& byte : bytes) {
        state = state * 1103515245 + 12345;
        // Takes bits 16 to 23 because the low bits of such a generator repeat after short cycles.
        // The first state is 3554416254, which gives the byte 220.
        byte = static_cast<unsigned char>(state >> 16);
    }
    return bytes;
}

TEST(PngReader, StoresBottomRowFirst)
{
    PngFile png;
    png.width = 2;
    png.height = 2;
    png.rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ImageLoader loader;
    std::string output = runReader(loader, &ImageLoader::LoadPNG, makePng(png));
    EXPECT_EQ(output, "(png) width: 2, height: 2, bpp: 24\n");
    EXPECT_EQ(loader.width, 2);
    EXPECT_EQ(loader.height, 2);
    // The file's top row, 1 to 6, ends up last. Rows of 6 bytes follow each other directly, with
    // no padding to a multiple of four.
    EXPECT_EQ(bufferOf(loader, 12), Bytes({7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}));
}

// The log shows the depth as stored in the file, while loader.bpp is the depth of the delivered
// pixels. Samples of 16 bits keep their high byte, so 0xAB 0xCD becomes 0xAB, and palette indices
// are replaced by their colours.
TEST(PngReader, DeliversDepthByKindOfFile)
{
    // Index 1 stands for the colour 9, 8, 7. In the 2-bit case the byte 0x40 is 01 followed by
    // zeros, so its first pixel is index 1 too; with the alphas {255, 60} that index also gets
    // alpha 60, which raises the depth to 32.
    const Bytes palette = {0, 0, 0, 9, 8, 7};
    struct Case {
        const char* kind;
        int colourType;
        int bitDepth;
        Bytes row;  // one pixel
        Bytes alphas;
        int loggedBpp;
        uint16_t bpp;
        Bytes expected;
    };
    const Case cases[] = {
        {"rgb 8", PNG_COLOR_TYPE_RGB, 8, {10, 20, 30}, {}, 24, 24, {10, 20, 30}},
        {"rgb 16", PNG_COLOR_TYPE_RGB, 16, {0xAB, 0xCD, 0x12, 0x34, 0x56, 0x78}, {}, 48, 24,
            {0xAB, 0x12, 0x56}},
        {"rgba 8", PNG_COLOR_TYPE_RGBA, 8, {1, 2, 3, 4}, {}, 32, 32, {1, 2, 3, 4}},
        {"rgba 16", PNG_COLOR_TYPE_RGBA, 16, {1, 0, 2, 0, 3, 0, 4, 0}, {}, 64, 32, {1, 2, 3, 4}},
        {"palette 8", PNG_COLOR_TYPE_PALETTE, 8, {1}, {}, 8, 24, {9, 8, 7}},
        {"palette 8 with transparency", PNG_COLOR_TYPE_PALETTE, 8, {1}, {255, 60}, 8, 32, {9, 8, 7, 60}},
        {"palette 2", PNG_COLOR_TYPE_PALETTE, 2, {0x40}, {}, 2, 24, {9, 8, 7}},
        {"grey 8", PNG_COLOR_TYPE_GRAY, 8, {77}, {}, 8, 8, {77}},
        {"grey 16", PNG_COLOR_TYPE_GRAY, 16, {0x99, 0x11}, {}, 16, 8, {0x99}},
        {"grey alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, {77, 88}, {}, 16, 16, {77, 88}},
        {"grey alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, {77, 0, 88, 0}, {}, 32, 16, {77, 88}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        PngFile png;
        png.width = 1;
        png.height = 1;
        png.colourType = c.colourType;
        png.bitDepth = c.bitDepth;
        png.rows = c.row;
        if (c.colourType == PNG_COLOR_TYPE_PALETTE)
            png.palette = palette;
        png.alphas = c.alphas;
        ImageLoader loader;
        std::string output = runReader(loader, &ImageLoader::LoadPNG, makePng(png));
        EXPECT_EQ(output, "(png) width: 1, height: 1, bpp: " + std::to_string(c.loggedBpp) + "\n");
        EXPECT_EQ(loader.bpp, c.bpp);
        EXPECT_EQ(bufferOf(loader, c.expected.size()), c.expected);
    }
}

// Grey below 8 bits is not expanded. Ten pixels of one bit need two bytes, each row starts on a
// new byte, and only the order of the rows changes.
TEST(PngReader, KeepsPackedGreyRowsInTheirSlots)
{
    PngFile png;
    png.width = 10;
    png.height = 2;
    png.colourType = PNG_COLOR_TYPE_GRAY;
    png.bitDepth = 1;
    png.rows = {0xB3, 0xC0, 0x0F, 0x40};
    ImageLoader loader;
    runReader(loader, &ImageLoader::LoadPNG, makePng(png));
    EXPECT_EQ(loader.bpp, 1);
    EXPECT_EQ(bufferOf(loader, 4), Bytes({0x0F, 0x40, 0xB3, 0xC0}));
}

// The value is the share of rows finished, so 4 rows give steps of 25. An interlaced file must
// give the same series, although its rows are built up over several passes.
TEST(PngReader, ReportsProgressAfterEachRow)
{
    struct Case {
        uint32_t height;
        std::vector<float> percents;
    };
    const Case cases[] = {{4, {25, 50, 75, 100}}, {1, {100}}};
    for (bool interlaced : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.height << (interlaced ? " interlaced" : ""));
            progressReports.clear();
            PngFile png;
            png.width = 1;
            png.height = c.height;
            png.rows = Bytes(3 * c.height, 4);
            png.interlaced = interlaced;
            ImageLoader loader;
            loader.progressCallback = recordProgress;
            // The 9 is handed through to the callback, and reportedPercents checks that every
            // report carries it.
            runReader(loader, &ImageLoader::LoadPNG, makePng(png), 9);
            EXPECT_EQ(reportedPercents(9), c.percents);
        }
    }
}

TEST(PngReader, InterlacedFileGivesWholePicture)
{
    PngFile png;
    // Interlacing works on tiles of 8 by 8 pixels, so a side of 9 puts pixels in all seven passes
    // and also reaches into a second tile.
    png.width = 9;
    png.height = 9;
    png.rows = pattern(9 * 9 * 3);
    png.interlaced = true;
    ImageLoader loader;
    runReader(loader, &ImageLoader::LoadPNG, makePng(png));
    Bytes expected;
    // Builds the expected buffer from the last row up, 9 * 3 = 27 bytes a row.
    for (int y = 8; y >= 0; --y)
        expected.insert(expected.end(), png.rows.begin() + y * 27, png.rows.begin() + (y + 1) * 27);
    EXPECT_EQ(bufferOf(loader, expected.size()), expected);
}

TEST(PngReader, DataEndingEarlyKeepsRowsReadAndZeroesTheRest)
{
    PngFile png;
    png.width = 64;
    png.height = 64;
    png.rows = pattern(64 * 64 * 3);
    Bytes file = makePng(png);
    file.resize(file.size() * 3 / 4);  // inside the second data chunk
    ImageLoader loader;
    testing::internal::CaptureStderr();
    runReader(loader, &ImageLoader::LoadPNG, file);
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    EXPECT_EQ(loader.bpp, 24);
    ASSERT_NE(loader.pixels, nullptr);
    Bytes buffer = bufferOf(loader, 64 * 64 * 3);
    // A row is 64 * 3 = 192 bytes. The top row is read first but stored last, so it is found at
    // the buffer's end; the bottom row, at the front, was never reached and must be zero.
    EXPECT_EQ(Bytes(buffer.end() - 192, buffer.end()), Bytes(png.rows.begin(), png.rows.begin() + 192));
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 192), Bytes(192, 0));
}

// Unlike a file cut off in its image data, one that fails in the header must leave both the
// pointer and the depth unset.
TEST(PngReader, HeaderErrorLeavesNoImage)
{
    PngFile png;
    png.width = 2;
    png.height = 2;
    png.rows = Bytes(12, 1);
    Bytes file = makePng(png);
    file[29] ^= 0xFF;  // the header chunk's checksum
    ImageLoader loader;
    testing::internal::CaptureStderr();
    runReader(loader, &ImageLoader::LoadPNG, file);
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    EXPECT_EQ(loader.pixels, nullptr);
    EXPECT_EQ(loader.bpp, 0);
}

// Each cap admits its own value: a side of 16384, a buffer of 256 MiB.
TEST(PngReader, ChecksSizeBeforeAllocating)
{
    struct Case {
        uint32_t width;
        uint32_t height;
        int colourType;
        bool accepted;
        const char* lines;
    };
    // The RGBA case keeps within the side limit but needs 16384 * 8192 * 4 bytes, which is 512
    // MiB, so it is refused for its buffer alone.
    const Case cases[] = {
        {16385, 1, PNG_COLOR_TYPE_RGB, false,
            "(png) width: 16385, height: 1, bpp: 24\n"
            "(png) size not supported, width: 16385, height: 1, bpp: 24\n"},
        {1, 16385, PNG_COLOR_TYPE_RGB, false,
            "(png) width: 1, height: 16385, bpp: 24\n"
            "(png) size not supported, width: 1, height: 16385, bpp: 24\n"},
        {16384, 8192, PNG_COLOR_TYPE_RGBA, false,
            "(png) width: 16384, height: 8192, bpp: 32\n"
            "(png) size not supported, width: 16384, height: 8192, bpp: 32\n"},
        {16384, 1, PNG_COLOR_TYPE_RGB, true, "(png) width: 16384, height: 1, bpp: 24\n"},
        {1, 16384, PNG_COLOR_TYPE_RGB, true, "(png) width: 1, height: 16384, bpp: 24\n"},
        // One byte a pixel: a buffer of exactly 256 MiB.
        {16384, 16384, PNG_COLOR_TYPE_GRAY, true, "(png) width: 16384, height: 16384, bpp: 8\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        PngFile png;
        png.width = 1;
        png.height = 1;
        png.colourType = c.colourType;
        png.rows = Bytes(4, 1);
        Bytes file = makePng(png);
        // Only the header claims the large size; the data still holds a single pixel. This keeps
        // the files tiny, and an accepted one runs out of rows yet keeps its buffer.
        patchHeaderSize(file, c.width, c.height);
        ImageLoader loader;
        testing::internal::CaptureStderr();  // an accepted file's missing rows
        EXPECT_EQ(runReader(loader, &ImageLoader::LoadPNG, file), c.lines);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(loader.pixels != nullptr, c.accepted);
        EXPECT_EQ(loader.width, c.accepted ? static_cast<int32_t>(c.width) : 0);
        EXPECT_EQ(loader.bpp, c.accepted ? (c.colourType == PNG_COLOR_TYPE_GRAY ? 8 : 24) : 0);
    }
}

// The peak address-space size so far. A forked child's starts from its size
// at the fork, so what it grows by is the reader's; it counts what a request
// reserves, touched or not, under AddressSanitizer too (whose shadow memory
// is all reserved at start-up).
int64_t peakKiB()
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == "VmPeak:") {
            int64_t kib = 0;
            status >> kib;
            return kib;
        }
    }
    // Reached when the status file cannot be opened or has no such entry.
    return -1;
}

// How far LoadPNG on the bytes takes a child's peak address space, in MiB
// (255 at most); -1 if the child does not exit.
int addressSpaceGrowthMiB(const Bytes& file)
{
    // The child inherits any unwritten output, and a flush on its side would print that text a
    // second time.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        int64_t before = peakKiB();
        ImageLoader loader;
        testing::internal::CaptureStderr();
        runReader(loader, &ImageLoader::LoadPNG, file);
        testing::internal::GetCapturedStderr();
        int64_t growth = (peakKiB() - before) / 1024;
        // An exit status carries only 8 bits: without the clamp, a growth of 1024 MiB would arrive
        // as 0 and look like none. _exit skips the exit handlers and buffer flushes that belong to
        // the parent.
        _exit(static_cast<int>(std::clamp<int64_t>(growth, 0, 255)));
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// A text, eXIf, pCAL, sCAL or sPLT chunk whose length field claims 1 GiB in a
// file of 100 bytes: the chunk is skipped unread, never allocated, and the
// file is read as far as it goes. Before the image data the skip runs into
// the end of the file, which leaves no image; after it the rows are all in.
TEST(PngReader, HugeAncillaryChunkIsNotAllocated)
{
    const char* types[] = {"tEXt", "zTXt", "iTXt", "eXIf", "pCAL", "sCAL", "sPLT"};
    for (const char* type : types) {
        for (bool afterImage : {false, true}) {
            SCOPED_TRACE(testing::Message() << type << (afterImage ? " after" : " before") << " the image");
            Bytes file = makePngWithChunk(type, 0x40000000, afterImage);
            // 0x40000000 is 1 GiB, so reserving the claimed length would far exceed this bound of
            // 16 MiB.
            EXPECT_LT(addressSpaceGrowthMiB(file), 16);
            // The child's loader is gone with its process, so the file is loaded again here to
            // check the result.
            ImageLoader loader;
            testing::internal::CaptureStderr();
            std::string output = runReader(loader, &ImageLoader::LoadPNG, file);
            std::string errors = testing::internal::GetCapturedStderr();
            EXPECT_NE(errors.find("libpng error"), std::string::npos) << errors;
            if (afterImage) {
                EXPECT_EQ(output, "(png) width: 1, height: 1, bpp: 24\n");
                EXPECT_EQ(bufferOf(loader, 3), Bytes({10, 20, 30}));
            } else {
                EXPECT_EQ(output, "");
                EXPECT_EQ(loader.pixels, nullptr);
                EXPECT_EQ(loader.bpp, 0);
            }
        }
    }
}

}  // namespace
