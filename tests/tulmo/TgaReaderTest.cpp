/*
 * Builds TGA files in memory, loads them with LoadTGA through runReader and checks the log, the
 * depth and the buffer. The file holds blue first and the buffer red first, so most expected bytes
 * are the file's with the first and third of each pixel exchanged. Headers that claim too much
 * must leave no image, whereas missing pixel data leaves zeros. Pixels keep the order of the file,
 * without the row reversal of the PNG reader.
 */
#include "RunReader.h"

namespace {

// Alpha stays in place: 10, 20, 30, 40 becomes 30, 20, 10, 40. The wider cases show that the step
// from pixel to pixel follows the depth.
TEST(TgaReader, ExchangesBlueAndRedOfTrueColourPixels)
{
    struct Case {
        uint8_t bpp;
        uint16_t width;
        Bytes filePixels;
        Bytes expected;
    };
    const Case cases[] = {
        {32, 1, {10, 20, 30, 40}, {30, 20, 10, 40}},
        {32, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {3, 2, 1, 4, 7, 6, 5, 8}},
        {24, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {3, 2, 1, 6, 5, 4, 9, 8, 7}},
    };
    for (const Case& c : cases) {
        // The braces turn the 8-bit number into an int, which would otherwise be printed as a
        // character.
        SCOPED_TRACE(testing::Message() << int {c.bpp} << " bits, width " << c.width);
        TgaFile tga;
        tga.width = c.width;
        tga.height = 1;
        tga.bpp = c.bpp;
        tga.filePixels = c.filePixels;
        ImageLoader loader;
        std::string output = runReader(loader, &ImageLoader::LoadTGA, makeTga(tga));
        EXPECT_EQ(output,
            "(tga) width: " + std::to_string(c.width) + ", height: 1, bpp: " + std::to_string(c.bpp) + "\n");
        EXPECT_EQ(loader.bpp, c.bpp);
        EXPECT_EQ(bufferOf(loader, c.expected.size()), c.expected);
    }
}

TEST(TgaReader, SkipsImageIdAndColourMap)
{
    struct Case {
        uint8_t idLength;
        uint16_t colourMapLength;
        uint8_t colourMapEntryBits;
    };
    // 218 = 18 + 200; 256 entries of 15 bits take 512 bytes.
    const Case cases[] = {{200, 0, 0}, {0, 256, 15}, {7, 3, 24}};
    // Pixels start after the 18-byte header, the ID and the map, whose entries are rounded up to
    // whole bytes. In the last case that is 18 + 7 + 3 * 3 = 34.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int {c.idLength} << " id bytes, " << c.colourMapLength
                                        << " map entries of " << int {c.colourMapEntryBits});
        TgaFile tga;
        tga.width = 1;
        tga.height = 1;
        tga.filePixels = {1, 2, 3};
        tga.idLength = c.idLength;
        tga.colourMapLength = c.colourMapLength;
        tga.colourMapEntryBits = c.colourMapEntryBits;
        ImageLoader loader;
        runReader(loader, &ImageLoader::LoadTGA, makeTga(tga));
        EXPECT_EQ(bufferOf(loader, 3), Bytes({3, 2, 1}));
    }
}

TEST(TgaReader, LowDepthWarnsAndFillsRawBuffer)
{
    TgaFile tga;
    tga.width = 2;
    tga.height = 1;
    tga.bpp = 16;
    tga.filePixels = {1, 2, 3, 4};
    ImageLoader loader;
    std::string output = runReader(loader, &ImageLoader::LoadTGA, makeTga(tga));
    EXPECT_EQ(output,
        "(tga) width: 2, height: 1, bpp: 16\n"
        "(tga) WARNING: tga-loading for BPP < 24 not implemented!\n");
    EXPECT_EQ(loader.bpp, 16);
    // The exchange runs at every second byte and mixes the two pixels.
    EXPECT_EQ(bufferOf(loader, 4), Bytes({3, 2, 1, 4}));
}

TEST(TgaReader, DepthBelowOneByteGivesEmptyBuffer)
{
    TgaFile tga;
    tga.width = 4;
    tga.height = 4;
    tga.bpp = 4;
    ImageLoader loader;
    runReader(loader, &ImageLoader::LoadTGA, makeTga(tga));
    // Four bits make no whole byte, so there are no pixel bytes to compare; the pointer must still
    // be set, because null means that no image was loaded.
    EXPECT_NE(loader.pixels, nullptr);
    EXPECT_EQ(loader.bpp, 4);
}

// Unlike the PNG reader, this one reports twice whatever the height, and a negative user value
// must come through unchanged.
TEST(TgaReader, ReportsZeroThenHundred)
{
    const uint16_t heights[] = {1, 7};
    for (uint16_t height : heights) {
        SCOPED_TRACE(height);
        progressReports.clear();
        TgaFile tga;
        tga.width = 1;
        tga.height = height;
        tga.filePixels = Bytes(3 * height, 8);
        ImageLoader loader;
        loader.progressCallback = recordProgress;
        runReader(loader, &ImageLoader::LoadTGA, makeTga(tga), -3);
        EXPECT_EQ(reportedPercents(-3), std::vector<float>({0, 100}));
    }
}

TEST(TgaReader, RejectsHostileHeaders)
{
    struct Case {
        uint16_t width;
        uint16_t height;
        uint8_t bpp;
        const char* line;
    };
    // The first two exceed the side limit of 16384. The third has both sides exactly on it and
    // fails on its buffer: even 31 whole bytes a pixel make 31 times the 256 MiB cap.
    const Case cases[] = {
        {16385, 1, 24, "(tga) size not supported, width: 16385, height: 1, bpp: 24\n"},
        {65535, 65535, 32, "(tga) size not supported, width: 65535, height: 65535, bpp: 32\n"},
        {16384, 16384, 255, "(tga) size not supported, width: 16384, height: 16384, bpp: 255\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TgaFile tga;
        tga.width = c.width;
        tga.height = c.height;
        tga.bpp = c.bpp;
        ImageLoader loader;
        std::string output = runReader(loader, &ImageLoader::LoadTGA, makeTga(tga));
        // Searches for the line instead of comparing the whole output, which may hold other lines
        // as well.
        EXPECT_NE(output.find(c.line), std::string::npos) << output;
        EXPECT_EQ(loader.pixels, nullptr);
        EXPECT_EQ(loader.bpp, 0);
    }

    ImageLoader loader;
    // One byte short of the 18-byte header.
    EXPECT_EQ(runReader(loader, &ImageLoader::LoadTGA, Bytes(17, 0)), "(tga) header truncated\n");
    EXPECT_EQ(loader.pixels, nullptr);
}

TEST(TgaReader, MissingPixelDataStaysBlack)
{
    TgaFile tga;
    tga.width = 2;
    tga.height = 2;
    tga.filePixels = {1, 2, 3, 4};
    // A footer would follow the four bytes directly and be read as pixels.
    tga.footer = false;
    ImageLoader loader;
    runReader(loader, &ImageLoader::LoadTGA, makeTga(tga));
    // The exchange also runs over the part that was never filled: the second pixel, 4, 0, 0,
    // becomes 0, 0, 4.
    EXPECT_EQ(bufferOf(loader, 12), Bytes({3, 2, 1, 0, 0, 4, 0, 0, 0, 0, 0, 0}));

    // An image ID and colour map that claim more than the file holds.
    tga.idLength = 255;
    tga.colourMapLength = 65535;
    tga.colourMapEntryBits = 255;
    Bytes file = makeTga(tga);
    // Keeps the header alone, so skipping the claimed ID and map runs past the end and no pixel
    // byte is found.
    file.resize(18);
    ImageLoader other;
    runReader(other, &ImageLoader::LoadTGA, file);
    EXPECT_EQ(bufferOf(other, 12), Bytes(12, 0));
}

}  // namespace
