// libFuzzer target for LoadTGA.
#include "FuzzReader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quietStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = openInput(data, size);
    if (file == nullptr)
        return 0;
    ImageLoader loader;
    loader.LoadTGA(file, 0);
    checkBuffer(loader, [](const ImageLoader& l) { return int64_t {l.bpp / 8} * l.width * l.height; });
    std::fclose(file);
    return 0;
}
