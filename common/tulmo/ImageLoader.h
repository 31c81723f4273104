// The tulmo image loader: one image file (BMP, TGA, JPEG or PNG, told apart by
// content) into a buffer of tightly packed RGB or RGBA rows, bottom row first,
// and from there into an OpenGL texture.
#pragma once

#include <cstdint>
#include <cstdio>

class ImageLoader {
public:
    using ProgressCallback = void (*)(float percent, int32_t user);

    unsigned char* pixels = nullptr;  // owned (new[]); null when no image is held
    int32_t height = 0;
    int32_t width = 0;
    uint16_t bpp = 0;
    ProgressCallback progressCallback = nullptr;

    ImageLoader() = default;
    ImageLoader(const ImageLoader&) = delete;
    ImageLoader& operator=(const ImageLoader&) = delete;
    virtual ~ImageLoader();

    // Logs, loads, uploads 24-bit images as GL_RGB and 32-bit ones as
    // GL_RGBA, frees the buffer and sets linear filtering.
    void LoadTexture(uint32_t textureName, const char* path, int32_t user);
    // True when the file opened and its type was recognised.
    bool Load(const char* path, int32_t user);

    // The readers; each is handed the open stream at its first byte and
    // leaves it open. A file a reader rejects leaves the object as it was.
    void LoadBMP(FILE* file, int32_t user);
    void LoadTGA(FILE* file, int32_t user);
    void LoadJPEG(FILE* file, int32_t user);
    void LoadPNG(FILE* file, int32_t user);
};
