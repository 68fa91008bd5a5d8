// The transducer database (see the header): the queries over the property
// table and the element-mask operations. The tables themselves are
// generated (s_transducer_tables.cpp); the walkers over the event tables
// are with the views and menus they switch (sonar/screens/).
//
// The current transducers and the maximum depth range are written by the
// history task (through the walkers and the range menus) and read by any
// task, so they are atomics; everything else here is constant.
#include "sonar/dsp/s_transducer.h"

#include "kernel/lm_log.h"
#include "sonar/dsp/s_transducer_tables.h"
#include "sonar/dsp/s_transducer_texts.h"
#include "store/h_database.h"

#include <atomic>
#include <cstdio>

namespace {

// ---- Constants ----

constexpr U32 MODEL_BEAMS_BASE = 0x300009;
// The base mask is the 200 kHz and 455 kHz down beams with both KV beams; this one is BEAM_360
// with BEAM_455KHZ_FV. Both are in the model's mask whatever the property table holds.
constexpr U32 MODEL_BEAMS_EXTRA = 0x1000400;
constexpr U8 TRANSDUCER_QUAD = 2;
constexpr U8 TRANSDUCER_DEFAULT_IMAGING = 15;
constexpr U8 TRANSDUCER_360 = 16;
constexpr float MAXIMUM_DEPTH_RANGE_AT_START = 200.0f;
constexpr U32 FREQUENCY_TEXT_SIZE = 20;

// ---- State ----

std::atomic<U8> s_u8CurrentSelectedTransducer[2] = {0, 0};
std::atomic<float> s_fMaximumDepthRangeMetres{MAXIMUM_DEPTH_RANGE_AT_START};

// ---- Helpers ----

bool bKnownId(U8 u8Id) { return u8Id <= TRANSDUCER_LAST_ID; }

// The row of an id; an id outside the table reads as the unknown row 0.
const TRANSDUCER_SPECIFICS& row(U8 u8Id) { return s_sTransducerSpecifics[bKnownId(u8Id) ? u8Id : 0]; }

// Writes the caller's value only after a successful read, so a value preset to 0 stays 0 on
// failure.
bool bFetchU32(FOURCHARID key, U32* pu32Value)
{
    U32 u32Value = 0;
    if (!H_DATABASE_bFetchU32(key, &u32Value, nullptr, nullptr))
        return false;
    *pu32Value = u32Value;
    return true;
}

// Id 16 is not in this list; S_TRANSDUCER_bIsFlankview adds it by itself.
bool bIsSideLookingImaging(U32 u32Id) { return u32Id == 5 || u32Id == 9 || u32Id == 10; }
bool bIsDownLookingImaging(U32 u32Id) { return u32Id == 15 || u32Id == 17 || u32Id == 18; }

// 0x200700 gathers the 455 kHz bits of all imaging kinds: KV (0x200000), FV (0x400), side beam
// (0x200) and quad (0x100). Null means no 455 kHz part.
const char* pcImagingFirstPart(U32 u32Beams) { return (u32Beams & 0x200700) != 0 ? "455" : nullptr; }

const char* pcImagingSecondPart(U32 u32Beams)
{
    const char* pc = nullptr;
    if (u32Beams & BEAM_262KHZ_FV)
        pc = "262";
    // Tested last, so 800 replaces 262 when a mask holds both.
    if (u32Beams & (BEAM_800KHZ_FV | BEAM_800KHZ_KV))
        pc = "800";
    return pc;
}

} // namespace

// ---- Queries ----

U8 S_TRANSDUCER_u8CurrentTransducer(U8 u8Index)
{
    if (u8Index > 1)
        return 0;
    return s_u8CurrentSelectedTransducer[u8Index].load();
}

// The two slots are stored independently: a reader in another task may see the new 2D transducer
// beside the old imaging one.
void S_TRANSDUCER_vSetCurrentTransducer(U8 u8Index, U8 u8Id)
{
    if (u8Index < 2)
        s_u8CurrentSelectedTransducer[u8Index] = u8Id;
}

float S_TRANSDUCER_fMaximumDepthRangeMetres(void) { return s_fMaximumDepthRangeMetres.load(); }

void S_TRANSDUCER_vSetMaximumDepthRangeMetres(float fMetres) { s_fMaximumDepthRangeMetres = fMetres; }

void S_TRANSDUCER_vResetForTests(void)
{
    for (std::atomic<U8>& u8Id : s_u8CurrentSelectedTransducer)
        u8Id = 0;
    s_fMaximumDepthRangeMetres = MAXIMUM_DEPTH_RANGE_AT_START;
}

U32 S_TRANSDUCER_u32LFBeamFrequencyHertz(void)
{
    U32 u32Khz = 0;
    if (!bFetchU32(FCID("CSFL"), &u32Khz))
        return 0;
    return u32Khz * 1000;
}

BOOLEAN S_TRANSDUCER_bIsDefaultTransducer(void)
{
    U32 u32Chosen = 0;
    U32 u32Default = 0;
    if (!bFetchU32(FCID("SSTS"), &u32Chosen))
        return TRUE;
    if (!bFetchU32(FCID("SSTD"), &u32Default))
        return u32Chosen == TRANSDUCER_DEFAULT_IMAGING;
    return u32Chosen == u32Default;
}

BOOLEAN S_TRANSDUCER_bIsFlankview(void)
{
    U32 u32Chosen = 0;
    // The key is read first; when that fails the && stops and the answer is FALSE.
    return bFetchU32(FCID("SSTS"), &u32Chosen) && (bIsSideLookingImaging(u32Chosen) || u32Chosen == TRANSDUCER_360);
}

BOOLEAN S_TRANSDUCER_bIsKeelview(void)
{
    U32 u32Chosen = 0;
    return bFetchU32(FCID("SSTS"), &u32Chosen) && bIsDownLookingImaging(u32Chosen);
}

U32 S_TRANSDUCER_u32GetBeamsForTransducer(U8 u8Id) { return row(u8Id).u32BeamsSupported; }

U32 S_TRANSDUCER_u32GetBeamsForTransducerAndSource(U8 u8Id, U16 u16SourceType)
{
    const U32 u32Beams = row(u8Id).u32BeamsSupported;
    switch (u16SourceType) {
    case SONAR_SOURCE_2D:
        return u32Beams & BEAMS_2D;
    case SONAR_SOURCE_KV:
        // Transducer 2 uses one bit, 0x100, for both down and side. It lies outside BEAMS_KV and
        // BEAMS_FV, so the ordinary masks would leave this transducer no beams for either source.
        return u32Beams & (u8Id == TRANSDUCER_QUAD ? BEAM_455KHZ_QUAD : BEAMS_KV);
    case SONAR_SOURCE_FV:
        return u32Beams & (u8Id == TRANSDUCER_QUAD ? BEAM_455KHZ_QUAD : BEAMS_FV);
    case SONAR_SOURCE_360:
        return u32Beams & BEAMS_360;
    default:
        return u32Beams;
    }
}

U32 S_TRANSDUCER_u32GetBeamsSupportedByModel(void)
{
    U32 u32Mask = MODEL_BEAMS_BASE;
    for (const TRANSDUCER_SPECIFICS& r : s_sTransducerSpecifics) {
        // A row without a name adds no beams to the model.
        if (r.pString != nullptr)
            u32Mask |= r.u32BeamsSupported;
    }
    return u32Mask | MODEL_BEAMS_EXTRA;
}

U32 S_TRANSDUCER_u32GetBeamsToDisplay(U8 u8Id)
{
    if (!bKnownId(u8Id))
        return 0;
    // Named rows are already part of the model's mask, so they pass whole; the AND can only take
    // beams from a row without a name.
    return S_TRANSDUCER_u32GetBeamsSupportedByModel() & row(u8Id).u32BeamsSupported;
}

const TEXT_TABLE* S_TRANSDUCER_pasGetTransducerName(U8 u8Id)
{
    // Tested before row(), which would answer an id above 18 with the name of row 0. A known id
    // without a name gives null.
    if (!bKnownId(u8Id))
        return &txtUnknown;
    return row(u8Id).pString;
}

U32 S_TRANSDUCER_u32GetSonarSources(U8 u8Id)
{
    if (!bKnownId(u8Id))
        return 0;
    return row(u8Id).u32SonarSources;
}

BOOLEAN S_TRANSDUCER_bIsSupportedTransducer(U8 u8Id)
{
    // The list is fixed and does not consult the property table: id 5 has a row, yet is answered
    // FALSE.
    switch (u8Id) {
    case 16:
        return TRUE;
    case 0:
    case 1:
    case 4:
    case 15:
    case 17:
    case 18:
        log_me("[%d]%s: transducer %d is supported\n", __LINE__, __func__, u8Id);
        return TRUE;
    default:
        log_me("[%d]%s: transducer %d is not supported\n", __LINE__, __func__, u8Id);
        return FALSE;
    }
}

U8 S_TRANSDUCER_u8GetTransducerByCapability(U32 u32Capability)
{
    // Starts past row 0, so a result of 0 can only mean no match; counting upwards makes the
    // lowest id win when rows share the same beams.
    for (U8 u8Id = 1; u8Id <= TRANSDUCER_LAST_ID; ++u8Id) {
        if (s_sTransducerSpecifics[u8Id].u32BeamsSupported == u32Capability)
            return u8Id;
    }
    return 0;
}

const char* S_TRANSDUCER_pbyteGetFrequencyString(U8 u8Id, U8 u8SonarSource)
{
    // One text per thread: the ping, processing, network and menu tasks may
    // ask at the same time, and each copies its answer at once.
    thread_local char s_acText[FREQUENCY_TEXT_SIZE];

    // This answer and "NONE" are literals that do not depend on the transducer and leave the
    // thread's buffer untouched.
    if (u8SonarSource == SONAR_SOURCE_360)
        return "455";
    if (u8SonarSource > SONAR_SOURCE_360)
        return "NONE";

    const U32 u32Beams = row(u8Id).u32BeamsSupported & S_TRANSDUCER_u32GetBeamsSupportedByModel();
    const char* pcFirst = nullptr;
    const char* pcSecond = nullptr;
    if (u8SonarSource == SONAR_SOURCE_2D) {
        const U32 u32F = u32Beams & BEAMS_2D;
        if (u32F & BEAM_200KHZ)
            pcFirst = "200";
        // The second part holds one frequency and the later tests win: 455 over 50 over 83. Beams
        // 0x7 read "200/50", beams 0x9 "200/455".
        if (u32F & BEAM_83KHZ)
            pcSecond = "83";
        if (u32F & BEAM_50KHZ)
            pcSecond = "50";
        if (u32F & BEAM_455KHZ_DOWN)
            pcSecond = "455";
    } else {
        const U32 u32SourceBeams = u8SonarSource == SONAR_SOURCE_KV ? BEAMS_KV : BEAMS_FV;
        // For transducer 2 only bit 0x100 can remain, which gives a lone "455". KV beams 0x300000
        // give "455/800", FV beams 0x1400 "455/262".
        const U32 u32F = u32Beams & (u8Id == TRANSDUCER_QUAD ? BEAM_455KHZ_QUAD : u32SourceBeams);
        pcFirst = pcImagingFirstPart(u32F);
        pcSecond = pcImagingSecondPart(u32F);
    }

    // A second part without a first keeps its slash, so 83 kHz alone reads "/83".
    if (pcSecond != nullptr)
        snprintf(s_acText, sizeof s_acText, "%s/%s", pcFirst != nullptr ? pcFirst : "", pcSecond);
    else if (pcFirst != nullptr)
        snprintf(s_acText, sizeof s_acText, "%s", pcFirst);
    else
        snprintf(s_acText, sizeof s_acText, "/");
    return s_acText;
}

// ---- Element masks ----

U32 S_TRANSDUCER_u32GetElementBit(U32 u32SonarElementSelection, NET_SOURCE_TYPE eNetSourceType)
{
    // The enumeration is an int, so both ends are tested; this also keeps the shift count within 0
    // to 3. The result is the bit in its place, not 0 or 1: mask 0x5 with source 2 gives 0x4.
    if (eNetSourceType < SONAR_SOURCE_2D || eNetSourceType > SONAR_SOURCE_360)
        return 0;
    return u32SonarElementSelection & (1u << eNetSourceType);
}

void S_TRANSDUCER_vSetElementBit(U32* pu32Mask, NET_SOURCE_TYPE eNetSourceType)
{
    // A null mask or a source outside 0 to 3 changes nothing. Source 3 turns mask 0x1 into 0x9.
    if (pu32Mask == nullptr || eNetSourceType < SONAR_SOURCE_2D || eNetSourceType > SONAR_SOURCE_360)
        return;
    *pu32Mask |= 1u << eNetSourceType;
}

void S_TRANSDUCER_vUnsetElementBit(U32* pu32Mask, NET_SOURCE_TYPE eNetSourceType)
{
    // The same guard as for setting; clearing a bit that is not set leaves the mask as it was. The
    // update is a plain read and write, so a mask shared between tasks needs its caller's own
    // protection.
    if (pu32Mask == nullptr || eNetSourceType < SONAR_SOURCE_2D || eNetSourceType > SONAR_SOURCE_360)
        return;
    *pu32Mask &= ~(1u << eNetSourceType);
}
