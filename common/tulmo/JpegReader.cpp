// LoadJPEG: JFIF files through libjpeg's stdio source and standard error
// manager, one scanline at a time, the top row stored last. Colour and grey
// images decode to RGB; four-component (CMYK, YCCK) files are rejected, and
// the size is checked before libjpeg sets up the decode, which for a
// progressive file allocates in proportion to it.
#include "common/tulmo/ImageLoader.h"

#include "common/tulmo/JpegErrorExit.h"
#include "common/tulmo/PixelLimits.h"

#include <jpeglib.h>
#include <cmath>
#include <cstring>

static JpegErrorExit jpegErrorExit = nullptr;

void setJpegErrorExit(JpegErrorExit errorExit)
{
    jpegErrorExit = errorExit;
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
    if (!pixelSizeAcceptable("jpeg", record.image_width, rows, 24, rowBytes)) {
        jpeg_destroy_decompress(&record);
        return;
    }
    unsigned char* buffer = allocatePixels(rowBytes * rows);
    if (buffer == nullptr) {
        jpeg_destroy_decompress(&record);
        return;
    }
    width = imageWidth;
    height = imageHeight;
    bpp = 24;
    pixels = buffer;

    jpeg_start_decompress(&record);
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
