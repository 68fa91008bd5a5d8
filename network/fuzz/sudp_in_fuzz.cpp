// The receive task's slot fed datagrams whose headers lie: the input is cut
// into datagrams (two bytes of length, then the bytes) handed to one
// segmented slot in any order. Whatever came before, a good three-segment
// message that follows arrives whole, and every block goes back.
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "network/t_sudp.h"
#include "network/t_sudp_in.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr MBOX FUZZ_MAILBOX = 69;

void drain(U32* pu32Good)
{
    while (MSGHEADER* m = L_MBOX_Receive(FUZZ_MAILBOX)) {
        auto* r = (MSG_SUDP_IN_RECEIVE*)m;
        if (r->u32MessageLength == 2500 && r->cpMessageBody[0] == 0xA5 && r->cpMessageBody[2499] == 0x5A)
            ++*pu32Good;
        H_MEMORY_vFree(r->cpMessageBody);
        H_MEMORY_vFree(m);
    }
}

void setUp()
{
    T_SUDP_IN_vInitialize();
    MSG_SUDP_IN_REGISTER r{};
    r.Header.Cmd = CMD_ID_SUDP_IN_REGISTER;
    r.doRegister = 1;
    r.port = 0; // any free port: the datagrams are handed in directly
    r.mailBox = FUZZ_MAILBOX;
    r.isRaw = 1;
    r.isMultiPacket = 1;
    strcpy(r.mcastAddress, "0.0.0.0");
    T_SUDP_IN_vHandleRegister(&r);
    if (T_SUDP_IN_pGetSlot(0)->readSocket < 0)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const U8* data, size_t size)
{
    static bool s_bReady = false;
    if (!s_bReady) {
        setUp();
        s_bReady = true;
    }
    U32 u32Good = 0;
    static U8 au8Datagram[SUDP_SEGMENT_BYTES];
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t n = ((size_t)data[at] | (size_t)data[at + 1] << 8) % (SUDP_SEGMENT_BYTES + 8);
        at += 2;
        U8 datagram[SUDP_SEGMENT_BYTES + 8] = {0};
        const size_t take = size - at < n ? size - at : n;
        memcpy(datagram, data + at, take);
        at += take;
        T_SUDP_IN_vProcessPacket(0, datagram, (int)n);
        drain(&u32Good);
    }
    // A good message numbered past anything the input could have started.
    U8 message[2500];
    memset(message, 0x33, sizeof message);
    message[0] = 0xA5;
    message[2499] = 0x5A;
    static U32 s_u32Number = 0x80000000u;
    ++s_u32Number;
    for (U32 index = 0; index < 3; ++index) {
        const SUDP_SEGMENT_HEADER h = {s_u32Number, index, 3, sizeof message};
        memset(au8Datagram, 0, sizeof au8Datagram);
        T_SUDP_vPutHeader(au8Datagram, &h);
        const U32 len = index < 2 ? SUDP_PAYLOAD_BYTES : (U32)sizeof message - 2 * SUDP_PAYLOAD_BYTES;
        memcpy(au8Datagram + SUDP_HEADER_BYTES, message + index * SUDP_PAYLOAD_BYTES, len);
        T_SUDP_IN_vProcessPacket(0, au8Datagram, (int)SUDP_SEGMENT_BYTES);
    }
    drain(&u32Good);
    if (u32Good < 1)
        abort();
    return 0;
}
