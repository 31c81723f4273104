/*
 * Feeds BMP files built in memory to ImageLoader::LoadBMP and checks the returned text, the
 * loader's fields, the pixel buffer and the progress reports. makeBmp supplies the bytes, which
 * some tests then cut or patch, and runReader passes them to a fresh loader. The progress list is
 * global and shared between tests, so the tests that look at it clear it before each case. A
 * refused file is recognised by a null pixels and a bpp of 0, a merely incomplete one by zeros in
 * its buffer.
 */
#include "RunReader.h"

#include <climits>

namespace {

// Two rows of two pixels, file order, blue-green-red.
const Bytes twoByTwo = {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16};
// The three bytes of each pixel are swapped, 1 2 3 to 3 2 1, while pixels and rows keep their
// order.
const Bytes twoByTwoRgb = {3, 2, 1, 6, 5, 4, 13, 12, 11, 16, 15, 14};

TEST(BmpReader, ReadsPaddedRowsInFileOrderAsRgb)
{
    Bytes file = makeBmp(2, 2, twoByTwo);
    // A row of 2 * 3 = 6 bytes is padded to 8, so the file has 54 + 16 = 70 bytes, the size in the
    // expected text.
    ASSERT_EQ(file.size(), 54u + 2 * 8);
    ImageLoader loader;
    std::string output = runReader(loader, &ImageLoader::LoadBMP, file);
    EXPECT_EQ(output, "(bmp) filesize: 70, width: 2, height: 2, bpp: 24\n");
    EXPECT_EQ(loader.width, 2);
    EXPECT_EQ(loader.height, 2);
    EXPECT_EQ(loader.bpp, 24);
    EXPECT_EQ(bufferOf(loader, 12), twoByTwoRgb);
}

TEST(BmpReader, ReadsFromPixelDataOffsetAfterLargerInfoHeader)
{
    // An info header of 108 bytes moves the pixels to 14 + 108 = 122. A reader that assumed 54
    // would return the 0x77 filler.
    Bytes file = makeBmp(2, 2, twoByTwo, 24, 0, 108);
    for (size_t i = 54; i < 122; ++i)
        file[i] = 0x77;  // the rest of a V4 header, which must not be read as pixels
    ImageLoader loader;
    runReader(loader, &ImageLoader::LoadBMP, file);
    EXPECT_EQ(bufferOf(loader, 12), twoByTwoRgb);
}

TEST(BmpReader, ReadsTopDownFileBottomRowFirst)
{
    ImageLoader loader;
    // A negative height marks a file stored top row first. The loader must report the height as 2
    // and deliver the last file row, 11 to 16, first.
    runReader(loader, &ImageLoader::LoadBMP, makeBmp(2, -2, twoByTwo));
    EXPECT_EQ(loader.height, 2);
    EXPECT_EQ(bufferOf(loader, 12), Bytes({13, 12, 11, 16, 15, 14, 3, 2, 1, 6, 5, 4}));
}

TEST(BmpReader, RejectsUnsupportedFormatsWithoutChangingLoader)
{
    struct Case {
        uint16_t bpp;
        uint32_t compression;
        const char* formatLine;
    };
    const Case cases[] = {
        {8, 0, "(bmp) format not supported, bpp: 8, compression: 0\n"},
        {16, 0, "(bmp) format not supported, bpp: 16, compression: 0\n"},
        {32, 0, "(bmp) format not supported, bpp: 32, compression: 0\n"},
        {24, 1, "(bmp) format not supported, bpp: 24, compression: 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formatLine);
        progressReports.clear();
        ImageLoader loader;
        loader.progressCallback = recordProgress;
        // Sixteen bytes are enough for 2 x 2 pixels at 32 bits. makeBmp pads rows at 24 bits
        // alone, so the last case has 74 bytes and the others 70; the expected text therefore uses
        // file.size().
        Bytes file = makeBmp(2, 2, Bytes(16, 9), c.bpp, c.compression);
        std::string output = runReader(loader, &ImageLoader::LoadBMP, file);
        EXPECT_EQ(output,
            "(bmp) filesize: " + std::to_string(file.size()) +
                ", width: 2, height: 2, bpp: " + std::to_string(c.bpp) + "\n" + c.formatLine);
        EXPECT_EQ(loader.pixels, nullptr);
        EXPECT_EQ(loader.width, 0);
        EXPECT_EQ(loader.bpp, 0);
        EXPECT_TRUE(progressReports.empty());
    }
}

TEST(BmpReader, ReportsProgressBeforeEachRow)
{
    struct Case {
        int32_t height;
        std::vector<float> percents;
    };
    // Percentages are the rows already done, in whole numbers: with three rows 0, 100 / 3 = 33 and
    // 200 / 3 = 66. No 100 is reported after the last row.
    const Case cases[] = {{4, {0, 25, 50, 75}}, {3, {0, 33, 66}}, {1, {0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        progressReports.clear();
        ImageLoader loader;
        loader.progressCallback = recordProgress;
        runReader(loader, &ImageLoader::LoadBMP, makeBmp(1, c.height, Bytes(3 * c.height, 5)), 42);
        EXPECT_EQ(reportedPercents(42), c.percents);
    }
}

TEST(BmpReader, ZeroSizeGivesEmptyBufferAndNoReports)
{
    const int32_t sizes[][2] = {{0, 5}, {5, 0}, {0, 0}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
        progressReports.clear();
        ImageLoader loader;
        loader.progressCallback = recordProgress;
        runReader(loader, &ImageLoader::LoadBMP, makeBmp(size[0], size[1], {}));
        // An image without pixels is accepted, unlike a refused one: the buffer pointer is set and
        // bpp is 24.
        EXPECT_NE(loader.pixels, nullptr);
        EXPECT_EQ(loader.width, size[0]);
        EXPECT_EQ(loader.height, size[1]);
        EXPECT_EQ(loader.bpp, 24);
        EXPECT_TRUE(progressReports.empty());
    }
}

TEST(BmpReader, RejectsHostileSizesBeforeAllocating)
{
    struct Case {
        int32_t width;
        int32_t height;
        const char* sizeLine;
    };
    // At three bytes a pixel, 16384 x 8192 would take 402653184 bytes. INT_MIN as a height has no
    // positive counterpart in 32 bits, so the expected 2147483648 requires a wider type; a
    // negative width is printed with its sign.
    const Case cases[] = {
        {16385, 1, "(bmp) size not supported, width: 16385, height: 1, bpp: 24\n"},
        {1, 16385, "(bmp) size not supported, width: 1, height: 16385, bpp: 24\n"},
        {16384, 8192, "(bmp) size not supported, width: 16384, height: 8192, bpp: 24\n"},
        {-2, 2, "(bmp) size not supported, width: -2, height: 2, bpp: 24\n"},
        {INT_MIN, 1, "(bmp) size not supported, width: -2147483648, height: 1, bpp: 24\n"},
        {1, INT_MIN, "(bmp) size not supported, width: 1, height: 2147483648, bpp: 24\n"},
        {INT_MAX, INT_MAX, "(bmp) size not supported, width: 2147483647, height: 2147483647, bpp: 24\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sizeLine);
        ImageLoader loader;
        // No pixels are supplied, so the file stays at 54 bytes however large the header says the
        // image is.
        std::string output = runReader(loader, &ImageLoader::LoadBMP, makeBmp(c.width, c.height, {}));
        EXPECT_NE(output.find(c.sizeLine), std::string::npos) << output;
        EXPECT_EQ(loader.pixels, nullptr);
        EXPECT_EQ(loader.bpp, 0);
    }
}

TEST(BmpReader, RejectsTruncatedHeader)
{
    Bytes file = makeBmp(2, 2, twoByTwo);
    // One byte short of the 14 + 40 bytes of the two headers.
    file.resize(53);
    ImageLoader loader;
    EXPECT_EQ(runReader(loader, &ImageLoader::LoadBMP, file), "(bmp) header truncated\n");
    EXPECT_EQ(loader.pixels, nullptr);
    EXPECT_EQ(loader.bpp, 0);
}

TEST(BmpReader, MissingPixelDataStaysBlack)
{
    // Cut inside the first row's second pixel.
    Bytes shortFile = makeBmp(2, 2, twoByTwo);
    // Leaves the first pixel and the byte 4, the blue of the second. Blue goes last in RGB, so the
    // second pixel becomes 0 0 4 and the rest stays zero.
    shortFile.resize(54 + 4);
    ImageLoader loader;
    runReader(loader, &ImageLoader::LoadBMP, shortFile);
    EXPECT_EQ(bufferOf(loader, 12), Bytes({3, 2, 1, 0, 0, 4, 0, 0, 0, 0, 0, 0}));

    // Pixel data offset beyond the end of the file.
    Bytes badOffset = makeBmp(2, 2, twoByTwo);
    // This offset still fits a signed 32-bit number, so it tests a position past the end and not a
    // negative one.
    putU32(badOffset, 10, 0x7FFFFFF0);
    ImageLoader other;
    runReader(other, &ImageLoader::LoadBMP, badOffset);
    EXPECT_EQ(bufferOf(other, 12), Bytes(12, 0));
}

}  // namespace
