#include "RunReader.h"

#include "common/tulmo/JpegErrorExit.h"

#include <jpeglib.h>
#include <csetjmp>
#include <cstdlib>

namespace {

// The frame header's height and width (big-endian, after the marker, the
// length and the precision byte).
void patchFrameSize(Bytes& jpeg, uint16_t width, uint16_t height)
{
    for (size_t i = 0; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = static_cast<unsigned char>(height >> 8);
            jpeg[i + 6] = static_cast<unsigned char>(height);
            jpeg[i + 7] = static_cast<unsigned char>(width >> 8);
            jpeg[i + 8] = static_cast<unsigned char>(width);
            return;
        }
    }
    FAIL() << "no frame header";
}

void expectNear(const Bytes& actual, const Bytes& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_LE(std::abs(actual[i] - expected[i]), 8) << "byte " << i;
}

TEST(JpegReader, StoresBottomRowFirst)
{
    const Bytes p = {255, 0, 0}, q = {0, 255, 0}, r = {0, 0, 255}, s = {255, 255, 255};
    Bytes samples;
    for (const Bytes* pixel : {&p, &q, &r, &s})
        samples.insert(samples.end(), pixel->begin(), pixel->end());
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        ImageLoader loader;
        std::string output =
            runReader(loader, &ImageLoader::LoadJPEG, makeJpeg(2, 2, 3, samples, progressive));
        EXPECT_EQ(output, "(jpeg) width: 2, height: 2\n");
        EXPECT_EQ(loader.width, 2);
        EXPECT_EQ(loader.height, 2);
        EXPECT_EQ(loader.bpp, 24);
        Bytes expected;
        for (const Bytes* pixel : {&r, &s, &p, &q})
            expected.insert(expected.end(), pixel->begin(), pixel->end());
        expectNear(bufferOf(loader, 12), expected);
    }
}

TEST(JpegReader, ConvertsGreyToRgb)
{
    ImageLoader loader;
    runReader(loader, &ImageLoader::LoadJPEG, makeJpeg(2, 1, 1, {40, 200}));
    EXPECT_EQ(loader.bpp, 24);
    expectNear(bufferOf(loader, 6), {40, 40, 40, 200, 200, 200});
}

TEST(JpegReader, ReportsProgressAfterEachRow)
{
    struct Case {
        int height;
        std::vector<float> percents;
    };
    const Case cases[] = {{3, {33, 66, 100}}, {1, {100}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        progressReports.clear();
        ImageLoader loader;
        loader.progressCallback = recordProgress;
        runReader(loader, &ImageLoader::LoadJPEG, makeJpeg(1, c.height, 1, Bytes(c.height, 90)), 5);
        EXPECT_EQ(reportedPercents(5), c.percents);
    }
}

TEST(JpegReader, RejectsFourComponentFiles)
{
    ImageLoader loader;
    std::string output = runReader(loader, &ImageLoader::LoadJPEG, makeJpeg(3, 2, 4, Bytes(3 * 2 * 4, 100)));
    EXPECT_EQ(output, "(jpeg) width: 3, height: 2\n(jpeg) format not supported, components: 4\n");
    EXPECT_EQ(loader.pixels, nullptr);
    EXPECT_EQ(loader.bpp, 0);
}

TEST(JpegReader, RejectsOversizedFramesBeforeDecoding)
{
    struct Case {
        uint16_t width;
        uint16_t height;
        bool progressive;
    };
    const Case cases[] = {{20000, 8, false}, {16384, 8192, false}, {65500, 65500, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Bytes jpeg = makeJpeg(8, 8, 3, Bytes(8 * 8 * 3, 70), c.progressive);
        patchFrameSize(jpeg, c.width, c.height);
        ImageLoader loader;
        std::string output = runReader(loader, &ImageLoader::LoadJPEG, jpeg);
        std::string size = std::to_string(c.width) + ", height: " + std::to_string(c.height);
        EXPECT_EQ(
            output, "(jpeg) width: " + size + "\n(jpeg) size not supported, width: " + size + ", bpp: 24\n");
        EXPECT_EQ(loader.pixels, nullptr);
        EXPECT_EQ(loader.bpp, 0);
    }
}

TEST(JpegReader, TruncatedDataDecodesToTheEnd)
{
    Bytes samples(16 * 16 * 3);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<unsigned char>(i * 37);
    Bytes jpeg = makeJpeg(16, 16, 3, samples);
    // Cut halfway through the entropy-coded data after the scan header.
    size_t scan = 0;
    while (scan + 1 < jpeg.size() && !(jpeg[scan] == 0xFF && jpeg[scan + 1] == 0xDA))
        ++scan;
    ASSERT_LT(scan + 1, jpeg.size());
    jpeg.resize(scan + (jpeg.size() - scan) / 2);
    ImageLoader loader;
    progressReports.clear();
    loader.progressCallback = recordProgress;
    testing::internal::CaptureStderr();
    runReader(loader, &ImageLoader::LoadJPEG, jpeg);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Premature end of JPEG file"), std::string::npos);
    EXPECT_NE(loader.pixels, nullptr);
    EXPECT_EQ(loader.height, 16);
    ASSERT_FALSE(progressReports.empty());
    EXPECT_EQ(progressReports.back().percent, 100);
}

std::jmp_buf recovery;
int errorExits = 0;

void jumpBack(j_common_ptr record)
{
    ++errorExits;
    jpeg_destroy(record);
    std::longjmp(recovery, 1);
}

void decodeWithJumpBack(ImageLoader* loader, FILE* file)
{
    if (setjmp(recovery) == 0)
        loader->LoadJPEG(file, 0);
}

// The fuzz harness's way past fatal errors: control comes back, no image is
// left, and the exit's jpeg_destroy releases all the reader took (the
// sanitizer build checks for leaks).
TEST(JpegReader, ErrorExitSeamReturnsControl)
{
    Bytes jpeg = makeJpeg(8, 8, 3, Bytes(8 * 8 * 3, 70));
    jpeg[1] = 0x00;  // no start-of-image marker
    setJpegErrorExit(jumpBack);
    FILE* file = openBytes(jpeg);
    ImageLoader loader;
    errorExits = 0;
    testing::internal::CaptureStdout();
    decodeWithJumpBack(&loader, file);
    testing::internal::GetCapturedStdout();
    std::fclose(file);
    setJpegErrorExit(nullptr);
    EXPECT_EQ(errorExits, 1);
    EXPECT_EQ(loader.pixels, nullptr);
}

TEST(JpegReaderDeathTest, FatalLibraryErrorEndsProcessWithStatusOne)
{
    Bytes notJpeg = {0, 0, 0, 0, 0, 0, 'J', 'F', 'I', 'F', 1, 2, 3, 4, 5, 6};
    TempFile file(notJpeg);
    EXPECT_EXIT(
        {
            ImageLoader loader;
            loader.Load(file.path(), 0);
        },
        testing::ExitedWithCode(1), "Not a JPEG file");
}

}  // namespace
