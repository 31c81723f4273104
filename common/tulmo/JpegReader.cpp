// LoadJPEG: JFIF files through libjpeg's stdio source and standard error
// manager, one scanline at a time, the top row stored last. Colour and grey
// images decode to RGB; four-component (CMYK, YCCK) files are rejected. The
// size, with what libjpeg will hold for the whole image, is checked before
// libjpeg sets up the decode, and a file is dropped, without an image, when
// it begins one scan more than maxScans.
#include "common/tulmo/ImageLoader.h"

#include "common/tulmo/JpegErrorExit.h"
#include "common/tulmo/PixelLimits.h"

#include <jpeglib.h>
#include <cmath>
#include <csetjmp>
#include <cstring>

// Every scan of a progressive file runs over the whole image, so a small
// file of thousands of scans keeps the decoder busy for long: 3000 scans over
// 7000 x 7000 in 39 KB took 20 s, and 3.5 s up to this limit. Real encoders
// write a dozen or so.
static constexpr int maxScans = 500;

static JpegErrorExit jpegErrorExit = nullptr;

void setJpegErrorExit(JpegErrorExit errorExit)
{
    jpegErrorExit = errorExit;
}

static int64_t roundUp(int64_t value, int64_t step)
{
    return (value + step - 1) / step * step;
}

// A file of more than one scan (progressive, or one component a scan) is
// decoded through a coefficient buffer for the whole image that libjpeg
// allocates in jpeg_start_decompress: one block of 64 coefficients for every
// 8 x 8 block of each component at its own sampling, rounded up to whole
// sampling units. Left out of the size check, it let a 518-byte file that
// claims 16384 x 5461 take 769 MiB.
static int64_t coefficientBufferBytes(jpeg_decompress_struct& record)
{
    if (!jpeg_has_multiple_scans(&record))
        return 0;
    int64_t bytes = 0;
    for (int c = 0; c < record.num_components; ++c) {
        const jpeg_component_info& component = record.comp_info[c];
        int64_t columns = roundUp(component.width_in_blocks, component.h_samp_factor);
        int64_t rows = roundUp(component.height_in_blocks, component.v_samp_factor);
        bytes += columns * rows * int64_t {sizeof(JBLOCK)};
    }
    return bytes;
}

// libjpeg calls the monitor before each step of reading the input, so it
// sees every new scan; past the limit it jumps back into LoadJPEG.
struct ScanLimit {
    jpeg_progress_mgr monitor;  // first, so that the record's pointer to it is one to the whole
    std::jmp_buf exceeded;
};

static void stopPastScanLimit(j_common_ptr record)
{
    if (reinterpret_cast<j_decompress_ptr>(record)->input_scan_number > maxScans)
        std::longjmp(reinterpret_cast<ScanLimit*>(record->progress)->exceeded, 1);
}

void ImageLoader::LoadJPEG(FILE* file, int32_t user)
{
    jpeg_decompress_struct record;
    jpeg_error_mgr errorRecord;
    record.err = jpeg_std_error(&errorRecord);
    if (jpegErrorExit != nullptr)
        errorRecord.error_exit = jpegErrorExit;
    jpeg_create_decompress(&record);
    jpeg_stdio_src(&record, file);
    jpeg_read_header(&record, TRUE);

    int32_t imageWidth = static_cast<int32_t>(record.image_width);
    int32_t imageHeight = static_cast<int32_t>(record.image_height);
    std::printf("(jpeg) width: %d, height: %d\n", imageWidth, imageHeight);

    if (record.jpeg_color_space == JCS_GRAYSCALE)
        record.out_color_space = JCS_RGB;
    if (record.out_color_space != JCS_RGB) {
        std::printf("(jpeg) format not supported, components: %d\n", record.num_components);
        jpeg_destroy_decompress(&record);
        return;
    }
    int64_t rowBytes = 3 * int64_t {record.image_width};
    int64_t rows = record.image_height;
    if (!pixelSizeAcceptable(
            "jpeg", record.image_width, rows, 24, rowBytes, coefficientBufferBytes(record))) {
        jpeg_destroy_decompress(&record);
        return;
    }

    // A multi-scan file is read whole in jpeg_start_decompress, and a file
    // of one scan holds no other; so the limit is watched there only, before
    // anything of the loader's is allocated. A file over it is rejected like
    // any other the reader cannot take, and the program goes on.
    ScanLimit scanLimit = {};
    scanLimit.monitor.progress_monitor = stopPastScanLimit;
    record.progress = &scanLimit.monitor;
    if (setjmp(scanLimit.exceeded)) {
        std::printf("(jpeg) too many scans, limit: %d\n", maxScans);
        jpeg_destroy_decompress(&record);
        return;
    }
    jpeg_start_decompress(&record);
    record.progress = nullptr;

    unsigned char* buffer = allocatePixels(rowBytes * rows);
    if (buffer == nullptr) {
        jpeg_destroy_decompress(&record);
        return;
    }
    width = imageWidth;
    height = imageHeight;
    bpp = 24;
    pixels = buffer;

    // In the record's own pool, so that destroying the record releases it on
    // every way out.
    JSAMPARRAY rowBuffer = (*record.mem->alloc_sarray)(
        reinterpret_cast<j_common_ptr>(&record), JPOOL_IMAGE, static_cast<JDIMENSION>(rowBytes), 1);
    JDIMENSION rowsStored = 0;
    bool complete = true;
    while (record.output_scanline < record.output_height) {
        if (jpeg_read_scanlines(&record, rowBuffer, 1) != 1) {
            complete = false;
            break;
        }
        // The k-th row delivered goes to slot height - 1 - k.
        int64_t slot = int64_t {record.output_height} - record.output_scanline;
        if (slot >= 0 && slot < rows)
            std::memcpy(buffer + slot * rowBytes, rowBuffer[0], static_cast<size_t>(rowBytes));
        ++rowsStored;
        if (progressCallback != nullptr)
            progressCallback(static_cast<float>(
                                 std::floor(static_cast<double>(rowsStored) * 100.0 / record.output_height)),
                user);
    }
    if (complete)
        jpeg_finish_decompress(&record);
    jpeg_destroy_decompress(&record);
}
