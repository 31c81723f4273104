// libFuzzer target for LoadPNG. Rows below 8 bits are packed.
#include "FuzzReader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quietStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzReader([](ImageLoader& loader, FILE* file) { loader.LoadPNG(file, 0); },
        [](const ImageLoader& l) { return (int64_t {l.width} * l.bpp + 7) / 8 * l.height; }, data, size);
}
