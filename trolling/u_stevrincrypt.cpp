// The trolling-motor link's crypto (see the header for the formats).
//
// Lock: each context's mutex, taken for every read or change of its session
// key schedule or vector; nothing else is called with it held except the
// inner payload's serializer and deserializer, which take no lock.
#include "trolling/u_stevrincrypt.h"

#include "kernel/h_memory.h"

#include <cstring>

namespace {

// Encrypts and decrypts the link's traffic with AES block chaining, either for a context the
// caller passes or for this one static context, to which the calls without a context argument
// forward. Initialisation must come first: it derives the authentication schedules from the seed
// and sets a placeholder session key. An authentication block then replaces the session key and
// vector together, and envelopes are sealed and opened under that key. Sealing steps the vector's
// counter; opening changes only the count of refusals.
STEVRINCRYPT_CONTEXT s_unit;

// Assembling the word byte by byte gives the same value on any host byte order and needs no
// alignment.
U32 u32GetLE32(const U8* p)
{
    return (U32)p[0] | ((U32)p[1] << 8) | ((U32)p[2] << 16) | ((U32)p[3] << 24);
}

void vPutLE32(U8* p, U32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (U8)(v >> (8 * i));
}

// Installs the session key; the caller holds the context's mutex.
void vSetDataKeyLocked(STEVRINCRYPT_CONTEXT* pCtx, const U8 au8Key[16])
{
    // The round count depends only on the key length, so the one kept here also serves the decrypt
    // schedule.
    pCtx->nDataRounds = U_AES_nSetupEncrypt(pCtx->au32DataEnc, au8Key, 128);
    U_AES_nSetupDecrypt(pCtx->au32DataDec, au8Key, 128);
}

// Null stands for a missing descriptor or member list; the seal, open and deallocate paths turn it
// into DATATYPE_ERR_FORMAT.
const G_DATA_TYPE* pInnerOf(const G_DATA_TYPE* pDataType)
{
    if (!pDataType || !pDataType->DataTypes)
        return nullptr;
    return pDataType->DataTypes[0];
}

} // namespace

// ------------------------------------------------------------ any context

void U_STEVRINCRYPT_vMixKey(U8 au8Key[STEVRINCRYPT_SEED_SIZE])
{
    for (int r = 0; r < 32; ++r) {
        const int p = 9 + 7 * r;
        const int q = 44 + 21 * r;
        // Round 0 does key[9] ^= key[12], key[10] ^= key[15], up to key[15] ^= key[30]. The order
        // matters: byte 12 is read at j = 0 and changed at j = 3. Target and source indexes always
        // differ by an odd number, so no byte is XORed with itself and cleared.
        for (int j = 0; j < 7; ++j)
            au8Key[(p + j) % 32] ^= au8Key[(q + 3 * j) % 32];
    }
}

void U_STEVRINCRYPT_vInitContext(STEVRINCRYPT_CONTEXT* pCtx, const U8 au8Seed[STEVRINCRYPT_SEED_SIZE])
{
    U8 au8Key[STEVRINCRYPT_SEED_SIZE];
    memcpy(au8Key, au8Seed, sizeof au8Key);
    U_STEVRINCRYPT_vMixKey(au8Key);
    std::lock_guard<std::mutex> lock(pCtx->mutex);
    pCtx->nAuthRounds = U_AES_nSetupEncrypt(pCtx->au32AuthEnc, au8Key, 256);
    U_AES_nSetupDecrypt(pCtx->au32AuthDec, au8Key, 256);
    // Before the first authentication envelopes go under an all-zero key:
    // no remote can read them, and the sender needs no special case.
    static const U8 s_zero[16] = {0};
    vSetDataKeyLocked(pCtx, s_zero);
    memset(pCtx->au8IVector, 0, sizeof pCtx->au8IVector);
    pCtx->u32Refused = 0;
    // The key lives only as round keys.
    volatile U8* pv = au8Key;
    // Writing through a volatile pointer keeps the wipe from being dropped as dead stores to an
    // array about to go out of scope.
    for (size_t i = 0; i < sizeof au8Key; ++i)
        pv[i] = 0;
}

void U_STEVRINCRYPT_vSetDataKeyIn(STEVRINCRYPT_CONTEXT* pCtx, const U8 au8Key[16])
{
    std::lock_guard<std::mutex> lock(pCtx->mutex);
    vSetDataKeyLocked(pCtx, au8Key);
}

void U_STEVRINCRYPT_vSetIVectorIn(STEVRINCRYPT_CONTEXT* pCtx, const U8 au8Vector[16])
{
    std::lock_guard<std::mutex> lock(pCtx->mutex);
    memcpy(pCtx->au8IVector, au8Vector, 16);
}

void U_STEVRINCRYPT_vGetIVectorIn(STEVRINCRYPT_CONTEXT* pCtx, U8 au8Vector[16])
{
    std::lock_guard<std::mutex> lock(pCtx->mutex);
    memcpy(au8Vector, pCtx->au8IVector, 16);
}

// Takes no lock, because only vInitContext writes the authentication schedules; it must therefore
// have finished before any authentication starts.
void U_STEVRINCRYPT_vDecryptAuthIn(STEVRINCRYPT_CONTEXT* pCtx, STEVRINCRYPT_AUTH* pAuth)
{
    U8 au8Wire[STEVRINCRYPT_AUTH_SIZE];
    memcpy(au8Wire, pAuth, sizeof au8Wire);
    U_STEVRINCRYPT_vChainDecrypt(au8Wire, (int)sizeof au8Wire, pCtx->au32AuthDec, pCtx->nAuthRounds);
    memcpy(pAuth, au8Wire, sizeof au8Wire);
}

void U_STEVRINCRYPT_vEncryptAuthIn(STEVRINCRYPT_CONTEXT* pCtx, STEVRINCRYPT_AUTH* pAuth)
{
    U8 au8Wire[STEVRINCRYPT_AUTH_SIZE];
    memcpy(au8Wire, pAuth, sizeof au8Wire);
    U_STEVRINCRYPT_vChainEncrypt(au8Wire, (int)sizeof au8Wire, pCtx->au32AuthEnc, pCtx->nAuthRounds);
    memcpy(pAuth, au8Wire, sizeof au8Wire);
}

void U_STEVRINCRYPT_vCalculateResponseIn(STEVRINCRYPT_CONTEXT* pCtx, U8 au8Response[16], const U8 au8Challenge[16])
{
    std::lock_guard<std::mutex> lock(pCtx->mutex);
    U_AES_vEncrypt(pCtx->au32DataEnc, pCtx->nDataRounds, au8Challenge, au8Response);
}

void U_STEVRINCRYPT_vAnswerAuthIn(STEVRINCRYPT_CONTEXT* pCtx, STEVRINCRYPT_AUTH* pAuth)
{
    U_STEVRINCRYPT_vDecryptAuthIn(pCtx, pAuth);
    {
        std::lock_guard<std::mutex> lock(pCtx->mutex);
        // Key and vector change under one lock, so no envelope can be sealed with the new key and
        // the old vector. The challenge is encrypted directly because vCalculateResponseIn would
        // lock the same non-recursive mutex again.
        vSetDataKeyLocked(pCtx, pAuth->au8Key);
        memcpy(pCtx->au8IVector, pAuth->au8Random, 16);
        U_AES_vEncrypt(pCtx->au32DataEnc, pCtx->nDataRounds, pAuth->au8Chal, pAuth->au8Chal);
    }
    // Only the reply gets the +1; the context keeps the value as received. With a first word of
    // 100 the reply carries 101, and the first envelope sealed afterwards carries 111.
    vPutLE32(pAuth->au8Random, u32GetLE32(pAuth->au8Random) + 1);
    U_STEVRINCRYPT_vEncryptAuthIn(pCtx, pAuth);
}

int U_STEVRINCRYPT_nSealIn(STEVRINCRYPT_CONTEXT* pCtx, const G_DATA_TYPE* pInner, void* pvStruct,
                           void** ppvSerialized, int* pnRemaining, int* pnSize)
{
    if (!pCtx || !pInner || !pInner->pfLength || !pInner->pfSerialize || !ppvSerialized || !pnRemaining ||
        !pnSize)
        return DATATYPE_ERR_FORMAT;
    // The struct must not change between this call and pfSerialize, which gets exactly this much
    // room.
    const int nInner = pInner->pfLength(pvStruct, pInner);
    if (nInner < 0)
        return nInner;
    if (nInner > 0xFFFF) // the length field has 16 bits
        return DATATYPE_ERR_LIMIT;
    // Header of 18 bytes plus payload, rounded up to whole blocks: 14 bytes give 32, 15 give 48,
    // and an empty payload still takes 32.
    const int nTotal = (nInner + 33) & ~15;

    bool bAllocated = false;
    if (*ppvSerialized) {
        if (*pnRemaining < nTotal)
            return DATATYPE_ERR_NO_ROOM;
    } else {
        *ppvSerialized = H_MEMORY_pvMalloc((U32)nTotal);
        if (!*ppvSerialized)
            return DATATYPE_ERR_NO_MEMORY;
        *pnRemaining = nTotal;
        *pnSize = 0;
        bAllocated = true;
    }
    U8* pu8Out = (U8*)*ppvSerialized;

    // Held from the fill to the encryption, so that each envelope gets its own counter value. The
    // inner serializer must not seal or open on this same context, or it would deadlock.
    std::lock_guard<std::mutex> lock(pCtx->mutex);
    // Must precede the payload, which may run into the last block and overwrite the front of this
    // copy. With 20 payload bytes the total is 48, the payload ends at 38, and vector bytes 6 to
    // 15 remain as fill.
    memcpy(pu8Out + nTotal - 16, pCtx->au8IVector, 16);
    void* pvPos = pu8Out + STEVRINCRYPT_OFS_PAYLOAD;
    int nRoom = nInner;
    int nWritten = 0;
    const int r = pInner->pfSerialize(pvStruct, &pvPos, &nRoom, &nWritten, pInner);
    if (r < 0) {
        if (bAllocated) {
            H_MEMORY_vFree(*ppvSerialized);
            *ppvSerialized = nullptr;
        }
        return r;
    }
    // Stepped only after the payload has serialized, so a failure uses up no counter value. The
    // sum wraps within the first four bytes without a carry: 0xFFFFFFFA becomes 5.
    vPutLE32(pCtx->au8IVector, u32GetLE32(pCtx->au8IVector) + STEVRINCRYPT_SEND_STEP);
    // The chain starts from zero, so this changing first block is what makes equal payloads
    // encrypt differently.
    memcpy(pu8Out, pCtx->au8IVector, 16);
    pu8Out[STEVRINCRYPT_OFS_LENGTH] = (U8)r;
    pu8Out[STEVRINCRYPT_OFS_LENGTH + 1] = (U8)(r >> 8);
    U_STEVRINCRYPT_vChainEncrypt(pu8Out, nTotal, pCtx->au32DataEnc, pCtx->nDataRounds);
    *pnRemaining -= nTotal;
    *pnSize += nTotal;
    return nTotal;
}

int U_STEVRINCRYPT_nOpenIn(STEVRINCRYPT_CONTEXT* pCtx, const G_DATA_TYPE* pInner, void** ppvStruct,
                           void* pvSerialized, int* pnRemaining, int* pnSize)
{
    if (!pCtx || !pInner || !pInner->pfDeserialize || !ppvStruct || !pnRemaining || !pnSize)
        return DATATYPE_ERR_FORMAT;
    const int nTotal = *pnRemaining;
    // The lower bound also rejects zero and negative lengths, which can pass the modulo test.
    if (nTotal % 16 != 0 || nTotal <= 31 || !pvSerialized) {
        ++pCtx->u32Refused;
        return -1;
    }
    U8* pu8In = (U8*)pvSerialized;
    {
        std::lock_guard<std::mutex> lock(pCtx->mutex);
        // The buffer is overwritten, so the same bytes cannot be opened twice. The lock ends
        // before the inner deserializer runs.
        U_STEVRINCRYPT_vChainDecrypt(pu8In, nTotal, pCtx->au32DataDec, pCtx->nDataRounds);
    }
    const int nLength = pu8In[STEVRINCRYPT_OFS_LENGTH] | (pu8In[STEVRINCRYPT_OFS_LENGTH + 1] << 8);
    // Keeps the inner deserializer inside the buffer: a 32-byte envelope can hold at most 14
    // payload bytes.
    if (nLength > nTotal - STEVRINCRYPT_OFS_PAYLOAD) {
        ++pCtx->u32Refused;
        return -1;
    }
    int nLeft = nLength;
    int nRead = 0;
    const int r = pInner->pfDeserialize(ppvStruct, pu8In + STEVRINCRYPT_OFS_PAYLOAD, &nLeft, &nRead, pInner);
    if (r < 0) {
        ++pCtx->u32Refused;
        return r;
    }
    *pnRemaining = nLeft;
    *pnSize += nRead;
    return r;
}

void U_STEVRINCRYPT_vChainEncrypt(U8* pu8Buffer, int nLength, const U32* pu32Rk, int nRounds)
{
    const int nBlocks = nLength / STEVRINCRYPT_BLOCK_SIZE;
    for (int i = 0; i < nBlocks; ++i) {
        U8* b = pu8Buffer + i * STEVRINCRYPT_BLOCK_SIZE;
        // Going upwards, the preceding block is already ciphertext, as the chain requires. Block 0
        // has nothing to mix in, which equals a zero starting vector.
        if (i > 0)
            for (int k = 0; k < STEVRINCRYPT_BLOCK_SIZE; ++k)
                b[k] ^= b[k - STEVRINCRYPT_BLOCK_SIZE];
        U_AES_vEncrypt(pu32Rk, nRounds, b, b);
    }
}

void U_STEVRINCRYPT_vChainDecrypt(U8* pu8Buffer, int nLength, const U32* pu32Rk, int nRounds)
{
    const int nBlocks = nLength / STEVRINCRYPT_BLOCK_SIZE;
    // Runs from the last block down, because each block needs its predecessor still encrypted; 48
    // bytes are handled as blocks 2, 1, 0.
    for (int i = nBlocks - 1; i >= 0; --i) {
        U8* b = pu8Buffer + i * STEVRINCRYPT_BLOCK_SIZE;
        U_AES_vDecrypt(pu32Rk, nRounds, b, b);
        if (i > 0)
            for (int k = 0; k < STEVRINCRYPT_BLOCK_SIZE; ++k)
                b[k] ^= b[k - STEVRINCRYPT_BLOCK_SIZE];
    }
}

// ------------------------------------------------------- the unit's context

void U_STEVRINCRYPT_vInit(void)
{
    U_STEVRINCRYPT_vInitContext(&s_unit, U_STEVRINCRYPT_au8Seed);
}

void U_STEVRINCRYPT_vSetDataKey(const U8 au8Key[16])
{
    U_STEVRINCRYPT_vSetDataKeyIn(&s_unit, au8Key);
}

void U_STEVRINCRYPT_vSetIVector(const U8 au8Vector[16])
{
    U_STEVRINCRYPT_vSetIVectorIn(&s_unit, au8Vector);
}

void U_STEVRINCRYPT_vGetIVector(U8 au8Vector[16])
{
    U_STEVRINCRYPT_vGetIVectorIn(&s_unit, au8Vector);
}

void U_STEVRINCRYPT_vDecryptAuth(STEVRINCRYPT_AUTH* pAuth)
{
    U_STEVRINCRYPT_vDecryptAuthIn(&s_unit, pAuth);
}

void U_STEVRINCRYPT_vEncryptAuth(STEVRINCRYPT_AUTH* pAuth)
{
    U_STEVRINCRYPT_vEncryptAuthIn(&s_unit, pAuth);
}

void U_STEVRINCRYPT_vCalculateResponse(U8 au8Response[16], const U8 au8Challenge[16])
{
    U_STEVRINCRYPT_vCalculateResponseIn(&s_unit, au8Response, au8Challenge);
}

void U_STEVRINCRYPT_vAnswerAuth(STEVRINCRYPT_AUTH* pAuth)
{
    U_STEVRINCRYPT_vAnswerAuthIn(&s_unit, pAuth);
}

U32 U_STEVRINCRYPT_u32RefusedCount(void)
{
    // The counter is atomic, so it is read without the mutex.
    return s_unit.u32Refused;
}

int U_STEVRINCRYPT_nGmsgSerializer(void* pvStruct, void** ppvSerialized, int* pnRemaining, int* pnSize,
                                   const G_DATA_TYPE* pDataType)
{
    return U_STEVRINCRYPT_nSealIn(&s_unit, pInnerOf(pDataType), pvStruct, ppvSerialized, pnRemaining, pnSize);
}

int U_STEVRINCRYPT_nGmsgDeserializer(void** ppvStruct, void* pvSerialized, int* pnRemaining, int* pnSize,
                                     const G_DATA_TYPE* pDataType)
{
    // A refusal is counted, not logged: a peer could send them without end.
    return U_STEVRINCRYPT_nOpenIn(&s_unit, pInnerOf(pDataType), ppvStruct, pvSerialized, pnRemaining, pnSize);
}

int U_STEVRINCRYPT_nGmsgLength(void*, const G_DATA_TYPE*)
{
    // No length is offered in advance, so an envelope used as the inner type of another makes
    // nSealIn return this -1.
    return -1;
}

int U_STEVRINCRYPT_nGmsgAlignment(ALIGN_TYPE, const G_DATA_TYPE*)
{
    return -1;
}

int U_STEVRINCRYPT_nGmsgDeallocator(void* pvStruct, BOOLEAN bTypeAllocated, const G_DATA_TYPE* pDataType)
{
    const G_DATA_TYPE* pInner = pInnerOf(pDataType);
    if (!pInner || !pInner->pfDeallocate)
        return DATATYPE_ERR_FORMAT;
    // The decoded struct is the inner type's own, with nothing added by the envelope, so the inner
    // deallocator frees it under its own descriptor.
    return pInner->pfDeallocate(pvStruct, bTypeAllocated, pInner);
}
