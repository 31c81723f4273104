// LoadBMP: uncompressed 24-bit Windows bitmaps. Rows are kept in the file's
// order (bottom row first for the usual positive height); a negative height
// marks a top-down file, whose rows are stored in reverse so that the buffer
// still starts with the bottom row.
#include "common/tulmo/ImageLoader.h"

#include "common/tulmo/PixelLimits.h"

#include <cmath>
#include <cstring>

static uint32_t readU32(const unsigned char* bytes)
{
    return uint32_t {bytes[0]} | uint32_t {bytes[1]} << 8 | uint32_t {bytes[2]} << 16 |
        uint32_t {bytes[3]} << 24;
}

void ImageLoader::LoadBMP(FILE* file, int32_t user)
{
    // 14-byte file header, then the first 40 bytes of the info header.
    unsigned char header[54];
    if (std::fread(header, 1, sizeof header, file) != sizeof header) {
        std::printf("(bmp) header truncated\n");
        return;
    }
    uint32_t fileSize = readU32(header + 2);
    uint32_t dataOffset = readU32(header + 10);
    int32_t fileWidth = static_cast<int32_t>(readU32(header + 18));
    int32_t fileHeight = static_cast<int32_t>(readU32(header + 22));
    int fileBpp = header[28] | header[29] << 8;
    uint32_t compression = readU32(header + 30);

    std::printf("(bmp) filesize: %d, width: %d, height: %d, bpp: %d\n", static_cast<int>(fileSize), fileWidth,
        fileHeight, fileBpp);
    if (fileBpp != 24 || compression != 0) {
        std::printf(
            "(bmp) format not supported, bpp: %d, compression: %d\n", fileBpp, static_cast<int>(compression));
        return;
    }

    bool topDown = fileHeight < 0;
    int64_t rows = topDown ? -int64_t {fileHeight} : int64_t {fileHeight};
    int64_t rowBytes = 3 * int64_t {fileWidth};
    if (!pixelSizeAcceptable("bmp", fileWidth, rows, 24, rowBytes))
        return;
    unsigned char* buffer = allocatePixels(rowBytes * rows);
    if (buffer == nullptr)
        return;

    width = fileWidth;
    height = static_cast<int32_t>(rows);
    bpp = 24;
    pixels = buffer;
    if (rowBytes * rows == 0)
        return;

    // A failed seek or a short read leaves the rest of the buffer black.
    bool dataLeft = std::fseek(file, static_cast<long>(dataOffset), SEEK_SET) == 0;
    int64_t padBytes = (4 - rowBytes % 4) % 4;
    for (int64_t r = 0; r < rows; ++r) {
        if (progressCallback != nullptr)
            progressCallback(
                static_cast<float>(std::floor(100.0 * static_cast<double>(r) / static_cast<double>(rows))),
                user);
        if (!dataLeft)
            continue;
        unsigned char* row = buffer + rowBytes * (topDown ? rows - 1 - r : r);
        size_t rowRead = std::fread(row, 1, static_cast<size_t>(rowBytes), file);
        for (int64_t p = 0; p + 2 < rowBytes; p += 3) {
            unsigned char blue = row[p];
            row[p] = row[p + 2];
            row[p + 2] = blue;
        }
        unsigned char pad[3];
        dataLeft = rowRead == static_cast<size_t>(rowBytes) &&
            std::fread(pad, 1, static_cast<size_t>(padBytes), file) == static_cast<size_t>(padBytes);
    }
}
