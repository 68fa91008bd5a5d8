// The chart readers' table (see the header). The entries are atomic so that
// a table installed by one thread is seen whole by the readers of others;
// the load costs nothing beside the read it dispatches.
#include "chart_sdk/engine/ch2read.h"

#include "kernel/error.h"

#include <atomic>

namespace {

// Each entry is atomic by itself, but the six are not exchanged as one unit, which is why
// installation has to come before the first read.
std::atomic<CH2_READ_BYTE*> s_pfReadByte{nullptr};
std::atomic<CH2_READ_WORD*> s_pfReadWord{nullptr};
std::atomic<CH2_READ_LONG*> s_pfReadLong{nullptr};
std::atomic<CH2_READ_BLOCK*> s_pfReadBlock{nullptr};
std::atomic<CH2_PEEK*> s_pfPeek{nullptr};
std::atomic<CH2_CHECK_FILE*> s_pfCheckFile{nullptr};

// Being noreturn, it lets the readers call their pointer straight after the null check without a
// further branch.
[[noreturn]] void READ_vNoReader(void)
{
    // The message goes out before the reset, which does not come back.
    ERROR_error(__FILE_NAME__, __LINE__, "No chart reader installed.");
    U_RESET_vReset(FALSE, FALSE);
}

} // namespace

// The entries are copied, so the caller's table need not outlive the call. A table may leave
// pfPeek or pfCheckFile null, as their wrappers have an answer for that.
void ch2_vInstallReaders(const CH2_READERS* psReaders)
{
    s_pfReadByte.store(psReaders ? psReaders->pfReadByte : nullptr);
    s_pfReadWord.store(psReaders ? psReaders->pfReadWord : nullptr);
    s_pfReadLong.store(psReaders ? psReaders->pfReadLong : nullptr);
    s_pfReadBlock.store(psReaders ? psReaders->pfReadBlock : nullptr);
    s_pfPeek.store(psReaders ? psReaders->pfPeek : nullptr);
    s_pfCheckFile.store(psReaders ? psReaders->pfCheckFile : nullptr);
}

SINT ch2_ReadByte(CHARTCONTEXT2* psContext)
{
    // Loaded once into a local, so the pointer tested is the pointer called even if the table
    // changes in between.
    CH2_READ_BYTE* pf = s_pfReadByte.load(std::memory_order_acquire);
    if (pf == nullptr)
        READ_vNoReader();
    return pf(psContext);
}

SINT ch2_ReadWord(CHARTCONTEXT2* psContext)
{
    CH2_READ_WORD* pf = s_pfReadWord.load(std::memory_order_acquire);
    if (pf == nullptr)
        READ_vNoReader();
    return pf(psContext);
}

UINT32 ch2_ReadLong(CHARTCONTEXT2* psContext)
{
    CH2_READ_LONG* pf = s_pfReadLong.load(std::memory_order_acquire);
    if (pf == nullptr)
        READ_vNoReader();
    return pf(psContext);
}

void ch2_ReadBlock(void* pDestination, SINT NumberOfBytes, CHARTCONTEXT2* psContext)
{
    // Tested before the table is consulted, so an empty read succeeds even with no reader
    // installed.
    if (NumberOfBytes <= 0)
        return;
    CH2_READ_BLOCK* pf = s_pfReadBlock.load(std::memory_order_acquire);
    if (pf == nullptr)
        READ_vNoReader();
    pf(pDestination, NumberOfBytes, psContext);
}

const UCHAR* ch2_Peek(CHARTCONTEXT2* psContext, SINT* piCount)
{
    CH2_PEEK* pf = s_pfPeek.load(std::memory_order_acquire);
    // Unlike the reads, a missing peek is no fatal error: null with a count of 0 sends the caller
    // to reading byte by byte.
    if (pf == nullptr) {
        *piCount = 0;
        return nullptr;
    }
    return pf(psContext, piCount);
}

BOOL ap_CheckFile(SINT iChartId, const char* pcPhotoName)
{
    CH2_CHECK_FILE* pf = s_pfCheckFile.load(std::memory_order_acquire);
    // A null name is answered here and does not reach the installed check.
    return pf != nullptr && pcPhotoName != nullptr ? pf(iChartId, pcPhotoName) : FALSE;
}
