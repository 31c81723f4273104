// Writes the fuzzers' seed corpora: small valid files of each kind, built by
// the loader tests' own fixture writers, into DIR/bmp, DIR/tga, DIR/jpeg and
// DIR/png.
#include "ImageFixtures.h"

#include <png.h>
#include <sys/stat.h>
#include <cstdio>
#include <string>
#include <vector>

// Makes the directories, builds the seeds in memory and then writes them in list order. A seed's
// name doubles as its path below DIR, so its prefix must be one of the four directories made
// beforehand. Pixel data comes from a fixed ramp, so repeated runs hand the fixture writers the
// same bytes. The first file that cannot be written ends the run with status 1.
static bool writeSeed(const std::string& path, const Bytes& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The close comes first so that it happens even after a short write; it also reports data that
    // failed to flush.
    return std::fclose(file) == 0 && written;
}

static Bytes ramp(size_t size)
{
    Bytes bytes(size);
    // The cast wraps modulo 256: index 9 gives 261, stored as 5.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i * 29);
    return bytes;
}

// rowBytes is the packed row length, so 10 pixels of 1 bit need 2.
static PngFile png(uint32_t width, uint32_t height, int colourType, int bitDepth, size_t rowBytes)
{
    PngFile file;
    file.width = width;
    file.height = height;
    file.colourType = colourType;
    file.bitDepth = bitDepth;
    file.rows = ramp(rowBytes * height);
    return file;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    // Results are ignored because the directory may already exist; one that is really missing
    // makes writeSeed fail later.
    mkdir(dir.c_str(), 0755);
    for (const char* kind : {"bmp", "tga", "jpeg", "png"})
        mkdir((dir + "/" + kind).c_str(), 0755);

    TgaFile tga24;
    tga24.width = 3;
    tga24.height = 2;
    tga24.filePixels = ramp(18);
    TgaFile tga32 = tga24;
    tga32.bpp = 32;
    tga32.filePixels = ramp(24);
    tga32.idLength = 5;
    tga32.colourMapLength = 4;
    // LoadTGA rounds 15 bits up to 2 bytes an entry, so it skips 5 + 4 * 2 = 13 bytes before the
    // pixels.
    tga32.colourMapEntryBits = 15;

    PngFile palette = png(5, 3, PNG_COLOR_TYPE_PALETTE, 4, 3);
    // Sixteen RGB entries cover every index that 4 bits can hold, so any ramp byte is valid pixel
    // data.
    palette.palette = ramp(3 * 16);
    palette.alphas = {255, 128, 0};
    PngFile interlaced = png(9, 9, PNG_COLOR_TYPE_RGB, 8, 27);
    interlaced.interlaced = true;

    // A progressive frame whose pixels alone fit the fuzzers' 4 MiB cap
    // (3 MiB) and do not with libjpeg's coefficient buffer (6 MiB more).
    Bytes largeFrame = makeJpeg(8, 8, 3, ramp(8 * 8 * 3), true);
    setJpegFrameSize(largeFrame, 1024, 1024);

    struct Seed {
        std::string name;
        Bytes bytes;
    };
    // The 501 given for many-scans.jpg is one more than LoadJPEG's maxScans.
    std::vector<Seed> seeds = {
        {"bmp/two-by-two.bmp", makeBmp(2, 2, ramp(12))},
        {"bmp/odd-width.bmp", makeBmp(5, 3, ramp(45))},
        {"bmp/top-down.bmp", makeBmp(3, -2, ramp(18))},
        {"tga/rgb.tga", makeTga(tga24)},
        {"tga/rgba-id-map.tga", makeTga(tga32)},
        {"jpeg/rgb.jpg", makeJpeg(9, 7, 3, ramp(9 * 7 * 3))},
        {"jpeg/grey.jpg", makeJpeg(8, 3, 1, ramp(24))},
        {"jpeg/progressive.jpg", makeJpeg(17, 9, 3, ramp(17 * 9 * 3), true)},
        {"png/rgb.png", makePng(png(3, 2, PNG_COLOR_TYPE_RGB, 8, 9))},
        {"png/rgba16.png", makePng(png(2, 2, PNG_COLOR_TYPE_RGBA, 16, 16))},
        {"png/grey1.png", makePng(png(10, 2, PNG_COLOR_TYPE_GRAY, 1, 2))},
        {"png/palette.png", makePng(palette)},
        {"png/interlaced.png", makePng(interlaced)},
        {"jpeg/progressive-large-frame.jpg", largeFrame},
        {"jpeg/many-scans.jpg", makeManyScanJpeg(8, 8, 501)},
        {"png/huge-tEXt-after-image.png", makePngWithChunk("tEXt", 0x40000000, true)},
    };
    // Chunks whose length fields claim 1 GiB.
    for (const char* type : {"tEXt", "zTXt", "iTXt", "eXIf", "pCAL", "sCAL", "sPLT"})
        seeds.push_back(
            {std::string("png/huge-") + type + ".png", makePngWithChunk(type, 0x40000000, false)});
    for (const Seed& seed : seeds) {
        if (!writeSeed(dir + "/" + seed.name, seed.bytes)) {
            std::perror(seed.name.c_str());
            return 1;
        }
    }
    return 0;
}
