// LoadPNG: PNG files through libpng with palette expansion and 16-to-8-bit
// stripping, each row read straight into its slot, the top row last. Grey
// files below 8 bits keep their packed rows; interlaced files are read pass
// by pass into the same slots, which leaves the whole picture. Ancillary
// chunks other than tRNS are skipped unread.
#include "common/tulmo/ImageLoader.h"

#include "common/tulmo/PixelLimits.h"

#include <png.h>
#include <cmath>

// libpng's own limits. With the ancillary chunks skipped (see LoadPNG) no
// chunk is read into memory whole; these bound any that would be.
static constexpr png_alloc_size_t maxChunkBytes = 4 << 20;  // one chunk's buffer
static constexpr png_uint_32 maxKeptChunks = 128;
// Well over maxImageSide, so that the reader's size check reports the sizes
// in between in its own line; before that check libpng allocates two rows of
// up to 8 bytes a pixel, 1 MiB at this width.
static constexpr png_uint_32 maxLibrarySide = 4 * maxImageSide;

void ImageLoader::LoadPNG(FILE* file, int32_t user)
{
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (reader == nullptr)
        return;
    png_infop info = png_create_info_struct(reader);
    png_infop endInfo = png_create_info_struct(reader);
    if (info == nullptr || endInfo == nullptr) {
        png_destroy_read_struct(&reader, &info, &endInfo);
        return;
    }
    png_set_sig_bytes(reader, 0);

    // libpng's errors land here, with whatever was stored before them kept;
    // the buffer was zero-filled, so unread rows are black.
    if (setjmp(png_jmpbuf(reader))) {
        png_destroy_read_struct(&reader, &info, &endInfo);
        return;
    }
    // The reader uses no ancillary chunk but tRNS, so libpng skips the others
    // unread. It would otherwise allocate a text, eXIf, pCAL, sCAL or sPLT
    // chunk whole, as long as its length field says, for a chunk over its
    // size limit is only a warning while reading: 1 GiB for a 100-byte file.
    png_set_keep_unknown_chunks(reader, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_malloc_max(reader, maxChunkBytes);
    png_set_chunk_cache_max(reader, maxKeptChunks);
    png_set_user_limits(reader, maxLibrarySide, maxLibrarySide);
    png_init_io(reader, file);
    png_read_info(reader, info);
    png_uint_32 imageWidth = 0;
    png_uint_32 imageHeight = 0;
    int bitDepth = 0;
    int colourType = 0;
    int interlace = 0;
    png_get_IHDR(
        reader, info, &imageWidth, &imageHeight, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    std::printf("(png) width: %d, height: %d, bpp: %d\n", static_cast<int>(imageWidth),
        static_cast<int>(imageHeight), png_get_channels(reader, info) * bitDepth);

    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(reader);
    if (bitDepth == 16)
        png_set_strip_16(reader);
    int passes = png_set_interlace_handling(reader);
    png_read_update_info(reader, info);
    int rowBpp = png_get_channels(reader, info) * png_get_bit_depth(reader, info);
    int64_t rowBytes = static_cast<int64_t>(png_get_rowbytes(reader, info));
    int64_t rows = imageHeight;
    if (!pixelSizeAcceptable("png", imageWidth, rows, rowBpp, rowBytes)) {
        png_destroy_read_struct(&reader, &info, &endInfo);
        return;
    }
    unsigned char* buffer = allocatePixels(rowBytes * rows);
    if (buffer == nullptr) {
        png_destroy_read_struct(&reader, &info, &endInfo);
        return;
    }
    width = static_cast<int32_t>(imageWidth);
    height = static_cast<int32_t>(imageHeight);
    bpp = static_cast<uint16_t>(rowBpp);
    pixels = buffer;

    for (int pass = 0; pass < passes; ++pass) {
        bool lastPass = pass == passes - 1;
        for (int64_t y = rows - 1; y >= 0; --y) {
            png_read_row(reader, buffer + y * rowBytes, nullptr);
            if (lastPass && progressCallback != nullptr)
                progressCallback(static_cast<float>(std::floor(
                                     static_cast<double>(rows - y) * 100.0 / static_cast<double>(rows))),
                    user);
        }
    }
    png_read_end(reader, info);
    png_destroy_read_struct(&reader, &info, &endInfo);
}
