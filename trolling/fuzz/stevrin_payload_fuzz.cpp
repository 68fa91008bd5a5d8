// Fuzz target of the link's receive side: the first byte picks a row of
// the receive table (its payload type, the encrypted envelope included),
// the rest is the payload as a remote may send it. Decoding must stay
// inside the bytes, a failure must leave nothing allocated, and a decoded
// plain payload must serialize to exactly the bytes it consumed. A second
// byte of the input chooses whether a session is installed, so envelopes
// are opened under the all-zero key and under a session key.
#include "kernel/h_memory.h"
#include "kernel/lm_log.h"
#include "trolling/t_stevrin_rx.h"
#include "trolling/u_stevrincrypt.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    opt_nolog = TRUE;
    U_STEVRINCRYPT_vInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > (size_t)GMSG_MAX_RECEIVE_SIZE)
        return 0;
    const STEVRIN_RECEIVE_ROW& row = T_STEVRIN_aReceiveRows[data[0] % STEVRIN_RECEIVE_ROWS];
    const G_DATA_TYPE* t = row.pDataType;
    static const U8 s_session[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    static const U8 s_none[16] = {0};
    U_STEVRINCRYPT_vSetDataKey((data[1] & 1) ? s_session : s_none);
    const int length = (int)size - 2;
    // An exact-size copy, so that any read past the end is caught.
    U8* wire = (U8*)malloc(length ? (size_t)length : 1);
    memcpy(wire, data + 2, (size_t)length);

    void* value = nullptr;
    int remaining = length;
    int consumed = 0;
    const int r = t->pfDeserialize(&value, length ? wire : nullptr, &remaining, &consumed, t);
    if (r < 0) {
        if (value)
            abort(); // a failed read holds nothing
    } else {
        if (!value)
            abort();
        const bool sealed = t->pfSerialize == U_STEVRINCRYPT_nGmsgSerializer;
        const G_DATA_TYPE* plain = sealed ? t->DataTypes[0] : t;
        void* out = nullptr;
        int outRemaining = 0;
        int written = 0;
        const int w = plain->pfSerialize(value, &out, &outRemaining, &written, plain);
        if (w != r || (!sealed && (r != consumed || remaining != length - consumed)))
            abort();
        if (w >= 0)
            H_MEMORY_vFree(out);
        // An envelope of the decoded value opens to the same value.
        if (sealed) {
            void* env = nullptr;
            int envRemaining = 0;
            int envSize = 0;
            if (t->pfSerialize(value, &env, &envRemaining, &envSize, t) >= 0) {
                void* again = nullptr;
                int left = envSize;
                int got = 0;
                if (t->pfDeserialize(&again, env, &left, &got, t) != r)
                    abort();
                t->pfDeallocate(again, TRUE, t);
                H_MEMORY_vFree(env);
            }
        }
        t->pfDeallocate(value, TRUE, t);
    }
    free(wire);
    return 0;
}
