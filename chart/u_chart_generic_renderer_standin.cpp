// STAND-IN of the lake-chart renderer library (see the header).
#include "chart/u_chart_generic_renderer_standin.h"
#include "util/u_recent.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

namespace {

struct LAKE {
    bool bValid = true;
    std::string sName, sCounty, sType, sCode;
    double dAcres = 0, dLat = 0, dLon = 0, dWidth = 0, dHeight = 0;
    bool bHiDef = false;
};

struct INSTANCE {
    std::string sPath;
    ClPalette palette;
    std::vector<LAKE> lakes;
    std::vector<std::string> objects;
};

struct ENUMERATION {
    std::vector<std::string> texts;
    size_t next = 0;
};

struct STATE {
    std::mutex lock;
    std::vector<std::string> calls;
    ClRenderChartParams last = {};
    int nOpenFiles = 0;
    int nInstances = 0;
    void* pHeap = nullptr;
    bool bMetric = false;
    int nRowsDone = 0;
};

STATE& st(void)
{
    static STATE* const p = new STATE;
    return *p;
}

void vNote(const std::string& s)
{
    std::lock_guard<std::mutex> guard(st().lock);
    U_RECENT_vAdd(st().calls, s);
}

std::string sFolder(const char* pcPath) { return std::string(pcPath != nullptr ? pcPath : "") + "Dorrim/"; }

std::vector<std::string> lines(const std::string& file)
{
    std::vector<std::string> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out.push_back(line);
    }
    return out;
}

std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == '|')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// Reads setup.bin through the file layer: FALSE when the folder has none.
bool bReadSetup(const std::string& folder, bool* pbMetric, std::string* psName)
{
    FILE* f = db_fopen((folder + "setup.bin").c_str(), "rb");
    if (f == nullptr)
        return false;
    db_fclose(f);
    *pbMetric = false;
    for (const std::string& l : lines(folder + "setup.bin")) {
        if (l == "metric")
            *pbMetric = true;
        else if (l.rfind("name=", 0) == 0 && psName != nullptr)
            *psName = l.substr(5);
    }
    return true;
}

void vLoad(INSTANCE* p)
{
    const std::string folder = sFolder(p->sPath.c_str());
    p->lakes.clear();
    for (const std::string& l : lines(folder + "lakelist.txt")) {
        const std::vector<std::string> f = fields(l);
        LAKE k;
        k.bValid = l.empty() || l[0] != '#';
        k.sName = f[0];
        auto num = [&](size_t i) { return i < f.size() ? std::atof(f[i].c_str()) : 0.0; };
        auto text = [&](size_t i) { return i < f.size() ? f[i] : std::string(); };
        k.sCounty = text(1);
        k.dAcres = num(2);
        k.sType = text(3);
        k.bHiDef = text(4) == "1";
        k.sCode = text(5);
        k.dLat = num(6);
        k.dLon = num(7);
        k.dWidth = num(8);
        k.dHeight = num(9);
        p->lakes.push_back(k);
    }
    p->objects.clear();
    for (const std::string& l : lines(folder + "objects.txt")) {
        std::string t;
        for (size_t i = 0; i < l.size(); ++i) {
            if (l[i] == '\\' && i + 1 < l.size() && (l[i + 1] == 't' || l[i + 1] == 'n')) {
                t += l[i + 1] == 't' ? '\t' : '\n';
                ++i;
            } else {
                t += l[i];
            }
        }
        p->objects.push_back(t);
    }
    // A palette of 256 distinct colours.
    p->palette.nColorCount = 256;
    for (int i = 0; i < 256; ++i)
        p->palette.colors[i] = {(U8)i, (U8)(255 - i), (U8)((i * 37) & 0xFF)};
}

INSTANCE* pOf(ClInstanceHandle h) { return static_cast<INSTANCE*>(h); }

const LAKE* pLake(ClInstanceHandle h, int n)
{
    INSTANCE* p = pOf(h);
    return p != nullptr && n >= 0 && (size_t)n < p->lakes.size() ? &p->lakes[(size_t)n] : nullptr;
}

} // namespace

CL_BOOL ClSetHeap(void* pHeap, unsigned long ulBytes)
{
    vNote("heap-set " + std::to_string(ulBytes));
    std::lock_guard<std::mutex> guard(st().lock);
    if (pHeap == nullptr || ulBytes < 16 || st().pHeap != nullptr)
        return 0;
    st().pHeap = pHeap;
    return 1;
}

void ClReleaseHeap(void*)
{
    vNote("heap-release");
    std::lock_guard<std::mutex> guard(st().lock);
    st().pHeap = nullptr;
}

ClInstanceHandle ClCreateInstance(const char* pcPath)
{
    vNote(std::string("create ") + (pcPath != nullptr ? pcPath : ""));
    bool bMetric = false;
    if (!bReadSetup(sFolder(pcPath), &bMetric, nullptr))
        return nullptr;
    auto* p = new INSTANCE;
    p->sPath = pcPath != nullptr ? pcPath : "";
    vLoad(p);
    std::lock_guard<std::mutex> guard(st().lock);
    st().bMetric = bMetric;
    ++st().nInstances;
    return p;
}

CL_BOOL ClCreatePath(ClInstanceHandle hInstance, const char* pcPath)
{
    vNote(std::string("create-path ") + (pcPath != nullptr ? pcPath : ""));
    INSTANCE* p = pOf(hInstance);
    if (p == nullptr)
        return 0;
    bool bMetric = false;
    if (!bReadSetup(sFolder(pcPath), &bMetric, nullptr)) {
        // The library destroys an instance it cannot re-target.
        ClDestroyInstance(hInstance);
        return 0;
    }
    p->sPath = pcPath != nullptr ? pcPath : "";
    vLoad(p);
    std::lock_guard<std::mutex> guard(st().lock);
    st().bMetric = bMetric;
    return p->lakes.empty() ? 0 : 1;
}

void ClDestroyInstance(ClInstanceHandle hInstance)
{
    vNote("destroy");
    if (hInstance == nullptr)
        return;
    delete pOf(hInstance);
    std::lock_guard<std::mutex> guard(st().lock);
    --st().nInstances;
}

int ClGetChartPalette(ClInstanceHandle hInstance, ClPalette** ppPalette)
{
    if (ppPalette != nullptr)
        *ppPalette = hInstance != nullptr ? &pOf(hInstance)->palette : nullptr;
    return 0;
}

ClError ClRenderChart(ClInstanceHandle hInstance, ClRenderChartParams* pParams, ClBitmap* pBitmap,
                      ClAbortCallback* pfnAbort, void* pData)
{
    INSTANCE* p = pOf(hInstance);
    if (p == nullptr || pParams == nullptr || pBitmap == nullptr || pBitmap->pData == nullptr)
        return clError_ChartDbAccess;
    vNote("render " + std::to_string(pBitmap->iWidth) + "x" + std::to_string(pBitmap->iHeight));
    if (pParams->dblLatitude >= -90 && pParams->dblLatitude <= 90)
        pParams->dblScale = ClAdjustToClosestScale(pParams->dblScale);
    {
        std::lock_guard<std::mutex> guard(st().lock);
        st().last = *pParams;
        st().nRowsDone = 0;
    }
    if (pParams->dblLatitude < -90 || pParams->dblLatitude > 90)
        return clError_InvalidLatLon;
    const U8 fill = CL_STANDIN_u8FolderColour(p->sPath.c_str());
    const int w = pBitmap->iWidth, h = pBitmap->iHeight;
    const double cx = w / 2.0, cy = h / 2.0, r = std::min(w, h) / 4.0;
    for (int y = 0; y < h; ++y) {
        if (pfnAbort != nullptr && (y % 16) == 0 && pfnAbort(hInstance, pData)) {
            vNote("abort");
            return clError_ChartRenderAbort;
        }
        U8* row = pBitmap->pData + (size_t)y * (size_t)w;
        for (int x = 0; x < w; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            row[x] = pParams->iWantContourLines != 0 && std::fabs(d - r) < 1.0 ? CL_STANDIN_RING_COLOUR : fill;
        }
        std::lock_guard<std::mutex> guard(st().lock);
        st().nRowsDone = y + 1;
    }
    return clError_Success;
}

double ClAdjustToClosestScale(double dblMetresPerPixel)
{
    if (!(dblMetresPerPixel > 0))
        return dblMetresPerPixel;
    return std::exp2(std::round(std::log2(dblMetresPerPixel)));
}

CL_BOOL ClChartCardName(const char* pcPath, char* pcName, int nSize)
{
    vNote(std::string("card-name ") + (pcPath != nullptr ? pcPath : ""));
    if (pcName == nullptr || nSize <= 0)
        return 0;
    pcName[0] = '\0';
    bool bMetric = false;
    std::string name;
    if (!bReadSetup(sFolder(pcPath), &bMetric, &name))
        return 0;
    const size_t n = std::min(name.size(), (size_t)nSize - 1);
    std::memcpy(pcName, name.data(), n);
    pcName[n] = '\0';
    return 1;
}

void ClSetLayerType(int nLayerType) { vNote("layer " + std::to_string(nLayerType)); }

void SetOverlayInProgressDorrim(CL_BOOL bOverlay) { vNote("overlay " + std::to_string(bOverlay)); }

int IsMapfoldMetric(void)
{
    std::lock_guard<std::mutex> guard(st().lock);
    return st().bMetric ? 1 : 0;
}

int ClLakeListGetNumberOfRecords(ClInstanceHandle hInstance)
{
    return hInstance != nullptr ? (int)pOf(hInstance)->lakes.size() : 0;
}

CL_BOOL ClLakeListIsRecordValid(ClInstanceHandle h, int n)
{
    const LAKE* k = pLake(h, n);
    return k != nullptr && k->bValid ? 1 : 0;
}

const char* ClLakeListGetLakeName(ClInstanceHandle h, int n)
{
    const LAKE* k = pLake(h, n);
    return k != nullptr ? k->sName.c_str() : nullptr;
}

CL_BOOL ClLakeListIsHiDef(ClInstanceHandle h, int n)
{
    const LAKE* k = pLake(h, n);
    return k != nullptr && k->bHiDef ? 1 : 0;
}

const char* ClLakeListGetHiDefCode(ClInstanceHandle h, int n)
{
    const LAKE* k = pLake(h, n);
    return k != nullptr ? k->sCode.c_str() : nullptr;
}

const char* ClLakeListGetCountyName(ClInstanceHandle h, int n)
{
    const LAKE* k = pLake(h, n);
    return k != nullptr && !k->sCounty.empty() ? k->sCounty.c_str() : nullptr;
}

double ClLakeListGetAcres(ClInstanceHandle h, int n)
{
    const LAKE* k = pLake(h, n);
    return k != nullptr ? k->dAcres : 0;
}

const char* ClLakeListGetType(ClInstanceHandle h, int n)
{
    const LAKE* k = pLake(h, n);
    return k != nullptr && !k->sType.empty() ? k->sType.c_str() : nullptr;
}

double ClLakeListGetLatitude(ClInstanceHandle h, int n)
{
    const LAKE* k = pLake(h, n);
    return k != nullptr ? k->dLat : 0;
}

double ClLakeListGetLongitude(ClInstanceHandle h, int n)
{
    const LAKE* k = pLake(h, n);
    return k != nullptr ? k->dLon : 0;
}

double ClLakeListGetWidthInMeters(ClInstanceHandle h, int n)
{
    const LAKE* k = pLake(h, n);
    return k != nullptr ? k->dWidth : 0;
}

double ClLakeListGetHeightInMeters(ClInstanceHandle h, int n)
{
    const LAKE* k = pLake(h, n);
    return k != nullptr ? k->dHeight : 0;
}

CL_BOOL ClBeginEnumObjectsText(ClInstanceHandle hInstance, int, double, double, double dRadius, double dScale,
                               ClEnumHandle* phEnum)
{
    vNote("enum-begin " + std::to_string(dRadius) + " " + std::to_string(dScale));
    if (phEnum == nullptr)
        return 0;
    *phEnum = nullptr;
    INSTANCE* p = pOf(hInstance);
    if (p == nullptr || p->objects.empty())
        return 0;
    auto* e = new ENUMERATION;
    e->texts = p->objects;
    *phEnum = e;
    return 1;
}

int ClEnumNextObjectText(ClEnumHandle hEnum, char* pcBuffer, int nSize)
{
    auto* e = static_cast<ENUMERATION*>(hEnum);
    if (e == nullptr || pcBuffer == nullptr || nSize <= 0 || e->next >= e->texts.size())
        return 0;
    const std::string& t = e->texts[e->next++];
    const size_t n = std::min(t.size(), (size_t)nSize - 1);
    std::memcpy(pcBuffer, t.data(), n);
    pcBuffer[n] = '\0';
    return 1;
}

void ClEndEnumObjectsText(ClEnumHandle hEnum) { delete static_cast<ENUMERATION*>(hEnum); }

void* ClDORRIMStevrinInit(ClInstanceHandle, int, double, double, double dRadius, int, int, float, char* pcPickText,
                          S32*, S32*, S32*, S32*)
{
    vNote("pick " + std::to_string(dRadius));
    if (pcPickText != nullptr)
        pcPickText[0] = '\0';
    return nullptr;
}

FILE* db_fopen(const char* pcPath, const char* pcMode)
{
    vNote(std::string("fopen ") + (pcPath != nullptr ? pcPath : ""));
    if (pcPath == nullptr || pcMode == nullptr)
        return nullptr;
    FILE* f = std::fopen(pcPath, pcMode);
    if (f != nullptr) {
        std::lock_guard<std::mutex> guard(st().lock);
        ++st().nOpenFiles;
    }
    return f;
}

int db_fclose(FILE* pFile)
{
    vNote("fclose");
    if (pFile == nullptr)
        return EOF;
    {
        std::lock_guard<std::mutex> guard(st().lock);
        --st().nOpenFiles;
    }
    return std::fclose(pFile);
}

U8 CL_STANDIN_u8FolderColour(const char* pcPath)
{
    // A small hash of the folder, never the ring's colour.
    U32 h = 5381;
    for (const char* c = pcPath != nullptr ? pcPath : ""; *c != '\0'; ++c)
        h = h * 33u + (U8)*c;
    return (U8)(1 + h % 250);
}

std::vector<std::string> CL_STANDIN_vCalls(void)
{
    std::lock_guard<std::mutex> guard(st().lock);
    return st().calls;
}

ClRenderChartParams CL_STANDIN_tLastParams(void)
{
    std::lock_guard<std::mutex> guard(st().lock);
    return st().last;
}

int CL_STANDIN_nOpenFiles(void)
{
    std::lock_guard<std::mutex> guard(st().lock);
    return st().nOpenFiles;
}

int CL_STANDIN_nInstances(void)
{
    std::lock_guard<std::mutex> guard(st().lock);
    return st().nInstances;
}

void* CL_STANDIN_pHeap(void)
{
    std::lock_guard<std::mutex> guard(st().lock);
    return st().pHeap;
}

int CL_STANDIN_nRowsDone(void)
{
    std::lock_guard<std::mutex> guard(st().lock);
    return st().nRowsDone;
}

void CL_STANDIN_vForget(void)
{
    std::lock_guard<std::mutex> guard(st().lock);
    st().calls.clear();
    st().last = {};
}
