// Each image reader's time per megapixel on a 1024 x 1024 image, against the
// bare library decode of the same file (libjpeg, libpng) and, for BMP and
// TGA, one fread of the same bytes. The files are written at start into a
// temporary folder and removed at the end. Each benchmark reports
// s_per_mpixel.
#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/tulmo/ImageLoader.h"

namespace {

// Writes one generated picture in four formats, then times ImageLoader and a plain reference on
// each file. main makes the temporary folder and the files first, because the benchmarks find them
// through the shared `folder`; it deletes them after the run. Reader and Library share the same
// loop shape and the same counter, so their figures can be compared directly. The references
// allocate, fill and free their buffer on each call, and report failure by returning false, which
// ends that benchmark with an error.
constexpr int side = 1024;
// 1024 * 1024 / 1e6 = 1.048576; the product still fits an int.
constexpr double megapixels = side * side / 1e6;

// Empty until main has made the folder, so pathOf is of use only after that.
std::string folder;
std::string pathOf(const char* name)
{
    return folder + "/" + name;
}

// ---- the test image: smooth gradients with a little noise, RGB rows top first ----

std::vector<unsigned char> makePixels()
{
    std::vector<unsigned char> rgb(static_cast<size_t>(side) * side * 3);
    // The fixed seed gives the same picture, and so the same files to decode, on every run.
    uint32_t noise = 12345;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            noise = noise * 1664525u + 1013904223u;
            // The top three bits give noise from 0 to 7.
            const int n = static_cast<int>(noise >> 29);
            unsigned char* p = &rgb[(static_cast<size_t>(y) * side + x) * 3];
            // x / 4 reaches 255 at the right edge, and noise can carry it past: 255 + 7 = 262
            // wraps to 6.
            p[0] = static_cast<unsigned char>((x / 4 + n) & 255);
            p[1] = static_cast<unsigned char>((y / 4 + n) & 255);
            p[2] = static_cast<unsigned char>(((x + y) / 8 + n) & 255);
        }
    }
    return rgb;
}

// Low byte first whatever the host's byte order: 1024 is written as 0, 4. Both BMP and TGA store
// their numbers so.
void put16(std::vector<unsigned char>& out, unsigned v)
{
    out.push_back(static_cast<unsigned char>(v & 255));
    out.push_back(static_cast<unsigned char>((v >> 8) & 255));
}

void put32(std::vector<unsigned char>& out, uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

bool writeBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed even after a short write. Its result counts
    // because buffered bytes may fail to reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

// 24-bit BMP, rows bottom first, BGR.
bool writeBmp(const std::string& path, const std::vector<unsigned char>& rgb)
{
    // BMP rows are padded to a multiple of 4 bytes. 1024 * 3 = 3072 already is one, so no padding
    // is written; a `side` that is not a multiple of 4 would need it.
    const uint32_t imageBytes = side * side * 3;
    std::vector<unsigned char> out;
    out.push_back('B');
    out.push_back('M');
    put32(out, 54 + imageBytes);
    put32(out, 0);
    // The pixels start after the 14-byte file header and the 40-byte info header: 14 + 40 = 54.
    put32(out, 54);
    put32(out, 40);
    put32(out, side);
    // A positive height tells a BMP reader that the bottom row comes first, which the loop below
    // must match.
    put32(out, side);
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);
    put32(out, imageBytes);
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (int y = side - 1; y >= 0; --y)
        for (int x = 0; x < side; ++x) {
            const unsigned char* p = &rgb[(static_cast<size_t>(y) * side + x) * 3];
            out.insert(out.end(), {p[2], p[1], p[0]});
        }
    return writeBytes(path, out);
}

// Uncompressed 24-bit TGA, rows bottom first, BGR, with the version 2 footer
// by which the loader knows the file.
bool writeTga(const std::string& path, const std::vector<unsigned char>& rgb)
{
    std::vector<unsigned char> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put16(out, side);
    put16(out, side);
    out.push_back(24);
    // A zero descriptor puts the origin at the bottom left, in keeping with the row order below.
    out.push_back(0);
    for (int y = side - 1; y >= 0; --y)
        for (int x = 0; x < side; ++x) {
            const unsigned char* p = &rgb[(static_cast<size_t>(y) * side + x) * 3];
            out.insert(out.end(), {p[2], p[1], p[0]});
        }
    // The footer's two offsets are zero: no extension area and no developer directory.
    put32(out, 0);
    put32(out, 0);
    // 17 characters and the closing zero, which is part of the footer: 4 + 4 + 18 = 26 bytes.
    const char signature[18] = "TRUEVISION-XFILE.";
    out.insert(out.end(), signature, signature + 18);
    return writeBytes(path, out);
}

bool writeJpeg(const std::string& path, const std::vector<unsigned char>& rgb)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The standard handler ends the process on a libjpeg error, so this function returns false
    // only when opening or closing fails.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = side;
    c.image_height = side;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set before. They also choose a quality of
    // their own, so the wanted one is set after.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // libjpeg takes non-const rows but only reads them when compressing.
        JSAMPROW row = const_cast<unsigned char*>(&rgb[static_cast<size_t>(c.next_scanline) * side * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(f) == 0;
}

bool writePng(const std::string& path, const std::vector<unsigned char>& rgb)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, so this must stand before the calls that
    // write.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < side; ++y)
        png_write_row(png, &rgb[static_cast<size_t>(y) * side * 3]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

// ---- the references ----

// The whole file in one read into a fresh buffer, as big as the file.
bool readWhole(const char* path)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::rewind(f);
    unsigned char* bytes = new unsigned char[static_cast<size_t>(size)];
    const bool ok = std::fread(bytes, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size);
    // Keeps the compiler from treating the buffer as unused and dropping work from the timing.
    benchmark::DoNotOptimize(bytes);
    delete[] bytes;
    std::fclose(f);
    return ok;
}

// `manager` must stay the first member: libjpeg hands back a pointer to it, and jpegFailed casts
// that to the whole struct.
struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf exit;
};

// libjpeg requires that this handler does not return. It jumps to the setjmp in decodeJpeg instead
// of ending the process as the default would.
void jpegFailed(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->exit, 1);
}

// libjpeg's own decode into one RGB buffer, rows in file order.
bool decodeJpeg(const char* path)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    jpeg_decompress_struct d;
    JpegFailure failure;
    d.err = jpeg_std_error(&failure.manager);
    // Set after jpeg_std_error, which fills in the whole manager and would overwrite it.
    failure.manager.error_exit = jpegFailed;
    unsigned char* pixels = nullptr;
    if (setjmp(failure.exit)) {
        jpeg_destroy_decompress(&d);
        delete[] pixels;
        std::fclose(f);
        return false;
    }
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    // The output size is final only after jpeg_start_decompress. For the test image the stride is
    // 1024 * 3 = 3072 bytes.
    const size_t stride = static_cast<size_t>(d.output_width) * d.output_components;
    pixels = new unsigned char[stride * d.output_height];
    // jpeg_read_scanlines advances output_scanline, which both ends the loop and picks the next
    // row's place in the buffer.
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = pixels + stride * d.output_scanline;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    benchmark::DoNotOptimize(pixels);
    delete[] pixels;
    std::fclose(f);
    return true;
}

// libpng's own decode into one buffer, rows in file order.
bool decodePng(const char* path)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    unsigned char* pixels = nullptr;
    png_bytep* rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        delete[] pixels;
        delete[] rows;
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // No transformations are requested, so rows come out as stored: 3072 bytes for 8-bit RGB at
    // this width.
    const size_t stride = png_get_rowbytes(png, info);
    pixels = new unsigned char[stride * height];
    rows = new png_bytep[height];
    // png_read_image wants a pointer for each row; these all lead into the one pixel buffer.
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = pixels + stride * y;
    png_read_image(png, rows);
    // Reads on to the end of the file; the null says that data after the image is not wanted.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(pixels);
    delete[] pixels;
    delete[] rows;
    std::fclose(f);
    return true;
}

// ---- the benchmarks ----

void reportMegapixels(benchmark::State& state)
{
    // The rate is megapixels per second, and kInvert turns it over: 10 iterations in 0.1 s are
    // 10.48576 megapixels, so about 0.0095 s per megapixel.
    state.counters["s_per_mpixel"] = benchmark::Counter(static_cast<double>(state.iterations()) * megapixels,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The whole of ImageLoader::Load: open, recognise, read, close.
void Reader(benchmark::State& state, const char* name)
{
    const std::string path = pathOf(name);
    for (auto _ : state) {
        // A new loader for each iteration, so its construction and destruction are timed as well.
        ImageLoader loader;
        if (!loader.Load(path.c_str(), 0) || loader.pixels == nullptr || loader.width != side) {
            state.SkipWithError("the reader did not decode the file");
            // SkipWithError only marks the run as failed; leaving the loop is up to the caller.
            break;
        }
        benchmark::DoNotOptimize(loader.pixels);
    }
    reportMegapixels(state);
}

// `decode` gets the path, does all its work within the call and returns false on failure, so one
// loop serves the three references.
void Library(benchmark::State& state, bool (*decode)(const char*), const char* name)
{
    const std::string path = pathOf(name);
    for (auto _ : state) {
        if (!decode(path.c_str())) {
            state.SkipWithError("the reference could not read the file");
            break;
        }
    }
    reportMegapixels(state);
}

// Each reader is registered next to its reference on the same file. Registration happens before
// main, the runs only in RunSpecifiedBenchmarks.
BENCHMARK_CAPTURE(Reader, bmp, "image.bmp")->Name("Reader/bmp");
BENCHMARK_CAPTURE(Library, bmp, readWhole, "image.bmp")->Name("Fread/bmp");
BENCHMARK_CAPTURE(Reader, tga, "image.tga")->Name("Reader/tga");
BENCHMARK_CAPTURE(Library, tga, readWhole, "image.tga")->Name("Fread/tga");
BENCHMARK_CAPTURE(Reader, jpeg, "image.jpg")->Name("Reader/jpeg");
BENCHMARK_CAPTURE(Library, jpeg, decodeJpeg, "image.jpg")->Name("Libjpeg/jpeg");
BENCHMARK_CAPTURE(Reader, png, "image.png")->Name("Reader/png");
BENCHMARK_CAPTURE(Library, png, decodePng, "image.png")->Name("Libpng/png");

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/decode_bench.XXXXXX";
    if (!mkdtemp(pattern)) {
        std::fprintf(stderr, "decode bench: no temporary folder\n");
        return 1;
    }
    folder = pattern;
    const std::vector<unsigned char> rgb = makePixels();
    // The first failure stops the rest. The clean-up below still tries all four names, and
    // removing one that does not exist merely fails.
    const bool written = writeBmp(pathOf("image.bmp"), rgb) && writeTga(pathOf("image.tga"), rgb) &&
        writeJpeg(pathOf("image.jpg"), rgb) && writePng(pathOf("image.png"), rgb);
    if (written)
        benchmark::RunSpecifiedBenchmarks();
    else
        std::fprintf(stderr, "decode bench: could not write the images into %s\n", folder.c_str());

    for (const char* name : {"image.bmp", "image.tga", "image.jpg", "image.png"})
        std::remove(pathOf(name).c_str());
    // rmdir takes only an empty folder, so the files must be gone first.
    rmdir(folder.c_str());
    benchmark::Shutdown();
    // The exit code tells whether the images were written, not whether each benchmark succeeded.
    return written ? 0 : 1;
}
