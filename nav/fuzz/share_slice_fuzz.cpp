// Fuzz target of the navigation service's slice message (0x1A0002) as the
// message table runs it: the payload decoder, then the handler for a slice
// from a peer. Whatever the bytes, the decoder reads only them, a decoded
// slice holds exactly the records its bytes carry, and the own bank never
// changes.
#include "gmsg/gmsg.h"
#include "kernel/lm_log.h"
#include "nav/core/t_nav.h"
#include "nav/core/t_nav_share.h"
#include "nav/data/t_nav_network.h"
#include "nav/data/t_nav_twr.h"
#include "store/h_database.h"

#include "kernel/h_memory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr U32 PEER = 0x0A000002;

void check(bool ok)
{
    if (!ok)
        abort();
}

WAYPOINT waypoint(U8 u8Status, S32 x, S32 y, const char* pcName)
{
    WAYPOINT w{};
    w.u8Status = u8Status;
    w.u8Icon = 3;
    w.u16Depth = 250;
    w.u32DateTime = 1000;
    w.pt = {x, y};
    strncpy(w.sName, pcName, sizeof w.sName);
    return w;
}

// The seed inputs, written by the slice's own encoder: an addition of two
// waypoints, an edit that frees one slot and keeps another, a deletion
// (no records) and an addition at the bank's last slot.
void writeSeeds(const char* pcDir)
{
    std::vector<WAYPOINT> two = {waypoint(WP_STATUS_PERMANENT, 10, -20, "ONE"),
                                 waypoint(WP_STATUS_TEMPORARY, 5, 6, "TWO")};
    std::vector<WAYPOINT> edit = {waypoint(0, 0, 0, ""), waypoint(WP_STATUS_PERMANENT, -300, 400, "KEPT")};
    std::vector<WAYPOINT> last = {waypoint(WP_STATUS_PERMANENT, 1, 2, "LAST")};
    const struct {
        const char* name;
        DynamicWaypointArraySlice slice;
    } seeds[] = {
        {"add_two", {NAV_NETWORK_OP_ADD, 7, 2, 2, two.data()}},
        {"edit_free_and_keep", {NAV_NETWORK_OP_EDIT, 7, 2, 2, edit.data()}},
        {"delete_two", {NAV_NETWORK_OP_DELETE, 7, 2, 0, nullptr}},
        {"add_at_last_slot", {NAV_NETWORK_OP_ADD, (S32)NAV_SLOTS_PER_BANK - 1, 1, 1, last.data()}},
    };
    for (const auto& seed : seeds) {
        DynamicWaypointArraySlice s = seed.slice;
        void* out = nullptr;
        int remaining = 0, size = 0;
        const int n = DT_DYNAMIC_WAYPOINT_ARRAY_SLICE.pfSerialize(&s, &out, &remaining, &size,
                                                                  &DT_DYNAMIC_WAYPOINT_ARRAY_SLICE);
        if (FILE* f = fopen((std::string(pcDir) + "/" + seed.name).c_str(), "wb")) {
            if (n > 0)
                fwrite(out, 1, (size_t)n, f);
            fclose(f);
        }
        if (out != nullptr)
            H_MEMORY_vFree(out);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    opt_nolog = TRUE;
    // VONDREL_WRITE_SEEDS=DIR: write the seed inputs into DIR and end.
    if (const char* pcDir = getenv("VONDREL_WRITE_SEEDS")) {
        writeSeeds(pcDir);
        exit(0);
    }
    H_DATABASE_vInit();
    T_NAV_TWR_vClearTables();
    check(T_NAV_NETWORK_nAddPeer(PEER) > 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > NAV_SLICE_HEADER_BYTES + WAYPOINT_BYTES * NAV_SLOTS_PER_BANK + 64)
        return 0;
    const G_DATA_TYPE* type = &DT_DYNAMIC_WAYPOINT_ARRAY_SLICE;
    void* copy = malloc(size ? size : 1);
    memcpy(copy, data, size);
    void* value = nullptr;
    int remaining = (int)size, used = 0;
    const int r = type->pfDeserialize(&value, copy, &remaining, &used, type);
    if (r >= 0 && value != nullptr) {
        const auto* s = (const DynamicWaypointArraySlice*)value;
        check((size_t)r == size && size == T_NAV_SHARE_u32SliceBytes((U32)s->s32Records));
        GMSG_HEADER header{};
        GMSG_vMakeSocketAddress(&header.SrcAddress, PEER, NAV_SERVICE_PORT);
        GMSG_INFO info{};
        info.pMsgHeader = &header;
        info.pStructMsg = value;
        info.bReceived = TRUE;
        T_NAV_bHandleRecieveWaypointArraySlice(NAV_MAILBOX, &info, nullptr, nullptr);
        type->pfDeallocate(value, TRUE, type);
    }
    check(T_NAV_NETWORK_nGetMaxWaypointIndex(0) == 0);
    free(copy);
    return 0;
}
