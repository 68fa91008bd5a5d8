// Lake-chart instances, the card name and the lake list.
#include "lake_chart/chart.h"

#include "lake_chart/bitmap.h"
#include "lake_chart/cl_malloc.h"
#include "lake_chart/dorrim_to_quellmar_image.h"
#include "lake_chart/fs.h"

#include "kernel/lm_log.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kLakeFields = 8;

struct LAKE_RECORD {
    const char* name;
    const char* county;
    double latitude;
    double longitude;
    S32 width;
    S32 height;
    S32 acres;
    S32 hiDef;
};

char psType[14];
const char psHDCode[] = "HD";
const char kNoText[] = "";

} // namespace

struct CL_INSTANCE {
    char path[128];
    ClImage image;
    S32 utmZone;
    CL_RENDER_STATE render;
    // The lake list.
    S32 lakesLoaded;
    S32 nLakes;
    char* lakeText;
    LAKE_RECORD* lakes;
    // The label pass's fonts, loaded at the first render.
    TextImages text;
    S32 textTried;
};

namespace {

void folderOf(const char* pcPath, char out[128])
{
    snprintf(out, 128, "%sDorrim/", pcPath != nullptr ? pcPath : "");
}

void freeLakeList(CL_INSTANCE* p)
{
    if (p->lakeText != nullptr)
        cl_free(p->lakeText);
    if (p->lakes != nullptr)
        cl_free(p->lakes);
    p->lakeText = nullptr;
    p->lakes = nullptr;
    p->lakesLoaded = 0;
    p->nLakes = 0;
}

// The instances alive, so that a caller can tell whether a re-target
// dropped its instance.
CL_INSTANCE* s_live[8];

void forget(CL_INSTANCE* p)
{
    for (CL_INSTANCE*& q : s_live)
        if (q == p)
            q = nullptr;
}

void remember(CL_INSTANCE* p)
{
    for (CL_INSTANCE*& q : s_live)
        if (q == nullptr) {
            q = p;
            return;
        }
}

void freeInstance(CL_INSTANCE* p)
{
    forget(p);
    DORRIMToQuellmarClose();
    TextImagesDestroy(&p->text);
    BmDestroy(&p->image);
    freeLakeList(p);
    cl_free(p);
}

// A letter that starts a word (the text's start or after white space) is
// upper case, every other letter lower case.
void titleCase(char* s)
{
    bool start = true;
    for (; *s != '\0'; ++s) {
        unsigned char c = (unsigned char)*s;
        if (isspace(c)) {
            start = true;
        } else if (isalpha(c)) {
            *s = (char)(start ? toupper(c) : tolower(c));
            start = false;
        }
    }
}

S32 intField(const char* s)
{
    long v = strtol(s, nullptr, 10);
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (S32)v;
}

// Splits one line (already terminated) into its non-empty tab-separated
// fields and fills the record; fields the line lacks stay empty or 0.
void parseLake(char* line, LAKE_RECORD* r)
{
    const char* f[kLakeFields];
    int n = 0;
    char* p = line;
    while (n < kLakeFields) {
        while (*p == '\t')
            ++p;
        if (*p == '\0')
            break;
        f[n++] = p;
        while (*p != '\t' && *p != '\0')
            ++p;
        if (*p == '\t')
            *p++ = '\0';
    }
    for (int i = n; i < kLakeFields; ++i)
        f[i] = kNoText;
    if (n > 0)
        titleCase(line);
    r->name = f[0];
    r->county = f[1];
    r->latitude = strtod(f[2], nullptr);
    r->longitude = strtod(f[3], nullptr);
    r->width = intField(f[4]);
    r->height = intField(f[5]);
    r->acres = intField(f[6]);
    r->hiDef = f[7][0] == 'S' && f[7][1] == 'V' ? 1 : 0;
}

const LAKE_RECORD* lakeAt(ClInstanceHandle h, int index)
{
    if (h == nullptr || !h->lakesLoaded || index < 0 || index >= h->nLakes)
        return nullptr;
    return &h->lakes[index];
}

} // namespace

ClInstanceHandle ClCreateInstance(const char* pcPath)
{
    CL_INSTANCE* p = (CL_INSTANCE*)cl_malloc(sizeof(CL_INSTANCE));
    if (p == nullptr)
        return nullptr;
    memset(p, 0, sizeof *p);
    BmInit(&p->image);
    folderOf(pcPath, p->path);
    char name[CL_CARD_NAME_BYTES + 1];
    p->utmZone = DORRIMToQuellmarInit(p->path, name);
    if (p->utmZone == 0) {
        log_me("lake chart: no chart in %s", p->path);
        freeInstance(p);
        return nullptr;
    }
    ClLakeListLoad(p);
    remember(p);
    return p;
}

CL_BOOL ClInstanceIsOpen(ClInstanceHandle hInstance)
{
    if (hInstance == nullptr)
        return 0;
    for (CL_INSTANCE* q : s_live)
        if (q == hInstance)
            return 1;
    return 0;
}

int ClCreatePath(ClInstanceHandle hInstance, const char* pcPath)
{
    if (hInstance == nullptr)
        return 0;
    TextImagesDestroy(&hInstance->text);
    hInstance->textTried = 0;
    folderOf(pcPath, hInstance->path);
    char name[CL_CARD_NAME_BYTES + 1];
    hInstance->utmZone = DORRIMToQuellmarInit(hInstance->path, name);
    if (hInstance->utmZone == 0) {
        log_me("lake chart: no chart in %s", hInstance->path);
        freeInstance(hInstance);
        return 0;
    }
    return ClLakeListLoad(hInstance);
}

void ClDestroyInstance(ClInstanceHandle hInstance)
{
    if (hInstance != nullptr)
        freeInstance(hInstance);
}

int ClGetChartPalette(ClInstanceHandle hInstance, ClPalette** ppPalette)
{
    if (ppPalette != nullptr)
        *ppPalette = hInstance != nullptr ? &hInstance->image.palette : nullptr;
    return 0;
}

const char* ClInstanceFolder(ClInstanceHandle hInstance) { return hInstance != nullptr ? hInstance->path : ""; }

ClImage* ClInstanceImage(ClInstanceHandle hInstance) { return hInstance != nullptr ? &hInstance->image : nullptr; }
CL_RENDER_STATE* ClInstanceRenderState(ClInstanceHandle hInstance)
{
    return hInstance != nullptr ? &hInstance->render : nullptr;
}
S32 ClInstanceUtmZone(ClInstanceHandle hInstance) { return hInstance != nullptr ? hInstance->utmZone : 0; }

TextImages* ClInstanceText(ClInstanceHandle hInstance, int size)
{
    if (hInstance == nullptr)
        return nullptr;
    if (!TextImagesAreValid(&hInstance->text) && hInstance->textTried == 0) {
        hInstance->textTried = 1;
        const int e = TextImagesInit(&hInstance->text, hInstance->path, size);
        if (e != 0)
            log_me("lake chart: the fonts of %s cannot be loaded (%d), labels are left out", hInstance->path, e);
    }
    return &hInstance->text;
}

int DORRIMGetCardName(const char* pcFolder, char* pcName, int n)
{
    if (pcName == nullptr || n <= 0)
        return 0;
    pcName[0] = '\0';
    char path[160];
    snprintf(path, sizeof path, "%ssetup.bin", pcFolder != nullptr ? pcFolder : "");
    FILE* f = db_fopen(path, "rb");
    if (f == nullptr)
        return 0;
    U8 head[CL_SETUP_HEAD_BYTES];
    int got = db_fread(head, 1, (int)sizeof head, f);
    db_fclose(f);
    if (got != (int)sizeof head)
        return 0;
    size_t len = strnlen((const char*)head + 12, CL_CARD_NAME_BYTES);
    if (len > (size_t)n - 1)
        len = (size_t)n - 1;
    memcpy(pcName, head + 12, len);
    pcName[len] = '\0';
    return 1;
}

CL_BOOL ClChartCardName(const char* pcPath, char* pcName, int n)
{
    char folder[128];
    folderOf(pcPath, folder);
    return DORRIMGetCardName(folder, pcName, n);
}

int ClLakeListLoad(ClInstanceHandle hInstance)
{
    if (hInstance == nullptr)
        return 0;
    CL_INSTANCE* p = hInstance;
    freeLakeList(p);
    char path[160];
    snprintf(path, sizeof path, "%slakelist.txt", p->path);
    FILE* f = db_fopen(path, "rb");
    if (f == nullptr)
        return 0;
    long length = -1;
    if (db_fseek(f, 0, SEEK_END) == 0)
        length = db_ftell(f);
    db_fseek(f, 0, SEEK_SET);
    if (length < 0 || length >= INT32_MAX) {
        db_fclose(f);
        return 0;
    }
    char* text = nullptr;
    int got = 0;
    if (length > 0) {
        text = (char*)cl_malloc((U32)length + 1);
        if (text == nullptr) {
            log_me("lake chart: no room for %s (%ld bytes)", path, length);
            db_fclose(f);
            return 0;
        }
        got = db_fread(text, 1, (int)length, f);
        if (got < 0)
            got = 0;
        text[got] = '\0';
    }
    db_fclose(f);

    int lines = 0;
    for (int i = 0; i < got; ++i)
        if (text[i] == '\n')
            ++lines;
    if (got > 0 && text[got - 1] != '\n')
        ++lines; // a last line without a line end
    int lakes = lines - 1;
    if (lakes <= 0) {
        if (text != nullptr)
            cl_free(text);
        p->lakesLoaded = 1;
        return 1;
    }
    p->lakes = (LAKE_RECORD*)cl_malloc((U32)((size_t)lakes * sizeof(LAKE_RECORD)));
    if (p->lakes == nullptr) {
        log_me("lake chart: no room for the %d lakes of %s", lakes, path);
        cl_free(text);
        return 0;
    }
    p->lakeText = text;
    char* line = strchr(text, '\n'); // the header is skipped
    for (int i = 0; i < lakes; ++i) {
        line = line != nullptr ? line + 1 : text + got;
        char* end = strchr(line, '\n');
        if (end != nullptr)
            *end = '\0';
        // A carriage return before the line end (or a stray one) ends the line's text.
        for (char* c = line; *c != '\0'; ++c)
            if (*c == '\r')
                *c = '\t';
        parseLake(line, &p->lakes[i]);
        line = end;
    }
    p->nLakes = lakes;
    p->lakesLoaded = 1;
    return 1;
}

int ClLakeListGetNumberOfRecords(ClInstanceHandle h) { return h != nullptr && h->lakesLoaded ? h->nLakes : 0; }
CL_BOOL ClLakeListIsRecordValid(ClInstanceHandle h, int index) { return lakeAt(h, index) != nullptr ? 1 : 0; }

const char* ClLakeListGetLakeName(ClInstanceHandle h, int index)
{
    const LAKE_RECORD* r = lakeAt(h, index);
    return r != nullptr ? r->name : nullptr;
}

const char* ClLakeListGetCountyName(ClInstanceHandle h, int index)
{
    const LAKE_RECORD* r = lakeAt(h, index);
    return r != nullptr ? r->county : nullptr;
}

double ClLakeListGetLatitude(ClInstanceHandle h, int index)
{
    const LAKE_RECORD* r = lakeAt(h, index);
    return r != nullptr ? r->latitude : 0;
}

double ClLakeListGetLongitude(ClInstanceHandle h, int index)
{
    const LAKE_RECORD* r = lakeAt(h, index);
    return r != nullptr ? r->longitude : 0;
}

double ClLakeListGetWidthInMeters(ClInstanceHandle h, int index)
{
    const LAKE_RECORD* r = lakeAt(h, index);
    return r != nullptr ? r->width : 0;
}

double ClLakeListGetHeightInMeters(ClInstanceHandle h, int index)
{
    const LAKE_RECORD* r = lakeAt(h, index);
    return r != nullptr ? r->height : 0;
}

double ClLakeListGetAcres(ClInstanceHandle h, int index)
{
    const LAKE_RECORD* r = lakeAt(h, index);
    return r != nullptr ? r->acres : 0;
}

CL_BOOL ClLakeListIsHiDef(ClInstanceHandle h, int index)
{
    const LAKE_RECORD* r = lakeAt(h, index);
    return r != nullptr ? r->hiDef : 0;
}

const char* ClLakeListGetHiDefCode(void) { return psHDCode; }

const char* ClLakeListGetType(ClInstanceHandle h, int index)
{
    const LAKE_RECORD* r = lakeAt(h, index);
    if (r == nullptr)
        return nullptr;
    if (r->hiDef)
        memcpy(psType, "Hi-Def Selvic", sizeof psType);
    return psType;
}

void ChartTestReset(void)
{
    memset(psType, 0, sizeof psType);
    for (CL_INSTANCE*& q : s_live)
        q = nullptr;
}
