// libjpeg glue shared by the toolkit and the TPG container (see the header).
#include "image_codecs/iit_jpeg.h"

#include "kernel/lm_log.h"

namespace {

// Gives libjpeg an error manager and a source that reads from memory. A caller installs
// iit_jpeg_error, creates the decompressor, sets the jump point, and then calls iit_jpeg_mem_src,
// which allocates from that decompressor's pool. The stream is not copied, so it must outlive the
// decode.
const JOCTET kFakeEoi[2] = {0xFF, JPEG_EOI};

void vErrorExit(j_common_ptr cinfo)
{
    // The cast holds because mgr is the first member of IitJpegError.
    IitJpegError* e = reinterpret_cast<IitJpegError*>(cinfo->err);
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    log_me("jpeg: %s: %s\n", e->pcWhat ? e->pcWhat : "decode", text);
    longjmp(e->jump, 1);
}

// Warnings (a corrupt stretch the library works round) are not logged line
// by line: a damaged photo would fill the log.
void vOutputMessage(j_common_ptr) {}

void vSrcInit(j_decompress_ptr) {}

boolean bSrcFill(j_decompress_ptr cinfo)
{
    // A truncated stream thus ends like a finished one.
    cinfo->src->next_input_byte = kFakeEoi;
    cinfo->src->bytes_in_buffer = 2;
    return TRUE;
}

void vSrcSkip(j_decompress_ptr cinfo, long num_bytes)
{
    if (num_bytes <= 0)
        return;
    struct jpeg_source_mgr* src = cinfo->src;
    if ((size_t)num_bytes >= src->bytes_in_buffer) {
        src->next_input_byte += src->bytes_in_buffer;
        // Emptying the buffer makes the next read call bSrcFill.
        src->bytes_in_buffer = 0;
        return;
    }
    src->next_input_byte += num_bytes;
    src->bytes_in_buffer -= (size_t)num_bytes;
}

void vSrcTerm(j_decompress_ptr) {}

} // namespace

struct jpeg_error_mgr* iit_jpeg_error(IitJpegError* pError, const char* pcWhat)
{
    struct jpeg_error_mgr* m = jpeg_std_error(&pError->mgr);
    m->error_exit = vErrorExit;
    m->output_message = vOutputMessage;
    pError->pcWhat = pcWhat;
    return m;
}

void iit_jpeg_mem_src(j_decompress_ptr cinfo, const U8* pData, U32 u32Size)
{
    // The permanent pool lasts until the decompressor is destroyed, so a second stream reuses the
    // same source.
    if (cinfo->src == nullptr)
        cinfo->src = static_cast<struct jpeg_source_mgr*>(
            (*cinfo->mem->alloc_small)((j_common_ptr)cinfo, JPOOL_PERMANENT, sizeof(struct jpeg_source_mgr)));
    struct jpeg_source_mgr* src = cinfo->src;
    src->init_source = vSrcInit;
    src->fill_input_buffer = bSrcFill;
    src->skip_input_data = vSrcSkip;
    src->resync_to_restart = jpeg_resync_to_restart;
    src->term_source = vSrcTerm;
    src->next_input_byte = pData;
    src->bytes_in_buffer = u32Size;
}
