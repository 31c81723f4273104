// Runs the real make_textures program into scratch folders and reads back what it
// wrote: every file the demos load, with headers the loader accepts, the same bytes on
// every run, and a failure status when the folder cannot be written.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

namespace fs = std::filesystem;

// The outcome of one run of the tool: the exit code, or -1 if the command did not exit normally,
// with both output streams.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as an empty string, so callers check the size or emptiness
// before relying on the content.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Deletes what an earlier run left, so that old files cannot pass for the output of this one.
fs::path scratchFolder(const std::string& name)
{
    fs::path folder = fs::path(testing::TempDir()) / ("make_textures_" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Runs the tool on one argument; tag keeps the logs of tests that run in parallel apart.
ToolRun runTool(const std::string& argument, const std::string& tag)
{
    fs::path out = fs::path(testing::TempDir()) / ("make_textures_" + tag + ".out");
    fs::path err = fs::path(testing::TempDir()) / ("make_textures_" + tag + ".err");
    // The single quotes keep spaces in the paths intact; the paths themselves must not contain a
    // single quote.
    std::string command = std::string("'") + MAKE_TEXTURES_PATH + "' '" + argument + "' >'" + out.string() +
        "' 2>'" + err.string() + "'";
    int raw = std::system(command.c_str());
    // std::system returns a wait status, not an exit code, and WEXITSTATUS has a meaning only
    // after a normal exit. The logs are read here, before they are removed.
    ToolRun run {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(out), readFile(err)};
    fs::remove(out);
    fs::remove(err);
    return run;
}

// Reads a little-endian number; the caller makes sure that at + 3 is in range. The casts stop a
// signed char such as 0xFF from spreading its sign, and the top byte is widened first because
// shifting it by 24 could overflow int. Bytes 36 00 00 00 in hex give 54.
std::uint32_t le32(const std::string& bytes, std::size_t at)
{
    return static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8 |
        static_cast<std::uint8_t>(bytes[at + 2]) << 16 |
        static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3])) << 24;
}

std::uint16_t le16(const std::string& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(
        static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

// Rows are packed without padding, so pixel (x, y) starts at (y * width + x) * components. Zero
// sizes mean that the file could not be opened.
struct Decoded {
    int width = 0;
    int height = 0;
    int components = 0;
    std::vector<std::uint8_t> rgb;  // top row first, as libjpeg delivers it
};

Decoded decodeJpeg(const fs::path& path)
{
    Decoded image;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return image;
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    // The error handler is set before the decompressor is created, since creation can already
    // report through it. libjpeg's standard handler ends the process on a fatal error, so a
    // corrupt file stops the test program.
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    // The output sizes are final only after jpeg_start_decompress.
    image.width = static_cast<int>(info.output_width);
    image.height = static_cast<int>(info.output_height);
    image.components = info.output_components;
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * image.components);
    // jpeg_read_scanlines advances output_scanline, so the row pointer is worked out anew on each
    // turn. libjpeg expects the rows to be read to the end before jpeg_finish_decompress.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row =
            &image.rgb[static_cast<std::size_t>(info.output_scanline) * image.width * image.components];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return image;
}

struct Expected {
    const char* name;
    int width;
    int height;
};

// Every file that the three programs load.
const Expected bmpFiles[] = {
    {"wood.bmp", 256, 256},
    {"wood2.bmp", 250, 125},
    {"met.bmp", 128, 128},
    {"met2.bmp", 126, 126},
    {"brick.bmp", 256, 256},
    {"green.bmp", 128, 128},
    {"ball.bmp", 256, 128},
    {"ball2.bmp", 256, 128},
    {"wood4.bmp", 256, 64},
};

std::vector<std::string> allFileNames()
{
    std::vector<std::string> names;
    for (const Expected& file : bmpFiles)
        names.push_back(file.name);
    for (int n = 0; n <= 15; ++n)
        names.push_back(std::to_string(n) + ".jpg");
    return names;
}

TEST(MakeTextures, WritesEveryBmpWithPaddedRows)
{
    fs::path folder = scratchFolder("bmp");
    ToolRun run = runTool(folder.string(), "bmp");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");

    for (const Expected& file : bmpFiles) {
        SCOPED_TRACE(file.name);
        std::string bytes = readFile(folder / file.name);
        // The header fields below are read without a range check, and 14 + 40 = 54 bytes cover
        // them.
        ASSERT_GE(bytes.size(), 54u);
        // Rounds up to a multiple of four: a width of 250 gives 750 + 3 = 753, cut to 752, so two
        // padding bytes; a width of 256 gives 768 and none.
        const std::uint32_t rowBytes = (3u * file.width + 3u) & ~3u;
        EXPECT_EQ(bytes.substr(0, 2), "BM");
        // In BMP order: file size, offset of the pixels, info header size, width, height, bits per
        // pixel and compression. A positive height means that the bottom row is stored first.
        EXPECT_EQ(le32(bytes, 2), bytes.size());
        EXPECT_EQ(le32(bytes, 10), 54u);
        EXPECT_EQ(le32(bytes, 14), 40u);
        EXPECT_EQ(static_cast<int>(le32(bytes, 18)), file.width);
        EXPECT_EQ(static_cast<int>(le32(bytes, 22)), file.height);
        EXPECT_EQ(le16(bytes, 28), 24);
        EXPECT_EQ(le32(bytes, 30), 0u);
        // An ASSERT, because the padding loop indexes by this size. For wood2.bmp it is 54 + 752 *
        // 125 = 94054.
        ASSERT_EQ(bytes.size(), 54u + rowBytes * file.height);
        // Finds padding only in wood2.bmp and met2.bmp, whose widths of 250 and 126 are not
        // multiples of four.
        for (int row = 0; row < file.height; ++row)
            for (std::uint32_t pad = 3u * file.width; pad < rowBytes; ++pad)
                ASSERT_EQ(bytes[54 + row * rowBytes + pad], 0) << "row " << row;
    }
}

TEST(MakeTextures, WritesEveryBallAsJfif)
{
    fs::path folder = scratchFolder("jpeg");
    ASSERT_EQ(runTool(folder.string(), "jpeg").status, 0);

    for (int n = 0; n <= 15; ++n) {
        std::string name = std::to_string(n) + ".jpg";
        SCOPED_TRACE(name);
        std::string bytes = readFile(folder / name);
        // substr throws when its start lies beyond the end, so the length is asserted first.
        ASSERT_GE(bytes.size(), 10u);
        EXPECT_EQ(bytes.substr(6, 4), "JFIF");  // what the loader tells a JPEG by
        Decoded image = decodeJpeg(folder / name);
        EXPECT_EQ(image.width, 256);
        EXPECT_EQ(image.height, 128);
        EXPECT_EQ(image.components, 3);
    }
}

// The 7's bar is its top glyph row: in libjpeg's top-first order it must lie above the
// disc's centre, or the number shows upside down on the ball.
TEST(MakeTextures, BallNumberIsUpright)
{
    fs::path folder = scratchFolder("upright");
    ASSERT_EQ(runTool(folder.string(), "upright").status, 0);
    Decoded image = decodeJpeg(folder / "7.jpg");
    // The lambda indexes the pixels directly, so a wrong size must stop the test here.
    ASSERT_EQ(image.width, 256);
    ASSERT_EQ(image.height, 128);

    auto darkInRow = [&](int y) {
        int count = 0;
        for (int x = 44; x < 84; ++x) {  // around the disc at s = 0.25
            const std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
            // Dark means an average below 50 per channel. JPEG is lossy, so exact black cannot be
            // expected.
            if (p[0] + p[1] + p[2] < 150)
                ++count;
        }
        return count;
    };
    int widestUpper = 0;
    int widestLower = 0;
    // Rows 44 to 63 and 64 to 83 are twenty rows on either side of the middle of a 128-row image.
    for (int y = 44; y < 64; ++y)
        widestUpper = std::max(widestUpper, darkInRow(y));
    for (int y = 64; y < 84; ++y)
        widestLower = std::max(widestLower, darkInRow(y));
    // The bar of the 7 is far wider than its stem, so the upper half must win by more than double:
    // a widest lower row of 8 dark pixels needs at least 17 above. Upside down, the two halves
    // would swap.
    EXPECT_GT(widestUpper, 2 * widestLower);
}

TEST(MakeTextures, WritesTheSameBytesEveryRun)
{
    fs::path first = scratchFolder("first");
    fs::path second = scratchFolder("second");
    ASSERT_EQ(runTool(first.string(), "first").status, 0);
    ASSERT_EQ(runTool(second.string(), "second").status, 0);
    for (const std::string& name : allFileNames()) {
        SCOPED_TRACE(name);
        std::string bytes = readFile(first / name);
        // Two missing files would both read as empty and compare equal, so emptiness is checked
        // separately.
        EXPECT_FALSE(bytes.empty());
        // Compared inside EXPECT_TRUE, so that a failure does not print the binary content.
        EXPECT_TRUE(bytes == readFile(second / name));
    }
}

TEST(MakeTextures, FailsWhenTheFolderCannotBeWritten)
{
    fs::path missing = fs::path(testing::TempDir()) / "make_textures_missing" / "nowhere";
    // Removing the parent leaves two levels missing, so opening a file for writing there fails.
    fs::remove_all(missing.parent_path());
    ToolRun run = runTool(missing.string(), "missing");
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.out, "");
    // The message must name the file with the folder as it was passed in, not just report a
    // failure.
    EXPECT_NE(run.err.find("cannot write " + (missing / "wood.bmp").string()), std::string::npos) << run.err;
}

}  // namespace
