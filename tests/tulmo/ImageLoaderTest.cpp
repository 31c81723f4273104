/*
 * Puts small image files on disk, hands them to ImageLoader's Load and LoadTexture, and checks the
 * reader chosen, the text on standard output, the message boxes and the resulting GL texture. The
 * fixture routes message boxes into boxCalls for the length of each test. Texture tests need
 * ensureGlContext before their first GL call; they then generate names, load into them and read
 * the state back. Reading back binds the texture, so the binding LoadTexture left has to be
 * checked first.
 */
#include "GlContext.h"
#include "RunReader.h"
#include "common/tulmo/MessageBox.h"

#include <GL/gl.h>
#include <unistd.h>
#include <cstdlib>

namespace {

struct BoxCall {
    std::string text;
    std::string caption;
};
std::vector<BoxCall> boxCalls;

void recordBox(const char* text, const char* caption)
{
    boxCalls.push_back({text, caption});
}

class ImageLoaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        boxCalls.clear();
        setMessageBoxHandler(recordBox);
    }
    void TearDown() override { setMessageBoxHandler(nullptr); }
};

std::string load(ImageLoader& loader, const Bytes& bytes, bool* recognised)
{
    TempFile file(bytes);
    testing::internal::CaptureStdout();
    *recognised = loader.Load(file.path(), 0);
    return testing::internal::GetCapturedStdout();
}

Bytes rgbPng()
{
    PngFile png;
    png.width = 1;
    png.height = 1;
    png.rows = {1, 2, 3};
    return makePng(png);
}

Bytes rgbTga(bool footer)
{
    TgaFile tga;
    tga.width = 1;
    tga.height = 1;
    tga.filePixels = {1, 2, 3};
    tga.footer = footer;
    return makeTga(tga);
}

TEST_F(ImageLoaderTest, LoadRecognisesTypeByContentInOrder)
{
    Bytes bmpWithJfif = makeBmp(1, 1, {1, 2, 3});
    // Offset 6 is where a JFIF file carries these letters. In a BMP it falls in the reserved
    // header fields, so both marks are present at once and the order of the checks decides.
    std::copy_n("JFIF", 4, bmpWithJfif.begin() + 6);
    Bytes jpeg = makeJpeg(1, 1, 3, {1, 2, 3});
    Bytes exif = jpeg;
    // The eight bytes replace the JFIF segment's marker, length and first four letters. The
    // literal is split because an E straight after \x10 would be taken as another hex digit.
    std::copy_n("\xFF\xE1\x00\x10"
                "Exif",
        8, exif.begin() + 2);
    Bytes pngWithFooter = rgbPng();
    Bytes footer = rgbTga(true);
    // The last 26 bytes of the TGA are its version 2 footer; behind a PNG they test that the PNG
    // signature wins.
    pngWithFooter.insert(pngWithFooter.end(), footer.end() - 26, footer.end());

    struct Case {
        const char* name;
        Bytes bytes;
        bool recognised;
        const char* outputStart;
    };
    // The bare footer is just the 18 bytes of signature text, which then also get read as the
    // header: the width field at offset 12 holds the letters F and I, 0x46 + 0x49 * 256 = 18758.
    const Case cases[] = {
        {"bmp", makeBmp(1, 1, {1, 2, 3}), true, "(bmp) filesize"},
        {"bmp before jfif", bmpWithJfif, true, "(bmp) filesize"},
        {"jfif", jpeg, true, "(jpeg) width: 1"},
        {"exif jpeg", exif, false, ""},
        {"png", rgbPng(), true, "(png) width: 1"},
        {"png before tga footer", pngWithFooter, true, "(png) width: 1"},
        {"tga with footer", rgbTga(true), true, "(tga) width: 1"},
        {"tga without footer", rgbTga(false), false, ""},
        {"bare footer", Bytes(footer.end() - 18, footer.end()), true, "(tga) width: 18758"},
        {"short bm", {'B', 'M'}, true, "(bmp) header truncated"},
        {"short other", {1, 2, 3, 4, 5}, false, ""},
        {"empty", {}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageLoader loader;
        // Starts as the wrong answer, so only a result stored by load can pass.
        bool recognised = !c.recognised;
        std::string output = load(loader, c.bytes, &recognised);
        EXPECT_EQ(recognised, c.recognised);
        // Searching backwards from position 0 can match only there, which makes this a prefix
        // test. An empty prefix matches any output, hence the stricter check below for
        // unrecognised files.
        EXPECT_EQ(output.rfind(c.outputStart, 0), 0u) << output;
        if (!c.recognised) {
            EXPECT_EQ(output, "");
        }
    }
    EXPECT_TRUE(boxCalls.empty());
}

TEST_F(ImageLoaderTest, MissingFileLogsWholePathAndBoxesFirst200Characters)
{
    std::string path = "/nonexistent/" + std::string(237, 'x');
    ASSERT_EQ(path.size(), 250u);
    ImageLoader loader;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(loader.Load(path.c_str(), 0));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "(tulmo) sorry, couldnt open " + path + "!\n");
    ASSERT_EQ(boxCalls.size(), 1u);
    EXPECT_EQ(boxCalls[0].text, "Could not open file: " + path.substr(0, 200));
    EXPECT_EQ(boxCalls[0].caption, "(tulmo) Load");
}

// An empty directory in the temporary directory, removed again at the end.
class TempDirectory {
public:
    TempDirectory()
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
        char name[] = "/tmp/tulmo-test-XXXXXX";
        if (mkdtemp(name) == nullptr)
            std::abort();
        path_ = name;
    }
    // A copy would make two destructors remove the same directory.
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;
    ~TempDirectory() { rmdir(path_.c_str()); }
    const char* path() const { return path_.c_str(); }

private:
    std::string path_;
};

// A directory opens on Linux, and no byte can be read from it.
TEST_F(ImageLoaderTest, DirectoryTakesTheOpenFailurePath)
{
    TempDirectory directory;
    ImageLoader loader;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(loader.Load(directory.path(), 0));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
        "(tulmo) sorry, couldnt open " + std::string(directory.path()) + "!\n");
    ASSERT_EQ(boxCalls.size(), 1u);
    EXPECT_EQ(boxCalls[0].text, "Could not open file: " + std::string(directory.path()));
    EXPECT_EQ(boxCalls[0].caption, "(tulmo) Load");
}

// What GL holds for a texture name, read back after binding it.
struct TextureState {
    GLint width = 0;
    GLint height = 0;
    GLint internalFormat = 0;
    GLint minFilter = 0;
    GLint magFilter = 0;
};

// Leaves the texture bound, so a check of boundTexture must come before it. A texture without a
// level 0 image reports width and height 0.
TextureState textureState(GLuint name)
{
    TextureState state;
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &state.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &state.height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &state.internalFormat);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &state.minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &state.magFilter);
    return state;
}

Bytes textureImage(GLuint name, GLenum format, size_t size)
{
    Bytes image(size);
    glBindTexture(GL_TEXTURE_2D, name);
    // With the default alignment of 4 the 9-byte rows of the odd-width case would be padded to 12,
    // and the second row would end at byte 21 of an 18-byte buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, image.data());
    return image;
}

GLint boundTexture()
{
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return name;
}

std::string loadTexture(ImageLoader& loader, GLuint name, const char* path)
{
    testing::internal::CaptureStdout();
    loader.LoadTexture(name, path, 0);
    return testing::internal::GetCapturedStdout();
}

TEST_F(ImageLoaderTest, LoadTextureUploadsRgbAndRgbaRowsAsStored)
{
    PngFile palettePng;
    palettePng.width = 1;
    palettePng.height = 2;
    palettePng.colourType = 3;
    // One index a row: the top pixel is entry 0 with alpha 70, the bottom one entry 1 with alpha
    // 80. The bottom row comes first in the texture, so entry 1 is expected first.
    palettePng.rows = {0, 1};
    palettePng.palette = {10, 20, 30, 40, 50, 60};
    palettePng.alphas = {70, 80};
    TgaFile tga;
    tga.width = 2;
    tga.height = 2;
    tga.bpp = 32;
    tga.filePixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

    struct Case {
        const char* name;
        Bytes file;
        GLint width;
        GLint height;
        GLenum format;
        Bytes image;  // texture rows, t = 0 first
    };
    // The BMP and TGA rows keep their file order and only swap blue with red, so 1, 2, 3 becomes
    // 3, 2, 1. A 0xEE in the result would show that row padding was uploaded.
    const Case cases[] = {
        // Width 3: rows of 9 bytes, which an unpack alignment of 4 would misread.
        {"odd-width bmp", makeBmp(3, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19}), 3,
            2, GL_RGB, {3, 2, 1, 6, 5, 4, 9, 8, 7, 13, 12, 11, 16, 15, 14, 19, 18, 17}},
        {"32-bit tga", makeTga(tga), 2, 2, GL_RGBA, {3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16}},
        {"palette png with transparency", makePng(palettePng), 1, 2, GL_RGBA,
            {40, 50, 60, 80, 10, 20, 30, 70}},
    };
    ensureGlContext();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GLuint name = 0;
        glGenTextures(1, &name);
        TempFile file(c.file);
        ImageLoader loader;
        std::string output = loadTexture(loader, name, file.path());
        EXPECT_EQ(output.rfind("(tulmo) loading file: " + std::string(file.path()) + " into texture " +
                          std::to_string(name) + "\n",
                      0),
            0u)
            << output;
        EXPECT_EQ(boundTexture(), static_cast<GLint>(name));
        EXPECT_EQ(loader.pixels, nullptr);
        TextureState state = textureState(name);
        EXPECT_EQ(state.width, c.width);
        EXPECT_EQ(state.height, c.height);
        EXPECT_EQ(state.internalFormat, static_cast<GLint>(c.format));
        // GL's default minifying filter wants mipmaps; with only level 0 present the texture would
        // be incomplete.
        EXPECT_EQ(state.minFilter, GL_LINEAR);
        EXPECT_EQ(state.magFilter, GL_LINEAR);
        EXPECT_EQ(textureImage(name, c.format, c.image.size()), c.image);
        glDeleteTextures(1, &name);
    }
    // GL keeps an error flag until it is read, so one check here covers all three cases.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ImageLoaderTest, LoadTextureOfRejectedFileBindsAndFiltersWithoutUpload)
{
    ensureGlContext();
    TempFile good(makeBmp(2, 1, {1, 2, 3, 4, 5, 6}));
    TempFile sixteenBit(makeBmp(2, 2, Bytes(8, 1), 16));
    TempFile tooWide(makeBmp(20000, 1, {}));
    GLuint names[3];
    glGenTextures(3, names);

    // One object throughout: the rejected files must not reuse the
    // bpp, width and height that the first image left behind.
    ImageLoader loader;
    loadTexture(loader, names[0], good.path());
    EXPECT_EQ(textureState(names[0]).width, 2);
    const char* rejected[] = {sixteenBit.path(), tooWide.path()};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(rejected[i]);
        loadTexture(loader, names[i + 1], rejected[i]);
        EXPECT_EQ(boundTexture(), static_cast<GLint>(names[i + 1]));
        TextureState state = textureState(names[i + 1]);
        // Width 0 shows that level 0 got no image; reusing the first file's 2 x 1 size would give
        // 2.
        EXPECT_EQ(state.width, 0);
        EXPECT_EQ(state.minFilter, GL_LINEAR);
        EXPECT_EQ(state.magFilter, GL_LINEAR);
    }
    glDeleteTextures(3, names);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ImageLoaderTest, LoadTextureOfUnrecognisedOrMissingFileTouchesNoTexture)
{
    ensureGlContext();
    TempFile unrecognised(rgbTga(false));
    TempDirectory directory;
    struct Case {
        const char* path;
        // Message boxes expected: a file of unknown type gives none, a path that can't be read
        // gives one.
        size_t boxes;
    };
    const Case cases[] = {{unrecognised.path(), 0}, {"/nonexistent/wood.bmp", 1}, {directory.path(), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // SetUp runs once for the whole test, not for each case.
        boxCalls.clear();
        GLuint names[2];
        glGenTextures(2, names);
        // A marker binding: if LoadTexture bound names[1] after all, the check below would no
        // longer find names[0].
        glBindTexture(GL_TEXTURE_2D, names[0]);
        ImageLoader loader;
        std::string output = loadTexture(loader, names[1], c.path);
        EXPECT_EQ(output.rfind("(tulmo) loading file: " + std::string(c.path), 0), 0u);
        EXPECT_EQ(boundTexture(), static_cast<GLint>(names[0]));
        EXPECT_EQ(boxCalls.size(), c.boxes);
        // This is the first bind of names[1], so GL creates the texture here with its default
        // state.
        TextureState state = textureState(names[1]);
        EXPECT_EQ(state.width, 0);
        EXPECT_EQ(state.minFilter, GL_NEAREST_MIPMAP_LINEAR);  // GL's default
        glDeleteTextures(2, names);
    }
}

TEST_F(ImageLoaderTest, OneObjectLoadsTwoTextures)
{
    ensureGlContext();
    // The two images differ in size, file type and pixel format, so anything kept from the first
    // load would show in the widths or formats checked below.
    TempFile first(makeBmp(1, 1, {1, 2, 3}));
    TempFile second(makeTga([] {
        TgaFile tga;
        tga.width = 3;
        tga.height = 1;
        tga.bpp = 32;
        tga.filePixels = Bytes(12, 7);
        return tga;
    }()));
    GLuint names[2];
    glGenTextures(2, names);
    ImageLoader loader;
    loadTexture(loader, names[0], first.path());
    EXPECT_EQ(loader.pixels, nullptr);
    loadTexture(loader, names[1], second.path());
    EXPECT_EQ(loader.pixels, nullptr);
    EXPECT_EQ(textureState(names[0]).width, 1);
    EXPECT_EQ(textureState(names[0]).internalFormat, GL_RGB);
    EXPECT_EQ(textureState(names[1]).width, 3);
    EXPECT_EQ(textureState(names[1]).internalFormat, GL_RGBA);
    glDeleteTextures(2, names);
}

}  // namespace
