// The port-services directory (see the header). An address is handed out
// only when all four of its bytes lie in the directory record.
#include "chart_sdk/engine/ch2bpdir.h"

#include "chart_sdk/engine/ch2read.h"
#include "chart_sdk/engine/ch2utils.h"

ERRORCODE ch2_LoadBluePagesDirectory(SINT iChartId, BLUEPAGESCONTEXT2* psBp)
{
    // When the chart check fails, psBp is left as it was.
    const ERRORCODE e = ch2_ChartPresence(iChartId);
    if (e != CH2_OK)
        return e;
    RECORDCONTEXT2 cur;
    SetRecordContext(&cur, iChartId, 0);
    if (FindRecord(&cur, CH2_RECORD_PORT_DIRECTORY) != CH2_RECORD_PORT_DIRECTORY) {
        // The -1 makes later calls of ch2_GetBluePagesAddress report CH2_NO_PORT_DIRECTORY instead
        // of reading.
        psBp->iChartId = -1;
        psBp->ulBeginAddress = psBp->ulEndAddress = psBp->ulNextAddress = CH2_NO_ADDRESS;
        return CH2_NO_PORT_DIRECTORY;
    }
    psBp->iChartId = iChartId;
    psBp->ulBeginAddress = cur.ulRecordAddress;
    // A next record address below the start of the data gives an empty range, so the first request
    // already reports the end.
    psBp->ulEndAddress = cur.ulNextRecordAddress < cur.ulRecordAddress ? cur.ulRecordAddress : cur.ulNextRecordAddress;
    psBp->ulNextAddress = psBp->ulBeginAddress;
    return CH2_OK;
}

ERRORCODE ch2_GetBluePagesAddress(BLUEPAGESCONTEXT2* psBp, UINT32* pulAddress, SINT bFirst)
{
    *pulAddress = CH2_NO_ADDRESS;
    if (psBp->iChartId == -1)
        return CH2_NO_PORT_DIRECTORY;
    if (bFirst == 1)
        psBp->ulNextAddress = psBp->ulBeginAddress;
    const UINT32 next = psBp->ulNextAddress;
    // The range tests come before the unsigned subtraction, which would wrap for a next above the
    // end. With the end at 0x110, 0x10C can still be read; at 0x10E two bytes are left and the
    // directory ends.
    if (next < psBp->ulBeginAddress || next >= psBp->ulEndAddress || psBp->ulEndAddress - next < 4)
        return CH2_PORT_DIRECTORY_END;
    const ERRORCODE e = ch2_ChartPresence(psBp->iChartId);
    if (e != CH2_OK)
        return e;
    CHARTCONTEXT2 c = {psBp->iChartId, next, CH2_READ_DIRECTORY};
    *pulAddress = ch2_ReadLong(&c);
    // Moved on after the chart check, so a call that fails there can be repeated for the same
    // entry.
    psBp->ulNextAddress = next + 4;
    return CH2_OK;
}
