// A plain code-block encoder for tests: the MQ coder of the standard's
// annex C and the three coding passes of annex D written sample by sample
// on a 2D grid (no stripe layout, no state words), with the coding-style
// modes, so that the decoder's results can be compared with what was coded.
#pragma once

#include "image_codecs/jp2_mq.h"
#include "kernel/l_types.h"

#include <cstdlib>
#include <vector>

namespace jt {

// MQ encoder (INITENC, ENCODE, FLUSH of annex C) with 19 contexts.
struct MQ_ENCODER {
    U32 A = 0x8000, C = 0;
    // CT counts the shifts left until byteOut takes the next byte out of C: 12 at the start of a
    // codeword, then 8, or 7 after a 0xFF.
    S32 CT = 12;
    std::vector<U8> out; // out[0] stands for the byte before the buffer
    U8 state[JP2_MQ_CONTEXTS] = {};
    U8 mps[JP2_MQ_CONTEXTS] = {};

    MQ_ENCODER() { resetContexts(); start(); }
    // Touches neither A, C nor the output, so encodeBlock can call it between two passes of one
    // codeword.
    void resetContexts()
    {
        for (U32 i = 0; i < JP2_MQ_CONTEXTS; ++i) {
            state[i] = AC_Init_I[i];
            mps[i] = 0;
        }
    }
    // Begins a new codeword but keeps state and mps, so what the contexts have learnt carries over
    // from segment to segment. byteOut reads out.back(), hence the one placeholder byte.
    void start()
    {
        A = 0x8000;
        C = 0;
        CT = 12;
        out.assign(1, 0);
    }
    void byteOut()
    {
        // b refers into out and must not be used after a push_back, which may move the storage.
        // After a 0xFF the next byte takes one bit less of C, so that a later carry lands in its
        // top bit and cannot run into the 0xFF.
        U8& b = out.back();
        if (b == 0xFF) {
            out.push_back((U8)(C >> 20));
            C &= 0xFFFFF;
            CT = 7;
        } else if (C < 0x8000000) {
            out.push_back((U8)(C >> 19));
            C &= 0x7FFFF;
            CT = 8;
        } else {
            // Bit 27 of C is a carry into the byte already written. If that turns the byte into
            // 0xFF, the next one needs the 7-bit form, and the carry is masked off first; in the
            // other branch the cast to U8 drops it.
            ++b;
            if (b == 0xFF) {
                C &= 0x7FFFFFF;
                out.push_back((U8)(C >> 20));
                C &= 0xFFFFF;
                CT = 7;
            } else {
                out.push_back((U8)(C >> 19));
                C &= 0x7FFFF;
                CT = 8;
            }
        }
    }
    void renorm()
    {
        do {
            A <<= 1;
            C <<= 1;
            if (--CT == 0)
                byteOut();
        } while ((A & 0x8000) == 0);
    }
    void encode(U32 cx, U32 d)
    {
        // The interval splits into qe at the bottom and A - qe above it, and the more probable
        // symbol gets the larger part. With A 0x8000 and qe 0x5601 the rest is 0x29FF, so the
        // probable symbol takes the lower part: A becomes 0x5601, C stays, and one shift gives
        // 0xAC02.
        const U32 s = state[cx], qe = pulJP2_MQ_Qe[s];
        if (d == mps[cx]) {
            A -= qe;
            if ((A & 0x8000) == 0) {
                if (A < qe)
                    A = qe;
                else
                    C += qe;
                state[cx] = (U8)plJP2_MQ_Nmps[s];
                renorm();
            } else {
                C += qe;
            }
        } else {
            A -= qe;
            if (A < qe)
                C += qe;
            else
                A = qe;
            if (plJP2_MQ_Switch[s])
                mps[cx] = (U8)(1 - mps[cx]);
            state[cx] = (U8)plJP2_MQ_Nlps[s];
            renorm();
        }
    }
    // Ends the codeword; returns its bytes.
    std::vector<U8> flush()
    {
        // Picks a value inside [C, C + A) that ends in as many 1 bits as possible. With nothing
        // coded, C 0 and A 0x8000 give 0xFFFF, which is too high, so 0x7FFF; the two byteOut calls
        // then yield FF 7F.
        const U32 t = C + A;
        C |= 0xFFFF;
        if (C >= t)
            C -= 0x8000;
        C <<= CT;
        byteOut();
        C <<= CT;
        byteOut();
        std::vector<U8> bytes(out.begin() + 1, out.end());
        // A closing 0xFF is dropped, since together with the first byte of the next segment it
        // could read as a marker.
        if (!bytes.empty() && bytes.back() == 0xFF)
            bytes.pop_back();
        return bytes;
    }
};

// Raw (bypass) bits with the stuffing after 0xFF.
struct RAW_WRITER {
    std::vector<U8> out;
    U32 u32Byte = 0;
    S32 s32Bits = 0;
    // Bits still free in the current byte. It restarts at 7 after a 0xFF; u32Byte starts at 0, so
    // the top bit of that byte stays 0.
    S32 s32Room = 8;
    void put(U32 b)
    {
        u32Byte = (u32Byte << 1) | (b & 1);
        if (--s32Room == 0)
            next();
    }
    void next()
    {
        out.push_back((U8)u32Byte);
        s32Room = u32Byte == 0xFF ? 7 : 8;
        u32Byte = 0;
    }
    std::vector<U8> flush()
    {
        // The condition groups as (empty or last byte not 0xFF) ? 8 : 7, the room of an untouched
        // byte. Any other value means bits are pending, and they are padded with zeros below: 1,
        // 0, 1 leaves room 5 and becomes 0xA0.
        if (s32Room != (out.empty() || out.back() != 0xFF ? 8 : 7)) {
            u32Byte <<= s32Room;
            next();
        }
        return out;
    }
};

enum : U8 { ST_BYPASS = 1, ST_RESET = 2, ST_TERMINATE = 4, ST_CAUSAL = 8, ST_SEGMENTATION = 32 };

struct CODED_BLOCK {
    std::vector<U8> bytes;          // every segment, back to back
    std::vector<U32> segments;      // lengths in the packet reader's slot order
    // The values are running totals over bytes, not single lengths: segments of 5 and 3 bytes
    // ending with passes 0 and 1 give 5 and 8.
    std::vector<U32> passEnds;      // bytes of the segments that end with each pass (0 inside a segment)
    U32 u32Passes = 0;
};

// Codes the w x h block v (row-major, signed) with P magnitude planes and
// the given style, LL-band contexts. Every pass of every plane is coded.
inline CODED_BLOCK encodeBlock(const std::vector<S32>& v, U32 w, U32 h, U32 P, U8 u8Style)
{
    const bool bBypass = u8Style & ST_BYPASS, bTerm = u8Style & ST_TERMINATE, bCausal = u8Style & ST_CAUSAL;
    // visited marks what the significance pass coded in the current plane and is cleared after the
    // cleanup pass; refined stays set once a sample has had its first refinement.
    std::vector<U8> sig(w * h, 0), visited(w * h, 0), refined(w * h, 0);
    auto at = [&](S32 x, S32 y, S32 fromY) -> S32 {
        // Significance sign of (x, y) as seen from row fromY: 0, +1, -1.
        if (x < 0 || y < 0 || x >= (S32)w || y >= (S32)h)
            return 0;
        // In causal mode a row of the next stripe counts as insignificant: row 3 does not see row
        // 4, while row 4 still sees row 3.
        if (bCausal && y > fromY && y / 4 != fromY / 4)
            return 0;
        if (!sig[y * w + x])
            return 0;
        return v[y * w + x] < 0 ? -1 : 1;
    };
    auto zc = [&](S32 x, S32 y) -> U32 {
        // Horizontal neighbours decide first, then vertical, then diagonal ones. One horizontal,
        // no vertical and two diagonal neighbours give 7. The result 1 means no significant
        // neighbour at all, which anyNeighbour relies on; 0 is left for the run context.
        const U32 hh = (at(x - 1, y, y) != 0) + (at(x + 1, y, y) != 0);
        const U32 vv = (at(x, y - 1, y) != 0) + (at(x, y + 1, y) != 0);
        const U32 dd = (at(x - 1, y - 1, y) != 0) + (at(x + 1, y - 1, y) != 0) + (at(x - 1, y + 1, y) != 0) +
                       (at(x + 1, y + 1, y) != 0);
        if (hh == 2)
            return 9;
        if (hh == 1)
            return vv >= 1 ? 8 : dd >= 1 ? 7 : 6;
        if (vv == 2)
            return 5;
        if (vv == 1)
            return 4;
        return dd >= 2 ? 3 : dd == 1 ? 2 : 1;
    };
    auto anyNeighbour = [&](S32 x, S32 y) { return zc(x, y) != 1; };
    MQ_ENCODER mq;
    RAW_WRITER raw;
    bool bRaw = false;
    CODED_BLOCK out;
    auto sign = [&](S32 x, S32 y) {
        const S32 hc = std::max(-1, std::min(1, at(x - 1, y, y) + at(x + 1, y, y)));
        const S32 vc = std::max(-1, std::min(1, at(x, y - 1, y) + at(x, y + 1, y)));
        static const U32 ctx[3][3] = {{14, 13, 12}, {11, 10, 11}, {12, 13, 14}}; // [1 - h][1 - v]
        // The neighbours predict the sign and the coder gets only whether the prediction failed.
        // With just a negative left neighbour, hc is -1 and vc 0: context 13, flip 1, so a
        // negative sample is coded as 0. Raw segments carry the sign itself.
        const U32 flip = (hc == -1 || (hc == 0 && vc == -1)) ? 1 : 0;
        const U32 s = v[y * w + x] < 0 ? 1 : 0;
        if (bRaw)
            raw.put(s);
        else
            mq.encode(ctx[1 - hc][1 - vc], s ^ flip);
    };
    auto bitOf = [&](S32 x, S32 y, U32 p) { return (U32)(std::abs(v[y * w + x]) >> p) & 1; };
    auto code = [&](U32 cx, U32 b) {
        if (bRaw)
            raw.put(b);
        else
            mq.encode(cx, b);
    };
    // Segment bookkeeping: a segment ends at the end of pass k when the next
    // pass starts a new one.
    auto startsSegment = [&](U32 k) {
        if (bTerm)
            return true;
        // The passes run cleanup, then significance, refinement, cleanup for each further plane,
        // so pass 10 is a significance pass. Bypass segments therefore cover passes 0-9, 10-11
        // (raw), 12 (MQ), 13-14 (raw) and so on.
        if (bBypass)
            return k == 0 || (k >= 10 && (k - 10) % 3 != 1);
        return k == 0;
    };
    auto isRaw = [&](U32 k) { return bBypass && k >= 10 && (k - 10) % 3 != 2; };
    auto endSegment = [&]() {
        // Needs the entry that the pass loop pushed to passEnds for the current pass; that entry
        // changes from 0 to the total so far.
        std::vector<U8> seg = bRaw ? raw.flush() : mq.flush();
        out.segments.push_back((U32)seg.size());
        out.bytes.insert(out.bytes.end(), seg.begin(), seg.end());
        out.passEnds.back() = (U32)out.bytes.size();
    };
    U32 k = 0;
    // The top plane has a cleanup pass only: 3 planes make 7 passes. P 0 is handled apart because
    // 3 * P - 2 would wrap.
    const U32 u32Total = P == 0 ? 0 : 3 * P - 2;
    for (S32 p = (S32)P - 1; p >= 0; --p) {
        for (U32 type = (p == (S32)P - 1 ? 2 : 0); type < 3; ++type, ++k) {
            if (startsSegment(k)) {
                bRaw = isRaw(k);
                raw = RAW_WRITER();
                mq.start();
            }
            out.passEnds.push_back(0);
            for (U32 y0 = 0; y0 < h; y0 += 4) {
                for (U32 x = 0; x < w; ++x) {
                    U32 j = 0;
                    // Run mode needs a full stripe column of four rows; a shorter stripe at the
                    // bottom is coded sample by sample.
                    if (type == 2 && y0 + 4 <= h) {
                        bool bRun = true;
                        for (U32 r = 0; r < 4; ++r) {
                            const U32 y = y0 + r;
                            bRun = bRun && !sig[y * w + x] && !visited[y * w + x] && !anyNeighbour(x, y);
                        }
                        if (bRun) {
                            U32 first = 4;
                            for (U32 r = 0; r < 4 && first == 4; ++r)
                                if (bitOf(x, y0 + r, p))
                                    first = r;
                            mq.encode(0, first < 4);
                            if (first == 4)
                                continue;
                            // The row of the first 1 bit goes out as two bits, high one first: row
                            // 2 is 1, 0. That sample's own bit is thereby known, so just its sign
                            // follows and the loop below resumes one row further down.
                            mq.encode(18, first >> 1);
                            mq.encode(18, first & 1);
                            sign(x, y0 + first);
                            sig[(y0 + first) * w + x] = 1;
                            j = first + 1;
                        }
                    }
                    for (; j < 4 && y0 + j < h; ++j) {
                        const U32 y = y0 + j, i = y * w + x;
                        if (type == 0) {
                            if (sig[i] || !anyNeighbour(x, y))
                                continue;
                            code(zc(x, y), bitOf(x, y, p));
                            // Set for a 0 bit too, so that neither of the two later passes codes
                            // this sample again in this plane. sig changes at once, so samples
                            // later in the same pass already see it.
                            visited[i] = 1;
                            if (bitOf(x, y, p)) {
                                sign(x, y);
                                sig[i] = 1;
                            }
                        } else if (type == 1) {
                            if (!sig[i] || visited[i])
                                continue;
                            code(refined[i] ? 17 : anyNeighbour(x, y) ? 16 : 15, bitOf(x, y, p));
                            refined[i] = 1;
                        } else {
                            if (sig[i] || visited[i])
                                continue;
                            mq.encode(zc(x, y), bitOf(x, y, p));
                            if (bitOf(x, y, p)) {
                                sign(x, y);
                                sig[i] = 1;
                            }
                        }
                    }
                }
            }
            if (type == 2) {
                std::fill(visited.begin(), visited.end(), 0);
                if (u8Style & ST_SEGMENTATION)
                    for (U32 b : {1u, 0u, 1u, 0u})
                        mq.encode(18, b);
            }
            // Comes after the segmentation symbols, which still use the adapted context 18. Doing
            // it before endSegment is harmless, as flush uses no context.
            if (u8Style & ST_RESET)
                mq.resetContexts();
            // The first test closes the last segment, for which no following pass would start a
            // new one.
            if (k + 1 == u32Total || startsSegment(k + 1))
                endSegment();
        }
    }
    out.u32Passes = k;
    return out;
}

} // namespace jt
