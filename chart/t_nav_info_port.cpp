// Port queries, pilot book and panoramic photo (see the header).
#include "chart/t_nav_info_port.h"

#include "image_codecs/iit_toolkit.h"
#include "chart/t_chart.h"
#include "chart_sdk/descriptions/xp_mlang.h"
#include "chart_sdk/descriptions/xp_rules.h"
#include "chart_sdk/descriptions/xp_s57cd.h"
#include "chart_sdk/descriptions/xp_store.h"
#include "chart_sdk/engine/ch2find.h"
#include "chart_sdk/engine/ch2types.h"
#include "chart_sdk/port_services/bp_table.h"
#include "chart_sdk/utilities/ut_types.h"
#include "kernel/l_types.h"
#include <string>
#include <vector>
#include "chart_sdk/port_services/bp_serv.h"
#include "chart/t_chart_view.h"
#include "chart/t_nav_info.h"
#include "chart/u_chart_cache.h"

#include "chart_sdk/engine/ch2attr.h"
#include "chart_sdk/engine/ch2rstxt.h"
#include "chart_sdk/geodesy/nv_calc.h"
#include "chart_sdk/geodesy/nv_distn.h"
#include "kernel/h_memory.h"
#include "kernel/l_mutex.h"
#include "kernel/linux_fs.h"
#include "kernel/lm_log.h"
#include "nav/core/t_nav.h"
#include "nav/core/t_nav_newdata.h" // T_NAV_vSetPilotBookOpening
#include "platform/u_file.h"
#include "store/h_database.h"
#include "ui/u_view.h"

#include <atomic>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Finds the port nearest a chart point and opens the pilot-book page or panoramic photo that goes
// with it. A port query picks the map at the point, then that chart's port table, then the closest
// port, which it searches for in a private copy of the table. The pilot-book request turns the
// port's external file name into a URL and may switch the view. The photo request finds a photo
// point, reads its number and folder, then scans the cards for a matching file and decodes it into
// the page's bitmap. Both requests set the chart cache's jump buffer and report the retrieval as
// done on their way out.
constexpr UCHAR CLASS_PANPHO = 215;
constexpr SINT ATTR_IMGFIL = 213;
constexpr SINT ATTR_FLPATH = 214;
constexpr SINT PHOTO_LAYER = 184;
// Success has the top bit set, so as an unsigned number it lies far above HARD_ERROR_LIMIT. A test
// of e < HARD_ERROR_LIMIT therefore catches the hard errors but neither success nor the milder
// answers.
constexpr ERRORCODE OK = 0x80000000u;
constexpr ERRORCODE HARD_ERROR_LIMIT = 0x10000000u;
constexpr U32 PHOTO_WIDTH = 800;
constexpr U32 PHOTO_HEIGHT = 600;
// Two bytes a pixel: 800 * 600 * 2 = 960000 bytes, the size given to the decoder for the page's
// buffer.
constexpr U32 PHOTO_BYTES = PHOTO_WIDTH * PHOTO_HEIGHT * 2;
constexpr U32 PHOTO_DEPTH = 2;


POSITION posOf(const POINT& pt)
{
    POSITION pos = {};
    nv_MeterToDegr(&pt, &pos);
    return pos;
}

// The map of the chart set's file of that kind at the point, as the chart
// view would choose it at the current scale.
bool bMapContextAt(CHART_FILETYPE eType, const POINT* pptMM, MAPCONTEXT2* pMap)
{
    RESOURCECONTEXT2* pResources = nullptr;
    // The loaded test comes first, so no context is asked for without charts. The resource context
    // the call also yields is dropped here.
    return T_CHART_bChartsAreLoaded() && T_CHART_bGetCurrentMapContext(eType, pptMM, pMap, &pResources);
}

// The port-services table of a chart: its separate port-services file's,
// else the one inside the chart (the charts this unit reads carry theirs
// inside).
BPTABLE* pPortTable(S32 nChartId)
{
    // The index i is the place in the loaded set, not the chart id, and both table getters take
    // the index. A chart outside the set gives nullptr.
    for (S32 i = 0; i < T_CHART_s32NumCharts(); ++i) {
        if (T_CHART_s32EntryChartId(i) != nChartId)
            continue;
        BPTABLE* p = T_CHART_pBluePagesTable2(i);
        return p != nullptr ? p : T_CHART_pBluePagesTable(i);
    }
    return nullptr;
}

// The closest port of the table to the point, and its position.
bool bClosestPort(BPTABLE* pTable, const POINT& pt, S32* pnCode, POINT* pptPort)
{
    // The search writes the number of codes found into element 0 and the codes from element 1 on;
    // with a limit of 1, two elements are enough. The code goes to the caller even on failure, so
    // it means nothing unless the result is true.
    SINT aiCodes[2] = {0, 0};
    bool bFound = false;
    BPTABLE t = *pTable; // filters of a copy: other tasks search the same tables
    // The reads run as one block inside T_CHART_bPortReads. Its own result is not needed: bFound
    // turns true only after the filter, the search and the coordinates have all succeeded.
    T_CHART_bPortReads([&] {
        bFound = bp_SetSiteFilters(&t, PORT, ALL_SITES, nullptr) == BP_OK &&
                 bp_SmartGetClosestPortCodes(&t, pt.x, pt.y, aiCodes, 1) == BP_OK && aiCodes[0] == 1 &&
                 bp_GetPortCoord(&t, aiCodes[1], pptPort) == BP_OK;
    });
    *pnCode = aiCodes[1];
    return bFound;
}

// The site's name (cut to iSize - 1 characters), "" for none.
void vPortName(BPTABLE* pTable, S32 nCode, char* pcName, SINT iSize)
{
    pcName[0] = 0;
    bool bNamed = false;
    // Unlike the search, this works on the shared table itself, as it sets no filter. A port of
    // another kind than the filter's still counts as named.
    T_CHART_bPortReads([&] {
        const ERRORCODE e = bp_GetPortName(pTable, nCode, pcName, iSize);
        bNamed = e == BP_OK || e == BP_OTHER_KIND; // whatever the table's filter
    });
    // A failed read may have left part of a name in the buffer.
    if (!bNamed)
        pcName[0] = 0;
}

void vTurnBackslashes(char* pc)
{
    for (; *pc != 0; ++pc)
        if (*pc == '\\')
            *pc = '/';
}

// Lets unique_ptr hand kernel blocks back through H_MEMORY_vFree instead of delete. It is used for
// blocks allocated here and for the texts that the file and URL helpers return.
struct HFree {
    void operator()(void* p) const
    {
        if (p != nullptr)
            H_MEMORY_vFree(p);
    }
};
using HText = std::unique_ptr<char, HFree>;

// Slot 0 reads one database flag, any other slot the second. A flag that cannot be fetched counts
// as no card.
BOOLEAN bCardIn(S32 nSlot)
{
    BOOLEAN b = FALSE;
    return H_DATABASE_bFetchBoolean(nSlot == 0 ? FCID("CSD0") : FCID("CSD1"), &b, nullptr, nullptr) && b ? TRUE
                                                                                                         : FALSE;
}

} // namespace


BOOLEAN T_NAV_INFO_bPortInRadius(const POINT* pptCursor, const POINT* pptPort, double fRange)
{
    // Equal points have no course between them, and the strict comparison below would refuse
    // distance 0 when the range is 0, so an exact hit is answered first.
    if (pptPort->x == pptCursor->x && pptPort->y == pptCursor->y)
        return TRUE;
    const POSITION from = posOf(*pptCursor);
    const POSITION to = posOf(*pptPort);
    double dCourse = 0.0, dDistance = 0.0;
    // The distance calculation needs the course, so the order is fixed, and a failure of either
    // step means not in radius. For example, range 8 gives a radius of 8 * 0.0390625 = 0.3125; a
    // port at exactly 0.3125 is outside.
    return nv_RouteAngle(pptCursor, pptPort, &dCourse) == NV_OK &&
                   nv_CalcDistance(&from, &to, dCourse, &dDistance) == NV_OK &&
                   dDistance < fRange * NAV_PORT_RANGE_TO_RADIUS
               ? TRUE
               : FALSE;
}

BOOLEAN T_NAV_INFO_bGetPortAtCursor(const POINT* pptCursor, POINT* pptPort, int* pPortCode)
{
    if (pptCursor == nullptr || pptPort == nullptr || pPortCode == nullptr)
        return FALSE;
    // One context per thread, so queries running in different tasks do not overwrite each other's
    // map.
    thread_local MAPCONTEXT2 s_Map;
    if (!bMapContextAt(CHART_FILETYPE_NV2, pptCursor, &s_Map))
        return FALSE;
    const S32 nChartId = s_Map.sMapHeader.iChartDeviceId;
    BPTABLE* pTable = pPortTable(nChartId);
    // The answer is gathered in locals, so the caller's port and code stay untouched when the
    // result is FALSE.
    S32 nCode = 0;
    POINT port = {0, 0};
    if (pTable == nullptr || !bClosestPort(pTable, *pptCursor, &nCode, &port))
        return FALSE;
    // Only the closest port is measured; when it is too far away, no other is tried.
    if (!T_NAV_INFO_bPortInRadius(pptCursor, &port, s_Map.sMapView.fRange))
        return FALSE;
    *pptPort = port;
    *pPortCode = nCode;
    return TRUE;
}

BOOLEAN T_NAV_INFO_bPortHasPilotBookEntry(const POINT* pptMM, char* pFilename, int nFilenameLength, char* pMarina,
                                          int nMarinaLength, int* pChartId)
{
    POINT port = {0, 0};
    int nCode = 0;
    if (pptMM == nullptr || !T_NAV_INFO_bGetPortAtCursor(pptMM, &port, &nCode))
        return FALSE;
    thread_local MAPCONTEXT2 s_Map;
    // The port query returns the point and the code but not the chart, so the map is looked up
    // again to get the chart id and its table.
    if (!bMapContextAt(CHART_FILETYPE_NV2, pptMM, &s_Map))
        return FALSE;
    const S32 nChartId = s_Map.sMapHeader.iChartDeviceId;
    BPTABLE* pTable = pPortTable(nChartId);
    EXTERNALFILENAME_INFO ext = {};
    // The first name is there also when more follow.
    if (pTable == nullptr)
        return FALSE;
    const ERRORCODE eName = bp_GetExternFileName(pTable, nCode, TRUE, &ext);
    if (eName != BP_OK && eName != BP_LIST_FULL)
        return FALSE;
    // Ends the field in any case, so the text functions below stay inside it.
    ext.ExtFileName[sizeof ext.ExtFileName - 1] = 0;
    // The length does not count the NUL: up to nFilenameLength characters are copied and the NUL
    // goes after them, so the buffer must have nFilenameLength + 1 bytes. The pilot-book request
    // passes 126 for its 127-byte blocks.
    if (pFilename != nullptr && nFilenameLength >= 0) {
        const char* pc = reinterpret_cast<const char*>(ext.ExtFileName);
        const size_t n = strnlen(pc, (size_t)nFilenameLength);
        memcpy(pFilename, pc, n);
        pFilename[n] = 0;
    }
    if (pChartId != nullptr)
        *pChartId = nChartId;
    if (pMarina != nullptr && nMarinaLength >= 0) {
        // vPortName takes a size that includes the NUL, hence the + 1.
        vPortName(pTable, nCode, pMarina, nMarinaLength + 1);
    }
    return TRUE;
}

BOOLEAN T_NAV_INFO_bSearchForPhoto(const POINT* pptMM, MAPCONTEXT2* pMapContext, FEATURECONTEXT2* pFeatureContext,
                                   RESOURCECONTEXT2** ppResourceContext, BOOLEAN bIsPortPos)
{
    if (pptMM == nullptr || pMapContext == nullptr || pFeatureContext == nullptr || ppResourceContext == nullptr)
        return FALSE;
    // For a port, the photo is reached through the port's own service data, not by distance. The
    // port table belongs to the NV2 chart, while the photo point lives in the photo chart paired
    // with it; -1 means there is no such chart.
    if (bIsPortPos) {
        thread_local MAPCONTEXT2 s_Map;
        if (!bMapContextAt(CHART_FILETYPE_NV2, pptMM, &s_Map))
            return FALSE;
        const S32 nChartId = s_Map.sMapHeader.iChartDeviceId;
        const S32 nPhotoChart = U_CHART_CACHE_s32GetPPChartId(nChartId);
        BPTABLE* pTable = pPortTable(nChartId);
        S32 nCode = 0;
        POINT port = {0, 0};
        // The point must be the port's exact position, as T_NAV_INFO_bGetPortAtCursor returns it.
        // A point merely near the port is refused here.
        if (nPhotoChart == -1 || pTable == nullptr || !bClosestPort(pTable, *pptMM, &nCode, &port) ||
            port.x != pptMM->x || port.y != pptMM->y)
            return FALSE;
        SERVICEDATA_INFO service = {};
        // A full list still holds its first entry, and the first is the one used. The count is
        // checked as well, because a successful call may bring no entity.
        const ERRORCODE ePhotos = bp_GetXF2ServiceData(pTable, nCode, CLASS_PANPHO, TRUE, &service);
        if ((ePhotos != BP_OK && ePhotos != BP_LIST_FULL) || service.ServiceData.uNoOfEntites == 0)
            return FALSE;
        MAPDIRECTORY2* pDirectory = nullptr;
        // The directory must be fetched first, as the lookup by unique id searches in it. The
        // lookup fills the caller's map and feature contexts, which the attribute reads need
        // later.
        if (!T_CHART_bGetMapDirectory(&pDirectory, nPhotoChart) ||
            ch2_FindPointByID(nPhotoChart, pDirectory, service.ServiceData.XF2Data[0].UniqueID, pMapContext, pFeatureContext) !=
                OK)
            return FALSE;
        return T_CHART_bGetResourceContext(ppResourceContext, nPhotoChart);
    }
    if (!bMapContextAt(CHART_FILETYPE_PP, pptMM, pMapContext))
        return FALSE;
    // Missing text resources do not end the search: T_NAV_INFO_eGetPhotoInfo accepts a null
    // resource context and then leaves the folder empty.
    T_CHART_bGetResourceContext(ppResourceContext, pMapContext->sMapHeader.iChartDeviceId);
    thread_local SEARCHCONTEXT2 s_Search;
    // The thread_local keeps the previous search's contents, so it is cleared before the criteria
    // are set.
    s_Search = {};
    s_Search.sCriteria.lLatitudeCoordinates = pptMM->y;
    s_Search.sCriteria.lLongitudeCoordinates = pptMM->x;
    s_Search.sCriteria.usVALFLAG = 2;
    s_Search.sCriteria.ucS57Type = CLASS_PANPHO;
    s_Search.sCriteria.ulUNIQID = 0;
    // The same factor as for ports, applied to the photo map's own range: range 16 gives 16 *
    // 0.0390625 = 0.625.
    s_Search.sCriteria.fMaxDistance = pMapContext->sMapView.fRange * NAV_PORT_RANGE_TO_RADIUS;
    return ch2_FindPoint(pMapContext, PHOTO_LAYER, pFeatureContext, &s_Search, 1, 1, 1) == OK ? TRUE : FALSE;
}

void T_NAV_INFO_vOpenPilotBook(const POINT* pptMM, const POSITION* ppos)
{
    (void)ppos;
    // The three blocks are taken before setjmp and the pointers are not changed after it, so they
    // are still valid after a jump back and are freed when the function ends.
    HText filename(static_cast<char*>(H_MEMORY_pvMalloc(NAV_PORT_TEXT_BYTES)));
    HText path(static_cast<char*>(H_MEMORY_pvMalloc(NAV_PORT_TEXT_BYTES)));
    HText marina(static_cast<char*>(H_MEMORY_pvMalloc(NAV_PORT_TEXT_BYTES)));
    // setjmp gives 0 on the first pass. A jump to this buffer from deeper in the chart code
    // returns here with another value, skips the body and goes on to the closing call.
    if (filename != nullptr && path != nullptr && marina != nullptr && pptMM != nullptr &&
        setjmp(*U_CHART_CACHE_pJumpBuffer()) == 0) {
        filename.get()[0] = marina.get()[0] = 0;
        int nChartId = -1;
        // A name of 126 characters fills its block: it may have been cut, so
        // it opens nothing.
        if (T_NAV_INFO_bPortHasPilotBookEntry(pptMM, filename.get(), NAV_PORT_TEXT_BYTES - 1, marina.get(),
                                              NAV_PORT_TEXT_BYTES - 1, &nChartId) &&
            strlen(filename.get()) < NAV_PORT_TEXT_BYTES - 1) {
            vTurnBackslashes(filename.get());
            // The page is opened from the card its chart came from: device 0 is the first card,
            // any other value the second.
            const HTML_DEVICE eDevice =
                U_CHART_CACHE_s32GetChartDevice(nChartId) != 0 ? HTML_DEVICE_MMC1 : HTML_DEVICE_MMC0;
            // No separator is put between folder and name, so the name has to bring its own
            // leading slash. The folder takes 16 characters, so a name of 110 just fits (126 and
            // the NUL), while one of 111 is refused below.
            const int n =
                snprintf(path.get(), NAV_PORT_TEXT_BYTES, "%s%s", NAV_PILOT_BOOK_FOLDER, filename.get());
            // snprintf returns the length the whole text would have had, so a value of 127 or more
            // means the path was cut.
            if (n < 0 || (U32)n >= NAV_PORT_TEXT_BYTES) {
                log_me("pilot book: path too long for %s\n", filename.get());
            } else {
                HText url(T_CHART_UPCALLS_psMakeURL("file", nullptr, eDevice, path.get()));
                if (url != nullptr) {
                    T_CHART_UPCALLS_vLoadURL(0, url.get(), eDevice, marina.get(), FALSE);
                    BOOLEAN bPilotBook = FALSE;
                    // The view is switched only when the setting is on and the pilot-book view is
                    // not already showing; the page itself has been loaded by then in either case.
                    if (H_DATABASE_bFetchBoolean(FCID("IPPB"), &bPilotBook, nullptr, nullptr) && bPilotBook &&
                        U_VIEW_eCurrentView() != CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY) {
                        // Raised before the view values are written, so whatever reacts to those
                        // writes already finds the flag set.
                        T_NAV_vSetPilotBookOpening(TRUE);
                        H_DATABASE_bUpdateValueBoolean(FCID("SVCH"), TRUE, P_NORMAL);
                        H_DATABASE_bUpdateValueU32(FCID("CVAS"), 2, P_NORMAL);
                        H_DATABASE_bUpdateValueU32(FCID("CVEW"), CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY, P_NORMAL);
                    }
                }
            }
        }
    }
    // Reached on every way through, including null input, no page and a jump back, so that the
    // retrieval does not stay pending.
    T_NAV_INFO_vRetrievingDone();
}

ERRORCODE T_NAV_INFO_eGetPhotoInfo(MAPCONTEXT2* pMapContext, FEATURECONTEXT2* pFeatureContext,
                                   RESOURCECONTEXT2* pResourceContext, char* pcPhotoId, char* pcFolder)
{
    thread_local ATTRIBUTEINFO2 s_Attribute;
    s_Attribute = {};
    // Both texts are emptied first, so an early return leaves no old number or folder behind. The
    // caller's blocks must each have NAV_PORT_TEXT_BYTES bytes.
    pcPhotoId[0] = pcFolder[0] = 0;
    // A hard error, or a point without its number: no file is named (read
    // as 0 the number would take any file whose name begins with 0).
    ERRORCODE e = ch2_GetSpecificAttribute(pMapContext, pFeatureContext, &s_Attribute, ATTR_IMGFIL);
    if (e != OK)
        return e;
    // Plain decimal without padding, so 57 becomes "57". This text is later the prefix that file
    // names are compared with.
    snprintf(pcPhotoId, NAV_PORT_TEXT_BYTES, "%lu", (unsigned long)s_Attribute.uAttributeValue.ulUnsignedInteger);
    s_Attribute = {};
    e = ch2_GetSpecificAttribute(pMapContext, pFeatureContext, &s_Attribute, ATTR_FLPATH);
    // Only a hard error ends the call here. A photo point that merely lacks the folder attribute
    // passes on, skips the block below and returns OK with an empty folder.
    if (e < HARD_ERROR_LIMIT)
        return e;
    if (e == OK && pResourceContext != nullptr) {
        // Goes in as the room without the NUL (126) and comes back as the text's length, which
        // places the NUL. The min keeps that NUL inside the block whatever length is returned.
        UINT16 usLength = NAV_PORT_TEXT_BYTES - 1;
        if (ch2_GetResourceText((unsigned)s_Attribute.uAttributeValue.ulResourceId, pResourceContext, pcFolder,
                                &usLength) == OK) {
            pcFolder[std::min<UINT16>(usLength, NAV_PORT_TEXT_BYTES - 1)] = 0;
            vTurnBackslashes(pcFolder);
        } else {
            pcFolder[0] = 0;
        }
    }
    return OK;
}

BOOLEAN T_NAV_INFO_bLoadPhoto(const char* pcDirectory, const char* pcName)
{
    // Held until the decoding is over, as the decoder writes straight into the page's bitmap. The
    // toolkit's mutex is taken inside this one; keep that order.
    L_MUTEX_LockWait(RES_NAV_INFO);
    char* pcPath = pcDirectory != nullptr && pcName != nullptr ? U_FILE_psComposeFileName(pcDirectory, pcName)
                                                                : nullptr;
    // The path must fit its block, as every path of the card does.
    if (pcPath != nullptr && strnlen(pcPath, NAV_PORT_TEXT_BYTES) >= NAV_PORT_TEXT_BYTES) {
        H_MEMORY_vFree(pcPath);
        pcPath = nullptr;
    }
    BOOLEAN bPresent = FALSE;
    if (pcPath != nullptr) {
        BITMAP* pBitmap = T_NAV_INFO_pAttachPhoto(pcPath); // the page keeps the path
        if (pBitmap != nullptr) {
            IitImageInfo info = {};
            L_MUTEX_LockWait(RES_IMAGE_TOOLKIT);
            const S32 nInfo = iitGetImageInfo(pcPath, &info);
            L_MUTEX_Unlock(RES_IMAGE_TOOLKIT);
            // Describes the page's own buffer, so no copy follows the decoding. The attached
            // bitmap must have room for PHOTO_BYTES.
            ItlImage target = {pBitmap->pBuffer, PHOTO_WIDTH, PHOTO_HEIGHT, PHOTO_DEPTH, PHOTO_BYTES};
            // The whole picture is mapped to the whole 800 x 600 frame, so its proportions are not
            // kept: 1600 x 900 is halved in width but reduced to two thirds in height.
            const ItlRect source = {0, 0, (S32)info.width, (S32)info.height};
            const ItlRect destination = {0, 0, (S32)PHOTO_WIDTH, (S32)PHOTO_HEIGHT};
            L_MUTEX_LockWait(RES_IMAGE_TOOLKIT);
            // Without the picture's size the source rectangle would be empty, so the read is
            // skipped and counted as a decoding error.
            const S32 nRead = nInfo == IIT_OK ? iitReadImage(pcPath, &target, &source, &destination) : IIT_ERR_DECODE;
            L_MUTEX_Unlock(RES_IMAGE_TOOLKIT);
            if (nRead != IIT_OK)
                log_me("photo: cannot decode %s\n", pcPath);
            bPresent = TRUE;
            T_NAV_INFO_vSetPhotoPresent(TRUE);
        }
    }
    L_MUTEX_Unlock(RES_NAV_INFO);
    return bPresent;
}

BOOLEAN T_NAV_INFO_bFindAndLoadPhoto(const char* pcPhotoId, const char* pcFolder)
{
    // An empty id must be refused: a prefix of length 0 would match every file in the folder.
    if (pcPhotoId == nullptr || pcFolder == nullptr || pcPhotoId[0] == 0)
        return FALSE;
    const size_t nId = strlen(pcPhotoId);
    BOOLEAN bLoaded = FALSE;
    // Each slot stands alone: a missing card, a path that is too long or an unreadable folder just
    // moves on to the next slot.
    for (S32 nSlot = 0; nSlot < 2; ++nSlot) {
        if (!bCardIn(nSlot))
            continue;
        HText device(U_FILE_psCreateDeviceName("mmc", nSlot));
        if (device == nullptr)
            continue;
        HText directory(U_FILE_psComposeFileName(device.get(), pcFolder));
        if (directory == nullptr || strnlen(directory.get(), NAV_PORT_TEXT_BYTES) >= NAV_PORT_TEXT_BYTES)
            continue;
        VONDREL_DIR* pDir = FS_OpenDir(directory.get());
        if (pDir == nullptr)
            continue;
        char acName[FS_NAME_BYTES];
        while (VONDREL_DIRENT* pEntry = FS_ReadDir(pDir)) {
            FS_DirEnt2Name(pEntry, acName);
            // Only the first nId characters are compared, so id "57" takes "57.jpg" and "57A.JPG"
            // alike. The scan runs to the end of the folder, and the page is asked again at each
            // match whether it still wants a photo.
            if (strncasecmp(acName, pcPhotoId, nId) != 0 || !T_NAV_INFO_bWantsPhoto())
                continue;
            if (T_NAV_INFO_bLoadPhoto(directory.get(), acName))
                bLoaded = TRUE;
        }
        FS_CloseDir(pDir);
    }
    return bLoaded;
}

void T_NAV_INFO_vOpenPanoramicPhoto(const POINT* pptMM, const POSITION* ppos, BOOLEAN bIsPortPos)
{
    (void)ppos;
    thread_local MAPCONTEXT2 s_Map;
    thread_local FEATURECONTEXT2 s_Feature;
    // The same recovery as in T_NAV_INFO_vOpenPilotBook: a jump back skips the search and loading
    // and goes on to the closing call.
    if (pptMM != nullptr && setjmp(*U_CHART_CACHE_pJumpBuffer()) == 0) {
        RESOURCECONTEXT2* pResources = nullptr;
        char acId[NAV_PORT_TEXT_BYTES] = {};
        char acFolder[NAV_PORT_TEXT_BYTES] = {};
        // The order matters: the search fills the contexts that the attribute read uses, and that
        // read gives the id and folder for the card scan.
        if (T_NAV_INFO_bSearchForPhoto(pptMM, &s_Map, &s_Feature, &pResources, bIsPortPos) &&
            T_NAV_INFO_eGetPhotoInfo(&s_Map, &s_Feature, pResources, acId, acFolder) == OK)
            T_NAV_INFO_bFindAndLoadPhoto(acId, acFolder);
    }
    T_NAV_INFO_vRetrievingDone();
}
