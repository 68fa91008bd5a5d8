// libjpeg glue shared by the toolkit and the TPG container: an error
// manager that returns to the caller instead of ending the process, and
// the memory source that offers a whole stream at once.
//
// A libjpeg error calls error_exit, which logs the library's message and
// jumps back to the setjmp of the decode in progress; the decode then
// destroys its decompressor and reports failure. Nothing between the
// setjmp and the decode may need unwinding.
#pragma once

#include "kernel/l_types.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

typedef struct tag_IitJpegError {
    struct jpeg_error_mgr mgr;
    jmp_buf jump;
    const char* pcWhat; // names the decode in the log line
} IitJpegError;

// Installs the error manager on a decompressor or compressor's err field.
struct jpeg_error_mgr* iit_jpeg_error(IitJpegError* pError, const char* pcWhat);

// The memory source: the whole stream is offered at once; a refill (the
// data used up) supplies a fake end-of-image marker FF D9 and never fails;
// a skip past the end leaves no data.
void iit_jpeg_mem_src(j_decompress_ptr cinfo, const U8* pData, U32 u32Size);
