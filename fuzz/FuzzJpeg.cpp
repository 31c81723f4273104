// libFuzzer target for LoadJPEG. The programs end on a fatal libjpeg error;
// here an error exit releases the record and jumps back, so that the fuzzer
// goes on past it.
#include "FuzzReader.h"
#include "common/tulmo/JpegErrorExit.h"

#include <jpeglib.h>
#include <csetjmp>

static std::jmp_buf recovery;

static void returnToHarness(j_common_ptr record)
{
    jpeg_destroy(record);
    std::longjmp(recovery, 1);
}

// No object with a destructor lives in this frame or in the reader's.
static void decode(ImageLoader* loader, FILE* file)
{
    if (setjmp(recovery) == 0)
        loader->LoadJPEG(file, 0);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quietStdout();
    setJpegErrorExit(returnToHarness);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzReader(
        [](ImageLoader& loader, FILE* file) { decode(&loader, file); }, rgbBufferSize, data, size);
}
