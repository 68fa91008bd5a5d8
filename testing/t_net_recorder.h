// A table of the networking's calls for tests of subsystems that announce
// network sources without the networking subsystem: it records every
// source added and the last gateway status reported, and leaves the other
// entries unset.
#pragma once

#include "gmsg/u_net_hooks.h"

#include <mutex>
#include <string>
#include <vector>

namespace tnr {

struct Source {
    std::string sName;
    U32 u32ModelCode, u32Column3, u32Column4, u32UniqueId, eSourceType;
    BOOLEAN bSaved;
};

struct Recorded {
    std::mutex lock;
    std::vector<Source> sources;
    bool bStatusSeen = false;
    BOOLEAN bConnected = FALSE;
    U32 u32Id = 0;
};

inline Recorded& recorded()
{
    static Recorded* p = new Recorded;
    return *p;
}

inline void vAdd(const char* pcName, U32 u32Model, U32 u32Column3, U32 u32Column4, U32 u32Id, U32 eType,
                 BOOLEAN bSaved)
{
    std::lock_guard<std::mutex> guard(recorded().lock);
    recorded().sources.push_back(Source{pcName ? pcName : "", u32Model, u32Column3, u32Column4, u32Id, eType, bSaved});
}

inline void vStatus(BOOLEAN bConnected, U32 u32Id)
{
    std::lock_guard<std::mutex> guard(recorded().lock);
    recorded().bStatusSeen = true;
    recorded().bConnected = bConnected;
    recorded().u32Id = u32Id;
}

// Installs the recording table (for the whole test program).
inline void install()
{
    static const GMSG_NETWORK_CALLS network = {nullptr, nullptr, nullptr, nullptr, vAdd,    vStatus,
                                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    U_NET_vInstallNetwork(&network);
}

inline std::vector<Source> sources()
{
    std::lock_guard<std::mutex> guard(recorded().lock);
    return recorded().sources;
}

inline BOOLEAN lastStatus(U32* pu32Id)
{
    std::lock_guard<std::mutex> guard(recorded().lock);
    *pu32Id = recorded().u32Id;
    return recorded().bConnected;
}

} // namespace tnr
