// Limits shared by the four readers: every header is distrusted, so a size is
// checked in 64-bit arithmetic before anything is allocated for it.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int64_t maxImageSide = 16384;  // pixels
// The fuzzers build with a smaller buffer cap so that every run stays quick.
#ifndef TULMO_MAX_PIXEL_MIB
#define TULMO_MAX_PIXEL_MIB 256
#endif
constexpr int64_t maxPixelBytes = int64_t {TULMO_MAX_PIXEL_MIB} << 20;  // bytes

// True when width and height fit the side limit and rowBytes x height, with
// the bytes that the decoding library holds for the whole image beside the
// buffer (libraryBytes), the buffer limit; otherwise writes "(tag) size not
// supported, ..." and returns false. The sides are checked first, so the
// product cannot overflow.
bool pixelSizeAcceptable(
    const char* tag, int64_t width, int64_t height, int bpp, int64_t rowBytes, int64_t libraryBytes = 0);

// A zero-filled buffer of the given size (an empty buffer when it is 0), so
// that data missing from a short file reads as black; null if out of memory.
unsigned char* allocatePixels(int64_t bytes);
