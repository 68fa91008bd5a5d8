// Peers' attribute lists of random bytes: each input line is one entry of a
// service directory. Every entry goes through the attribute readers, whose
// texts must stay inside their fields, and the whole set is added to and
// then removed from the source lists and navigation sharing; no list grows
// past its bound.
#include "network/t_ethernet_sources.h"
#include "network/t_slp_client.h"
#include "kernel/h_memory.h"
#include "kernel/lm_log.h"
#include "store/h_database.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void checkReaders(const char* item)
{
    char acName[13];
    T_SLP_CLIENT_bReadText(item, "unitname", acName, sizeof acName, "Unknown");
    if (strnlen(acName, sizeof acName) > 12)
        abort();
    U32 u32 = 0;
    if (!T_SLP_CLIENT_bReadNumber(item, "unitmodel", &u32) && u32 != 0)
        abort();
    if (!T_SLP_CLIENT_bReadUnitId(item, &u32) && u32 != 0)
        abort();
    if (u32 > 0xFFFFFF)
        abort();
    U32 ip = 0, port = 0;
    T_SLP_CLIENT_bGetServerFromMACFromItem(item, &ip, &port);
    if (port > 0xFFFF)
        abort();
    (void)T_SLP_CLIENT_vGetSonarTransducerId(item);
    (void)T_SLP_CLIENT_vGetSonarTransducerFrequencies(item);
    (void)T_SLP_CLIENT_vGetGPSType(item);
    (void)T_SLP_CLIENT_vGetGPSFix(item);
    (void)T_SLP_CLIENT_vGetTemperatureSource(item);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool once = [] {
        opt_nolog = TRUE;
        H_DATABASE_bUpdateEverythingU32(FCID("SMAC"), 0x123456, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateEverythingU32(FCID("SEND"), 1, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        T_SLP_CLIENT_vInitialize();
        return true;
    }();
    (void)once;
    T_ETHERNET_vInitializeControls();
    T_ETHERNET_vRemoveAllNetSources();
    ServiceDirectoryType* pDirectory = U_SERVICE_DIRECTORY_pNew();
    const std::string text((const char*)data, size);
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty() || line.find('\0') != std::string::npos)
            continue;
        checkReaders(line.c_str());
        char* pcCopy = (char*)H_MEMORY_pvMalloc((U32)line.size() + 1);
        memcpy(pcCopy, line.c_str(), line.size() + 1);
        U_SERVICE_DIRECTORY_bAddElement(pDirectory, pcCopy);
    }
    T_SLP_CLIENT_vUpdateMenus(pDirectory, TRUE);
    T_SLP_CLIENT_vUpdateMenus(pDirectory, FALSE);
    U_SERVICE_DIRECTORY_vFree(pDirectory);
    for (U32 k = 0; k < 9; ++k) {
        NETSOURCE_ITEM aList[NET_SOURCE_MAX_ENTRIES + 1];
        if (T_ETHERNET_u32CopyList(k, aList, NET_SOURCE_MAX_ENTRIES + 1) > NET_SOURCE_MAX_ENTRIES)
            abort();
    }
    // Navigation mails of the sharing (mailbox 16) are not kept.
    while (MSGHEADER* p = L_MBOX_Receive(16))
        H_MEMORY_vDumpMail(p);
    return 0;
}
