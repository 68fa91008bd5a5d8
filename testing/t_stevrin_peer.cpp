// The simulated trolling-motor remote's codec (see the header).
#include "testing/t_stevrin_peer.h"

#include "kernel/h_memory.h"
#include "util/u_aes.h"

#include <cstring>

namespace vt {

namespace {

// An envelope type is known by its serializer's address; its first DataTypes entry is the type of
// the value inside. Both encode and decode branch on this.
bool isEnvelope(const G_DATA_TYPE* t)
{
    return t && t->pfSerialize == U_STEVRINCRYPT_nGmsgSerializer && t->DataTypes && t->DataTypes[0];
}

} // namespace

StevrinPeer::StevrinPeer(const U8* pu8Seed) : ctx_(new STEVRINCRYPT_CONTEXT())
{
    U_STEVRINCRYPT_vInitContext(ctx_.get(), pu8Seed);
}

Bytes StevrinPeer::authRequest(const U8 au8Random[16], const U8 au8Key[16], const U8 au8Chal[16])
{
    memcpy(sent_.au8Random, au8Random, 16);
    memcpy(sent_.au8Key, au8Key, 16);
    memcpy(sent_.au8Chal, au8Chal, 16);
    // A new request voids the earlier success until its own answer has been checked.
    authenticated_ = false;
    // Encryption works in place, so it gets a copy: sent_ must stay in clear for takeAuthAnswer to
    // compare against.
    STEVRINCRYPT_AUTH wire = sent_;
    U_STEVRINCRYPT_vEncryptAuthIn(ctx_.get(), &wire);
    Bytes out(STEVRINCRYPT_AUTH_SIZE);
    memcpy(out.data(), &wire, out.size());
    return out;
}

bool StevrinPeer::takeAuthAnswer(const Bytes& answer)
{
    if (answer.size() != (size_t)STEVRINCRYPT_AUTH_SIZE)
        return false;
    STEVRINCRYPT_AUTH got;
    memcpy(&got, answer.data(), sizeof got);
    U_STEVRINCRYPT_vDecryptAuthIn(ctx_.get(), &got);

    U8 expectRandom[16];
    memcpy(expectRandom, sent_.au8Random, 16);
    // The first four bytes count as one little-endian word, so FF 00 00 00 becomes 00 01 00 00. FF
    // FF FF FF wraps to zeros, and no carry reaches the fifth byte.
    U32 w = (U32)expectRandom[0] | ((U32)expectRandom[1] << 8) | ((U32)expectRandom[2] << 16) |
            ((U32)expectRandom[3] << 24);
    ++w;
    for (int i = 0; i < 4; ++i)
        expectRandom[i] = (U8)(w >> (8 * i));
    U32 rk[U_AES_MAX_RK_WORDS];
    const int nr = U_AES_nSetupEncrypt(rk, sent_.au8Key, 128);
    U8 expectResponse[16];
    U_AES_vEncrypt(rk, nr, sent_.au8Chal, expectResponse);

    // All three blocks must match; a mismatch returns before the context's data key and vector are
    // touched.
    if (memcmp(got.au8Random, expectRandom, 16) != 0 || memcmp(got.au8Key, sent_.au8Key, 16) != 0 ||
        memcmp(got.au8Chal, expectResponse, 16) != 0)
        return false;
    U_STEVRINCRYPT_vSetDataKeyIn(ctx_.get(), sent_.au8Key);
    // The vector starts from R as it was sent, not from the incremented copy in the answer.
    U_STEVRINCRYPT_vSetIVectorIn(ctx_.get(), sent_.au8Random);
    authenticated_ = true;
    return true;
}

// Sealing uses this peer's context, so an envelope needs the session key that takeAuthAnswer
// installs. An empty result can also mean a value that serialized to no bytes.
Bytes StevrinPeer::encode(const G_DATA_TYPE* pType, void* pvValue)
{
    void* out = nullptr;
    int remaining = 0;
    int size = 0;
    int r;
    if (isEnvelope(pType))
        r = U_STEVRINCRYPT_nSealIn(ctx_.get(), pType->DataTypes[0], pvValue, &out, &remaining, &size);
    else
        r = pType->pfSerialize(pvValue, &out, &remaining, &size, pType);
    Bytes bytes;
    if (r >= 0 && out)
        bytes.assign((U8*)out, (U8*)out + size);
    // The output buffer is released here on failure too, once its bytes have been copied.
    if (out)
        H_MEMORY_vFree(out);
    return bytes;
}

// The payload comes by value, so the decoder gets a writable buffer and the caller's bytes stay as
// they were.
void* StevrinPeer::decode(const G_DATA_TYPE* pType, Bytes payload)
{
    void* value = nullptr;
    int remaining = (int)payload.size();
    int size = 0;
    U8* in = payload.empty() ? nullptr : payload.data();
    int r;
    if (isEnvelope(pType))
        r = U_STEVRINCRYPT_nOpenIn(ctx_.get(), pType->DataTypes[0], &value, in, &remaining, &size);
    else
        r = pType->pfDeserialize(&value, in, &remaining, &size, pType);
    return r >= 0 ? value : nullptr;
}

void StevrinPeer::freeValue(const G_DATA_TYPE* pType, void* pvValue)
{
    if (pvValue && pType && pType->pfDeallocate)
        pType->pfDeallocate(pvValue, TRUE, pType);
}

Bytes StevrinPeer::frame(U32 u32MsgId, const Bytes& payload, U64 u64Token, U32 u32Flags)
{
    GMSG_HEADER h;
    memset(&h, 0, sizeof h);
    h.u32MsgSignature = GMSG_SIGNATURE;
    h.u32MsgId = u32MsgId;
    h.u32MsgFlags = u32Flags;
    h.u32MsgSize = (U32)payload.size();
    h.u64Token = u64Token;
    h.__u64ReplyToken = GMSG_TOKEN_NONE;
    Bytes out(GMSG_HEADER_SIZE);
    GMSG_vEncodeHeader(&h, out.data());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Call it repeatedly to drain a stream. With a payload size of 10 a message takes 72 + 10 = 82
// bytes: 80 bytes give false and stay in the stream, 90 give one message and leave 8. The header
// is already filled in once its own 72 bytes are there, even when the result is false.
bool StevrinPeer::unframe(Bytes& stream, GMSG_HEADER* pHeader, Bytes* pPayload)
{
    if (stream.size() < (size_t)GMSG_HEADER_SIZE)
        return false;
    GMSG_vDecodeHeader(stream.data(), pHeader);
    const size_t total = (size_t)GMSG_HEADER_SIZE + pHeader->u32MsgSize;
    if (stream.size() < total)
        return false;
    pPayload->assign(stream.begin() + GMSG_HEADER_SIZE, stream.begin() + (long)total);
    stream.erase(stream.begin(), stream.begin() + (long)total);
    return true;
}

} // namespace vt
