// make_textures: writes every texture image that the three demos load into the
// folder named by its one argument. The pictures are drawn procedurally from seeded
// noise, so every build writes the same bytes: BMP files through our own 24-bit
// writer, the billiard balls as JPEG through libjpeg. Silent on success; on a write
// failure it names the file on standard error and exits with status 1.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>  // before jpeglib.h, which uses FILE
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr double pi = 3.14159265358979323846;

// ---------------------------------------------------------------------------
// Canvas: RGB pixels, row 0 is the TOP of the picture. Both writers turn this into
// what the loader wants: the BMP writer stores the bottom row first, libjpeg gets the
// top row first and the loader reverses it, so row 0 always ends up at t = 1.

struct Colour {
    double r, g, b;  // 0..255
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    Image(int w, int h)
        : width(w)
        , height(h)
        , rgb(static_cast<std::size_t>(w) * h * 3, 0)
    {
    }

    void set(int x, int y, Colour c)
    {
        std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        p[0] = toByte(c.r);
        p[1] = toByte(c.g);
        p[2] = toByte(c.b);
    }

    static std::uint8_t toByte(double v)
    {
        return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
    }
};

Colour mix(Colour a, Colour b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Colour scale(Colour c, double f)
{
    return {c.r * f, c.g * f, c.b * f};
}

// ---------------------------------------------------------------------------
// Seeded value noise. Integer hashing only, so the output does not depend on the
// platform's random number generator.

std::uint32_t hash3(std::int32_t x, std::int32_t y, std::uint32_t seed)
{
    std::uint32_t h = seed * 0x9E3779B1u;
    h ^= static_cast<std::uint32_t>(x) * 0x85EBCA77u;
    h = (h ^ (h >> 15)) * 0x2C1B3C6Du;
    h ^= static_cast<std::uint32_t>(y) * 0xC2B2AE3Du;
    h = (h ^ (h >> 13)) * 0x27D4EB2Fu;
    return h ^ (h >> 16);
}

double random01(std::int32_t x, std::int32_t y, std::uint32_t seed)
{
    return (hash3(x, y, seed) & 0xFFFFFFu) / double(0x1000000);
}

double smooth(double t)
{
    return t * t * (3.0 - 2.0 * t);
}

double valueNoise(double x, double y, std::uint32_t seed)
{
    double fx = std::floor(x);
    double fy = std::floor(y);
    auto ix = static_cast<std::int32_t>(fx);
    auto iy = static_cast<std::int32_t>(fy);
    double tx = smooth(x - fx);
    double ty = smooth(y - fy);
    double a = random01(ix, iy, seed);
    double b = random01(ix + 1, iy, seed);
    double c = random01(ix, iy + 1, seed);
    double d = random01(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Sum of octaves, 0..1.
double fbm(double x, double y, std::uint32_t seed, int octaves)
{
    double sum = 0.0;
    double amplitude = 0.5;
    double total = 0.0;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * valueNoise(x, y, seed + 101u * i);
        total += amplitude;
        x *= 2.0;
        y *= 2.0;
        amplitude *= 0.5;
    }
    return sum / total;
}

// ---------------------------------------------------------------------------
// Writers.

void putLe16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void putLe32(std::uint8_t* p, std::uint32_t v)
{
    putLe16(p, v);
    putLe16(p + 2, v >> 16);
}

void reportWriteFailure(const std::string& path)
{
    std::fprintf(stderr, "make_textures: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
}

// Uncompressed 24-bit BMP: bottom row first, BGR, rows padded with zero bytes to a
// multiple of four.
bool writeBmp(const std::string& path, const Image& image)
{
    const std::uint32_t rowBytes = (3u * image.width + 3u) & ~3u;
    const std::uint32_t dataBytes = rowBytes * image.height;
    std::uint8_t header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    putLe32(header + 2, 54 + dataBytes);
    putLe32(header + 10, 54);
    putLe32(header + 14, 40);
    putLe32(header + 18, image.width);
    putLe32(header + 22, image.height);
    putLe16(header + 26, 1);
    putLe16(header + 28, 24);
    putLe32(header + 34, dataBytes);
    putLe32(header + 38, 2835);  // 72 dpi
    putLe32(header + 42, 2835);

    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        reportWriteFailure(path);
        return false;
    }
    bool ok = std::fwrite(header, 1, sizeof header, file) == sizeof header;
    std::vector<std::uint8_t> row(rowBytes, 0);
    for (int y = image.height - 1; ok && y >= 0; --y) {
        const std::uint8_t* src = &image.rgb[static_cast<std::size_t>(y) * image.width * 3];
        for (int x = 0; x < image.width; ++x) {
            row[3 * x + 0] = src[3 * x + 2];
            row[3 * x + 1] = src[3 * x + 1];
            row[3 * x + 2] = src[3 * x + 0];
        }
        ok = std::fwrite(row.data(), 1, rowBytes, file) == rowBytes;
    }
    if (std::fclose(file) != 0)
        ok = false;
    if (!ok)
        reportWriteFailure(path);
    return ok;
}

// libjpeg reports a fatal error through error_exit, which must not return: print its
// message with the file name and leave the process with a failure status.
struct JpegErrorManager {
    jpeg_error_mgr base;
    const char* path;
};

void jpegErrorExit(j_common_ptr info)
{
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    const auto* manager = reinterpret_cast<const JpegErrorManager*>(info->err);
    std::fprintf(stderr, "make_textures: cannot write %s: %s\n", manager->path, message);
    std::exit(EXIT_FAILURE);
}

// Baseline JFIF, top row first.
bool writeJpeg(const std::string& path, const Image& image)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        reportWriteFailure(path);
        return false;
    }
    jpeg_compress_struct info;
    JpegErrorManager error;
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = jpegErrorExit;
    error.path = path.c_str();
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 92, TRUE);
    info.comp_info[0].h_samp_factor = 1;  // full-resolution colour keeps the digits crisp
    info.comp_info[0].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(&image.rgb[static_cast<std::size_t>(info.next_scanline) * image.width * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    if (std::fclose(file) != 0) {
        reportWriteFailure(path);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// 5x7 digit font, one string per row, top row first.

constexpr int glyphWidth = 5;
constexpr int glyphHeight = 7;

const char* const digitGlyphs[10][glyphHeight] = {
    {"01110", "10001", "10011", "10101", "11001", "10001", "01110"},
    {"00100", "01100", "00100", "00100", "00100", "00100", "01110"},
    {"01110", "10001", "00001", "00010", "00100", "01000", "11111"},
    {"11111", "00010", "00100", "00010", "00001", "10001", "01110"},
    {"00010", "00110", "01010", "10010", "11111", "00010", "00010"},
    {"11111", "10000", "11110", "00001", "00001", "10001", "01110"},
    {"00110", "01000", "10000", "11110", "10001", "10001", "01110"},
    {"11111", "00001", "00010", "00100", "01000", "01000", "01000"},
    {"01110", "10001", "10001", "01110", "10001", "10001", "01110"},
    {"01110", "10001", "10001", "01111", "00001", "00010", "01100"},
};

// Whether the point (u, v) falls on an ink cell of the text, the text being centred
// on the origin with cells of the given size; v points up.
bool textInk(const std::string& text, double u, double v, double cell)
{
    const int columns = static_cast<int>(text.size()) * (glyphWidth + 1) - 1;
    double cx = u / cell + columns / 2.0;
    double cy = glyphHeight / 2.0 - v / cell;  // rows counted from the top
    if (cx < 0 || cy < 0 || cx >= columns || cy >= glyphHeight)
        return false;
    int column = static_cast<int>(cx);
    int row = static_cast<int>(cy);
    int glyph = column / (glyphWidth + 1);
    int inGlyph = column % (glyphWidth + 1);
    if (inGlyph == glyphWidth)
        return false;  // the gap between two digits
    return digitGlyphs[text[glyph] - '0'][row][inGlyph] == '1';
}

// ---------------------------------------------------------------------------
// Sphere maps. A GLU sphere wraps s once around the equator and t from the bottom
// pole to the top, so a ball picture is an equirectangular map. The maps are 2:1,
// which gives square pixels at the equator; drawing on the sphere itself (each pixel
// turned into its point on the unit sphere) keeps discs and digits round everywhere.

struct Vec3 {
    double x, y, z;
};

double dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 spherePoint(double longitude, double latitude)
{
    return {std::cos(latitude) * std::cos(longitude), std::cos(latitude) * std::sin(longitude),
        std::sin(latitude)};
}

Vec3 normalised(Vec3 v)
{
    double length = std::sqrt(dot(v, v));
    return {v.x / length, v.y / length, v.z / length};
}

// Shades a sphere map with 4x4 samples a pixel; shader(point) gives the colour.
template <typename Shader> Image paintSphere(int width, int height, Shader shader)
{
    Image image(width, height);
    constexpr int samples = 4;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Colour sum {0, 0, 0};
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    double s = (x + (sx + 0.5) / samples) / width;
                    double t = 1.0 - (y + (sy + 0.5) / samples) / height;
                    Colour c = shader(spherePoint(2.0 * pi * s, pi * (t - 0.5)));
                    sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
                }
            }
            image.set(x, y, scale(sum, 1.0 / (samples * samples)));
        }
    }
    return image;
}

constexpr Colour white {246, 244, 236};
constexpr Colour ink {18, 18, 22};

// The usual set: 1 yellow, 2 blue, 3 red, 4 purple, 5 orange, 6 green, 7 maroon,
// 8 black; 9 to 15 repeat 1 to 7 as stripes.
constexpr Colour billiardColours[8] = {
    {250, 196, 20},
    {22, 52, 170},
    {208, 28, 30},
    {84, 36, 138},
    {244, 112, 18},
    {18, 120, 62},
    {118, 22, 32},
    {24, 24, 26},
};

Image billiardBall(int number)
{
    // The number disc, seen at s = 0.25 and s = 0.75 on the equator.
    const double discRadius = 0.44;  // radians on the sphere
    const double discCos = std::cos(discRadius);
    const double discSin = std::sin(discRadius);
    const std::string text = std::to_string(number);
    const double halfColumns = (text.size() * (glyphWidth + 1) - 1) / 2.0;
    const double cell = std::min(0.82 * discSin / std::hypot(halfColumns, glyphHeight / 2.0), 0.16 * discSin);
    const double stripeLatitude = 0.68;  // half-height of the stripe band, radians
    const Colour colour = number == 0 ? white : billiardColours[(number - 1) % 8];

    return paintSphere(256, 128, [&](Vec3 p) {
        if (number == 0) {
            // The cue ball: white with six small red spots, so that its spin shows.
            const Vec3 spots[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
            for (const Vec3& spot : spots)
                if (dot(p, spot) > std::cos(0.09))
                    return Colour {200, 30, 36};
            return white;
        }
        for (double s : {0.25, 0.75}) {
            double longitude = 2.0 * pi * s;
            Vec3 centre = spherePoint(longitude, 0.0);
            if (dot(p, centre) > discCos) {
                Vec3 east {-std::sin(longitude), std::cos(longitude), 0.0};
                bool inked = textInk(text, dot(p, east), p.z, cell);
                return inked ? ink : white;
            }
        }
        bool striped = number > 8;
        if (striped && std::fabs(std::asin(p.z)) > stripeLatitude)
            return white;
        return colour;
    });
}

// Beach ball: six coloured gores meeting at white polar caps.
Image beachBall()
{
    const Colour gores[6] = {
        {220, 34, 40}, {250, 250, 250}, {30, 90, 210}, {250, 206, 30}, {250, 250, 250}, {40, 170, 70}};
    return paintSphere(256, 128, [&](Vec3 p) {
        if (std::fabs(p.z) > std::cos(0.32))
            return white;
        double longitude = std::atan2(p.y, p.x);
        if (longitude < 0)
            longitude += 2.0 * pi;
        int gore = std::min(5, static_cast<int>(longitude / (pi / 3.0)));
        return gores[gore];
    });
}

// Football: the faces of a truncated icosahedron seen from its centre, black
// pentagons and white hexagons with dark seams between them.
Image football()
{
    const double phi = (1.0 + std::sqrt(5.0)) / 2.0;
    std::vector<Vec3> pentagons;  // icosahedron vertices
    for (double a : {-1.0, 1.0})
        for (double b : {-phi, phi}) {
            pentagons.push_back(normalised({0, a, b}));
            pentagons.push_back(normalised({a, b, 0}));
            pentagons.push_back(normalised({b, 0, a}));
        }
    std::vector<Vec3> hexagons;  // icosahedron face centres: three mutually adjacent vertices
    const double neighbourCos =
        0.4;  // neighbouring vertices are 1/sqrt(5) apart, all others -1/sqrt(5) or -1
    for (std::size_t i = 0; i < pentagons.size(); ++i)
        for (std::size_t j = i + 1; j < pentagons.size(); ++j)
            for (std::size_t k = j + 1; k < pentagons.size(); ++k) {
                const Vec3 &a = pentagons[i], &b = pentagons[j], &c = pentagons[k];
                if (dot(a, b) > neighbourCos && dot(b, c) > neighbourCos && dot(a, c) > neighbourCos)
                    hexagons.push_back(normalised({a.x + b.x + c.x, a.y + b.y + c.y, a.z + b.z + c.z}));
            }
    // Face-plane distances of a truncated icosahedron with edge 1.
    const double pentagonDistance = 2.32744;
    const double hexagonDistance = 2.26728;
    const Colour black {26, 26, 30};

    return paintSphere(256, 128, [&](Vec3 p) {
        // The face that the ray from the centre meets first is the one with the
        // largest cos / distance; the runner-up tells how close a seam is.
        double best = -1.0;
        double second = -1.0;
        bool bestIsPentagon = false;
        auto consider = [&](const Vec3& n, double distance, bool pentagon) {
            double reach = dot(p, n) / distance;
            if (reach > best) {
                second = best;
                best = reach;
                bestIsPentagon = pentagon;
            } else if (reach > second) {
                second = reach;
            }
        };
        for (const Vec3& n : pentagons)
            consider(n, pentagonDistance, true);
        for (const Vec3& n : hexagons)
            consider(n, hexagonDistance, false);
        if ((best - second) / best < 0.006)
            return Colour {70, 70, 74};
        return bestIsPentagon ? black : white;
    });
}

// ---------------------------------------------------------------------------
// Flat materials.

// Planked wood: planks of the given height run along x, each with its own grain
// and an end joint at a random place.
Image wood(int width, int height, int plankHeight, Colour light, Colour dark, std::uint32_t seed)
{
    Image image(width, height);
    for (int y = 0; y < height; ++y) {
        int plank = y / plankHeight;
        int inPlank = y % plankHeight;
        double plankShade = 0.9 + 0.2 * random01(plank, 0, seed);
        int joint = static_cast<int>(random01(plank, 1, seed) * width);
        for (int x = 0; x < width; ++x) {
            bool pastJoint = x >= joint;
            std::uint32_t board = seed + 7u * plank + (pastJoint ? 3u : 0u);
            double wobble = 3.0 * fbm(x * 0.012, y * 0.05, board, 4);
            double rings = (inPlank + 40.0 * random01(plank, pastJoint, seed)) * 0.11 + wobble;
            double ring = rings - std::floor(rings);
            double grain = std::pow(0.5 + 0.5 * std::cos(2.0 * pi * ring), 4.0);
            double fibre = valueNoise(x * 0.15, y * 1.7, board + 11u);
            Colour c = mix(light, dark, 0.65 * grain + 0.35 * fibre * fibre);
            c = scale(c, plankShade * (0.92 + 0.08 * fbm(x * 0.03, y * 0.03, seed + 5u, 3)));
            bool seam = inPlank == 0 || std::abs(x - joint) < 1;
            image.set(x, y, seam ? scale(dark, 0.45) : c);
        }
    }
    return image;
}

// Brushed metal: fine streaks along x, long in x and short in y, over a faint sheen.
Image brushedMetal(int width, int height, Colour base, double streakAngle, std::uint32_t seed)
{
    Image image(width, height);
    const double ca = std::cos(streakAngle);
    const double sa = std::sin(streakAngle);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double along = x * ca + y * sa;
            double across = -x * sa + y * ca;
            double streak = fbm(along * 0.015, across * 0.9, seed, 3);
            double fine = valueNoise(along * 0.08, across * 1.0, seed + 9u);
            double sheen = 0.5 + 0.5 * std::cos(2.0 * pi * (x + y) / (width + height) * 1.3);
            double f = 0.74 + 0.2 * streak + 0.12 * (fine - 0.5) + 0.1 * sheen;
            image.set(x, y, scale(base, f));
        }
    }
    return image;
}

// A brick wall in running bond with mortar joints.
Image brickWall(int width, int height, std::uint32_t seed)
{
    Image image(width, height);
    const int courses = 12;
    const int bricksAcross = 4;
    const double courseHeight = double(height) / courses;
    const double brickWidth = double(width) / bricksAcross;
    const double mortar = 3.0;  // pixels
    const Colour mortarColour {196, 190, 178};
    const Colour brickColours[3] = {{160, 62, 40}, {138, 50, 34}, {176, 84, 52}};
    for (int y = 0; y < height; ++y) {
        int course = static_cast<int>(y / courseHeight);
        double inCourse = y - course * courseHeight;
        double offset = (course % 2) * brickWidth / 2.0;
        for (int x = 0; x < width; ++x) {
            double bx = x + offset;
            int brick = static_cast<int>(std::floor(bx / brickWidth));
            double inBrick = bx - brick * brickWidth;
            int brickId = ((brick % bricksAcross) + bricksAcross) % bricksAcross;  // the wall wraps
            double grit = random01(x, y, seed);
            if (inCourse < mortar || inBrick < mortar) {
                image.set(x, y, scale(mortarColour, 0.85 + 0.15 * grit));
                continue;
            }
            double pick = random01(brickId, course, seed + 1u);
            Colour c = mix(brickColours[static_cast<int>(pick * 3)], {120, 110, 100},
                0.25 * random01(brickId, course, seed + 2u));
            double edge = std::min(
                {inCourse - mortar, courseHeight - inCourse, inBrick - mortar, brickWidth - inBrick});
            double f = 0.8 + 0.25 * fbm(x * 0.08, y * 0.08, seed + 3u, 4) + 0.08 * (grit - 0.5);
            if (edge < 1.5)
                f *= 0.85;
            image.set(x, y, scale(c, f));
        }
    }
    return image;
}

// Green baize: fine fibres over a faint mottle.
Image feltCloth(int width, int height, std::uint32_t seed)
{
    Image image(width, height);
    const Colour base {52, 150, 64};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double mottle = fbm(x * 0.04, y * 0.04, seed, 4);
            double fibre = 0.5 * (random01(x, y, seed + 1u) + random01(x + 1, y, seed + 1u));
            image.set(x, y, scale(base, 0.85 + 0.15 * mottle + 0.12 * (fibre - 0.5)));
        }
    }
    return image;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_textures <output folder>\n");
        return EXIT_FAILURE;
    }
    const std::string folder = std::string(argv[1]) + "/";
    bool ok = true;

    // labyrinth: floor, walls, the two balls
    ok &= writeBmp(folder + "wood.bmp", wood(256, 256, 32, {226, 184, 128}, {150, 96, 52}, 11u));
    ok &= writeBmp(folder + "wood2.bmp", wood(250, 125, 125, {200, 150, 96}, {112, 66, 34}, 23u));
    ok &= writeBmp(folder + "met.bmp", brushedMetal(128, 128, {236, 236, 240}, 0.0, 31u));
    ok &= writeBmp(folder + "met2.bmp", brushedMetal(126, 126, {232, 228, 220}, pi / 2.0, 37u));

    // bouncing_balls: walls, floor, heavy ball, light ball
    ok &= writeBmp(folder + "brick.bmp", brickWall(256, 256, 41u));
    ok &= writeBmp(folder + "green.bmp", feltCloth(128, 128, 43u));
    ok &= writeBmp(folder + "ball.bmp", beachBall());
    ok &= writeBmp(folder + "ball2.bmp", football());

    // billiard: cushions, cue ball, the fifteen numbered balls
    ok &= writeBmp(folder + "wood4.bmp", wood(256, 64, 64, {160, 92, 46}, {84, 40, 18}, 53u));
    for (int number = 0; number <= 15; ++number)
        ok &= writeJpeg(folder + std::to_string(number) + ".jpg", billiardBall(number));

    return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
