// libFuzzer target for LoadBMP.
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
    loader.LoadBMP(file, 0);
    checkBuffer(loader, rgbBufferSize);
    std::fclose(file);
    return 0;
}
