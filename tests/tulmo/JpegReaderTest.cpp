/*
 * Runs ImageLoader::LoadJPEG over JPEGs built in memory and checks the pixels, the printed lines,
 * the progress reports and what a refusal leaves in the loader. Except in the fatal-error tests,
 * runReader does the call and returns the printed text. Tests that read progressReports directly
 * clear it first, since it is shared. The last tests cover libjpeg's fatal errors, which end the
 * process unless setJpegErrorExit has installed another exit.
 */
#include "RunReader.h"

#include "common/tulmo/JpegErrorExit.h"

#include <jpeglib.h>
#include <csetjmp>
#include <cstdlib>

namespace {

// JPEG is lossy even at quality 100, so each byte may be off by up to 8. The size assertion leaves
// only this function, but it keeps the loop inside both vectors.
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
        // The bottom row r, s precedes the top row p, q; 2 x 2 pixels of 3 bytes make 12 with no
        // row padding.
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
    // Percentages are whole numbers rounded down: 2 of 3 rows is 66.7 and reports 66.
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
    // The first is too wide, though 20000 x 8 pixels are few. The second has sides that pass alone
    // but needs 16384 * 8192 * 3 bytes, 384 MiB. The third has the largest sides libjpeg itself
    // accepts.
    const Case cases[] = {{20000, 8, false}, {16384, 8192, false}, {65500, 65500, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Bytes jpeg = makeJpeg(8, 8, 3, Bytes(8 * 8 * 3, 70), c.progressive);
        setJpegFrameSize(jpeg, c.width, c.height);
        ImageLoader loader;
        std::string output = runReader(loader, &ImageLoader::LoadJPEG, jpeg);
        std::string size = std::to_string(c.width) + ", height: " + std::to_string(c.height);
        EXPECT_EQ(
            output, "(jpeg) width: " + size + "\n(jpeg) size not supported, width: " + size + ", bpp: 24\n");
        EXPECT_EQ(loader.pixels, nullptr);
        EXPECT_EQ(loader.bpp, 0);
    }
}

// The size check counts libjpeg's coefficient buffer for the whole image,
// which a file of more than one scan is decoded through, at each component's
// own sampling: 2 bytes a pixel for each full-rate component, half a byte for
// a component at half the rate each way. At 8192 x 4096 the pixel buffer is
// 96 MiB, a full-rate coefficient buffer 192 MiB and a 4:2:0 one 96 MiB.
TEST(JpegReader, SizeCheckCountsWhatTheDecodeHolds)
{
    struct Case {
        const char* name;
        uint16_t width;
        uint16_t height;
        bool progressive;
        bool subsampled;
        bool accepted;
    };
    // Pixel and coefficient buffers count together: at 8192 x 4096, 96 + 192 = 288 MiB is refused
    // and 96 + 96 = 192 MiB passes. The last case's pixels, 16384 * 5461 * 3 bytes, stay just
    // under 256 MiB by themselves.
    const Case cases[] = {
        {"widest baseline", 16384, 8, false, false, true},
        {"tallest baseline", 8, 16384, false, false, true},
        {"widest progressive", 16384, 8, true, false, true},
        {"baseline, pixel buffer only", 8192, 4096, false, false, true},
        {"progressive, full-rate chroma", 8192, 4096, true, false, false},
        {"progressive, 4:2:0", 8192, 4096, true, true, true},
        // Under the pixel cap alone; 768 MiB with the coefficient buffer.
        {"progressive, 16384 x 5461", 16384, 5461, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes jpeg = makeJpeg(16, 16, 3, Bytes(16 * 16 * 3, 70), c.progressive, c.subsampled);
        setJpegFrameSize(jpeg, c.width, c.height);
        ImageLoader loader;
        testing::internal::CaptureStderr();  // the missing data's warning
        std::string output = runReader(loader, &ImageLoader::LoadJPEG, jpeg);
        testing::internal::GetCapturedStderr();
        std::string size = std::to_string(c.width) + ", height: " + std::to_string(c.height);
        std::string lines = "(jpeg) width: " + size + "\n";
        if (!c.accepted)
            lines += "(jpeg) size not supported, width: " + size + ", bpp: 24\n";
        EXPECT_EQ(output, lines);
        EXPECT_EQ(loader.pixels != nullptr, c.accepted);
        EXPECT_EQ(loader.width, c.accepted ? c.width : 0);
        EXPECT_EQ(loader.height, c.accepted ? c.height : 0);
    }
}

// Each scan is decoded over the whole frame; a file of more than 500 is
// dropped when its 501st begins, and leaves no image.
TEST(JpegReader, StopsAtTheScanLimit)
{
    struct Case {
        int scans;
        const char* lines;
    };
    // 500 is the last count accepted and 501 the first refused; 3000 gives the same text as 501
    // because decoding stops at the limit.
    const Case cases[] = {
        {6, "(jpeg) width: 8, height: 8\n"},
        {500, "(jpeg) width: 8, height: 8\n"},
        {501, "(jpeg) width: 8, height: 8\n(jpeg) too many scans, limit: 500\n"},
        {3000, "(jpeg) width: 8, height: 8\n(jpeg) too many scans, limit: 500\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scans);
        progressReports.clear();
        ImageLoader loader;
        loader.progressCallback = recordProgress;
        testing::internal::CaptureStderr();  // the repeated scans' warning
        std::string output = runReader(loader, &ImageLoader::LoadJPEG, makeManyScanJpeg(8, 8, c.scans));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(output, c.lines);
        bool decoded = c.scans <= 500;
        EXPECT_EQ(loader.pixels != nullptr, decoded);
        EXPECT_EQ(loader.bpp, decoded ? 24 : 0);
        EXPECT_EQ(loader.width, decoded ? 8 : 0);
        // One report for each of the 8 rows; a dropped file gets none, since the limit strikes
        // before the first row comes out.
        EXPECT_EQ(progressReports.size(), decoded ? 8u : 0u);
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
    // Stops at the start-of-scan marker 0xFF 0xDA; scan + 1 is checked first so that the pair is
    // read inside the data.
    while (scan + 1 < jpeg.size() && !(jpeg[scan] == 0xFF && jpeg[scan + 1] == 0xDA))
        ++scan;
    ASSERT_LT(scan + 1, jpeg.size());
    // Keeps the headers and half of the rest: with the marker at 200 of 600 bytes, 200 + 400 / 2 =
    // 400 remain.
    jpeg.resize(scan + (jpeg.size() - scan) / 2);
    ImageLoader loader;
    progressReports.clear();
    loader.progressCallback = recordProgress;
    testing::internal::CaptureStderr();
    runReader(loader, &ImageLoader::LoadJPEG, jpeg);
    // libjpeg only warns here and makes up an end-of-image marker, so the remaining rows still
    // arrive and the last report is 100.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Premature end of JPEG file"), std::string::npos);
    EXPECT_NE(loader.pixels, nullptr);
    EXPECT_EQ(loader.height, 16);
    ASSERT_FALSE(progressReports.empty());
    EXPECT_EQ(progressReports.back().percent, 100);
}

// Shared because the exit handler gets only libjpeg's record. It is valid only while
// decodeWithJumpBack, which fills it, is still running.
std::jmp_buf recovery;
int errorExits = 0;

// Takes the place of libjpeg's fatal exit, which must not return to its caller. The record is
// destroyed before the jump, because LoadJPEG doesn't get control back to free it.
void jumpBack(j_common_ptr record)
{
    ++errorExits;
    jpeg_destroy(record);
    std::longjmp(recovery, 1);
}

// After the jump setjmp returns 1 and the load is skipped. The loader and file belong to the
// caller, so they can still be examined and closed afterwards.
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
    // The handler stays installed until reset; the death test below needs the standard exit.
    setJpegErrorExit(nullptr);
    EXPECT_EQ(errorExits, 1);
    EXPECT_EQ(loader.pixels, nullptr);
}

TEST(JpegReaderDeathTest, FatalLibraryErrorEndsProcessWithStatusOne)
{
    // JFIF at offset 6 makes Load pick the JPEG reader, but the first two bytes aren't 0xFF 0xD8,
    // so libjpeg gives up on the header.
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
