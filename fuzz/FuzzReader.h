// The body shared by the reader fuzzers: hand the input to one reader as an
// open stream, then touch the last byte of the buffer that the loader's
// fields claim, so that an undersized buffer shows up under the sanitizer.
#pragma once

#include "common/tulmo/ImageLoader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

using BufferSize = int64_t (*)(const ImageLoader& loader);

inline FILE* openInput(const uint8_t* data, size_t size)
{
    FILE* file = std::tmpfile();
    if (file == nullptr)
        return nullptr;
    if (size > 0 && std::fwrite(data, 1, size, file) != size) {
        std::fclose(file);
        return nullptr;
    }
    std::rewind(file);
    return file;
}

inline void checkBuffer(const ImageLoader& loader, BufferSize bufferSize)
{
    if (loader.pixels == nullptr)
        return;
    int64_t size = bufferSize(loader);
    if (size > 0) {
        volatile unsigned char last = loader.pixels[size - 1];
        (void)last;
    }
}

// One fuzz input through one reader: the input as an open stream, the
// reader, the check of the buffer it left.
inline int fuzzReader(
    void (*decode)(ImageLoader& loader, FILE* file), BufferSize bufferSize, const uint8_t* data, size_t size)
{
    FILE* file = openInput(data, size);
    if (file == nullptr)
        return 0;
    ImageLoader loader;
    decode(loader, file);
    checkBuffer(loader, bufferSize);
    std::fclose(file);
    return 0;
}

inline void quietStdout()
{
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        std::perror("freopen");
}

inline int64_t rgbBufferSize(const ImageLoader& loader)
{
    return int64_t {3} * loader.width * loader.height;
}
