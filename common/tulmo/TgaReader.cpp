// LoadTGA: uncompressed true-colour TGA files, pixel data taken raw in file
// order with blue and red exchanged. Image type, colour-map type and origin
// corner are not examined.
#include "common/tulmo/ImageLoader.h"

#include "common/tulmo/PixelLimits.h"

void ImageLoader::LoadTGA(FILE* file, int32_t user)
{
    unsigned char header[18];
    if (std::fread(header, 1, sizeof header, file) != sizeof header) {
        std::printf("(tga) header truncated\n");
        return;
    }
    int idLength = header[0];
    int colourMapLength = header[5] | header[6] << 8;
    int colourMapEntryBits = header[7];
    int32_t fileWidth = header[12] | header[13] << 8;
    int32_t fileHeight = header[14] | header[15] << 8;
    uint16_t fileBpp = header[16];

    std::printf("(tga) width: %d, height: %d, bpp: %d\n", fileWidth, fileHeight, fileBpp);
    if (fileBpp < 24)
        std::printf("(tga) WARNING: tga-loading for BPP < 24 not implemented!\n");

    int64_t pixelStep = fileBpp / 8;
    if (!pixelSizeAcceptable("tga", fileWidth, fileHeight, fileBpp, pixelStep * fileWidth))
        return;
    int64_t byteCount = pixelStep * fileWidth * fileHeight;
    unsigned char* buffer = allocatePixels(byteCount);
    if (buffer == nullptr)
        return;

    width = fileWidth;
    height = fileHeight;
    bpp = fileBpp;
    if (progressCallback != nullptr)
        progressCallback(0.0f, user);

    long colourMapBytes = long {colourMapLength} * ((colourMapEntryBits + 7) / 8);
    pixels = buffer;
    // Short data leaves the rest of the buffer black.
    if (std::fseek(file, idLength + colourMapBytes, SEEK_CUR) == 0) {
        size_t dataRead = std::fread(buffer, 1, static_cast<size_t>(byteCount), file);
        (void)dataRead;
    }
    // At 8 and 16 bits this mixes neighbouring pixels; such buffers are never
    // uploaded.
    if (pixelStep > 0) {
        for (int64_t p = 0; p + 2 < byteCount; p += pixelStep) {
            unsigned char blue = buffer[p];
            buffer[p] = buffer[p + 2];
            buffer[p + 2] = blue;
        }
    }
    if (progressCallback != nullptr)
        progressCallback(100.0f, user);
}
