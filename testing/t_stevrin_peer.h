// The simulated trolling-motor remote's codec: it frames, encodes and
// decodes the link's messages and authenticates the way the remote does,
// with a crypto context of its own, so that it can stand in one process
// beside the unit's module. It holds no socket: callers carry the bytes.
//
// The remote's side of an authentication: it picks a random block R, a
// session key K and a challenge C, sends {R, K, C} chain-encrypted under
// the authentication key, and accepts the answer only when it decrypts to
// R with its first word plus 1, K, and AES-128 of C under K. It then sends
// and receives envelopes under K, its own vector starting from R.
#pragma once

#include "gmsg/datatype.h"
#include "gmsg/gmsg.h"
#include "trolling/u_stevrincrypt.h"

#include <memory>
#include <vector>

namespace vt {

typedef std::vector<U8> Bytes;

class StevrinPeer {
public:
    // A remote that shares this seed table (the unit's own by default).
    explicit StevrinPeer(const U8* pu8Seed = U_STEVRINCRYPT_au8Seed);

    // The request's 48 wire bytes for the chosen R, K and C.
    Bytes authRequest(const U8 au8Random[16], const U8 au8Key[16], const U8 au8Chal[16]);
    // Checks the unit's answer to the last request; on success the session
    // key and vector are installed.
    bool takeAuthAnswer(const Bytes& answer);
    bool authenticated() const { return authenticated_; }

    // A payload in the link's form: the encrypted types through this
    // remote's context, every other type through its own serializer. Empty
    // on failure.
    Bytes encode(const G_DATA_TYPE* pType, void* pvValue);
    // Decodes a payload; null on failure. Free with freeValue.
    void* decode(const G_DATA_TYPE* pType, Bytes payload);
    static void freeValue(const G_DATA_TYPE* pType, void* pvValue);

    // A whole message: the 72-byte header and the payload.
    static Bytes frame(U32 u32MsgId, const Bytes& payload, U64 u64Token = 0, U32 u32Flags = 0);
    // Splits one message off the front of a stream: FALSE until it is whole.
    static bool unframe(Bytes& stream, GMSG_HEADER* pHeader, Bytes* pPayload);

    STEVRINCRYPT_CONTEXT* context() { return ctx_.get(); }

private:
    std::unique_ptr<STEVRINCRYPT_CONTEXT> ctx_;
    STEVRINCRYPT_AUTH sent_{};
    bool authenticated_ = false;
};

} // namespace vt
