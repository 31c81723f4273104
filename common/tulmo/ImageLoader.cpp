// The loader object: type detection by content in Load, and the texture
// upload in LoadTexture. The readers live in their own files.
#include "common/tulmo/ImageLoader.h"

#include "common/tulmo/MessageBox.h"

#include <GL/gl.h>
#include <png.h>
#include <cstring>

ImageLoader::~ImageLoader()
{
    delete[] pixels;
}

bool ImageLoader::Load(const char* path, int32_t user)
{
    FILE* file = std::fopen(path, "rb");
    // Bytes that a short file does not hold stay zero.
    unsigned char header[18] = {};
    size_t headerBytes = file != nullptr ? std::fread(header, 1, 10, file) : 0;
    (void)headerBytes;
    // A path that opens but cannot be read, a directory on Linux, is a file
    // that cannot be opened all the same.
    if (file != nullptr && std::ferror(file)) {
        std::fclose(file);
        file = nullptr;
    }
    if (file == nullptr) {
        std::printf("(tulmo) sorry, couldnt open %s!\n", path);
        // The line must be out before the box blocks the program.
        std::fflush(stdout);
        char text[256];
        std::snprintf(text, sizeof text, "Could not open file: %.200s", path);
        showMessageBox(text, "(tulmo) Load");
        return false;
    }

    std::rewind(file);

    static const unsigned char tgaSignature[18] = "TRUEVISION-XFILE.";
    bool recognised = true;
    if (header[0] == 'B' && header[1] == 'M') {
        LoadBMP(file, user);
    } else if (std::memcmp(header + 6, "JFIF", 4) == 0) {
        LoadJPEG(file, user);
    } else if (png_sig_cmp(header, 0, 8) == 0) {
        LoadPNG(file, user);
    } else if (std::fseek(file, -18, SEEK_END) == 0 && std::fread(header, 1, 18, file) == 18 &&
        std::memcmp(header, tgaSignature, 18) == 0) {
        std::rewind(file);
        LoadTGA(file, user);
    } else {
        recognised = false;
    }
    std::fclose(file);
    return recognised;
}

void ImageLoader::LoadTexture(uint32_t textureName, const char* path, int32_t user)
{
    std::printf("(tulmo) loading file: %s into texture %d\n", path, static_cast<int>(textureName));
    if (!Load(path, user))
        return;

    glBindTexture(GL_TEXTURE_2D, textureName);
    // A reader that rejected its file leaves no buffer, whatever bpp still
    // says from an earlier image: never hand GL a null or stale size.
    if (pixels != nullptr && (bpp == 24 || bpp == 32)) {
        GLenum format = bpp == 24 ? GL_RGB : GL_RGBA;
        // Rows are tightly packed; GL's default of 4 would read past the end
        // of a 24-bit buffer whose width is not a multiple of 4.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(
            GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    }
    delete[] pixels;
    pixels = nullptr;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}
