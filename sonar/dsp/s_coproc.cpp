// Transmit sequences for the sonar coprocessor (see the header).
//
// A builder places each argument group into a pulse of the kind its beam
// needs (mode, output and duty cycle follow from the kind), fills the
// receiver settings of each sequence and writes the sequences into the
// block. Sequences share u16Samples when two groups listen together: the
// longer listening wins. Every sequence records 50 noise samples first, at
// one sample every 26 us.
#include "sonar/dsp/s_coproc.h"

#include "sonar/dsp/s_types.h"

namespace {

// Offsets inside a TX_PULSE.
constexpr U32 PULSE_FREQ = 0;
// The frequency takes bytes 0 and 1, so the single-byte fields start here and a pulse ends after
// byte 6.
constexpr U32 PULSE_CYCLES = 2;
constexpr U32 PULSE_MODE = 3;
constexpr U32 PULSE_OUTPUT = 4;
constexpr U32 PULSE_DUTY = 5;
constexpr U32 PULSE_DELAY = 6;
// Offsets inside a TX_SEQUENCE.
constexpr U32 SEQ_POWER0 = 21;
// Each power is a four-byte word, at 21 to 24 and 25 to 28. The pulses lie before byte 21, so
// TX_PULSES * TX_PULSE_BYTES must not exceed 21.
constexpr U32 SEQ_POWER1 = 25;
constexpr U32 SEQ_TX0_LEVEL = 29;
constexpr U32 SEQ_TX1_LEVEL = 30;
constexpr U32 SEQ_PING_RATE = 31;
constexpr U32 SEQ_SAMPLE_RATE = 32;
constexpr U32 SEQ_SAMPLES = 33;
// The sample counts are two bytes each, at 33 and 35, which is why these offsets step by two.
constexpr U32 SEQ_NOISE_SAMPLES = 35;
constexpr U32 SEQ_RX_FREQUENCY = 37;
constexpr U32 SEQ_BANDWIDTH = 38;
constexpr U32 SEQ_RX_ENABLE = 39;
constexpr U32 SEQ_TX_FAIL = 40;

constexpr U8 SAMPLE_PERIOD_US = 26;
constexpr U16 NOISE_SAMPLES = 50;
// A receiver's bandwidth is two bits wide. Builders shift it by 0, 2 or 4 for receivers 1, 2 and
// 3, and the mask stops a larger value from spilling into the next receiver's field.
constexpr U8 BANDWIDTH_MASK = 0x03;

// Receiver enable masks (a clear bit enables a receiver, as the ping task
// reads them) and codes.
constexpr U8 RX_ENABLE_RECEIVER1 = 0xFD;
// Clears bits 1 and 3. The masks that join receivers 2 and 3 clear bit 2 instead of bit 3, so
// masks cannot be combined with AND: 0xF5 & 0xED is 0xE5, not the 0xE9 used for all three.
constexpr U8 RX_ENABLE_RECEIVERS_1_2 = 0xF5;
constexpr U8 RX_ENABLE_RECEIVERS_1_3 = 0xED;
constexpr U8 RX_ENABLE_RECEIVERS_1_2_3 = 0xE9;
constexpr U8 RX_ENABLE_RECEIVER3 = 0xEF;
constexpr U8 RX_ENABLE_RECEIVERS_2_3 = 0xEB;
// The low two bits of a receiver code belong to receiver 1; bits 2 and 3 carry the choice for the
// other receivers. This lets the builders OR a 2D code with an imaging code.
constexpr U8 RX_CODE_200KHZ = 0x03;
constexpr U8 RX_CODE_455KHZ_DOWN = 0x08;

// The short-transmit sequence: 400 kHz, one cycle, listening to 20 m.
constexpr U16 SHORT_TX_KHZ = 400;
constexpr U8 SHORT_TX_CYCLES = 1;
// Divided by the speed of sound in m/s this gives the echo time in microseconds: 40 m x 1000000 =
// 40000000.
constexpr U32 SHORT_TX_TWO_WAY_US_TIMES_SPEED = 40000000; // 20 m out and back, in us x m/s

// The kind decides mode, output and duty cycle in vKindPulse; the group supplies frequency and
// cycles.
typedef enum { PULSE_2D, PULSE_455_DOWN, PULSE_DOWN_IMAGING, PULSE_SIDE_IMAGING, PULSE_SHORT_TX } PULSE_KIND;

// The two receiver settings of the short-transmit sequence.
typedef enum { SHORT_TX_NONE, SHORT_TX_RECEIVER2, SHORT_TX_200KHZ } SHORT_TX_VARIANT;

// The builders fill this with positional braces, so the field order is part of the contract:
// cycles, power, bandwidth, samples, frequency. Some public functions take their arguments in
// another order and rearrange them in the braces.
struct Group {
    U8 cycles;
    TXPOWER power;
    U8 bandwidth;
    U16 samples;
    U16 freq;
};

// Sequences are collected here first and written to the block by vWrite. Slots below n are filled.
// The largest builds add three, two main ones and a short transmit, so the capacity must be at
// least that.
struct Sequences {
    TX_SEQUENCE seq[MULTI_TX_MAX_SEQUENCES];
    U32 n = 0;
};

// Writes the low byte first whatever the host's byte order: 400 (0x0190) becomes 0x90, 0x01.
void vPutU16(U8* p, U16 v)
{
    p[0] = (U8)v;
    p[1] = (U8)(v >> 8);
}

void vPutU32(U8* p, U32 v)
{
    for (U32 i = 0; i < 4; ++i)
        p[i] = (U8)(v >> (8 * i));
}

U16 u16Get(const U8* p)
{
    return (U16)(p[0] | p[1] << 8);
}

U32 u32Get(const U8* p)
{
    // Each byte is widened to U32 before shifting, so a top byte of 0x80 or more does not shift
    // into the sign bit of an int.
    return (U32)p[0] | (U32)p[1] << 8 | (U32)p[2] << 16 | (U32)p[3] << 24;
}

U8 u8Bw(const Group& g)
{
    return g.bandwidth & BANDWIDTH_MASK;
}

// Two groups in one sequence share a single sample count. Taking the larger keeps the deeper
// listener from being cut short: 800 and 1500 give 1500.
U16 u16Longer(const Group& a, const Group& b)
{
    return a.samples > b.samples ? a.samples : b.samples;
}

// Receiver codes by the group's frequency in kHz.
U8 u8Code2D(U16 f)
{
    // Up to 59 kHz gives 0, 60 to 150 gives 2 and anything above gives 3, all within receiver 1's
    // two bits.
    return f <= 59 ? 0x00 : f <= 150 ? 0x02 : 0x03;
}

U8 u8CodeLF(U16 f)
{
    // Splits at the same 59 kHz as u8Code2D but has no 200 kHz case, so 50 gives 0 and 83 gives 2.
    return f > 59 ? 0x02 : 0x00;
}

U8 u8CodeSideImaging(U16 f)
{
    // The result touches bits 2 and 3 and leaves the low two free for a 2D code: 455 kHz gives
    // 0x08 and 800 kHz gives 0x0C.
    return f < 400 ? 0x00 : f < 700 ? 0x08 : 0x0C;
}

U8 u8CodeDownImaging(U16 f)
{
    // Bit 2 alone marks 700 kHz and above; below that the code is 0, so 455 kHz adds nothing to a
    // code it is ORed with.
    return f < 700 ? 0x00 : 0x04;
}

// Sets each field that the pulse encoder writes, so a second call on the same pulse fully replaces
// the first. Two builders depend on this to override what vKindPulse chose.
void vSetTxPulse(TX_PULSE* pPulse, U16 u16Freq, U8 u8Cycles, TXMODE eMode, U8 u8Output, BOOLEAN bFiftyPercentDutyCycle)
{
    pPulse->u16TxFreq = u16Freq;
    pPulse->u8TxCycles = u8Cycles;
    pPulse->eTxMode = eMode;
    pPulse->u8TxOutput = u8Output;
    pPulse->u8DutyCycle = bFiftyPercentDutyCycle ? 50 : 65;
    pPulse->u8Delay = 0;
}

void vKindPulse(TX_PULSE* pPulse, PULSE_KIND eKind, const Group& g)
{
    // The 2D kind is timer driven at 50 percent duty; the other kinds use DMA. The two imaging
    // kinds also drop to the 65 setting and differ from each other in output, 4 for down and 6 for
    // side.
    switch (eKind) {
    case PULSE_2D:
        vSetTxPulse(pPulse, g.freq, g.cycles, TXMODE_TIMER, 1, TRUE);
        break;
    case PULSE_455_DOWN:
    case PULSE_SHORT_TX:
        vSetTxPulse(pPulse, g.freq, g.cycles, TXMODE_DMA, 1, TRUE);
        break;
    case PULSE_DOWN_IMAGING:
        vSetTxPulse(pPulse, g.freq, g.cycles, TXMODE_DMA, 4, FALSE);
        break;
    case PULSE_SIDE_IMAGING:
        vSetTxPulse(pPulse, g.freq, g.cycles, TXMODE_DMA, 6, FALSE);
        break;
    }
}

// A new sequence with unused pulses and the settings every sequence shares.
TX_SEQUENCE& seqAdd(Sequences& s)
{
    // There is no bounds check, so a builder must not add more than MULTI_TX_MAX_SEQUENCES. The
    // returned reference points into the fixed array, so it stays valid while s lives, even after
    // further additions.
    TX_SEQUENCE& q = s.seq[s.n++];
    q = TX_SEQUENCE{};
    // Unused pulses get mode NONE and zero cycles but still a duty cycle of 50, so the bytes
    // written for an idle pulse are the same in each build.
    for (TX_PULSE& p : q.TxPulse)
        vSetTxPulse(&p, 0, 0, TXMODE_NONE, 0, TRUE);
    q.u8PingRate = 0;
    q.u8SampleRate = SAMPLE_PERIOD_US;
    q.u16NoiseSamples = NOISE_SAMPLES;
    return q;
}

// One sequence of one group.
TX_SEQUENCE& seqSingle(Sequences& s, PULSE_KIND eKind, const Group& g, U8 u8Code, U8 u8Bandwidth, U8 u8Enable)
{
    TX_SEQUENCE& q = seqAdd(s);
    vKindPulse(&q.TxPulse[0], eKind, g);
    // Both power words take the group's power although a single pulse is in use. A builder that
    // needs another value in the second word must change it after this call.
    q.eTxPower0 = q.eTxPower1 = g.power;
    q.u16Samples = g.samples;
    q.bRxFrequency = u8Code;
    q.bBandwidth = u8Bandwidth;
    q.bRxEnable = u8Enable;
    return q;
}

// One sequence of two groups: pulse 0 from a, pulse 1 from b.
TX_SEQUENCE& seqPair(Sequences& s, PULSE_KIND eKindA, const Group& a, PULSE_KIND eKindB, const Group& b,
                     const Group& power0, const Group& power1, U8 u8Code, U8 u8Bandwidth, U8 u8Enable)
{
    TX_SEQUENCE& q = seqAdd(s);
    vKindPulse(&q.TxPulse[0], eKindA, a);
    vKindPulse(&q.TxPulse[1], eKindB, b);
    q.eTxPower0 = power0.power;
    q.eTxPower1 = power1.power;
    q.u16Samples = u16Longer(a, b);
    q.bRxFrequency = u8Code;
    q.bBandwidth = u8Bandwidth;
    q.bRxEnable = u8Enable;
    return q;
}

// Writes the fields a builder owns; the level bytes and bTxFail keep what
// the block held.
void vPutBuiltSequence(const TX_SEQUENCE& q, U8* p)
{
    // The pulses go out back to back from offset 0, including idle ones, so a pulse left from an
    // earlier build in the same block is overwritten.
    for (U32 i = 0; i < TX_PULSES; ++i)
        S_COPROC_vEncodeTxPulse(&q.TxPulse[i], p + i * TX_PULSE_BYTES);
    vPutU32(p + SEQ_POWER0, q.eTxPower0);
    vPutU32(p + SEQ_POWER1, q.eTxPower1);
    p[SEQ_PING_RATE] = q.u8PingRate;
    p[SEQ_SAMPLE_RATE] = q.u8SampleRate;
    vPutU16(p + SEQ_SAMPLES, q.u16Samples);
    vPutU16(p + SEQ_NOISE_SAMPLES, q.u16NoiseSamples);
    p[SEQ_RX_FREQUENCY] = q.bRxFrequency;
    p[SEQ_BANDWIDTH] = q.bBandwidth;
    p[SEQ_RX_ENABLE] = q.bRxEnable;
}

// Silences the main sequences when asked, appends the short-transmit
// sequence when asked, and writes everything with the count.
void vWrite(U8* pMultiTxLE, Sequences& s, BOOLEAN bNoTransmit, SHORT_TX_VARIANT eShort, BOOLEAN bEnableShortTransmit)
{
    // Only the mode is cleared: frequency, cycles and receiver settings stay, so the sequence
    // still listens. This runs before the short transmit is appended, which therefore still
    // transmits when bNoTransmit is set.
    if (bNoTransmit)
        for (U32 i = 0; i < s.n; ++i)
            for (TX_PULSE& p : s.seq[i].TxPulse)
                p.eTxMode = TXMODE_NONE;
    if (eShort != SHORT_TX_NONE && bEnableShortTransmit) {
        // Adding 13, half the sample period, rounds to the nearest sample. At 1463 m/s: 40000000 /
        // 1463 = 27341 us, then (27341 + 13) / 26 = 1052 samples. The speed must not be zero. The
        // group's bandwidth of 0 is not used, as each call below passes its own.
        const Group g = {SHORT_TX_CYCLES, TXPOWER_LOW, 0,
                         (U16)((SHORT_TX_TWO_WAY_US_TIMES_SPEED / g_u32SpeedOfSoundInWater + 13) / SAMPLE_PERIOD_US),
                         SHORT_TX_KHZ};
        // Both variants ask for bandwidth 3, placed in the field of the receiver that listens:
        // 0x0C is 3 shifted into receiver 2's bits, 0x03 is receiver 1's.
        if (eShort == SHORT_TX_RECEIVER2)
            seqSingle(s, PULSE_SHORT_TX, g, 0x00, 0x0C, RX_ENABLE_RECEIVERS_1_2);
        else
            seqSingle(s, PULSE_SHORT_TX, g, RX_CODE_200KHZ, 0x03, RX_ENABLE_RECEIVER1);
    }
    // Slots from s.n onward keep whatever the block held, so a reader must go by the count and not
    // by the contents of the slots.
    for (U32 i = 0; i < s.n; ++i)
        vPutBuiltSequence(s.seq[i], pMultiTxLE + i * TX_SEQUENCE_BYTES);
    pMultiTxLE[MULTI_TX_COUNT_OFFSET] = (U8)s.n;
}

void vSingleDown(U8* pMultiTxLE, const Group& g, U8 u8Receiver, BOOLEAN bNoTransmit, SHORT_TX_VARIANT eShort,
                 BOOLEAN bEnableShortTransmit)
{
    // With a receiver chosen, a 200 kHz ping takes the second receiver's
    // code and bandwidth fields.
    const bool bSecond = u8Receiver != 0 && g.freq > 150;
    Sequences s;
    // With bandwidth 2 at 200 kHz, receiver 0 gives code 0x03, bandwidth 0x02 and mask 0xFD. A
    // non-zero receiver gives code 0x00, bandwidth 0x08 and mask 0xF5. At 150 kHz or less the
    // receiver choice has no effect.
    seqSingle(s, PULSE_2D, g, bSecond ? 0x00 : u8Code2D(g.freq), bSecond ? (U8)(u8Bw(g) << 2) : u8Bw(g),
              bSecond ? RX_ENABLE_RECEIVERS_1_2 : RX_ENABLE_RECEIVER1);
    vWrite(pMultiTxLE, s, bNoTransmit, eShort, bEnableShortTransmit);
}

void v200kHz(U8* pMultiTxLE, const Group& g200, BOOLEAN bNoTransmit, SHORT_TX_VARIANT eShort,
             BOOLEAN bEnableShortTransmit)
{
    Sequences s;
    // The code is fixed at 0x03 and does not follow g200.freq, unlike vSingleDown, which derives
    // it.
    seqSingle(s, PULSE_2D, g200, RX_CODE_200KHZ, u8Bw(g200), RX_ENABLE_RECEIVER1);
    vWrite(pMultiTxLE, s, bNoTransmit, eShort, bEnableShortTransmit);
}

void v200kHzParLF(U8* pMultiTxLE, const Group& g200, const Group& gLF, BOOLEAN bNoTransmit, SHORT_TX_VARIANT eShort,
                  BOOLEAN bEnableShortTransmit)
{
    Sequences s;
    // The low-frequency group takes pulse 0, power 0 and receiver 1's bandwidth bits; the 200 kHz
    // group takes pulse 1, power 1 and receiver 2's. Bandwidths of 1 for 200 kHz and 2 for LF pack
    // to 1 << 2 | 2 = 0x06.
    seqPair(s, PULSE_2D, gLF, PULSE_2D, g200, gLF, g200, u8CodeLF(gLF.freq), (U8)(u8Bw(g200) << 2 | u8Bw(gLF)),
            RX_ENABLE_RECEIVERS_1_2);
    vWrite(pMultiTxLE, s, bNoTransmit, eShort, bEnableShortTransmit);
}

// Appends to s without writing the block, so callers can chain it with others; the order of the
// calls is the order of the slots.
void vLFSequence(Sequences& s, const Group& gLF)
{
    seqSingle(s, PULSE_2D, gLF, u8CodeLF(gLF.freq), u8Bw(gLF), RX_ENABLE_RECEIVER1);
}

void v200kHzSequence(Sequences& s, const Group& g200)
{
    seqSingle(s, PULSE_2D, g200, RX_CODE_200KHZ, u8Bw(g200), RX_ENABLE_RECEIVER1);
}

void vParKVSequence(Sequences& s, const Group& g200, const Group& gKV)
{
    // The imaging pulse is pulse 0, yet power 0 is the 200 kHz group's and power 1 the imaging
    // group's. At 800 kHz the code is 0x03 | 0x04 = 0x07, and bandwidths of 2 for imaging and 1
    // for 200 kHz pack to 0x21.
    seqPair(s, PULSE_DOWN_IMAGING, gKV, PULSE_2D, g200, g200, gKV, (U8)(RX_CODE_200KHZ | u8CodeDownImaging(gKV.freq)),
            (U8)(u8Bw(gKV) << 4 | u8Bw(g200)), RX_ENABLE_RECEIVERS_1_3);
}

// Side imaging beside a 2D beam (the 200 kHz one or the low-frequency one).
void vParHFSequence(Sequences& s, const Group& g2D, U8 u8Code2D, const Group& gHF)
{
    // The imaging bandwidth goes in twice, for receivers 2 and 3, with the 2D one below it: 1 and
    // 2 give 0x10 | 0x04 | 0x02 = 0x16. Power 0 is again the 2D group's although its pulse is
    // second.
    seqPair(s, PULSE_SIDE_IMAGING, gHF, PULSE_2D, g2D, g2D, gHF, (U8)(u8CodeSideImaging(gHF.freq) | u8Code2D),
            (U8)(u8Bw(gHF) << 4 | u8Bw(gHF) << 2 | u8Bw(g2D)), RX_ENABLE_RECEIVERS_1_2_3);
}

// A second sequence that keeps the first one's down-imaging power.
void vWithKVPower(TX_SEQUENCE& q, const Group& gKV)
{
    // Must follow seqSingle, which has just put the sequence's own power in both words, and
    // precede vWrite, which copies them out.
    q.eTxPower1 = gKV.power;
}

} // namespace

// Atomic, so another thread may change it while a sequence is being built. Here it affects just
// the listening length of the appended short transmit, worked out anew in each vWrite that adds
// one.
std::atomic<U32> g_u32SpeedOfSoundInWater{1463};

void S_COPROC_vEncodeTxPulse(const TX_PULSE* pPulse, U8* pau8Out)
{
    vPutU16(pau8Out + PULSE_FREQ, pPulse->u16TxFreq);
    pau8Out[PULSE_CYCLES] = pPulse->u8TxCycles;
    // The mode is stored as one byte, whatever the size of TXMODE in memory.
    pau8Out[PULSE_MODE] = pPulse->eTxMode;
    pau8Out[PULSE_OUTPUT] = pPulse->u8TxOutput;
    pau8Out[PULSE_DUTY] = pPulse->u8DutyCycle;
    pau8Out[PULSE_DELAY] = pPulse->u8Delay;
}

void S_COPROC_vDecodeTxPulse(const U8* pau8In, TX_PULSE* pPulse)
{
    pPulse->u16TxFreq = u16Get(pau8In + PULSE_FREQ);
    pPulse->u8TxCycles = pau8In[PULSE_CYCLES];
    // The byte is cast without a range check, so a value outside the named modes is carried
    // through unchanged.
    pPulse->eTxMode = (TXMODE)pau8In[PULSE_MODE];
    pPulse->u8TxOutput = pau8In[PULSE_OUTPUT];
    pPulse->u8DutyCycle = pau8In[PULSE_DUTY];
    pPulse->u8Delay = pau8In[PULSE_DELAY];
}

// Adds the three bytes that vPutBuiltSequence leaves alone, so unlike a builder this replaces the
// whole record, including the levels and the fail flag.
void S_COPROC_vEncodeTxSequence(const TX_SEQUENCE* pSequence, U8* pau8Out)
{
    vPutBuiltSequence(*pSequence, pau8Out);
    pau8Out[SEQ_TX0_LEVEL] = pSequence->u8Tx0Level;
    pau8Out[SEQ_TX1_LEVEL] = pSequence->u8Tx1Level;
    pau8Out[SEQ_TX_FAIL] = pSequence->bTxFail;
}

// The inverse of the sequence encoder, field by field at the same offsets. A layout change has to
// be made in both directions.
void S_COPROC_vDecodeTxSequence(const U8* pau8In, TX_SEQUENCE* pSequence)
{
    for (U32 i = 0; i < TX_PULSES; ++i)
        S_COPROC_vDecodeTxPulse(pau8In + i * TX_PULSE_BYTES, &pSequence->TxPulse[i]);
    pSequence->eTxPower0 = u32Get(pau8In + SEQ_POWER0);
    pSequence->eTxPower1 = u32Get(pau8In + SEQ_POWER1);
    pSequence->u8Tx0Level = pau8In[SEQ_TX0_LEVEL];
    pSequence->u8Tx1Level = pau8In[SEQ_TX1_LEVEL];
    pSequence->u8PingRate = pau8In[SEQ_PING_RATE];
    pSequence->u8SampleRate = pau8In[SEQ_SAMPLE_RATE];
    pSequence->u16Samples = u16Get(pau8In + SEQ_SAMPLES);
    pSequence->u16NoiseSamples = u16Get(pau8In + SEQ_NOISE_SAMPLES);
    pSequence->bRxFrequency = pau8In[SEQ_RX_FREQUENCY];
    pSequence->bBandwidth = pau8In[SEQ_BANDWIDTH];
    pSequence->bRxEnable = pau8In[SEQ_RX_ENABLE];
    pSequence->bTxFail = pau8In[SEQ_TX_FAIL];
}

// Writes all the slots whatever the count says, so unused ones in pMultiTx must hold initialised
// values. vWrite, by contrast, stops at the count.
void S_COPROC_vEncodeMultiTx(const MULTI_TX* pMultiTx, U8* pau8Out)
{
    for (U32 i = 0; i < MULTI_TX_MAX_SEQUENCES; ++i)
        S_COPROC_vEncodeTxSequence(&pMultiTx->MultiSonar[i], pau8Out + i * TX_SEQUENCE_BYTES);
    pau8Out[MULTI_TX_COUNT_OFFSET] = pMultiTx->u8NumberOfSequences;
}

void S_COPROC_vDecodeMultiTx(const U8* pau8In, MULTI_TX* pMultiTx)
{
    for (U32 i = 0; i < MULTI_TX_MAX_SEQUENCES; ++i)
        S_COPROC_vDecodeTxSequence(pau8In + i * TX_SEQUENCE_BYTES, &pMultiTx->MultiSonar[i]);
    // The count is taken as stored and does not limit how many slots are decoded above.
    pMultiTx->u8NumberOfSequences = pau8In[MULTI_TX_COUNT_OFFSET];
}

// A plain structure copy with no byte swapping: fields in memory are in host order, and the encode
// and decode functions handle the byte order of the block. Passing the same pointer twice does
// nothing.
void S_COPROC_vCopyAndConvertEndianTxSequence(const TX_SEQUENCE* pSrc, TX_SEQUENCE* pDest)
{
    if (pSrc == pDest)
        return;
    *pDest = *pSrc;
}

// Packs three receiver choices into one code. Receiver 1 owns the low two bits, while receivers 2
// and 3 both act on bits 2 and 3. For 200, 455 and 800 kHz on receivers 1, 2 and 3 the code goes
// 0x03, 0x0B, 0x0F.
U8 S_COPROC_u8SetRxFrequencies(RXFREQ eR3Freq, RXFREQ eR2Freq, RXFREQ eR1Freq)
{
    constexpr U8 BIT2 = 0x04;
    constexpr U8 BIT3 = 0x08;
    U8 u8Code = eR1Freq == RXFREQ_83KHZ ? 2 : eR1Freq == RXFREQ_200KHZ ? 3 : 0;
    switch (eR2Freq) {
    case RXFREQ_200KHZ:
        u8Code &= (U8)~BIT3;
        break;
    case RXFREQ_260KHZ:
        u8Code &= (U8) ~(BIT2 | BIT3);
        break;
    case RXFREQ_455KHZ:
        u8Code = (U8)((u8Code & ~BIT2) | BIT3);
        break;
    case RXFREQ_800KHZ:
        u8Code |= BIT2 | BIT3;
        break;
    default:
        break;
    }
    // Applied after receiver 2, so receiver 3 has the last word on shared bits: 800 kHz on
    // receiver 2 sets both, then 455 kHz here clears bit 2, and 260 kHz clears both. Other values
    // leave receiver 2's choice standing.
    switch (eR3Freq) {
    case RXFREQ_455KHZ:
        u8Code &= (U8)~BIT2;
        break;
    case RXFREQ_800KHZ:
        u8Code |= BIT2;
        break;
    case RXFREQ_260KHZ:
        u8Code &= (U8) ~(BIT2 | BIT3);
        break;
    default:
        break;
    }
    return u8Code;
}

void S_COPROC_vBuildTxSequenceForSingleDown(U8* pMultiTxLE, U8 u8Cycles, TXPOWER ePower, U8 u8Bandwidth,
                                            U16 u16Samples, U16 u16Freq, U8 u8Receiver, BOOLEAN bNoTransmit,
                                            U8 u8BBTxPower)
{
    (void)u8BBTxPower;
    vSingleDown(pMultiTxLE, {u8Cycles, ePower, u8Bandwidth, u16Samples, u16Freq}, u8Receiver, bNoTransmit,
                SHORT_TX_NONE, FALSE);
}

void S_COPROC_vBuildTxSequenceForSingleDownAltShortTransmit(U8* pMultiTxLE, U8 u8Cycles, TXPOWER ePower,
                                                            U8 u8Bandwidth, U16 u16Samples, U16 u16Freq,
                                                            U8 u8Receiver, BOOLEAN bNoTransmit, U8 u8BBTxPower,
                                                            BOOLEAN bEnableShortTransmit)
{
    (void)u8BBTxPower;
    // The short transmit listens on receiver 2. When enabled, the block holds two sequences, the
    // main one in slot 0.
    vSingleDown(pMultiTxLE, {u8Cycles, ePower, u8Bandwidth, u16Samples, u16Freq}, u8Receiver, bNoTransmit,
                SHORT_TX_RECEIVER2, bEnableShortTransmit);
}

// Uses the caller's frequency, cycles and length, not the fixed 400 kHz settings that vWrite
// appends. It has no silent option, so the pulse keeps its DMA mode.
void S_COPROC_vBuildTxSequenceForShortTransmit(U8* pMultiTxLE, U8 u8Cycles, TXPOWER ePower, U8 u8Bandwidth,
                                               U16 u16Samples, U16 u16Freq)
{
    const Group g = {u8Cycles, ePower, u8Bandwidth, u16Samples, u16Freq};
    Sequences s;
    seqSingle(s, PULSE_SHORT_TX, g, RX_CODE_200KHZ, u8Bw(g), RX_ENABLE_RECEIVER1);
    vWrite(pMultiTxLE, s, FALSE, SHORT_TX_NONE, FALSE);
}

void S_COPROC_vBuildTxSequenceForKVSonarTest(U8* pMultiTxLE, U8 u8Cycles, TXPOWER ePower, U8 u8Bandwidth,
                                             U16 u16Samples, U16 u16Freq, U8 u8Receiver, BOOLEAN bNoTransmit,
                                             U8 u8TxOutput)
{
    const Group g = {u8Cycles, ePower, u8Bandwidth, u16Samples, u16Freq};
    Sequences s;
    // The receiver settings are zero here because each branch below fills all three. The 2D kind
    // is temporary too, replaced on the next statement.
    TX_SEQUENCE& q = seqSingle(s, PULSE_2D, g, 0, 0, 0);
    // Up to 200 kHz the pulse is timer driven, above it DMA. The 65 duty setting needs both a
    // higher frequency and output 4: 455 kHz on output 4 gets 65, while 200 kHz on output 4 gets
    // 50.
    vSetTxPulse(&q.TxPulse[0], u16Freq, u8Cycles, u16Freq <= 200 ? TXMODE_TIMER : TXMODE_DMA, u8TxOutput,
                !(u16Freq > 200 && u8TxOutput == 4));
    // Receiver numbers count from zero here, and the bandwidth moves up two bits for each.
    // Anything other than 0 or 1 is handled as the third receiver.
    if (u8Receiver == 0) {
        q.bRxFrequency = u8Code2D(u16Freq);
        q.bBandwidth = u8Bw(g);
        q.bRxEnable = RX_ENABLE_RECEIVERS_1_2;
    } else if (u8Receiver == 1) {
        // 300 kHz and below gives 0x00, 301 to 500 gives 0x08 and above 500 gives 0x0C, limits
        // that differ from those of u8CodeSideImaging.
        q.bRxFrequency = u16Freq > 500 ? 0x0C : u16Freq < 301 ? 0x00 : 0x08;
        q.bBandwidth = (U8)(u8Bw(g) << 2);
        q.bRxEnable = RX_ENABLE_RECEIVERS_1_2;
    } else {
        q.bRxFrequency = u16Freq < 501 ? 0x00 : 0x04;
        q.bBandwidth = (U8)(u8Bw(g) << 4);
        q.bRxEnable = RX_ENABLE_RECEIVERS_1_3;
    }
    // Comes last because q refers into s, and because the silencing has to act on the mode chosen
    // above.
    vWrite(pMultiTxLE, s, bNoTransmit, SHORT_TX_NONE, FALSE);
}

void S_COPROC_vBuildTxSequence200kHz(U8* pMultiTxLE, U8 u8Cycles200, TXPOWER ePower200, U8 u8Bandwidth200,
                                     U16 u16Samples200, U16 u16Freq200, BOOLEAN bNoTransmit)
{
    v200kHz(pMultiTxLE, {u8Cycles200, ePower200, u8Bandwidth200, u16Samples200, u16Freq200}, bNoTransmit,
            SHORT_TX_NONE, FALSE);
}

void S_COPROC_vBuildTxSequence200kHzAltShortTransmit(U8* pMultiTxLE, U8 u8Cycles200, TXPOWER ePower200,
                                                     U8 u8Bandwidth200, U16 u16Samples200, U16 u16Freq200,
                                                     BOOLEAN bNoTransmit, BOOLEAN bEnableShortTransmit)
{
    // The main ping uses receiver 1, and so does this short-transmit variant, with code 0x03 in
    // both.
    v200kHz(pMultiTxLE, {u8Cycles200, ePower200, u8Bandwidth200, u16Samples200, u16Freq200}, bNoTransmit,
            SHORT_TX_200KHZ, bEnableShortTransmit);
}

void S_COPROC_vBuildTxSequence200kHzParLF(U8* pMultiTxLE, U8 u8Cycles200, U8 u8Bandwidth200, U16 u16Samples200,
                                          U16 u16Freq200, TXPOWER ePower200, U8 u8CyclesLF, U8 u8BandwidthLF,
                                          U16 u16SamplesLF, U16 u16FreqLF, TXPOWER ePowerLF, BOOLEAN bNoTransmit,
                                          U8 u8BBTxPower)
{
    (void)u8BBTxPower;
    // This function takes the power last in each argument group, so the braces move it to second
    // place to match Group.
    v200kHzParLF(pMultiTxLE, {u8Cycles200, ePower200, u8Bandwidth200, u16Samples200, u16Freq200},
                 {u8CyclesLF, ePowerLF, u8BandwidthLF, u16SamplesLF, u16FreqLF}, bNoTransmit, SHORT_TX_NONE, FALSE);
}

void S_COPROC_vBuildTxSequence200kHzParLFAltShortTransmit(U8* pMultiTxLE, U8 u8Cycles200, U8 u8Bandwidth200,
                                                          U16 u16Samples200, U16 u16Freq200, TXPOWER ePower200,
                                                          U8 u8CyclesLF, U8 u8BandwidthLF, U16 u16SamplesLF,
                                                          U16 u16FreqLF, TXPOWER ePowerLF, BOOLEAN bNoTransmit,
                                                          U8 u8BBTxPower, BOOLEAN bEnableShortTransmit)
{
    (void)u8BBTxPower;
    // The pair already listens on receivers 1 and 2, and the short-transmit variant chosen here
    // keeps the same enable mask, 0xF5.
    v200kHzParLF(pMultiTxLE, {u8Cycles200, ePower200, u8Bandwidth200, u16Samples200, u16Freq200},
                 {u8CyclesLF, ePowerLF, u8BandwidthLF, u16SamplesLF, u16FreqLF}, bNoTransmit, SHORT_TX_RECEIVER2,
                 bEnableShortTransmit);
}

void S_COPROC_vBuildTxSequence200kHzAltLFAltShortTransmit(U8* pMultiTxLE, U8 u8Cycles200, TXPOWER ePower200,
                                                          U8 u8Bandwidth200, U16 u16Samples200, U16 u16Freq200,
                                                          U8 u8CyclesLF, TXPOWER ePowerLF, U8 u8BandwidthLF,
                                                          U16 u16SamplesLF, U16 u16FreqLF, BOOLEAN bNoTransmit,
                                                          U8 u8BBTxPower, BOOLEAN bEnableShortTransmit)
{
    (void)u8BBTxPower;
    Sequences s;
    // The low-frequency sequence takes slot 0 and the 200 kHz one slot 1, with the short transmit
    // after them if enabled.
    vLFSequence(s, {u8CyclesLF, ePowerLF, u8BandwidthLF, u16SamplesLF, u16FreqLF});
    v200kHzSequence(s, {u8Cycles200, ePower200, u8Bandwidth200, u16Samples200, u16Freq200});
    vWrite(pMultiTxLE, s, bNoTransmit, SHORT_TX_200KHZ, bEnableShortTransmit);
}

void S_COPROC_vBuildTxSequence200kHzAltLFAltShortTx(U8* pMultiTxLE, U8 u8Cycles200, TXPOWER ePower200,
                                                    U8 u8Bandwidth200, U16 u16Samples200, U16 u16Freq200,
                                                    U8 u8CyclesLF, TXPOWER ePowerLF, U8 u8BandwidthLF,
                                                    U16 u16SamplesLF, U16 u16FreqLF, BOOLEAN bNoTransmit,
                                                    BOOLEAN bEnableShortTransmit)
{
    Sequences s;
    // Here the 200 kHz sequence comes first and the low-frequency one second, the reverse of the
    // function above; otherwise both build the same sequences.
    v200kHzSequence(s, {u8Cycles200, ePower200, u8Bandwidth200, u16Samples200, u16Freq200});
    vLFSequence(s, {u8CyclesLF, ePowerLF, u8BandwidthLF, u16SamplesLF, u16FreqLF});
    vWrite(pMultiTxLE, s, bNoTransmit, SHORT_TX_200KHZ, bEnableShortTransmit);
}

void S_COPROC_vBuildTxSequence200kHzAltDownLookingPing(U8* pMultiTxLE, U8 u8Cycles200, TXPOWER ePower200,
                                                       U8 u8Bandwidth200, U16 u16Samples200, U16 u16Freq200,
                                                       U8 u8Cycles455, TXPOWER ePower455, U8 u8Bandwidth455,
                                                       U16 u16Samples455, U16 u16Freq455, BOOLEAN bNoTransmit)
{
    const Group g455 = {u8Cycles455, ePower455, u8Bandwidth455, u16Samples455, u16Freq455};
    Sequences s;
    v200kHzSequence(s, {u8Cycles200, ePower200, u8Bandwidth200, u16Samples200, u16Freq200});
    // The second group may be a low-frequency beam in place of the 455 kHz one.
    const U8 u8Code = u16Freq455 == 50 ? 0x00 : u16Freq455 == 83 ? 0x02 : RX_CODE_455KHZ_DOWN;
    // The code is matched on exactly 50 or 83, so 84 would be treated as 455 kHz. The pulse stays
    // DMA driven and the bandwidth stays in receiver 2's bits whichever code was chosen.
    seqSingle(s, PULSE_455_DOWN, g455, u8Code, (U8)(u8Bw(g455) << 2), RX_ENABLE_RECEIVERS_1_2);
    vWrite(pMultiTxLE, s, bNoTransmit, SHORT_TX_NONE, FALSE);
}

void S_COPROC_vBuildTxSequence200kHzParKVFrequency(U8* pMultiTxLE, U8 u8Cycles200, TXPOWER ePower200,
                                                   U8 u8Bandwidth200, U16 u16Samples200, U16 u16Freq200,
                                                   U8 u8CyclesKV, TXPOWER ePowerKV, U8 u8BandwidthKV,
                                                   U16 u16SamplesKV, U16 u16FreqKV, BOOLEAN bNoTransmit)
{
    Sequences s;
    // Both beams go out in a single sequence, so the block's count is 1 and the longer of the two
    // sample counts applies.
    vParKVSequence(s, {u8Cycles200, ePower200, u8Bandwidth200, u16Samples200, u16Freq200},
                   {u8CyclesKV, ePowerKV, u8BandwidthKV, u16SamplesKV, u16FreqKV});
    vWrite(pMultiTxLE, s, bNoTransmit, SHORT_TX_NONE, FALSE);
}

void S_COPROC_vBuildTxSequence200kHzAlt455kHzParKVFrequency(
    U8* pMultiTxLE, U8 u8Cycles200, TXPOWER ePower200, U8 u8Bandwidth200, U16 u16Samples200, U16 u16Freq200,
    U8 u8Cycles455, TXPOWER ePower455, U8 u8Bandwidth455, U16 u16Samples455, U16 u16Freq455, U8 u8CyclesKV,
    TXPOWER ePowerKV, U8 u8BandwidthKV, U16 u16SamplesKV, U16 u16FreqKV, BOOLEAN bNoTransmit)
{
    const Group g455 = {u8Cycles455, ePower455, u8Bandwidth455, u16Samples455, u16Freq455};
    const Group gKV = {u8CyclesKV, ePowerKV, u8BandwidthKV, u16SamplesKV, u16FreqKV};
    Sequences s;
    // The imaging beam is in slot 0 only. Slot 1 carries the 455 kHz group alone and listens for
    // that group's own sample count.
    vParKVSequence(s, {u8Cycles200, ePower200, u8Bandwidth200, u16Samples200, u16Freq200}, gKV);
    TX_SEQUENCE& q = seqSingle(s, PULSE_455_DOWN, g455, RX_CODE_455KHZ_DOWN, (U8)(u8Bw(g455) << 2),
                               RX_ENABLE_RECEIVERS_1_2);
    vWithKVPower(q, gKV);
    vWrite(pMultiTxLE, s, bNoTransmit, SHORT_TX_NONE, FALSE);
}

void S_COPROC_vBuildTxSequence200kHzAlt83And50kHzParKVFrequency(
    U8* pMultiTxLE, U8 u8Cycles200, TXPOWER ePower200, U8 u8Bandwidth200, U16 u16Samples200, U16 u16Freq200,
    U8 u8CyclesLF, TXPOWER ePowerLF, U8 u8BandwidthLF, U16 u16SamplesLF, U16 u16FreqLF, U8 u8CyclesKV,
    TXPOWER ePowerKV, U8 u8BandwidthKV, U16 u16SamplesKV, U16 u16FreqKV, BOOLEAN bNoTransmit)
{
    const Group gLF = {u8CyclesLF, ePowerLF, u8BandwidthLF, u16SamplesLF, u16FreqLF};
    const Group gKV = {u8CyclesKV, ePowerKV, u8BandwidthKV, u16SamplesKV, u16FreqKV};
    Sequences s;
    vParKVSequence(s, {u8Cycles200, ePower200, u8Bandwidth200, u16Samples200, u16Freq200}, gKV);
    // Built directly, not through vLFSequence, because this sequence enables receivers 1 and 2
    // where that helper enables receiver 1 alone.
    TX_SEQUENCE& q = seqSingle(s, PULSE_2D, gLF, u8CodeLF(u16FreqLF), u8Bw(gLF), RX_ENABLE_RECEIVERS_1_2);
    vWithKVPower(q, gKV);
    vWrite(pMultiTxLE, s, bNoTransmit, SHORT_TX_NONE, FALSE);
}

void S_COPROC_vBuildTxSequence200kHzParHighFrequency(U8* pMultiTxLE, U8 u8Cycles200, TXPOWER ePower200,
                                                     U8 u8Bandwidth200, U16 u16Samples200, U16 u16Freq200,
                                                     U8 u8CyclesHF, TXPOWER ePowerHF, U8 u8BandwidthHF,
                                                     U16 u16SamplesHF, U16 u16FreqHF, BOOLEAN bNoTransmit)
{
    Sequences s;
    // The 2D code is passed in, so the same helper serves a low-frequency beam; 0x03 with 455 kHz
    // side imaging makes 0x0B.
    vParHFSequence(s, {u8Cycles200, ePower200, u8Bandwidth200, u16Samples200, u16Freq200}, RX_CODE_200KHZ,
                   {u8CyclesHF, ePowerHF, u8BandwidthHF, u16SamplesHF, u16FreqHF});
    vWrite(pMultiTxLE, s, bNoTransmit, SHORT_TX_NONE, FALSE);
}

void S_COPROC_vBuildTxSequence200kHzParHighFrequencyAltShortTransmit(
    U8* pMultiTxLE, U8 u8Cycles200, TXPOWER ePower200, U8 u8Bandwidth200, U16 u16Samples200, U16 u16Freq200,
    U8 u8CyclesHF, TXPOWER ePowerHF, U8 u8BandwidthHF, U16 u16SamplesHF, U16 u16FreqHF, BOOLEAN bNoTransmit,
    BOOLEAN bEnableShortTransmit)
{
    Sequences s;
    vParHFSequence(s, {u8Cycles200, ePower200, u8Bandwidth200, u16Samples200, u16Freq200}, RX_CODE_200KHZ,
                   {u8CyclesHF, ePowerHF, u8BandwidthHF, u16SamplesHF, u16FreqHF});
    // Slot 0 holds the paired beams. The short transmit, when enabled, follows in slot 1 and uses
    // receiver 1 alone.
    vWrite(pMultiTxLE, s, bNoTransmit, SHORT_TX_200KHZ, bEnableShortTransmit);
}

void S_COPROC_vBuildTxSequence200kHzAltLFParHighFrequency(
    U8* pMultiTxLE, U8 u8Cycles200, TXPOWER ePower200, U8 u8Bandwidth200, U16 u16Samples200, U16 u16Freq200,
    U8 u8CyclesLF, TXPOWER ePowerLF, U8 u8BandwidthLF, U16 u16SamplesLF, U16 u16FreqLF, U8 u8CyclesHF,
    TXPOWER ePowerHF, U8 u8BandwidthHF, U16 u16SamplesHF, U16 u16FreqHF, BOOLEAN bNoTransmit)
{
    const Group gHF = {u8CyclesHF, ePowerHF, u8BandwidthHF, u16SamplesHF, u16FreqHF};
    Sequences s;
    // Side imaging is repeated in both slots while the 2D beam alternates. Each slot has its own
    // length: with 1000 samples for imaging, 800 for 200 kHz and 1500 for LF, the slots listen for
    // 1000 and 1500.
    vParHFSequence(s, {u8Cycles200, ePower200, u8Bandwidth200, u16Samples200, u16Freq200}, RX_CODE_200KHZ, gHF);
    vParHFSequence(s, {u8CyclesLF, ePowerLF, u8BandwidthLF, u16SamplesLF, u16FreqLF}, u8CodeLF(u16FreqLF), gHF);
    vWrite(pMultiTxLE, s, bNoTransmit, SHORT_TX_NONE, FALSE);
}

void S_COPROC_vBuildTxSequence200kHzAltLFParHighFrequencyAltShortTx(
    U8* pMultiTxLE, U8 u8Cycles200, TXPOWER ePower200, U8 u8Bandwidth200, U16 u16Samples200, U16 u16Freq200,
    U8 u8CyclesLF, TXPOWER ePowerLF, U8 u8BandwidthLF, U16 u16SamplesLF, U16 u16FreqLF, U8 u8CyclesHF,
    TXPOWER ePowerHF, U8 u8BandwidthHF, U16 u16SamplesHF, U16 u16FreqHF, BOOLEAN bNoTransmit,
    BOOLEAN bEnableShortTransmit)
{
    const Group gHF = {u8CyclesHF, ePowerHF, u8BandwidthHF, u16SamplesHF, u16FreqHF};
    Sequences s;
    vParHFSequence(s, {u8Cycles200, ePower200, u8Bandwidth200, u16Samples200, u16Freq200}, RX_CODE_200KHZ, gHF);
    vParHFSequence(s, {u8CyclesLF, ePowerLF, u8BandwidthLF, u16SamplesLF, u16FreqLF}, u8CodeLF(u16FreqLF), gHF);
    // With the short transmit enabled this fills three slots; bNoTransmit silences the first two
    // and leaves the third transmitting.
    vWrite(pMultiTxLE, s, bNoTransmit, SHORT_TX_200KHZ, bEnableShortTransmit);
}

void S_COPROC_vBuildSingleBeamKVPing(U8* pMultiTxLE, BEAM Beam, U8 u8Cycles, TXPOWER ePower, U8 u8Bandwidth,
                                     U16 u16Samples, U16 u16Freq, BOOLEAN bNoTransmit)
{
    (void)Beam;
    const Group g = {u8Cycles, ePower, u8Bandwidth, u16Samples, u16Freq};
    Sequences s;
    // Receiver 3 listens alone, so the bandwidth sits in bits 4 and 5 and the low two code bits
    // stay zero: 800 kHz with bandwidth 1 gives code 0x04 and bandwidth 0x10.
    seqSingle(s, PULSE_DOWN_IMAGING, g, u8CodeDownImaging(u16Freq), (U8)(u8Bw(g) << 4), RX_ENABLE_RECEIVER3);
    vWrite(pMultiTxLE, s, bNoTransmit, SHORT_TX_NONE, FALSE);
}

void S_COPROC_vBuildSingleBeamSSPing455kHzLR(U8* pMultiTxLE, BEAM Beam, U8 u8Cycles, TXPOWER ePower,
                                             U8 u8Bandwidth, U16 u16Samples, U16 u16Freq, BOOLEAN bNoTransmit)
{
    // One pulse drives both sides, whichever beam asked.
    (void)Beam;
    const Group g = {u8Cycles, ePower, u8Bandwidth, u16Samples, u16Freq};
    Sequences s;
    // Receivers 2 and 3 get the same bandwidth, so a value of 1 becomes 0x14. Receiver 1 is off
    // and its bits stay zero.
    seqSingle(s, PULSE_SIDE_IMAGING, g, u8CodeSideImaging(u16Freq), (U8)(u8Bw(g) << 4 | u8Bw(g) << 2),
              RX_ENABLE_RECEIVERS_2_3);
    vWrite(pMultiTxLE, s, bNoTransmit, SHORT_TX_NONE, FALSE);
}

void S_COPROC_vBuildSingleBeamMSSPing455kHzLR(U8* pMultiTxLE, BEAM Beam, U8 u8Cycles, TXPOWER ePower,
                                              U8 u8Bandwidth, U16 u16Samples, U16 u16Freq)
{
    const Group g = {u8Cycles, ePower, u8Bandwidth, u16Samples, u16Freq};
    Sequences s;
    // The receiver settings match the fixed side-imaging ping. The pulse made here, output 6 with
    // the 65 duty setting, is replaced below; power and sample count are kept.
    TX_SEQUENCE& q = seqSingle(s, PULSE_SIDE_IMAGING, g, u8CodeSideImaging(u16Freq),
                               (U8)(u8Bw(g) << 4 | u8Bw(g) << 2), RX_ENABLE_RECEIVERS_2_3);
    // The rotating transducer: beam 2 is driven from output 2, others from 4.
    vSetTxPulse(&q.TxPulse[0], u16Freq, u8Cycles, TXMODE_DMA, Beam == CH_BEAM_455KHZ ? 2 : 4, TRUE);
    // No silent option is offered, so FALSE is passed and the DMA mode set above reaches the
    // block.
    vWrite(pMultiTxLE, s, FALSE, SHORT_TX_NONE, FALSE);
}
