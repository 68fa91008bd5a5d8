// The link's crypto against python3-cryptography: the authentication key
// built from the seed, the answer to an authentication, and the encrypted
// envelope's sizes, layout, counter and refusals.
#include "trolling/tests/stevrin_test_util.h"
#include "trolling/u_stevrincrypt.h"

#include "kernel/h_memory.h"
#include "util/u_aes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using st::Bytes;

// An inner payload of a chosen length: the serializer writes n bytes
// 0xA0, 0xA1, ...; the deserializer takes every byte it is given.
struct Blob {
    // How many of the bytes are in use, 0 to 64; this count, not the array's size, is the length
    // of the payload.
    int n;
    U8 bytes[64];
};

int blobLength(void* pv, const G_DATA_TYPE*)
{
    return ((Blob*)pv)->n;
}

// Writes at *ppv and leaves that pointer where it is; the caller sees the progress in the two
// counters and the result. The room is checked first, so a refusal changes neither counter.
int blobSerialize(void* pv, void** ppv, int* pnRemaining, int* pnSize, const G_DATA_TYPE*)
{
    const Blob* b = (const Blob*)pv;
    if (*pnRemaining < b->n)
        return DATATYPE_ERR_NO_ROOM;
    memcpy(*ppv, b->bytes, (size_t)b->n);
    *pnRemaining -= b->n;
    *pnSize += b->n;
    return b->n;
}

// Consumes the whole of *pnRemaining, so the n that a test reads back is exactly the length the
// envelope handed on after its own length check.
int blobDeserialize(void** ppv, void* pvIn, int* pnRemaining, int* pnSize, const G_DATA_TYPE*)
{
    // 64 is the size of the array in Blob. Checked before the allocation, so a refusal has nothing
    // to free.
    if (*pnRemaining > 64)
        return DATATYPE_ERR_MALFORMED;
    // The block passes to the caller through *ppv and goes back through blobFree with bAllocated
    // TRUE. Only its first n bytes are set.
    Blob* b = (Blob*)H_MEMORY_pvMalloc(sizeof(Blob));
    b->n = *pnRemaining;
    memcpy(b->bytes, pvIn, (size_t)b->n);
    *ppv = b;
    *pnSize += b->n;
    *pnRemaining = 0;
    return b->n;
}

int blobFree(void* pv, BOOLEAN bAllocated, const G_DATA_TYPE*)
{
    // A Blob that was not allocated, such as one on a test's stack, is left alone.
    if (bAllocated && pv)
        H_MEMORY_vFree(pv);
    return 0;
}

int blobAlign(ALIGN_TYPE, const G_DATA_TYPE*)
{
    return 4;
}

constexpr G_DATA_TYPE makeBlob()
{
    // The standard builder fills in the record; the five functions above then take over the work
    // for this custom type.
    G_DATA_TYPE t = DATATYPE_Standard("DT_TEST_BLOB", G_DF_CUSTOM, sizeof(Blob));
    t.pfSerialize = blobSerialize;
    t.pfDeserialize = blobDeserialize;
    t.pfLength = blobLength;
    t.pfDeallocate = blobFree;
    t.pfAlignment = blobAlign;
    return t;
}
const G_DATA_TYPE DT_TEST_BLOB = makeBlob();
// Member lists end with a null pointer.
const G_DATA_TYPE* const s_blobInner[] = {&DT_TEST_BLOB, nullptr};
// Made by the same function that builds the link's own envelopes, so the tests run the real
// sealing and opening code with a payload whose length they choose.
const G_DATA_TYPE DT_TEST_SEALED_BLOB = U_STEVRINCRYPT_EnvelopeType("DT_TEST_SEALED_BLOB", s_blobInner);

// n must not exceed 64, because the loop writes without a check. The rising pattern makes a
// shifted or shortened payload show up in a comparison.
Blob blob(int n)
{
    Blob b{};
    b.n = n;
    for (int i = 0; i < n; ++i)
        b.bytes[i] = (U8)(0xA0 + i);
    return b;
}

U32 le32(const U8* p)
{
    // Put together byte by byte, so the host's byte order does not matter. The casts to U32 come
    // before the shifts, which keeps the top byte out of an int's sign bit.
    return (U32)p[0] | ((U32)p[1] << 8) | ((U32)p[2] << 16) | ((U32)p[3] << 24);
}

// The counter takes the first four bytes, low byte first, and the other twelve stay fixed: 1000
// (0x3E8) gives e8 03 00 00, then c1 to cc.
Bytes vectorWithCounter(U32 u32Counter)
{
    Bytes v = st::unhex("00000000c1c2c3c4c5c6c7c8c9cacbcc");
    for (int i = 0; i < 4; ++i)
        v[(size_t)i] = (U8)(u32Counter >> (8 * i));
    return v;
}

// Sixteen bytes for AES-128, given both to the unit and to the Python side, so each can read what
// the other wrote.
const Bytes kSessionKey = st::unhex("5b2e09f1a47c3d86e0147ab2c95d6f31");

// Seals with the unit's own descriptor; empty on failure.
Bytes seal(Blob b)
{
    // A null output pointer with no room asks the serializer to allocate the buffer itself; this
    // function then owns it.
    void* out = nullptr;
    int remaining = 0;
    int size = 0;
    const int r = DT_TEST_SEALED_BLOB.pfSerialize(&b, &out, &remaining, &size, &DT_TEST_SEALED_BLOB);
    Bytes bytes;
    if (r >= 0) {
        EXPECT_EQ(r, size);
        bytes.assign((U8*)out, (U8*)out + size);
    }
    // Outside the success branch, so a block left by a failed call is released as well.
    if (out)
        H_MEMORY_vFree(out);
    return bytes;
}

// The unit keeps its key and vector in state shared by all callers. Resetting it before and after
// each test keeps a session from leaking into the next one.
class StevrinCryptTest : public ::testing::Test {
protected:
    void SetUp() override { U_STEVRINCRYPT_vInit(); }
    void TearDown() override { U_STEVRINCRYPT_vInit(); }

    // The session the remote would install by authenticating.
    void session(U32 u32Counter)
    {
        U_STEVRINCRYPT_vSetDataKey(kSessionKey.data());
        // The vector is a temporary that is gone at the end of this statement, so the setter has
        // to copy the bytes.
        U_STEVRINCRYPT_vSetIVector(vectorWithCounter(u32Counter).data());
    }
};

// Python derives the authentication key from the seed and encrypts a request; the unit turns it
// into the reply in place; Python decrypts that reply. Neither direction is checked with the
// unit's own cipher.
TEST_F(StevrinCryptTest, AnAuthenticationIsAnsweredAsAnIndependentCipherExpects)
{
    const std::string seed = st::hex(U_STEVRINCRYPT_au8Seed, STEVRINCRYPT_SEED_SIZE);
    const std::vector<std::string> mixed = st::python({"mix:" + seed});
    // Stops here when the helper gives no output, before mixed[0] is read.
    ASSERT_EQ(mixed.size(), 1u) << "python3-cryptography is needed";
    const std::string authKey = mixed[0];

    struct Case {
        U32 u32First;
        U32 u32Replied;
    };
    // The last case wraps to 0. Together with the check of the twelve bytes behind the counter, it
    // shows that the carry stops at the fourth byte.
    const Case cases[] = {{0x00000000, 1}, {0x1234ABCD, 0x1234ABCE}, {0xFFFFFFFF, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.u32First);
        const Bytes random = vectorWithCounter(c.u32First);
        const Bytes key = st::unhex("000102030405060708090a0b0c0d0e0f");
        const Bytes chal = st::unhex("f0e1d2c3b4a5968778695a4b3c2d1e0f");
        // Three blocks of 16 bytes, in this order: the vector, the session key, the challenge.
        // That makes 48 bytes, the size of STEVRINCRYPT_AUTH.
        const std::string plain = st::hex(random) + st::hex(key) + st::hex(chal);
        const std::vector<std::string> wire = st::python({"cbcenc:" + authKey + ":" + plain});
        ASSERT_EQ(wire.size(), 1u);

        STEVRINCRYPT_AUTH auth;
        const Bytes w = st::unhex(wire[0]);
        ASSERT_EQ(w.size(), sizeof auth);
        memcpy(&auth, w.data(), sizeof auth);
        U_STEVRINCRYPT_vAnswerAuth(&auth);

        // Two commands in one call; the results come back in the same order, the decrypted reply
        // first.
        const std::vector<std::string> back = st::python({"cbcdec:" + authKey + ":" + st::hex((U8*)&auth, sizeof auth),
                                                         "ecb:" + st::hex(key) + ":" + st::hex(chal)});
        ASSERT_EQ(back.size(), 2u);
        const Bytes answer = st::unhex(back[0]);
        ASSERT_EQ(answer.size(), 48u);
        EXPECT_EQ(le32(answer.data()), c.u32Replied) << "the reply's counter is the received one + 1";
        EXPECT_EQ(st::hex(answer.data() + 4, 12), st::hex(random.data() + 4, 12));
        EXPECT_EQ(st::hex(answer.data() + 16, 16), st::hex(key)) << "the key goes back as it came";
        EXPECT_EQ(st::hex(answer.data() + 32, 16), back[1]) << "the response is AES-128 of the challenge";

        // The unit stores the block as received, not the stepped one: for 0x1234ABCD the reply
        // carries 0x1234ABCE while the stored vector still reads 0x1234ABCD.
        U8 vector[16];
        U_STEVRINCRYPT_vGetIVector(vector);
        EXPECT_EQ(st::hex(vector, 16), st::hex(random)) << "the session vector keeps the received block";
        U8 response[16];
        // The test sets no session key itself, so a right response here also shows that answering
        // the authentication installed the received key.
        U_STEVRINCRYPT_vCalculateResponse(response, chal.data());
        EXPECT_EQ(st::hex(response, 16), back[1]);
    }
}

TEST_F(StevrinCryptTest, AnEnvelopeHoldsVectorLengthPayloadAndFillInWholeBlocks)
{
    struct Case {
        int nInner;
        size_t nEnvelope;
    };
    // Vector and length take 18 bytes, and the sum is rounded up to 16: 14 + 18 = 32 fits exactly,
    // 15 + 18 = 33 needs 48, 30 + 18 = 48 fits exactly, 31 + 18 = 49 needs 64.
    const Case cases[] = {{0, 32}, {14, 32}, {15, 48}, {30, 48}, {31, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nInner);
        const U32 u32Counter = 0xFFFFFFF8; // the step wraps past 2^32
        session(u32Counter);
        const Bytes sealed = seal(blob(c.nInner));
        ASSERT_EQ(sealed.size(), c.nEnvelope);

        const std::vector<std::string> plain = st::python({"cbcdec:" + st::hex(kSessionKey) + ":" + st::hex(sealed)});
        ASSERT_EQ(plain.size(), 1u);
        // Expected: the old vector in the last 16 bytes, overwritten by the
        // new vector, the length and the payload from the front.
        Bytes expect(c.nEnvelope);
        const Bytes before = vectorWithCounter(u32Counter);
        // U32 arithmetic wraps: 0xFFFFFFF8 + 11 gives 3.
        const Bytes after = vectorWithCounter(u32Counter + 11);
        // The order of the copies matters. The old vector goes in first and later writes cover
        // part of it; what stays visible is the fill. With 15 payload bytes, offsets 18 to 32 are
        // payload and 33 to 47 still show the old vector.
        memcpy(expect.data() + c.nEnvelope - 16, before.data(), 16);
        memcpy(expect.data(), after.data(), 16);
        // The length is two bytes, low byte first; the cases stay below 256, so the high one is 0.
        expect[16] = (U8)c.nInner;
        expect[17] = 0;
        const Blob b = blob(c.nInner);
        memcpy(expect.data() + 18, b.bytes, (size_t)c.nInner);
        EXPECT_EQ(plain[0], st::hex(expect));

        U8 vector[16];
        U_STEVRINCRYPT_vGetIVector(vector);
        // The unit now holds the stepped vector, from which the next envelope counts on.
        EXPECT_EQ(le32(vector), 3u);
    }
}

TEST_F(StevrinCryptTest, EachEnvelopeSentStepsTheCounterByEleven)
{
    session(1000);
    // Two equal payloads, so the counter at the front is what sets them apart: 1011 in the first
    // envelope, 1022 in the second.
    const Bytes first = seal(blob(16));
    const Bytes second = seal(blob(16));
    const std::vector<std::string> plain = st::python({"cbcdec:" + st::hex(kSessionKey) + ":" + st::hex(first),
                                                       "cbcdec:" + st::hex(kSessionKey) + ":" + st::hex(second)});
    ASSERT_EQ(plain.size(), 2u);
    const U32 a = le32(st::unhex(plain[0]).data());
    const U32 b = le32(st::unhex(plain[1]).data());
    EXPECT_EQ(a, 1011u);
    EXPECT_EQ(b - a, 11u);
}

TEST_F(StevrinCryptTest, ReceivedEnvelopesOpenOrAreRefusedByLength)
{
    session(7);
    const std::string k = st::hex(kSessionKey);
    // Plain envelopes of 32 bytes whose length field says 14 (fits), 14 at
    // the bound N - 18, and 15 (beyond it).
    auto plain = [](U32 u32Length) {
        // One filler value everywhere, so the first payload byte reads 0x5A whatever length is
        // claimed.
        Bytes p(32, 0x5A);
        p[16] = (U8)u32Length;
        p[17] = (U8)(u32Length >> 8);
        return st::hex(p);
    };
    // An envelope of 32 bytes has room for 32 - 18 = 14. The length 0x100 has a low byte of 0, so
    // it is refused only if both length bytes are read.
    const std::vector<std::string> wire =
        st::python({"cbcenc:" + k + ":" + plain(3), "cbcenc:" + k + ":" + plain(14), "cbcenc:" + k + ":" + plain(15),
                    "cbcenc:" + k + ":" + plain(0x100)});
    ASSERT_EQ(wire.size(), 4u);

    struct Case {
        const char* what;
        Bytes bytes;
        int nResult; // the inner length, or -1
    };
    // The last three are refused for their size: 16 bytes cannot hold the 18 of vector and length,
    // 40 is not a whole number of blocks, and the last is empty.
    const Case cases[] = {
        {"three bytes", st::unhex(wire[0]), 3},
        {"a length at the bound", st::unhex(wire[1]), 14},
        {"a length one beyond", st::unhex(wire[2]), -1},
        {"a length far beyond", st::unhex(wire[3]), -1},
        {"16 bytes", Bytes(16, 1), -1},
        {"40 bytes", Bytes(40, 1), -1},
        {"no bytes", Bytes(), -1},
    };
    // Taken as a starting value, so the test does not depend on the count being 0 here.
    U32 u32Refused = U_STEVRINCRYPT_u32RefusedCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes in = c.bytes;
        void* value = nullptr;
        int remaining = (int)in.size();
        int size = 0;
        const int r = DT_TEST_SEALED_BLOB.pfDeserialize(&value, in.empty() ? nullptr : in.data(), &remaining,
                                                        &size, &DT_TEST_SEALED_BLOB);
        EXPECT_EQ(r, c.nResult);
        if (c.nResult >= 0) {
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(((Blob*)value)->n, c.nResult);
            EXPECT_EQ(((Blob*)value)->bytes[0], 0x5A);
            EXPECT_EQ(U_STEVRINCRYPT_u32RefusedCount(), u32Refused);
            // The value belongs to the caller once opened; TRUE tells the inner type that it was
            // allocated.
            DT_TEST_SEALED_BLOB.pfDeallocate(value, TRUE, &DT_TEST_SEALED_BLOB);
        } else {
            EXPECT_EQ(value, nullptr);
            // The increment keeps the expected count in step for the following cases; the macro
            // evaluates its argument once.
            EXPECT_EQ(U_STEVRINCRYPT_u32RefusedCount(), ++u32Refused) << "each refusal is counted";
        }
    }
}

TEST_F(StevrinCryptTest, AnEnvelopeDoesNotFitAShortBufferAndLeavesTheCounter)
{
    session(50);
    // 20 + 18 = 38 bytes round up to 48, so the buffer of 47 is one byte short.
    Blob b = blob(20); // 48 bytes sealed
    U8 buffer[47];
    // With a pointer given, the serializer has to work in this buffer and its stated room instead
    // of allocating.
    void* out = buffer;
    int remaining = (int)sizeof buffer;
    int size = 0;
    EXPECT_EQ(DT_TEST_SEALED_BLOB.pfSerialize(&b, &out, &remaining, &size, &DT_TEST_SEALED_BLOB),
              DATATYPE_ERR_NO_ROOM);
    EXPECT_EQ(size, 0);
    U8 vector[16];
    U_STEVRINCRYPT_vGetIVector(vector);
    EXPECT_EQ(le32(vector), 50u) << "a refused send takes no counter value";
}

TEST_F(StevrinCryptTest, AnEnvelopeUnderAnotherSessionKeyIsNotReadAsTheSender)
{
    session(9);
    Blob b = blob(12);
    Bytes sealed = seal(b);
    ASSERT_EQ(sealed.size(), 32u);
    // Only the key changes between sealing and opening; the bytes of the envelope stay as they
    // were sealed.
    U_STEVRINCRYPT_vSetDataKey(st::unhex("ffeeddccbbaa99887766554433221100").data());
    void* value = nullptr;
    int remaining = (int)sealed.size();
    int size = 0;
    const int r =
        DT_TEST_SEALED_BLOB.pfDeserialize(&value, sealed.data(), &remaining, &size, &DT_TEST_SEALED_BLOB);
    // Garbage: refused by its length field, or read as something else.
    if (r >= 0) {
        ASSERT_NE(value, nullptr);
        const Blob* got = (const Blob*)value;
        // Either outcome passes, as long as the original length and bytes do not both come back.
        EXPECT_FALSE(got->n == 12 && memcmp(got->bytes, b.bytes, 12) == 0);
        DT_TEST_SEALED_BLOB.pfDeallocate(value, TRUE, &DT_TEST_SEALED_BLOB);
    } else {
        EXPECT_EQ(value, nullptr);
    }
}

TEST_F(StevrinCryptTest, ChainingTouchesOnlyWholeBlocks)
{
    // 36 bytes: two blocks and a tail of four that lies past them; the
    // chain works on the blocks and leaves the tail (and what follows) be.
    U8 buffer[40];
    for (int i = 0; i < 40; ++i)
        buffer[i] = (U8)i;
    U32 enc[U_AES_MAX_RK_WORDS], dec[U_AES_MAX_RK_WORDS];
    // The number of rounds depends only on the key length, so the value from the encrypt setup
    // serves the decrypt call too.
    const int nr = U_AES_nSetupEncrypt(enc, kSessionKey.data(), 128);
    U_AES_nSetupDecrypt(dec, kSessionKey.data(), 128);
    U_STEVRINCRYPT_vChainEncrypt(buffer, 36, enc, nr);
    Bytes plain(32);
    for (int i = 0; i < 32; ++i)
        plain[(size_t)i] = (U8)i;
    const std::vector<std::string> cbc = st::python({"cbcenc:" + st::hex(kSessionKey) + ":" + st::hex(plain)});
    ASSERT_EQ(cbc.size(), 1u);
    EXPECT_EQ(st::hex(buffer, 32), cbc[0]);
    // Covers the tail of four inside the stated length and the four bytes beyond it.
    for (int i = 32; i < 40; ++i)
        EXPECT_EQ(buffer[i], (U8)i) << i;
    U_STEVRINCRYPT_vChainDecrypt(buffer, 36, dec, nr);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(buffer[i], (U8)i) << i;
}

} // namespace
