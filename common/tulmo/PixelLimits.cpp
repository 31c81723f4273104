// The readers' shared size check and buffer allocation.
#include "common/tulmo/PixelLimits.h"

#include <cstdio>
#include <new>

// The size a header claims goes through the check first, and the allocator is called only on
// success, since it tests no bound itself.
bool pixelSizeAcceptable(
    const char* tag, int64_t width, int64_t height, int bpp, int64_t rowBytes, int64_t libraryBytes)
{
    bool sidesFit = width >= 0 && height >= 0 && width <= maxImageSide && height <= maxImageSide;
    // At the default cap the largest sum is 2^42 + 2^28, far inside 64 bits.
    if (sidesFit && rowBytes >= 0 && rowBytes <= maxPixelBytes && libraryBytes >= 0 &&
        libraryBytes <= maxPixelBytes && rowBytes * height + libraryBytes <= maxPixelBytes)
        return true;
    std::printf("(%s) size not supported, width: %lld, height: %lld, bpp: %d\n", tag,
        static_cast<long long>(width), static_cast<long long>(height), bpp);
    return false;
}

unsigned char* allocatePixels(int64_t bytes)
{
    // The trailing parentheses do the zeroing.
    return new (std::nothrow) unsigned char[static_cast<size_t>(bytes)]();
}
