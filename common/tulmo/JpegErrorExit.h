// A seam for the JPEG fuzz harness only: libjpeg's standard error manager ends
// the process on a fatal error, which is what the programs want; the harness
// puts in an error exit that returns control to it instead. The exit must
// release the decompression record (jpeg_destroy) before it jumps away: the
// reader's row buffer lives in the record's pools and its pixel buffer is
// already held by the loader.
#pragma once

struct jpeg_common_struct;
using JpegErrorExit = void (*)(jpeg_common_struct* record);

// nullptr restores the standard one.
void setJpegErrorExit(JpegErrorExit errorExit);
