// libFuzzer target for LoadTGA.
#include "FuzzReader.h"

// Each input goes through LoadTGA; the probe divides bpp by 8 as the reader does, so 15 bits count
// as one byte.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quietStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzReader([](ImageLoader& loader, FILE* file) { loader.LoadTGA(file, 0); },
        [](const ImageLoader& l) { return int64_t {l.bpp / 8} * l.width * l.height; }, data, size);
}
