// The trolling-motor link's crypto: the authentication key built from the
// link's seed table, the three-block authentication exchange, the session
// key and vector, and the encrypted envelope of the link's track and
// command payloads.
//
// Chaining is CBC from an all-zero vector: C0 = E(B0), Ci = E(Bi ^ Ci-1).
// The authentication block goes through it under the AES-256 key built
// from the seed; envelopes under the AES-128 session key that the remote
// hands over in each authentication.
//
// An envelope (a whole number N of 16-byte blocks, encrypted as one chain):
//   0   16  the sender's vector after its counter step (+11 per envelope)
//   16   2  L, the inner payload's length, little-endian
//   18   L  the inner payload in the standard serializer's form
//   ..      fill: the end of the vector as it was before the step
// N = (L + 33) & ~15.
//
// Both ends of the link keep their keys in a STEVRINCRYPT_CONTEXT. The unit
// has one, the module's own, used by the U_STEVRINCRYPT_ calls without a
// context and by the DT_STEVRIN_ payload types; a simulated remote keeps
// its own. A context's mutex covers every use of its session key and
// vector, so threads that send together never share a counter value.
#pragma once

#include "gmsg/datatype.h"
#include "kernel/l_types.h"
#include "util/u_aes.h"

#include <atomic>
#include <mutex>

constexpr int STEVRINCRYPT_BLOCK_SIZE = 16;
constexpr int STEVRINCRYPT_SEED_SIZE = 32;
constexpr int STEVRINCRYPT_AUTH_SIZE = 48;
// The plain envelope's offsets.
constexpr int STEVRINCRYPT_OFS_LENGTH = 16;
constexpr int STEVRINCRYPT_OFS_PAYLOAD = 18;
// Each envelope sent advances the sender's counter by this.
constexpr U32 STEVRINCRYPT_SEND_STEP = 11;

// The authentication block, in wire order; it travels chain-encrypted
// under the authentication key as 48 opaque bytes.
typedef struct alignas(4) tag_STEVRINCRYPT_AUTH {
    U8 au8Random[16]; // the remote's random block: the session vector, first word a counter
    U8 au8Key[16];    // the session data key chosen by the remote
    U8 au8Chal[16];   // the challenge; in the unit's answer, the response
} STEVRINCRYPT_AUTH;
static_assert(sizeof(STEVRINCRYPT_AUTH) == STEVRINCRYPT_AUTH_SIZE);

typedef struct tag_STEVRINCRYPT_CONTEXT {
    U32 au32AuthEnc[U_AES_MAX_RK_WORDS];
    U32 au32AuthDec[U_AES_MAX_RK_WORDS];
    int nAuthRounds;
    U32 au32DataEnc[U_AES_MAX_RK_WORDS];
    U32 au32DataDec[U_AES_MAX_RK_WORDS];
    int nDataRounds;
    U8 au8IVector[16];
    std::mutex mutex;              // session key and vector
    std::atomic<U32> u32Refused;   // received envelopes refused
} STEVRINCRYPT_CONTEXT;

// The link's seed table (a constant of the program, one file of its own).
extern const U8 U_STEVRINCRYPT_au8Seed[STEVRINCRYPT_SEED_SIZE];

// The unit's own context ---------------------------------------------------

// Builds the authentication key from the seed table and its schedules; the
// session key is all zeros until the first authentication.
void U_STEVRINCRYPT_vInit(void);
void U_STEVRINCRYPT_vSetDataKey(const U8 au8Key[16]);
void U_STEVRINCRYPT_vSetIVector(const U8 au8Vector[16]);
// A copy of the session vector (its first word is the send counter).
void U_STEVRINCRYPT_vGetIVector(U8 au8Vector[16]);
void U_STEVRINCRYPT_vDecryptAuth(STEVRINCRYPT_AUTH* pAuth);
void U_STEVRINCRYPT_vEncryptAuth(STEVRINCRYPT_AUTH* pAuth);
// response = AES-128 of the challenge under the session key; the two may
// be one buffer.
void U_STEVRINCRYPT_vCalculateResponse(U8 au8Response[16], const U8 au8Challenge[16]);
// The unit's part of an authentication, on the received block in place:
// decrypts it, installs its key and random block as the session key and
// vector, answers the challenge, adds 1 to the random block's first word
// and encrypts the block again for the reply. Nothing is checked: a block
// made under another key only yields a useless session key.
void U_STEVRINCRYPT_vAnswerAuth(STEVRINCRYPT_AUTH* pAuth);
// Received envelopes refused so far (bad length, or an inner payload that
// did not decode).
U32 U_STEVRINCRYPT_u32RefusedCount(void);

// Chaining in place over the whole blocks of the buffer; a partial last
// block is left as it is.
void U_STEVRINCRYPT_vChainEncrypt(U8* pu8Buffer, int nLength, const U32* pu32Rk, int nRounds);
void U_STEVRINCRYPT_vChainDecrypt(U8* pu8Buffer, int nLength, const U32* pu32Rk, int nRounds);

// The envelope as the serializer's functions; the inner type is the
// descriptor's only member. The deserializer decrypts the bytes in place.
int U_STEVRINCRYPT_nGmsgSerializer(void* pvStruct, void** ppvSerialized, int* pnRemaining, int* pnSize,
                                   const G_DATA_TYPE* pDataType);
int U_STEVRINCRYPT_nGmsgDeserializer(void** ppvStruct, void* pvSerialized, int* pnRemaining, int* pnSize,
                                     const G_DATA_TYPE* pDataType);
int U_STEVRINCRYPT_nGmsgLength(void* pvStruct, const G_DATA_TYPE* pDataType);
int U_STEVRINCRYPT_nGmsgAlignment(ALIGN_TYPE eAlignType, const G_DATA_TYPE* pDataType);
int U_STEVRINCRYPT_nGmsgDeallocator(void* pvStruct, BOOLEAN bTypeAllocated, const G_DATA_TYPE* pDataType);

// An envelope type around an inner payload type.
constexpr G_DATA_TYPE U_STEVRINCRYPT_EnvelopeType(const char* pTypeId, const G_DATA_TYPE* const* pInner)
{
    return G_DATA_TYPE{pTypeId,
                       G_DF_CUSTOM,
                       G_DU_NONE,
                       0,
                       nullptr,
                       nullptr,
                       -1,
                       4,
                       U_STEVRINCRYPT_nGmsgSerializer,
                       U_STEVRINCRYPT_nGmsgDeserializer,
                       U_STEVRINCRYPT_nGmsgLength,
                       U_STEVRINCRYPT_nGmsgDeallocator,
                       U_STEVRINCRYPT_nGmsgAlignment,
                       nullptr,
                       nullptr,
                       nullptr,
                       pInner};
}

// Any context (the unit's own or a simulated remote's) -----------------------

// The 32 rounds that turn the seed table into the authentication key.
void U_STEVRINCRYPT_vMixKey(U8 au8Key[STEVRINCRYPT_SEED_SIZE]);
void U_STEVRINCRYPT_vInitContext(STEVRINCRYPT_CONTEXT* pCtx, const U8 au8Seed[STEVRINCRYPT_SEED_SIZE]);
void U_STEVRINCRYPT_vSetDataKeyIn(STEVRINCRYPT_CONTEXT* pCtx, const U8 au8Key[16]);
void U_STEVRINCRYPT_vSetIVectorIn(STEVRINCRYPT_CONTEXT* pCtx, const U8 au8Vector[16]);
void U_STEVRINCRYPT_vGetIVectorIn(STEVRINCRYPT_CONTEXT* pCtx, U8 au8Vector[16]);
void U_STEVRINCRYPT_vDecryptAuthIn(STEVRINCRYPT_CONTEXT* pCtx, STEVRINCRYPT_AUTH* pAuth);
void U_STEVRINCRYPT_vEncryptAuthIn(STEVRINCRYPT_CONTEXT* pCtx, STEVRINCRYPT_AUTH* pAuth);
void U_STEVRINCRYPT_vCalculateResponseIn(STEVRINCRYPT_CONTEXT* pCtx, U8 au8Response[16], const U8 au8Challenge[16]);
void U_STEVRINCRYPT_vAnswerAuthIn(STEVRINCRYPT_CONTEXT* pCtx, STEVRINCRYPT_AUTH* pAuth);
// Builds an envelope of the inner payload with the serializer's contract:
// into *ppvSerialized when it is set (at least N bytes of *pnRemaining,
// else -10), otherwise into a new block of N bytes. Returns N or a
// negative serializer error.
int U_STEVRINCRYPT_nSealIn(STEVRINCRYPT_CONTEXT* pCtx, const G_DATA_TYPE* pInner, void* pvStruct,
                           void** ppvSerialized, int* pnRemaining, int* pnSize);
// Opens an envelope of *pnRemaining bytes in place and decodes the inner
// payload: its result, or -1 for a length that is not a multiple of 16 of
// at least 32 or a length field beyond the envelope.
int U_STEVRINCRYPT_nOpenIn(STEVRINCRYPT_CONTEXT* pCtx, const G_DATA_TYPE* pInner, void** ppvStruct,
                           void* pvSerialized, int* pnRemaining, int* pnSize);
