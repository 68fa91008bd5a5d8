// STAND-IN of the lake-chart object texts and contour pick (see the header).
#include "chart/u_chart_generic_renderer_standin.h"
#include "util/u_recent.h"

#include "kernel/l_root.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <mutex>

namespace {

struct ENUMERATION {
    std::vector<std::string> texts;
    size_t next = 0;
};

struct STATE {
    std::mutex lock;
    std::vector<std::string> calls;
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

std::vector<std::string> objects(const std::string& folder)
{
    std::vector<std::string> out;
    char host[PATH_MAX];
    L_ROOT_pcResolve((folder + "objects.txt").c_str(), host, sizeof host);
    std::ifstream in(host);
    std::string l;
    while (std::getline(in, l)) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        std::string t;
        for (size_t i = 0; i < l.size(); ++i) {
            if (l[i] == '\\' && i + 1 < l.size() && (l[i + 1] == 't' || l[i + 1] == 'n')) {
                t += l[i + 1] == 't' ? '\t' : '\n';
                ++i;
            } else {
                t += l[i];
            }
        }
        out.push_back(t);
    }
    return out;
}

} // namespace

CL_BOOL ClBeginEnumObjectsText(ClInstanceHandle hInstance, int, double, double, double dRadius, double dScale,
                               ClEnumHandle* phEnum)
{
    vNote("enum-begin " + std::to_string(dRadius) + " " + std::to_string(dScale));
    if (phEnum == nullptr)
        return 0;
    *phEnum = nullptr;
    if (hInstance == nullptr)
        return 0;
    std::vector<std::string> texts = objects(ClInstanceFolder(hInstance));
    if (texts.empty())
        return 0;
    auto* e = new ENUMERATION;
    e->texts = std::move(texts);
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

void CL_STANDIN_vNote(const std::string& sCall) { vNote(sCall); }

std::vector<std::string> CL_STANDIN_vCalls(void)
{
    std::lock_guard<std::mutex> guard(st().lock);
    return st().calls;
}

void CL_STANDIN_vForget(void)
{
    std::lock_guard<std::mutex> guard(st().lock);
    st().calls.clear();
}
