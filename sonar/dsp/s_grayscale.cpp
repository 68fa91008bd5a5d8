// Sample level to colour (see the header).
//
// The imaging table follows the unit's arithmetic closely, single and
// double precision where the unit had them, so that the same settings give
// the same picture: a level that sits on a boundary between two colours
// lands on the same side.
#include "sonar/dsp/s_grayscale.h"

#include "graphics/color.h"
#include "store/h_database.h"
#include "store/h_system_state.h"

#include <cmath>

namespace {

// Turns sonar sample levels into colours in two stages. A builder first fills a 256-entry table
// from a lower and an upper clip, then S_GRAYSCALE_vCategorize looks each sample of a row up in
// it. The clips come either from stored settings and a sensitivity or straight from the caller,
// and both routes end in the same three builders. The post-process mode is saved in the table
// because colouring reads it again. A table must therefore be built before a row is coloured, and
// built again when clips, mode or colours change.
constexpr U32 PLAYBACK_800KHZ_ABOVE = 750000;
constexpr U8 NEUTRAL = 10; // gamma and contrast that leave the imaging table linear
// Exactly 9 selects the straight ramp in the imaging builder. Lower values take the soft branch
// and higher ones the hard branch, so 10 still goes through the arctangent, with f = 0.1, where
// the curve is nearly straight.
constexpr U8 LINEAR_CONTRAST = 9;
constexpr U32 IMAGING_COEFFICIENTS = 32;

// Imaging clips by sensitivity 0-20.
const U8 s_u8Sensitivity800KhzUE[] = {0,   168, 160, 151, 142, 131, 122, 114, 106, 100, 97,
                                      92,  86,  81,  76,  71,  66,  61,  57,  53,  50};
// Upper clips fall as sensitivity rises, so weaker samples already reach the strongest colour.
const U8 s_u8Sensitivity455KhzUE[] = {250, 245, 240, 235, 230, 225, 220, 215, 210, 206, 200,
                                      192, 186, 180, 170, 160, 155, 150, 145, 140, 135};
const U8 s_u8Sensitivity800KhzLE[] = {0, 38, 35, 32, 29, 26, 23, 20, 17, 14, 12, 11, 10, 9, 8, 7, 6, 5, 4, 2, 0};
// One entry short of the others: sensitivity 20 reads the last one.
const U8 s_u8Sensitivity455KhzLE[] = {84, 77, 70, 63, 56, 49, 42, 35, 32, 28, 25, 22, 19, 16, 13, 10, 7, 4, 2, 0};

template <size_t N>
U8 u8Clip(const U8 (&table)[N], U8 u8Sensitivity)
{
    // The limit follows each array's own length, so tables of different sizes can share this
    // lookup. Sensitivity 25 on a 21-entry table reads index 20.
    return table[u8Sensitivity < N ? u8Sensitivity : N - 1];
}

// Clip parameters of the 2D tables.
typedef struct tag_CLIP_PARAMETERS {
    // Each clip is base + span * k / divisor, where k is s32Maximum minus the sensitivity. The
    // bases are thus the clips at sensitivity s32Maximum, and lower sensitivities raise both
    // clips.
    S32 s32LowerBase;
    S32 s32LowerSpan;
    S32 s32UpperBase;
    S32 s32UpperSpan;
    S32 s32Divisor;
    S32 s32Maximum;
} CLIP_PARAMETERS;

const CLIP_PARAMETERS CLIPS_TRANSDUCER_11 = {0, 36, 100, 24, 19, 20};
// Sensitivity 20 gives clips 0 and 80, sensitivity 10 gives 63 and 143, and sensitivity 1 gives
// 120 and 200.
const CLIP_PARAMETERS CLIPS_NORMAL = {0, 120, 80, 120, 19, 20};
// With a maximum of 17, sensitivities 18 to 20 make k negative and push the clips below their
// bases: at 20 the upper clip is 60 - 22 = 38.
const CLIP_PARAMETERS CLIPS_CLEAR_15_17_18 = {-20, 120, 60, 120, 16, 17};
const CLIP_PARAMETERS CLIPS_CLEAR = {-20, 120, 60, 120, 19, 20};

// Only the lower side needs a limit: the parameter sets reach at most 80 + 126 = 206, at
// sensitivity 0, which fits a byte.
U8 u8ClipLevel(S32 s32Value)
{
    return s32Value < 0 ? 0 : (U8)s32Value;
}

COLOR colEntry(U32 u32Entry)
{
    return COLOR_colorRead(&gCOLOR_pcolColorTable[u32Entry]);
}

// The default is returned when the fetch call fails; bValid is received but does not influence the
// result.
U32 u32FetchU32(FOURCHARID key, U32 u32Default)
{
    U32 value = u32Default;
    BOOLEAN bValid = FALSE;
    if (!H_DATABASE_bFetchU32(key, &value, &bValid, nullptr))
        return u32Default;
    return value;
}

} // namespace

// Levels between the clips spread over entries 1 to 31. With clips 0 and 80, level 40 gets 1 + 30
// * 40 / 80 = 16 and level 80 gets 31. The division is reached only for L < i <= U, so it never
// divides by zero; with U at or below L the table is a single step from entry 0 to 31.
void S_GRAYSCALE_vCreateGrayScaleTable(GRAYSCALE_TABLE* pTable, U8, U8 u8LowerClip, U8 u8UpperClip)
{
    const int L = u8LowerClip;
    const int U = u8UpperClip;
    for (int i = 0; i < (int)GRAYSCALE_LEVELS; ++i) {
        int entry = 31;
        if (i <= L)
            entry = 0;
        else if (i <= U)
            entry = 1 + 30 * (i - L) / (U - L);
        pTable->acColor[i] = colEntry(GRAYSCALE_ENTRY_2D_FIRST + entry);
    }
}

void S_GRAYSCALE_vCreateWhiteLineGrayScaleTable(GRAYSCALE_TABLE* pTable, U8, U8 u8LowerClip, U8 u8UpperClip,
                                                U8 u8WhiteLineLevel)
{
    const int L = u8LowerClip;
    const int U = u8UpperClip;
    // The lowest quarter of the span receives about half of the entries, which separates weak
    // echoes more finely. With clips 0 and 80, M is 20: level 10 gets entry 8, level 20 gets 15
    // and level 80 gets 31.
    const int M = (U8)(L + (U - L) / 4);
    for (int i = 0; i < (int)GRAYSCALE_LEVELS; ++i) {
        U32 entry;
        if (i <= L)
            entry = 0;
        else if (i <= M)
            entry = 1 + 14 * (i - L) / (M - L);
        else if (i <= U)
            entry = 15 + 16 * (i - M) / (U - M);
        else
            entry = i < u8WhiteLineLevel ? 31 : GRAYSCALE_ENTRY_WHITE_LINE;
        // The white line can start no lower than U + 1, because u8WhiteLineLevel is compared only
        // above the upper clip.
        pTable->acColor[i] = colEntry(entry);
    }
}

void S_GRAYSCALE_vCreateSideScanTable(GRAYSCALE_TABLE* pTable, U8, U8 u8LowerClip, U8 u8UpperClip, U8 u8Gamma,
                                      U8 u8Contrast)
{
    const int L = u8LowerClip;
    const int U = u8UpperClip;
    const int G = u8Gamma;
    const int C = u8Contrast;
    const int D = U - L;

    // Gamma knee (cl, gl): the curve runs from 32 at L through gl at cl to
    // 0 at U.
    int cl = 0;
    int gl = 0;
    // A gamma below 10 moves the knee towards weaker colours. With clips 0 and 200 and gamma 5, cl
    // is 127 and gl is 20, so level 127 gets entry 220 where the straight ramp gives 212.
    if (G < NEUTRAL) {
        cl = D * (10 - G) / 36 + ((L + U) >> 1);
        gl = 32 * (10 - G) / 36 + 16;
    } else if (G > NEUTRAL) {
        // A gamma above 10 does the opposite: with the same clips and gamma 15, level 75 gets
        // entry 212 instead of 220.
        cl = L + D / 4 + D * (20 - G) / 40;
        gl = 32 * (20 - G) / 40 + 8;
    }

    // Contrast: an arctangent curve, soft (through 32 coefficients) or hard
    // (per level). Only a table without a real middle has D <= 0, and that
    // one needs no curve.
    U8 coefficient[IMAGING_COEFFICIENTS] = {};
    const bool soft = C < LINEAR_CONTRAST && D > 0;
    const bool hard = C > LINEAR_CONTRAST && D > 0;
    float f = 0;
    float h = 0;
    float ymin = 0;
    float s = 0;
    if (soft) {
        f = (float)(9 - C) * 0.1f;
        const float ymax = (float)atan((double)(5 * f));
        ymin = (float)atan(-4.6875 * (double)f);
        s = (float)D / (ymax - ymin);
        // Each coefficient is the lowest level that earns entry 200 + k, and they fall as k grows.
        // With clips 0 and 200 and contrast 4, coefficients 14 and 15 are 112 and 99, so levels 99
        // to 111 get entry 215. The last one lands just below L, hence the limit at 0.
        for (U32 k = 0; k < IMAGING_COEFFICIENTS; ++k) {
            const float factor = (float)(15 - (int)k) * 0.0625f;
            const float v = (float)(L + (atan((double)factor * 5.0 * (double)f) - (double)ymin) * (double)s);
            coefficient[k] = v < 0 ? 0 : (U8)(int)v;
        }
    } else if (hard) {
        f = (float)(C - 9) * 0.1f;
        h = (float)D * 0.5f;
        const float ymax = (float)atan((double)(5 * f));
        const float bracket = (float)(1 - L) - h;
        ymin = (float)atan((double)(5 * f * bracket / h));
        s = 32.0f / (ymax - ymin);
    }

    for (int i = 0; i <= L && i < (int)GRAYSCALE_LEVELS; ++i)
        pTable->acColor[i] = colEntry(GRAYSCALE_ENTRY_IMAGING_WEAKEST);
    for (int i = L + 1; i < U; ++i) {
        int entry;
        // Gamma takes precedence: contrast shapes the table only when gamma is 10.
        if (G != NEUTRAL) {
            // Neither divisor can be 0 here: the first branch has cl < i < U, the second L < i <=
            // cl.
            const int c = i > cl ? (U - i) * gl / (U - cl) : gl + (i - cl) * (gl - 32) / (cl - L);
            entry = c < 0 ? 231 : (200 + c > 231 ? 231 : 200 + c);
        } else if (soft) {
            entry = 231;
            for (U32 k = 0; k < IMAGING_COEFFICIENTS; ++k)
                if (coefficient[k] <= i) {
                    entry = 200 + (int)k;
                    break;
                }
        } else if (hard) {
            const float product = (1.0f / h) * 5 * f * ((float)(L - 1) + h - (float)i);
            const double a = atan((double)product);
            int V = (int)((a - (double)ymin) * (double)s);
            // The limit keeps the entry within the imaging colours 200 to 231 wherever the scaled
            // curve runs outside them.
            V = V < 0 ? 0 : V > 31 ? 31 : V;
            entry = 200 + V;
        } else {
            // Stays within 201 to 231 without a limit, since U - i is less than D. With clips 50
            // and 250, level 150 gets 201 + 15 = 216.
            entry = 201 + 31 * (U - i) / D;
        }
        pTable->acColor[i] = colEntry((U32)entry);
    }
    // Runs last, so when U is at or below L it overwrites the weakest colour from U on; no level
    // is left without a colour.
    for (int i = U; i < (int)GRAYSCALE_LEVELS; ++i)
        pTable->acColor[i] = colEntry(GRAYSCALE_ENTRY_IMAGING_STRONGEST);
}

U8 S_GRAYSCALE_pu8GetSSSensitivityUE(FOURCHARID fcidSideViewFreq, U8 u8Sensitivity)
{
    return fcidSideViewFreq == FCID("SSF5") ? u8Clip(s_u8Sensitivity800KhzUE, u8Sensitivity)
                                            : u8Clip(s_u8Sensitivity455KhzUE, u8Sensitivity);
}

U8 S_GRAYSCALE_pu8GetSSSensitivityLE(FOURCHARID fcidSideViewFreq, U8 u8Sensitivity)
{
    return fcidSideViewFreq == FCID("SSF5") ? u8Clip(s_u8Sensitivity800KhzLE, u8Sensitivity)
                                            : u8Clip(s_u8Sensitivity455KhzLE, u8Sensitivity);
}

void S_GRAYSCALE_vRecalulateGrayScaleTable(GRAYSCALE_TABLE* pTable, U8 u8Sensitivity, U8 u8Gamma, U8 u8Contrast,
                                           POST_PROCESS_MODE ePostProcessMode, U8 u8WhiteLineLevel, U8)
{
    FOURCHARID frequency = FCID("SSF4");
    U32 transducer = 0;
    if (u32FetchU32(FCID("CCST"), 0) == STATE_PLAYBACK) {
        transducer = u32FetchU32(FCID("CPTS"), 0);
        U32 hertz = 0;
        BOOLEAN bValid = FALSE;
        // If the playback frequency cannot be fetched, the "SSF4" set above stays in force.
        if (H_DATABASE_bFetchU32(FCID("CPFS"), &hertz, &bValid, nullptr) && hertz > PLAYBACK_800KHZ_ABOVE)
            frequency = FCID("SSF5");
    } else {
        transducer = u32FetchU32(FCID("SSTS"), 0);
        frequency = u32FetchU32(FCID("YSSF"), FCID("SSF4"));
    }

    pTable->ePostProcessMode = ePostProcessMode;
    BOOLEAN bClear = FALSE;
    BOOLEAN bValid = FALSE;
    if (!H_DATABASE_bFetchBoolean(FCID("YTVG"), &bClear, &bValid, nullptr))
        bClear = FALSE;

    const CLIP_PARAMETERS* p = &CLIPS_NORMAL;
    // Transducer 11 is tested first, so "YTVG" has no effect on it. Transducers 15, 17 and 18
    // differ from the rest only when "YTVG" is on.
    if (transducer == 11)
        p = &CLIPS_TRANSDUCER_11;
    else if (bClear)
        p = (transducer == 15 || transducer == 17 || transducer == 18) ? &CLIPS_CLEAR_15_17_18 : &CLIPS_CLEAR;
    const S32 k = p->s32Maximum - (S32)u8Sensitivity;
    const U8 L = u8ClipLevel(p->s32LowerBase + p->s32LowerSpan * k / p->s32Divisor);
    const U8 U = u8ClipLevel(p->s32UpperBase + p->s32UpperSpan * k / p->s32Divisor);

    switch (ePostProcessMode) {
    case POST_PROCESS_WHITE_LINE:
        S_GRAYSCALE_vCreateWhiteLineGrayScaleTable(pTable, 32, L, U, u8WhiteLineLevel);
        break;
    case POST_PROCESS_SIDESCAN:
        // Imaging ignores L and U computed above and takes its clips from the frequency's tables.
        S_GRAYSCALE_vCreateSideScanTable(pTable, 32, S_GRAYSCALE_pu8GetSSSensitivityLE(frequency, u8Sensitivity),
                                         S_GRAYSCALE_pu8GetSSSensitivityUE(frequency, u8Sensitivity), u8Gamma,
                                         u8Contrast);
        break;
    // The remaining modes share the plain table; bottom black differs only later, when a row is
    // coloured.
    default:
        S_GRAYSCALE_vCreateGrayScaleTable(pTable, 32, L, U);
        break;
    }
}

// Reads no stored settings: clips are used as given, whatever the transducer or frequency.
void S_GRAYSCALE_vRecalulateGrayScaleTableDirect(GRAYSCALE_TABLE* pTable, POST_PROCESS_MODE ePostProcessMode,
                                                 U8 u8LowerClip, U8 u8UpperClip, U8 u8WhiteLineLevel)
{
    pTable->ePostProcessMode = ePostProcessMode;
    switch (ePostProcessMode) {
    case POST_PROCESS_WHITE_LINE:
        S_GRAYSCALE_vCreateWhiteLineGrayScaleTable(pTable, 32, u8LowerClip, u8UpperClip, u8WhiteLineLevel);
        break;
    case POST_PROCESS_SIDESCAN:
        S_GRAYSCALE_vCreateSideScanTable(pTable, 32, u8LowerClip, u8UpperClip, NEUTRAL, NEUTRAL);
        break;
    default:
        S_GRAYSCALE_vCreateGrayScaleTable(pTable, 32, u8LowerClip, u8UpperClip);
        break;
    }
}

U8 u8GainAdjust(S32 s32RawValue, S8 s8Gain)
{
    // Without this test a positive gain would lift empty samples into visible levels. Other values
    // saturate: 250 with gain 10 gives 255, 5 with gain -10 gives 0.
    if (s32RawValue == 0)
        return 0;
    const S32 v = s32RawValue + s8Gain;
    return v < 0 ? 0 : v > 255 ? 255 : (U8)v;
}

void S_GRAYSCALE_vCategorize(const U8* pu8ReturnData, COLOR* pCategorizedData, U32 u32Length,
                             const GRAYSCALE_TABLE* pTable, U32 u32BottomBlackStartIndex, S8 s8GainAdjustment)
{
    // For 100 samples and a start of 60, samples 0 to 59 go through the table and 60 to 99 turn
    // black. A start of 0 or past the end leaves the whole row coloured.
    U32 stop = u32Length;
    if (pTable->ePostProcessMode == POST_PROCESS_BOTTOM_BLACK && u32BottomBlackStartIndex > 0 &&
        u32BottomBlackStartIndex < u32Length)
        stop = u32BottomBlackStartIndex;
    if (s8GainAdjustment == 0) {
        for (U32 k = 0; k < stop; ++k)
            pCategorizedData[k] = pTable->acColor[pu8ReturnData[k]];
    } else {
        for (U32 k = 0; k < stop; ++k)
            pCategorizedData[k] = pTable->acColor[u8GainAdjust(pu8ReturnData[k], s8GainAdjustment)];
    }
    // Read from the colour table at every call, unlike the level colours, which date from the last
    // build.
    const COLOR black = colEntry(GRAYSCALE_ENTRY_BOTTOM_BLACK);
    for (U32 k = stop; k < u32Length; ++k)
        pCategorizedData[k] = black;
}
