// Small image files built in memory for the loader's tests and the fuzzers'
// seed corpora: BMP and TGA byte by byte, PNG with libpng, JPEG with libjpeg.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

void putU16(Bytes& bytes, size_t offset, uint16_t value);
void putU32(Bytes& bytes, size_t offset, uint32_t value);

// A BMP with the given header fields. `filePixels` are the pixel bytes of the
// rows in file order (blue, green, red) without padding; each row of a 24-bit
// file gets its pad bytes (0xEE, never a pixel value the tests expect).
Bytes makeBmp(int32_t width, int32_t height, const Bytes& filePixels, uint16_t bpp = 24,
    uint32_t compression = 0, uint32_t infoHeaderSize = 40);

struct TgaFile {
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t bpp = 24;
    Bytes filePixels;  // raw, blue, green, red (alpha)
    uint8_t idLength = 0;
    uint16_t colourMapLength = 0;
    uint8_t colourMapEntryBits = 0;
    bool footer = true;  // the version 2 footer by which Load knows a TGA
};
Bytes makeTga(const TgaFile& tga);

struct PngFile {
    uint32_t width = 0;
    uint32_t height = 0;
    int colourType = 2;  // PNG_COLOR_TYPE_*
    int bitDepth = 8;
    Bytes rows;     // packed samples as PNG stores them, top row first
    Bytes palette;  // RGB triples for colour type 3
    Bytes alphas;   // a transparency chunk for colour type 3 when not empty
    bool interlaced = false;
};
Bytes makePng(const PngFile& png);

// A 1 x 1 RGB PNG that holds one more chunk of the given type, whose length
// field says declaredLength while only a few bytes of it follow before the
// file's other chunks: after the header chunk, or after the image data when
// afterImage.
Bytes makePngWithChunk(const char* type, uint32_t declaredLength, bool afterImage);

// components 1 (grey), 3 (RGB) or 4 (CMYK); samples top row first. Written
// at quality 100 without chroma subsampling, so colours survive closely;
// subsampled samples the first component at twice the others' rate in each
// direction (4:2:0).
Bytes makeJpeg(int width, int height, int components, const Bytes& samples, bool progressive = false,
    bool subsampled = false);

// Rewrites the width and height in a JPEG's frame header; the data stays as
// it is, so a larger frame decodes mostly as missing data.
void setJpegFrameSize(Bytes& jpeg, uint16_t width, uint16_t height);

// A grey progressive JPEG whose first scan (the DC scan of an 8 x 8 picture)
// stands `scans` times over, in a frame of the given size: libjpeg decodes
// each repetition, with one warning for them all.
Bytes makeManyScanJpeg(uint16_t width, uint16_t height, int scans);

// An anonymous file holding the bytes, positioned at its start.
FILE* openBytes(const Bytes& bytes);

// A named file in the temporary directory, removed again by the destructor.
class TempFile {
public:
    explicit TempFile(const Bytes& bytes);
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();
    const char* path() const { return path_.c_str(); }

private:
    std::string path_;
};

// Records the readers' progress reports.
struct ProgressReport {
    float percent;
    int32_t user;
};
extern std::vector<ProgressReport> progressReports;
void recordProgress(float percent, int32_t user);
