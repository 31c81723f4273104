/*
 * Builds small BMP, TGA, PNG and JPEG files in memory and puts bytes on disk, so that tests can
 * give image readers exact input, malformed input included. BMP and TGA are assembled byte by
 * byte; PNG and JPEG are encoded by libpng and libjpeg, and helpers then splice in a chunk,
 * overwrite the frame size or repeat a scan. The file helpers and JPEG marker searches abort the
 * process on failure instead of returning an error. progressReports grows with each recordProgress
 * call and is not cleared here, so tests must do that.
 */
#include "ImageFixtures.h"

#include <jpeglib.h>
#include <png.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>

std::vector<ProgressReport> progressReports;

void recordProgress(float percent, int32_t user)
{
    progressReports.push_back({percent, user});
}

// Low byte first, as BMP and TGA store numbers. The bytes must already exist: neither this nor
// putU32 grows the vector.
void putU16(Bytes& bytes, size_t offset, uint16_t value)
{
    bytes[offset] = static_cast<unsigned char>(value);
    bytes[offset + 1] = static_cast<unsigned char>(value >> 8);
}

void putU32(Bytes& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

Bytes makeBmp(int32_t width, int32_t height, const Bytes& filePixels, uint16_t bpp, uint32_t compression,
    uint32_t infoHeaderSize)
{
    // The writes below reach offset 33, so infoHeaderSize must be at least 20. Bytes not written
    // stay zero.
    Bytes bytes(14 + infoHeaderSize, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    putU32(bytes, 10, 14 + infoHeaderSize);
    putU32(bytes, 14, infoHeaderSize);
    // A negative size wraps to its two's complement, so -2 is stored as 0xFFFFFFFE and reads back
    // as -2.
    putU32(bytes, 18, static_cast<uint32_t>(width));
    putU32(bytes, 22, static_cast<uint32_t>(height));
    putU16(bytes, 26, 1);
    putU16(bytes, 28, bpp);
    putU32(bytes, 30, compression);
    // A width of zero or less gives 0, and the test in the loop then avoids a division by zero.
    // Widening before the multiplication keeps INT_MAX from overflowing.
    size_t rowBytes = width > 0 ? 3 * static_cast<size_t>(width) : 0;
    // The outer remainder turns 4 into 0: a row of 6 bytes gets 2 bytes of padding, a row of 12
    // gets none.
    size_t padBytes = (4 - rowBytes % 4) % 4;
    for (size_t i = 0; i < filePixels.size(); ++i) {
        bytes.push_back(filePixels[i]);
        // Padding follows complete rows only. It is not zero, so a reader that takes it for pixels
        // gives visibly wrong values.
        if (bpp == 24 && rowBytes > 0 && (i + 1) % rowBytes == 0)
            bytes.insert(bytes.end(), padBytes, 0xEE);
    }
    // Written last, when the length is final. It is the true length of these bytes, even where
    // width and height promise more.
    putU32(bytes, 2, static_cast<uint32_t>(bytes.size()));
    return bytes;
}

Bytes makeTga(const TgaFile& tga)
{
    Bytes bytes(18, 0);
    bytes[0] = tga.idLength;
    bytes[1] = tga.colourMapLength > 0 ? 1 : 0;
    bytes[2] = 2;  // uncompressed true colour
    putU16(bytes, 5, tga.colourMapLength);
    bytes[7] = tga.colourMapEntryBits;
    putU16(bytes, 12, tga.width);
    putU16(bytes, 14, tga.height);
    bytes[16] = tga.bpp;
    // TGA places the ID field, the colour map and the pixels one after another. The different
    // fillers show up in the image if a reader skips too few bytes.
    bytes.insert(bytes.end(), tga.idLength, 0xAA);
    // Entry sizes are rounded up to whole bytes: 15 bits take 2, so 4 such entries take 8 bytes.
    bytes.insert(bytes.end(), size_t {tga.colourMapLength} * ((tga.colourMapEntryBits + 7) / 8), 0xBB);
    bytes.insert(bytes.end(), tga.filePixels.begin(), tga.filePixels.end());
    if (tga.footer) {
        bytes.insert(bytes.end(), 8, 0);  // no extension area, no developer area
        const char signature[] = "TRUEVISION-XFILE.";
        // sizeof includes the closing zero, which belongs to the signature: 8 + 18 makes the
        // footer's 26 bytes.
        bytes.insert(bytes.end(), signature, signature + sizeof signature);
    }
    return bytes;
}

// Called by libpng whenever it has output; the pointer it returns is the vector that makePng
// registered with png_set_write_fn.
static void appendPngData(png_structp writer, png_bytep data, png_size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(writer));
    out->insert(out->end(), data, data + length);
}

// libpng aborts on a write error here: no jump buffer is set, and these
// fixtures are always well formed.
Bytes makePng(const PngFile& png)
{
    Bytes out;
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(writer);
    png_set_write_fn(writer, &out, appendPngData, nullptr);
    png_set_IHDR(writer, info, png.width, png.height, png.bitDepth, png.colourType,
        png.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Takes the palette three bytes at a time and drops an incomplete last entry.
    for (size_t i = 0; i + 2 < png.palette.size(); i += 3)
        palette.push_back({png.palette[i], png.palette[i + 1], png.palette[i + 2]});
    if (!palette.empty())
        png_set_PLTE(writer, info, palette.data(), static_cast<int>(palette.size()));
    if (!png.alphas.empty())
        png_set_tRNS(writer, info, png.alphas.data(), static_cast<int>(png.alphas.size()), nullptr);
    // Writes the chunks that come before the image data, so the palette and the transparency must
    // be set by now.
    png_write_info(writer, info);
    size_t rowBytes = png_get_rowbytes(writer, info);
    // Gives 7 passes for an interlaced image and 1 otherwise. In each pass libpng is handed the
    // full set of rows and picks the pixels it needs, so png.rows must hold height * rowBytes
    // bytes.
    int passes = png_set_interlace_handling(writer);
    for (int pass = 0; pass < passes; ++pass)
        for (uint32_t y = 0; y < png.height; ++y)
            png_write_row(writer, png.rows.data() + y * rowBytes);
    png_write_end(writer, info);
    png_destroy_write_struct(&writer, &info);
    return out;
}

static void putU32BigEndian(Bytes& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

Bytes makePngWithChunk(const char* type, uint32_t declaredLength, bool afterImage)
{
    PngFile png;
    png.width = 1;
    png.height = 1;
    png.rows = {10, 20, 30};
    Bytes file = makePng(png);
    Bytes chunk(8, 0);
    // The length is written as given, while the data is 16 bytes whatever it says, and no checksum
    // follows. PNG stores this number high byte first.
    putU32BigEndian(chunk, 0, declaredLength);
    std::memcpy(chunk.data() + 4, type, 4);
    const char text[] = "Comment\0a remark";
    chunk.insert(chunk.end(), text, text + sizeof text - 1);
    // The signature and the header chunk take 33 bytes, the end chunk 12.
    size_t at = afterImage ? file.size() - 12 : 33;
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), chunk.begin(), chunk.end());
    return file;
}

Bytes makeJpeg(int width, int height, int components, const Bytes& samples, bool progressive, bool subsampled)
{
    jpeg_compress_struct record;
    jpeg_error_mgr errorRecord;
    record.err = jpeg_std_error(&errorRecord);
    jpeg_create_compress(&record);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    // With a null pointer libjpeg allocates the buffer itself and may replace it as it grows. The
    // pointer and size are final after jpeg_finish_compress, and the caller has to free the
    // buffer.
    jpeg_mem_dest(&record, &data, &size);
    record.image_width = static_cast<JDIMENSION>(width);
    record.image_height = static_cast<JDIMENSION>(height);
    record.input_components = components;
    record.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    // Needs in_color_space to be set, and chooses sampling factors of its own, so the loop below
    // must come after it.
    jpeg_set_defaults(&record);
    jpeg_set_quality(&record, 100, TRUE);
    for (int c = 0; c < record.num_components; ++c) {
        // A factor of 2 for the first component alone stores the others at half its width and
        // height. Without subsampling, factors of 1 replace libjpeg's default, which halves the
        // colour of RGB input.
        int sampling = subsampled && c == 0 ? 2 : 1;
        record.comp_info[c].h_samp_factor = sampling;
        record.comp_info[c].v_samp_factor = sampling;
    }
    if (progressive)
        jpeg_simple_progression(&record);
    jpeg_start_compress(&record, TRUE);
    while (record.next_scanline < record.image_height) {
        // libjpeg's interface takes non-const rows but only reads them. samples must hold width *
        // height * components bytes.
        JSAMPROW row =
            const_cast<JSAMPROW>(samples.data()) + size_t {record.next_scanline} * width * components;
        jpeg_write_scanlines(&record, &row, 1);
    }
    jpeg_finish_compress(&record);
    jpeg_destroy_compress(&record);
    Bytes out(data, data + size);
    std::free(data);
    return out;
}

// The first 0xFF that is followed by the given marker code, from `from` on.
static size_t findMarker(const Bytes& jpeg, unsigned char code, size_t from)
{
    for (size_t i = from; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == code)
            return i;
    }
    std::abort();
}

void setJpegFrameSize(Bytes& jpeg, uint16_t width, uint16_t height)
{
    for (size_t i = 0; i + 8 < jpeg.size(); ++i) {
        // 0xC0 starts a baseline frame header and 0xC2 a progressive one. Only the declared size
        // changes; the compressed data stays, so the header can claim far more pixels than the
        // file encodes.
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            // After the marker, the length and the precision byte.
            jpeg[i + 5] = static_cast<unsigned char>(height >> 8);
            // The height comes before the width, both high byte first: 300 is stored as 1 and 44.
            jpeg[i + 6] = static_cast<unsigned char>(height);
            jpeg[i + 7] = static_cast<unsigned char>(width >> 8);
            jpeg[i + 8] = static_cast<unsigned char>(width);
            return;
        }
    }
    std::abort();  // no frame header
}

Bytes makeManyScanJpeg(uint16_t width, uint16_t height, int scans)
{
    // Progressive, because that mode allows a component to be coded in several scans.
    Bytes grey = makeJpeg(8, 8, 1, Bytes(64, 128), true);
    size_t scan = findMarker(grey, 0xDA, 0);
    // The scan's data ends at the next marker: an 0xFF followed by neither a
    // stuffed zero nor a restart marker.
    size_t end = scan + 2;
    // Starts after the scan's own marker, or the search would stop at once.
    while (end + 1 < grey.size() &&
        !(grey[end] == 0xFF && grey[end + 1] != 0 && (grey[end + 1] < 0xD0 || grey[end + 1] > 0xD7)))
        ++end;
    Bytes jpeg(grey.begin(), grey.begin() + static_cast<std::ptrdiff_t>(scan));
    // What precedes the first scan is kept once, then that scan is repeated, so the file grows by
    // end - scan bytes per copy. The two bytes added afterwards are the end-of-image marker.
    for (int i = 0; i < scans; ++i)
        jpeg.insert(jpeg.end(), grey.begin() + static_cast<std::ptrdiff_t>(scan),
            grey.begin() + static_cast<std::ptrdiff_t>(end));
    jpeg.push_back(0xFF);
    jpeg.push_back(0xD9);
    setJpegFrameSize(jpeg, width, height);
    return jpeg;
}

// The caller owns the returned file and must close it; a file from tmpfile is deleted at that
// point.
FILE* openBytes(const Bytes& bytes)
{
    FILE* file = std::tmpfile();
    if (file == nullptr)
        std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        std::abort();
    // Sets the position back to the first byte; C also requires a reposition between writing to a
    // stream and reading from it.
    std::rewind(file);
    return file;
}

TempFile::TempFile(const Bytes& bytes)
{
    char name[] = "/tmp/tulmo-test-XXXXXX";
    // mkstemp creates the file and replaces the X's inside the array, so name must be writable and
    // is copied to path_ only afterwards.
    int descriptor = mkstemp(name);
    if (descriptor < 0)
        std::abort();
    // A short write counts as a failure too, so a test cannot run on a cut file unnoticed.
    if (!bytes.empty() && write(descriptor, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    close(descriptor);
    path_ = name;
}

TempFile::~TempFile()
{
    // The file lives as long as this object, so readers must open the path before then.
    unlink(path_.c_str());
}
