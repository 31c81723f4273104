// libFuzzer target for LoadBMP.
#include "FuzzReader.h"

// Each input goes through LoadBMP, after which the buffer's end is probed at three bytes a pixel.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quietStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzReader(
        [](ImageLoader& loader, FILE* file) { loader.LoadBMP(file, 0); }, rgbBufferSize, data, size);
}
