// The record cursor and the chart presence test (see the header).
//
// A chart file comes from a card: its links and lengths are not trusted. A
// walk only ever moves forward, so it reads every byte of the file at most
// once and meets the file's end (a jump to the recovery point) or the end
// of its chain: a link back to or before itself, or a length that wraps the
// 32-bit address space, ends the chain there. A looping card file therefore
// cannot hold a task.
#include "chart_sdk/engine/ch2utils.h"

#include "chart_sdk/engine/ch2read.h"

void SetRecordContext(RECORDCONTEXT2* psCursor, SINT iChartId, UINT32 ulAddress)
{
    psCursor->sChartContext.ChartId = iChartId;
    psCursor->sChartContext.Address = ulAddress;
    psCursor->sChartContext.ReadingType = CH2_READ_DIRECTORY;
}

void SetRecordPointer(RECORDCONTEXT2* psCursor, UINT32 ulAddress)
{
    psCursor->sChartContext.Address = ulAddress;
}

void SetRecordReadingType(RECORDCONTEXT2* psCursor, SINT iType)
{
    psCursor->sChartContext.ReadingType = iType;
}

void MoveRecordPointer(RECORDCONTEXT2* psCursor, SLONG slBytes)
{
    psCursor->sChartContext.Address += (UINT32)slBytes;
}

void ResetRecordPointer(RECORDCONTEXT2* psCursor)
{
    psCursor->sChartContext.Address = 0;
}

void NextRecord(RECORDCONTEXT2* psCursor)
{
    psCursor->sChartContext.Address = psCursor->ulNextRecordAddress;
}

SINT SkipBlockWithinRecord(CHARTCONTEXT2* psContext)
{
    const SINT length = ch2_ReadWord(psContext);
    psContext->Address += (UINT32)length;
    return length;
}

BOOL IsEndOfRecord(const RECORDCONTEXT2* psCursor)
{
    return psCursor->sChartContext.Address >= psCursor->ulNextRecordAddress;
}

BOOL NotEndOfRecord(const RECORDCONTEXT2* psCursor)
{
    return psCursor->sChartContext.Address < psCursor->ulNextRecordAddress;
}

BOOL IsRecordValid(const RECORDCONTEXT2* psCursor)
{
    return (psCursor->usRecordType & CH2_HEAD_VALID) != 0;
}

BOOL IsRecordDeleted(const RECORDCONTEXT2* psCursor)
{
    return (psCursor->usRecordType & CH2_HEAD_VALID) == 0;
}

SINT GetRecordTypeAndLength(RECORDCONTEXT2* psCursor)
{
    CHARTCONTEXT2* c = &psCursor->sChartContext;
    const UINT16 head = (UINT16)ch2_ReadWord(c);
    psCursor->usRecordType = head;
    switch ((head >> 6) & 3) {
    case 0:
        psCursor->ucNoOfBytesForLengthsWithinRecord = 1;
        psCursor->ulRecordLength = (UINT32)ch2_ReadByte(c);
        break;
    case 1:
        psCursor->ucNoOfBytesForLengthsWithinRecord = 2;
        psCursor->ulRecordLength = (UINT32)ch2_ReadWord(c);
        break;
    default:
        psCursor->ucNoOfBytesForLengthsWithinRecord = 4;
        psCursor->ulRecordLength = ch2_ReadLong(c);
        break;
    }
    psCursor->ulRecordAddress = c->Address;
    psCursor->ulNextRecordAddress = c->Address + psCursor->ulRecordLength;
    return head & CH2_HEAD_TYPE_MASK;
}

SINT GetNextRecordTypeAndLength(RECORDCONTEXT2* psCursor)
{
    NextRecord(psCursor);
    return GetRecordTypeAndLength(psCursor);
}

SINT FindRecord(RECORDCONTEXT2* psCursor, SINT iType)
{
    for (;;) {
        const UINT32 head = psCursor->sChartContext.Address;
        const SINT type = GetRecordTypeAndLength(psCursor);
        if (type == iType && IsRecordValid(psCursor))
            return iType;
        UINT32 next;
        if (type == CH2_RECORD_LINK) {
            next = ch2_ReadLong(&psCursor->sChartContext);
            if (next == CH2_END_OF_CHAIN)
                return 0;
        } else {
            next = psCursor->ulNextRecordAddress;
        }
        if (next <= head)
            return 0;
        psCursor->sChartContext.Address = next;
    }
}

ERRORCODE ch2_ChartPresence(SINT iChartId)
{
    CHARTCONTEXT2 c = {iChartId, CH2_IDENTIFICATION_ADDRESS, CH2_READ_DIRECTORY};
    return ch2_ReadLong(&c) == CH2_CHART_IDENTIFICATION ? CH2_OK : CH2_NO_CHART;
}
