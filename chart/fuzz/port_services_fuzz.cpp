// Fuzz target of a port-services file on a card: any bytes, opened in the
// chart block cache and read in the chart task as the chart set-up does
// (reset, status, directory, language, graphic mode) and as the info pages
// and searches do (filters, name pages both ways, names, positions, name
// search, secondary sites, nearest sites on both metrics, by service, the
// area search both ways round and across 180 degrees), and as the port
// pages read what sites offer and carry (the catalogue, a 100-node service
// tree with its texts and icons, the groups and items of the catalogue with
// their texts and icons by code and by id, data items by position and whole,
// common data, external file names by number and by entry, the external-file
// and photo walks, the other-data walk and the search by name). Every operation
// must end with a result or a return through the task's recovery point,
// the cache's lock free; a hang shows as the run's time-out. A read beyond
// the medium returns through the recovery point and ends only its own step
// (set-up, walks, names, areas, data items, services, catalogue, records),
// so the steps after it still run.
#include "chart/u_chart_cache.h"
#include "chart_sdk/port_services/bp_serv.h"
#include "chart_sdk/port_services/bp_table.h"
#include "kernel/l_mutex.h"
#include "kernel/lm_log.h"
#include "testing/t_task_runner.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr TASK CHART_TASK = 13;
const char* const kUnitPath = "/mnt/mmc0/ORVANE/CHARTS/FUZZ.BP2";
std::string s_root;
std::string s_hostPath;

void removeRoot(void)
{
    unlink(s_hostPath.c_str());
    for (const char* d : {"/mnt/mmc0/ORVANE/CHARTS", "/mnt/mmc0/ORVANE", "/mnt/mmc0", "/mnt", ""})
        rmdir((s_root + d).c_str());
}

// Lists of any size the queries may fill, and their bounds checked.
constexpr SINT MAX_LIST = 8;
SINT s_list[1 + 2 * (1 + BP_LANGUAGE_NAME_ENTRIES) + 4 * MAX_LIST];

void checkList(SINT max)
{
    if (s_list[0] < 0 || s_list[0] > max)
        abort();
}

BPTABLE s_table;

// Each operation arms the recovery point itself; false when a read failed.
bool setUp(SINT id, const uint8_t* data, size_t size)
{
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
        return false;
    bp_ResetBPTable(&s_table);
    bp_SetBluePagesStatus(&s_table, 3, 0);
    if (bp_ReadBPTableAddr(&s_table, id) != BP_OK && (size == 0 || data[0] % 2 == 0))
        return false; // half the time the queries still run on what was found
    if (bp_SetLanguage(&s_table, 2) != BP_OK)
        (void)bp_SetLanguage(&s_table, 1);
    (void)bp_SetGrphMode(&s_table, 1);
    (void)bp_GetSupportedLanguage(&s_table, s_list, 2); // two codes and names
    checkList(2);
    (void)bp_GetSupportedGrphMode(&s_table, s_list, MAX_LIST);
    checkList(MAX_LIST);
    return true;
}

bool walk(SITE_QUALIFIER q, SITE_TYPE type)
{
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
        return false;
    if (!BP_bOk(bp_SetSiteFilters(&s_table, q, type, nullptr)))
        return true;
    for (SINT mode : {0, 2, 2, 1, 3, 3, 2}) {
        (void)bp_GetSiteCodesByNameIdx(&s_table, mode, s_list, 3);
        checkList(3);
        for (SINT i = 1; i <= s_list[0]; ++i) {
            char name[24];
            POINT pt;
            SINT n;
            (void)bp_GetPortName(&s_table, s_list[i], name, sizeof name);
            if (name[sizeof name - 1] != 0)
                abort();
            (void)bp_GetPortIconCoord(&s_table, s_list[i], &pt);
            (void)bp_GetPortNumItems(&s_table, s_list[i], &n);
            (void)bp_GetMainPort(&s_table, s_list[i], &n);
        }
    }
    SINT n = 0;
    FLOAT r = 0;
    (void)bp_GetPortsNumber(&s_table, &n);
    (void)bp_GetMaxIconsRange(&s_table, &r);
    (void)bp_GetMaxSiteRange(&s_table, &r, TRUE);
    for (SINT code : {-1, 0, 1, 2, 65535}) {
        SITE_QUALIFIER kind;
        (void)bp_GetSiteQualifier(&s_table, code, &kind);
    }
    return true;
}

bool names(const uint8_t* data, size_t size)
{
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
        return false;
    char probe[3] = {size > 1 ? (char)data[1] : 'A', size > 2 ? (char)data[2] : '\0', '\0'};
    for (const char* name : {"", "a", (const char*)probe}) {
        BP_NAME_RANGE range = {};
        for (BOOL restart = TRUE;; restart = FALSE) {
            const ERRORCODE e = bp_GetPortCodesByName(&s_table, name, FALSE, &range, restart, s_list, 2);
            checkList(2);
            if (e != BP_LIST_FULL)
                break;
        }
        WALKINFOTABLE w = s_table.WalkNameInd;
        for (SINT direction : {0, 2, 1, 3, 5}) {
            (void)bp_GetSiteCodesByName(&s_table, name, direction == 5, &w, direction, s_list, 2);
            checkList(2);
        }
    }
    BP_NAME_RANGE range = {};
    for (BOOL restart = TRUE;; restart = FALSE) {
        const ERRORCODE e = bp_GetSecondaryPortCodesByMainPortCode(&s_table, 1, &range, restart, s_list, 2);
        checkList(2);
        if (e != BP_LIST_FULL)
            break;
    }
    return true;
}

bool geographic(const uint8_t* data, size_t size)
{
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
        return false;
    const SLONG x = size > 3 ? (SLONG)data[3] * 150000 - 19000000 : 0;
    const SLONG y = size > 4 ? (SLONG)data[4] * 100000 - 12000000 : 0;
    (void)bp_GetClosestPortCodes(&s_table, x, y, s_list, 5);
    checkList(5);
    (void)bp_SmartGetClosestPortCodes(&s_table, x, y, s_list, 5);
    checkList(5);
    (void)bp_GetPortCodesByService(&s_table, x, y, TRUE, 1, s_list, 3);
    checkList(3);
    (void)bp_SmartGetPortCodesByService(&s_table, x, y, FALSE, 1, s_list, 3);
    checkList(3);
    (void)bp_CheckSitesForService(&s_table, TRUE, 2);
    (void)bp_GetAllPortCodesByService(&s_table, 0, TRUE, 1, s_list, 3);
    checkList(3);
    (void)bp_GetAllPortCodesByService(&s_table, 1, FALSE, 1, s_list, 3);
    checkList(3);
    const BP_BOX boxes[] = {{x - 500000, y - 500000, x + 500000, y + 500000},
                            {19000000, -15000000, -19000000, 15000000},
                            {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}};
    for (const BP_BOX& box : boxes) {
        BP_GEO_RANGE range = {};
        for (BOOL restart = TRUE;; restart = FALSE) {
            const ERRORCODE e = bp_GetPortCodesByArea(&s_table, &box, restart, &range, s_list, 4);
            checkList(4);
            if (e != BP_LIST_FULL)
                break;
        }
    }
    return true;
}

void checkText(const UCHAR* pText, size_t size)
{
    if (memchr(pText, 0, size) == nullptr)
        abort();
}

// The walks end: each call either says more follow or ends them, and a
// walk that said more for longer than the medium could hold is a fault.
constexpr int MAX_STEPS = 1 << 20;

// The data items of the site (tide and current stations, photos) read by
// position and whole through their records, and common data from a
// position; a record beyond the medium ends this step alone.
bool items(SINT port, const uint8_t* data, size_t size)
{
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
        return false;
    constexpr SINT kMost = 32;
    static UC_BUFFER buf;
    for (SINT number : {13, 14, 15}) {
        SINT item = 0;
        UINT32 offset = 0;
        if (bp_GetItemId(&s_table, number, &item) != BP_OK ||
            bp_CheckPortDataService(&s_table, port, item, &offset) != BP_OK)
            continue;
        SINT position = size > 6 ? data[6] : 0;
        (void)bp_GetPortServiceDataOffset(&s_table, item, offset, &position, &buf, kMost);
        if (buf.Count < 0 || buf.Count > kMost)
            abort();
        // The item's record read whole: its format, its reference and its
        // bytes from the start.
        UINT32 table = 0, refOffset = 0;
        UINT16 format = 0;
        SINT length = 0, refItem = 0;
        (void)bp_GetServiceTableAddr(&s_table, item, &table);
        (void)bp_GetPortServiceDataInfo(&s_table, item, offset, &format, &length, &refItem, &refOffset);
        (void)bp_GetPortServiceData(&s_table, item, offset, &length, &buf, kMost);
        if (buf.Count < 0 || buf.Count > kMost || buf.Count > length)
            abort();
    }
    (void)bp_GetnCommonData(&s_table, 0, size > 7 ? data[7] : 0, kMost, &buf);
    if (buf.Count < 0 || buf.Count > kMost)
        abort();
    return true;
}

bool services(const uint8_t* data, size_t size)
{
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
        return false;
    (void)bp_GetAllPrincipalServices(&s_table, s_list, MAX_LIST / 2);
    checkList(MAX_LIST / 2);
    (void)bp_GetAllSubServices(&s_table, BP_GROUP, 1, s_list, MAX_LIST / 2);
    checkList(MAX_LIST / 2);
    const SINT port = size > 5 ? data[5] % 4 + 1 : 1;
    static PORTSERV s_nodes[100];
    static SINT s_pairs[1 + 2 * 100];
    if (bp_GetPortBPServices(&s_table, port, s_nodes, 100) == BP_OK &&
        bp_GetPortPrincipalServices(s_nodes, s_pairs, 100) == BP_OK) {
        if (s_pairs[0] < 0 || s_pairs[0] > 100)
            abort();
        for (SINT i = 0; i < s_pairs[0]; ++i) {
            char text[44];
            UCHAR iconData[16];
            BP_ICON icon = {0, 0, iconData, sizeof iconData};
            (void)bp_GetToken(&s_table, s_pairs[1 + 2 * i], s_pairs[2 + 2 * i], text, sizeof text);
            checkText(reinterpret_cast<const UCHAR*>(text), sizeof text);
            (void)bp_GetIcon(&s_table, s_pairs[1 + 2 * i], s_pairs[2 + 2 * i], &icon);
            static SINT s_sub[1 + 2 * 100];
            (void)bp_GetPortSubServices(s_nodes, s_pairs[1 + 2 * i], s_pairs[2 + 2 * i], s_sub, 100);
            if (s_sub[0] < 0 || s_sub[0] > 100)
                abort();
        }
    }
    static EXTERNALFILENAME_INFO s_file;
    ERRORCODE e = bp_GetExternFileName(&s_table, port, TRUE, &s_file);
    for (int i = 0; e == BP_LIST_FULL; ++i) {
        checkText(s_file.ExtFileName, sizeof s_file.ExtFileName);
        if (i > MAX_STEPS)
            abort();
        e = bp_GetExternFileName(&s_table, port, FALSE, &s_file);
    }
    static SERVICEDATA_INFO s_photos;
    for (SINT code : {0, 215}) {
        e = bp_GetXF2ServiceData(&s_table, port, code, TRUE, &s_photos);
        for (int i = 0; e == BP_LIST_FULL; ++i) {
            if (s_photos.ServiceData.uNoOfEntites > (UINT32)BP_MAX_XF2 || i > MAX_STEPS)
                abort();
            e = bp_GetXF2ServiceData(&s_table, port, code, FALSE, &s_photos);
        }
    }
    static OTHERDATA_INFO s_other;
    e = bp_GetOtherData(&s_table, port, TRUE, &s_other);
    for (int i = 0; BP_bOk(e) || e == BP_LIST_FULL || e == BP_NO_VALUE || e == BP_UNDEFINED_VALUE; ++i) {
        checkText(s_other.Data.AttributeName, sizeof s_other.Data.AttributeName);
        if (i > MAX_STEPS)
            abort();
        e = bp_GetOtherData(&s_table, port, FALSE, &s_other);
    }
    const INFOTABLE selected = s_table.TokenTab;
    static OTHERDATA s_tel;
    (void)bp_GetOtherDataByName(&s_table, port, "Tel.", &s_tel);
    if (memcmp(&selected, &s_table.TokenTab, sizeof selected) != 0)
        abort(); // the search gives the selected texts back
    return true;
}

// The catalogue's own readers: groups and items at the top and under each
// group, each with its text and icon by code and by id.
bool catalogue(void)
{
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
        return false;
    for (int top = 0; top < 2; ++top) {
        static SINT s_top[1 + 2 * MAX_LIST];
        if (top == 0)
            (void)bp_GetPrincipalGroups(&s_table, s_top, MAX_LIST);
        else
            (void)bp_GetPrincipalItems(&s_table, s_top, MAX_LIST);
        if (s_top[0] < 0 || s_top[0] > MAX_LIST)
            abort();
        for (SINT i = 0; i < s_top[0]; ++i) {
            const SINT type = s_top[1 + 2 * i], code = s_top[2 + 2 * i];
            SINT token = 0, iconId = 0;
            char text[44];
            UCHAR iconData[16];
            BP_ICON icon = {0, 0, iconData, sizeof iconData};
            if (bp_GetTokenCode(&s_table, type, code, &token) == BP_OK) {
                (void)bp_GetTokenStringById(&s_table, token, text, sizeof text);
                checkText(reinterpret_cast<const UCHAR*>(text), sizeof text);
            }
            if (bp_GetIconCode(&s_table, type, code, &iconId) == BP_OK)
                (void)bp_GetStandardIcon(&s_table, iconId, &icon);
            if (icon.Size < 0)
                abort();
            if (type == BP_GROUP) {
                (void)bp_GetGroupsDown(&s_table, code, s_list, MAX_LIST / 2);
                checkList(MAX_LIST / 2);
                (void)bp_GetItemsDown(&s_table, code, s_list, MAX_LIST / 2);
                checkList(MAX_LIST / 2);
            }
        }
    }
    return true;
}

// Common data by id, and external file names by record number and by
// entry offset, the far ones beyond any section.
bool records(void)
{
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
        return false;
    constexpr SINT kMost = 32;
    static UC_BUFFER buf;
    for (SINT id : {1, 2}) {
        (void)bp_GetCommonData(&s_table, id, &buf, kMost);
        if (buf.Count < 0 || buf.Count > kMost)
            abort();
    }
    for (UINT32 value : {1u, 2u, 0u, 4u, 0xFFFFFFFFu})
        for (BOOL byEntry : {FALSE, TRUE}) {
            UCHAR name[BP_EXT_NAME_BYTES];
            (void)bp_GetExtFileName(&s_table, value, name, byEntry);
            checkText(name, sizeof name);
        }
    return true;
}

void readMedium(const uint8_t* data, size_t size)
{
    const U32 id = U_CHART_CACHE_u32OpenChartFile(DEVICE_MMC, kUnitPath, CHART_FILETYPE_BP2);
    if (id == U_CHART_CACHE_NO_FILE)
        abort();
    if (setUp((SINT)id, data, size)) {
        (void)walk(GENERIC_SITE, ALL_SITES);
        (void)walk(TIDE_STATION, PRIMARY_SITES);
        (void)walk(PORT, SECONDARY_SITES);
        (void)names(data, size);
        (void)geographic(data, size);
        (void)items(size > 5 ? data[5] % 4 + 1 : 1, data, size);
        (void)services(data, size);
        (void)catalogue();
        (void)records();
    }
    if (L_MUTEX_GetOwnerTaskID(RES_CHART_CACHE) != 0)
        abort();
    U_CHART_CACHE_vCloseChartFile(id);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    opt_nolog = TRUE;
    char folder[] = "/tmp/vondrel-port-fuzz-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        abort();
    setenv("VONDREL_ROOT", folder, 1);
    s_root = folder;
    for (const char* d : {"/mnt", "/mnt/mmc0", "/mnt/mmc0/ORVANE", "/mnt/mmc0/ORVANE/CHARTS"})
        mkdir((s_root + d).c_str(), 0777);
    s_hostPath = s_root + kUnitPath;
    atexit(removeRoot);
    U_CHART_CACHE_vInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4 * U_CHART_CACHE_BLOCK_SIZE)
        return 0;
    FILE* f = fopen(s_hostPath.c_str(), "wb");
    if (f == nullptr)
        abort();
    if (size != 0 && fwrite(data, 1, size, f) != size)
        abort();
    fclose(f);
    vt::runInTask(CHART_TASK, [data, size] { readMedium(data, size); });
    return 0;
}
