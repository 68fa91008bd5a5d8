// Fuzz target of a chart file on a card: any bytes, opened in the chart
// block cache as a vector chart and read by the chart engine in the chart
// task as the card scan does (presence, map count, the directory with its
// headers), as a rendering does (for every map at three zoom levels: every
// layer, every feature, every attribute, every vector buffer of its lines
// and areas), as the info pages do (texts of ids taken from the file, the
// port-services walk, the point, line and area searches and the searches by
// unique id), as the presentation draws it (every layer of every map at the
// three zoom levels into an 800 x 600 bitmap, north up or turned, with a
// checkpoint that sometimes asks to stop, under either presentation, by day
// or night, light sectors on or off, with the file's own texts), as the
// navaid groups collect (the features of every point layer taken as one
// group of any length, through pl_DrawNavaids) and by record walks and plain
// reads near the file's end. Every operation must end
// with a result or a return through the task's recovery point, the cache's
// lock free; a hang shows as the run's time-out.
#include "chart/u_chart_cache.h"
#include "chart_sdk/engine/ch2attr.h"
#include "chart_sdk/engine/ch2bpdir.h"
#include "chart_sdk/engine/ch2find.h"
#include "chart_sdk/engine/ch2layer.h"
#include "chart_sdk/engine/ch2mpdir.h"
#include "chart_sdk/engine/ch2mphdr.h"
#include "chart_sdk/engine/ch2mpviw.h"
#include "chart_sdk/engine/ch2mpzom.h"
#include "chart_sdk/engine/ch2read.h"
#include "chart_sdk/engine/ch2rstxt.h"
#include "chart_sdk/engine/ch2utils.h"
#include "chart_sdk/engine/ch2vect.h"
#include "chart_sdk/graphics/fnt_fonts.h"
#include "chart_sdk/graphics/gr_context.h"
#include "chart_sdk/presentation/pl_layer.h"
#include "chart_sdk/presentation/pl_nav.h"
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
constexpr int MAX_MAPS = 16;
const char* const kUnitPath = "/mnt/mmc0/ORVANE/CHARTS/FUZZ.NV2";
std::string s_root;
std::string s_hostPath;

void removeRoot(void)
{
    unlink(s_hostPath.c_str());
    for (const char* d : {"/mnt/mmc0/ORVANE/CHARTS", "/mnt/mmc0/ORVANE", "/mnt/mmc0", "/mnt", ""})
        rmdir((s_root + d).c_str());
}

// Each operation arms the recovery point itself; false when a read failed.
int s_maps = 0;

bool directory(const CHARTCONFIG2* chart, MAPHEADER2* headers)
{
    s_maps = 0;
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
        return false;
    if (ch2_ChartPresence(chart->iChartId) != CH2_OK)
        return true;
    int count = 0;
    if (ch2_GetMapDirectoryCount(chart, &count) != CH2_OK)
        return true;
    MAPDIRECTORY2 dir = {0, count < MAX_MAPS ? count : MAX_MAPS, headers};
    ch2_ClearMapDirectory(&dir);
    (void)ch2_LoadMapDirectory(chart, &dir, &count);
    if (dir.iNumOfMaps < 0 || dir.iNumOfMaps > MAX_MAPS)
        abort();
    s_maps = dir.iNumOfMaps;
    return true;
}

// Calls of the readers for one input: a file may make the walks of many
// layers share one long run of features, which costs its size squared; the
// run stops there, while a reader that never ends is still the time-out.
long s_budget = 0;

bool spend()
{
    return --s_budget >= 0;
}

void checkBuffer(const MAPDATA2& buffer)
{
    if (buffer.iCount < 0 || buffer.iCount > 2 * CH2_MAX_BUFFER_POINTS || (buffer.iCount & 1) != 0)
        abort();
}

// Every attribute of a feature, and each once more by its code.
void attributes(const MAPCONTEXT2* map, FEATURECONTEXT2* feature)
{
    static ATTRIBUTEINFO2 a;
    static ATTRIBUTEINFO2 one;
    for (SINT first = 1; spend(); first = 0) {
        const ERRORCODE e = ch2_GetAttribute(map, feature, &a, first);
        if (e == CH2_NO_FURTHER_ATTRIBUTE)
            break;
        if (a.ucAttributeType == CH2_ATTR_TYPE_STRING &&
            (a.uAttributeValue.sString.iNoOfCharsInString < 0 || a.uAttributeValue.sString.iNoOfCharsInString > 255))
            abort();
        if (a.ucAttributeType == CH2_ATTR_TYPE_DISPLAY_CONTROL &&
            (a.uAttributeValue.sDisplayControl.iNoInDisplayControl < 0 ||
             a.uAttributeValue.sDisplayControl.iNoInDisplayControl > CH2_DISPLAY_CONTROL_LEVELS))
            abort();
        if (a.usAttributeCode != 0)
            (void)ch2_GetSpecificAttribute(map, feature, &one, a.usAttributeCode);
        if (feature->slCurrentAttributePosition >= 63)
            break;
    }
}

// The three searches around the map's centre, a few pages each.
bool searches(MAPCONTEXT2* map, const MAPHEADER2* header)
{
    static SEARCHCONTEXT2 s;
    static FEATURECONTEXT2 out;
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
        return false;
    for (int kind = 0; kind < 4; ++kind) {
        memset(&s, 0, sizeof s);
        s.sCriteria.lLongitudeCoordinates =
            (SLONG)(((S64)header->slLeftInMercatorMeters + header->slRightInMercatorMeters) / 2);
        s.sCriteria.lLatitudeCoordinates =
            (SLONG)(((S64)header->slBottomInMercatorMeters + header->slTopInMercatorMeters) / 2);
        s.sCriteria.usVALFLAG = 2;
        for (int call = 0; call < 25 && spend(); ++call) {
            const SINT first = call == 0 ? 1 : 0;
            ERRORCODE e;
            if (kind == 0)
                e = ch2_FindPoint(map, 0, &out, &s, first, 1, 1);
            else if (kind == 1)
                e = ch2_FindLine(map, 0, &out, &s, first, 1, 1, 0);
            else
                e = ch2_FindArea(map, 0, &out, &s, first, 1, 1, kind == 2 ? 0 : 1);
            if (s.iNearestCount < 0 || s.iNearestCount > CH2_NEAREST_ENTRIES)
                abort();
            if (e != CH2_OK)
                break;
        }
    }
    return true;
}

// Texts of the chart in each language, and the port-services addresses.
bool texts(SINT chartId, const uint8_t* data, size_t size)
{
    static RESOURCECONTEXT2 rc;
    static BLUEPAGESCONTEXT2 bp;
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
        return false;
    rc.iChartDeviceId = chartId;
    rc.usCurrentlySelectedLanguage = 0;
    SINT languages = 0;
    if (ch2_LoadLanguageDirectory(chartId, &rc, &languages) == CH2_OK) {
        if (languages < 0 || languages > CH2_MAX_LANGUAGES)
            abort();
        for (SINT l = 0; l < languages && spend(); ++l) {
            rc.usCurrentlySelectedLanguage = (UINT16)l;
            (void)ch2_LoadTextResourceTable(&rc);
            for (size_t i = 0; i + 1 < size && i < 64; i += 2) {
                char text[40];
                UINT16 length = (UINT16)(data[i] % sizeof text);
                if (ch2_GetResourceText((unsigned)data[i] | (unsigned)data[i + 1] << 8, &rc, text, &length) == CH2_OK &&
                    length > sizeof text)
                    abort();
            }
        }
    }
    UINT32 address = 0;
    if (ch2_LoadBluePagesDirectory(chartId, &bp) == CH2_OK)
        for (SINT first = 1; spend() && ch2_GetBluePagesAddress(&bp, &address, first) == CH2_OK; first = 0) {
        }
    return true;
}

// The searches by unique id over the directory's maps.
bool byId(SINT chartId, MAPHEADER2* headers, const uint8_t* data, size_t size)
{
    static MAPCONTEXT2 map;
    static FEATURECONTEXT2 out;
    static SEARCHIDRESULT2 result;
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
        return false;
    const MAPDIRECTORY2 dir = {s_maps, MAX_MAPS, headers};
    ULONG ids[12];
    for (int i = 0; i < 12; ++i)
        ids[i] = size > (size_t)i ? data[size - 1 - i] : (ULONG)i;
    (void)ch2_FindPointByID(chartId, &dir, ids[0], &map, &out);
    (void)ch2_FindPointByIDInArea(chartId, 20000000, -1000000, -20000000, 1000000, &dir, ids[1], &map, &out);
    memset(&result, 0, sizeof result);
    result.usCount = (UINT16)(size % 12);
    (void)ch2_FindPointByMultipeIDsInArea(chartId, -20000000, -15000000, 20000000, 15000000, &dir, ids, 12, &result);
    if (result.usCount > CH2_NEAREST_ENTRIES && size % 12 <= CH2_NEAREST_ENTRIES)
        abort();
    return true;
}

// The map at one zoom around its centre: false when the zoom or the view
// cannot be had.
bool viewMap(MAPCONTEXT2* map, const MAPHEADER2* header, SINT scale)
{
    *map = MAPCONTEXT2{};
    ch2_ClearMapHeader(map);
    ch2_SetMapHeader(map, header);
    map->sRecordContext.sChartContext.ChartId = header->iChartDeviceId;
    map->sVideoSize = {800, 600};
    if (CH2_IsHardError(ch2_CalcMapZoom(map, scale, 800, 600)))
        return false;
    const POINT centre = {header->slResolutionX / 2, header->slResolutionY / 2};
    BOOL centred = FALSE;
    if (CH2_IsHardError(ch2_CalcMapView(map, &centre, 0, &centred)))
        return false;
    ch2_CalcChartView(map);
    return true;
}

// The drawing: a bitmap, its polygon fill and a checkpoint that answers
// nonzero at the poll the input chose (never when it chose 0), and after
// many polls, as a file may make many layers share one long run of areas.
constexpr int DRAW_W = 800, DRAW_H = 600;
U32 s_pixels[DRAW_W / 2 * DRAW_H];
U32 s_mask[(DRAW_W + 31) / 32 * DRAW_H];
GL_POLYFILL s_fill;
long s_polls = 0;
long s_stopAt = 0;
constexpr long MAX_POLLS = 20000;

bool stopAsked()
{
    return (s_stopAt != 0 && s_polls >= s_stopAt) || s_polls >= MAX_POLLS;
}

BOOL checkpoint(void)
{
    ++s_polls;
    return stopAsked() ? TRUE : FALSE;
}

// The file's texts in its first language, for the point layers: NULL when
// it has none.
RESOURCECONTEXT2* pointTexts(SINT chartId)
{
    static RESOURCECONTEXT2 rc;
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
        return nullptr;
    rc = RESOURCECONTEXT2{};
    rc.iChartDeviceId = chartId;
    SINT languages = 0;
    if (ch2_LoadLanguageDirectory(chartId, &rc, &languages) != CH2_OK)
        return nullptr;
    const ERRORCODE e = ch2_LoadTextResourceTable(&rc);
    return e == CH2_OK || e == CH2_TEXT_INDEX_FULL ? &rc : nullptr;
}
RESOURCECONTEXT2* s_texts = nullptr;

// Every layer of the map through the layer loop: false when a read failed.
bool draw(const MAPHEADER2* header, SINT scale, DOUBLE degrees)
{
    static MAPCONTEXT2 map;
    static GR_CONTEXT gc;
    static GP_ROTCONTEXT rot;
    static POINT centreRel;
    static POINT centrePixel;
    static PLTK_WINDOWINFO window;
    static PLT_CONSTDBASE settings;
    static PL_DRAW_FLAGS flags;
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
        return false;
    if (!viewMap(&map, header, scale))
        return true;
    (void)ch2_CountLayers(&map);
    gr_InitGC(&gc, PIXELDIM{DRAW_W, DRAW_H}, reinterpret_cast<VSCREENPTR>(s_pixels));
    gr_PolyFillInit(&s_fill, PIXELDIM{DRAW_W, DRAW_H}, reinterpret_cast<VSCREENPTR>(s_mask));
    gr_ResetRotationContext(&rot);
    gr_SetRotationAngle(&rot, degrees);
    centreRel = {DRAW_W / 2, DRAW_H / 2};
    centrePixel = centreRel;
    pltr_InitWL(&window, &gc, &rot, &centreRel, &centrePixel);
    window.pCheckpointFunction = checkpoint;
    plt_SetLayerOnOff(&window, &map, 2, nullptr, nullptr);
    settings = PLT_CONSTDBASE{};
    settings.DepthUnit = scale % 2 == 0 ? PL_METERS : PL_FEET;
    settings.ucDepthContour = 10;
    settings.ucSafetyContour = 5;
    settings.pRotateInfo = &rot;
    settings.pPolyFillDescr = &s_fill;
    settings.PortogueseSeabedAreaOn = PL_TOGGLE_ON;
    settings.DispMode = degrees == 0.0 ? PL_DISPMODE_DAY : PL_DISPMODE_NIGHT;
    settings.ChartDetail = scale % 2 == 0 ? PL_USER : PL_DETAILED;
    settings.PresentationType = scale % 2 == 0 ? PL_TOGGLE_US : PL_TOGGLE_INT;
    settings.LightSectorsOn = degrees == 0.0 ? PL_TOGGLE_ON : PL_TOGGLE_OFF;
    flags = PL_DRAW_FLAGS{};
    ERRORCODE e = PL_OK;
    for (SINT first = 1; spend() && (e = pltr_DrawLayer(&window, &map, s_texts, &settings, first, &flags)) == PL_OK;
         first = 0) {
    }
    if ((e == PL_STOPPED || e == GR_CANCELLED) && !stopAsked())
        abort();
    return true;
}

// The features of every point layer as one navaid group, closed by the
// layer's last feature or where the input says: the group records stay in
// their bounds, and a group past 30 members of a kind ends with 0x8122.
bool groups(const MAPHEADER2* header, SINT scale, const uint8_t* data, size_t size)
{
    static MAPCONTEXT2 map;
    static LAYERCONTEXT2 layer;
    static FEATURECONTEXT2 feature;
    static NAVAID_GROUPDATA navaids;
    static LIGHT_GROUPDATA lights;
    static GR_CONTEXT gc;
    static char text[PL_TEXT_BYTES];
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
        return false;
    if (!viewMap(&map, header, scale))
        return true;
    gr_InitGC(&gc, PIXELDIM{DRAW_W, DRAW_H}, reinterpret_cast<VSCREENPTR>(s_pixels));
    size_t n = 0;
    for (SINT first = 1; spend() && ch2_GetLayer(&map, &layer, first) == CH2_OK; first = 0) {
        if ((layer.sLayerInformation.ucLayerCode & 3) != 0)
            continue;
        pl_ClearNavaidGroupData(&navaids);
        pl_ClearLightGroupData(&lights);
        while (spend() && ch2_GetFeature(&map, &layer, &feature, 0) == CH2_OK) {
            const uint8_t choice = size > 0 ? data[n++ % size] : 0;
            feature.sFeatureRecordInfo.bGroupFlag = choice % 61 == 0 ? FALSE : TRUE;
            GBITMAPINFO symbol{};
            PL_PIVOT hot{};
            const ERRORCODE e = pl_DrawNavaids(&map, &feature, &gc, &symbol, &hot, (SINT)(choice * 3), (SINT)choice,
                                               choice * 0.1, text, choice % 2 == 0 ? PL_TOGGLE_ON : PL_TOGGLE_OFF,
                                               choice % 3 == 0 ? PL_TOGGLE_US : PL_TOGGLE_INT, &navaids, &lights,
                                               choice % 5 == 0 ? TRUE : FALSE);
            if (navaids.iIndex < -1 || navaids.iIndex >= PL_GROUP_MEMBERS || lights.iIndex < -1 ||
                lights.iIndex >= PL_GROUP_MEMBERS)
                abort();
            if (e != PL_OK && e != PL_BAD_ARGUMENT && !CH2_IsHardError(e))
                abort();
        }
    }
    return true;
}

// One map at one zoom, as a rendering reads it: false when a read failed.
bool render(const MAPHEADER2* header, SINT scale, SINT flags)
{
    static MAPCONTEXT2 map;
    static LAYERCONTEXT2 layer;
    static FEATURECONTEXT2 feature;
    static VECTORCONTEXT2 vector;
    static MAPDATA2 buffer;
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
        return false;
    if (!viewMap(&map, header, scale))
        return true;
    (void)ch2_CountLayers(&map);
    for (SINT first = 1; spend() && ch2_GetLayer(&map, &layer, first) == CH2_OK; first = 0) {
        while (spend() && ch2_GetFeature(&map, &layer, &feature, flags) == CH2_OK) {
            attributes(&map, &feature);
            const int type = feature.usRecordTypeOfFeature;
            const bool area = type == 24 || type == 25 || type == 26;
            const bool line = type == 32 || type == 33 || type == 34;
            if (!area && !line)
                continue;
            for (int pass = 0; pass < (area ? 2 : 1); ++pass) {
                layer.usCurrentState = LAYERSTATE_RETRIVED_FEATURE2;
                while (spend()) {
                    const ERRORCODE e = pass == 0 ? ch2_GetVector(&map, &layer, &feature, &vector, &buffer)
                                                  : ch2_GetVectorForBridge(&map, &layer, &feature, &vector, &buffer);
                    checkBuffer(buffer);
                    if (CH2_IsHardError(e) || layer.usCurrentState == LAYERSTATE_ENDOF_RECORD2)
                        break;
                }
            }
            layer.usCurrentState = LAYERSTATE_RETRIVED_FEATURE2;
        }
    }
    return searches(&map, header);
}

bool walk(SINT chartId, SINT type)
{
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
        return false;
    RECORDCONTEXT2 cursor;
    SetRecordContext(&cursor, chartId, 0);
    (void)FindRecord(&cursor, type);
    return true;
}

bool readsNearTheEnd(SINT chartId, U32 size)
{
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
        return false;
    U8 buffer[64];
    CHARTCONTEXT2 c = {chartId, size > 32 ? size - 32 : 0, 0};
    ch2_ReadBlock(buffer, 32, &c);
    (void)ch2_ReadWord(&c);
    return true;
}

void readChart(const uint8_t* data, U32 size)
{
    const U32 id = U_CHART_CACHE_u32OpenChartFile(DEVICE_MMC, kUnitPath, CHART_FILETYPE_NV2);
    if (id == U_CHART_CACHE_NO_FILE)
        abort();
    static MAPHEADER2 headers[MAX_MAPS];
    const CHARTCONFIG2 chart = {(SINT)id, TRUE, 2};
    (void)directory(&chart, headers);
    s_budget = 64L * (size + 64);
    s_texts = pointTexts(chart.iChartId);
    for (int i = 0; i < s_maps; ++i) {
        // The whole map, scale 0 in stored units, and three levels of
        // overzoom; with and without the view and zoom filters.
        const SINT scales[] = {headers[i].iMaxScale, CH2_ENVELOPE_MAX_OVERZOOM, CH2_ENVELOPE_MAX_OVERZOOM - 3};
        for (int z = 0; z < 3; ++z)
            (void)render(&headers[i], scales[z], z == 1 ? 0 : CH2_FILTER_VIEW | CH2_FILTER_ZOOM);
        for (int z = 0; z < 3; ++z) {
            s_polls = 0;
            s_stopAt = size > 0 && data[(size_t)(i + z) % size] % 4 == 0 ? 1 + data[(size_t)(i + 2 * z) % size] % 64
                                                                           : 0;
            (void)draw(&headers[i], scales[z], z == 2 ? 30.0 : 0.0);
        }
        (void)groups(&headers[i], scales[0], data, size);
    }
    (void)texts(chart.iChartId, data, size);
    (void)byId(chart.iChartId, headers, data, size);
    for (SINT type : {5, 6, 18, 63})
        (void)walk(chart.iChartId, type);
    (void)readsNearTheEnd(chart.iChartId, size);
    if (L_MUTEX_GetOwnerTaskID(RES_CHART_CACHE) != 0)
        abort();
    U_CHART_CACHE_vCloseChartFile(id);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    opt_nolog = TRUE;
    char folder[] = "/tmp/vondrel-chart-fuzz-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        abort();
    setenv("VONDREL_ROOT", folder, 1);
    s_root = folder;
    for (const char* d : {"/mnt", "/mnt/mmc0", "/mnt/mmc0/ORVANE", "/mnt/mmc0/ORVANE/CHARTS"})
        mkdir((s_root + d).c_str(), 0777);
    s_hostPath = s_root + kUnitPath;
    atexit(removeRoot);
    U_CHART_CACHE_vInit();
    static const U16 palette[48] = {0x0000, 0xFFFF, 0x8E6C, 0xF6B2, 0xFC60, 0x07E0, 0x6D9F, 0xA514,
                                    0x8410, 0xF81F, 0x841F, 0xC618, 0x04DF, 0xB81F, 0xAEDF, 0xFFFF};
    gr_SetColorPalette(palette);
    static FONT fonts[3];
    fnt_INIT_Orvane06x09(&fonts[0]);
    fnt_INIT_Orvane06x11(&fonts[1]);
    fnt_INIT_Orvane09x15(&fonts[2]);
    for (int i = 0; i < 3; ++i)
        gr_AddFont(&fonts[i], i);
    if (plt_InstallPatternsAndBitmaps() != PL_OK)
        abort();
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
    vt::runInTask(CHART_TASK, [data, size] { readChart(data, (U32)size); });
    return 0;
}
