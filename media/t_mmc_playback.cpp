// Playback of a sonar recording (see the header).
#include "media/t_mmc_playback.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "kernel/l_clock.h"
#include "kernel/l_root.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "media/t_mmc.h"
#include "media/t_mmc_recording.h"
#include "media/t_mmc_upcalls.h"
#include "sonar/history/t_n_history.h"
#include "store/h_database.h"
#include "ui/u_view.h"
#include "util/datum.h"
#include "util/u_convert.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Replays a recorded sonar session one ping per call, with the beams, each held in its own data
// and index file, interleaved by recorded time. T_MMC_PLAYBACK_bOpen opens the files and leaves
// the positioning to the first T_MMC_PLAYBACK_u32ReadPing. While playing, a read picks the beam
// that is due soonest, follows its index record into the data file, parses the record there and
// publishes what it holds. The return value says what was found and the delay how long to wait.
// The beam table and the current time carry over between reads, and a seek request is only noted
// for the next read to carry out.
constexpr U32 BEAMS = SONAR_RECORD_BEAMS;
// The skip counters and the history's column stamps exist for beams 0 to 3 only, so a beam number
// is compared with this before it indexes either array.
constexpr U32 SKIPPED_BEAMS = 4;
constexpr U32 CHOICE_CAP_MS = 20000;
constexpr S32 DELAY_CAP_MS = 2000;
constexpr S32 DEFAULT_BLANK_DELAY_MS = 300;
constexpr int MAX_BAD_IN_A_ROW = 10;
// An index record is a time followed by a data offset, four bytes each. The relative seeks of 4
// and 16 bytes further down rely on that layout.
constexpr long INDEX_BYTES = (long)SONAR_INDEX_RECORD_BYTES;

// One beam's place in the recording. After positioning, and after each ping of a beam that is not
// blank, the index stream stands between the next record's time, already read, and its data
// offset. A read therefore starts with the offset, and any new code that moves the index must
// leave it there.
struct BEAM_STATE {
    FILE* pData = nullptr;
    FILE* pIndex = nullptr;
    // Size of the data file at the opening, the limit for the offsets taken from the index.
    long lDataBytes = 0;
    S64 s64NextPingTime = -1;
    // Milliseconds from the last chosen ping to this beam's next one. A value of -1 means nothing
    // is due.
    S64 s64DelayTillPing = -1;
    // Set when a backward read has no earlier record. The beam then yields empty columns until the
    // files are positioned again.
    bool bBlank = false;
    S32 s32BlankDelay = DEFAULT_BLANK_DELAY_MS;
};

BEAM_STATE s_aBeams[BEAMS];
U8 s_au8Skip[SKIPPED_BEAMS] = {};
int s_nCurrentBeam = -1;
U32 s_u32CurrentPingTime = 0;
U32 s_u32RecordOffset = 0;
S64 s_s64ReverseOffset = 0;
U32 s_au32SeekStamps[SKIPPED_BEAMS] = {};
std::atomic<bool> s_bSeekPending{false};
// The first read does the positioning because the mode, and with it the direction, is known only
// then.
bool s_bInitialPositioning = false;
// The blank delays depend on the files alone, so they are worked out once per opening, at the
// first positioning.
bool s_bBlankDelaysDue = false;
U32 s_u32LastMode = 0;
bool s_bTransducerReset = true;
U8 s_u8LastTransducer = 0;
U32 s_au32LastFrequency[BEAMS] = {};
// Counts over all recordings; opening another one does not reset it.
std::atomic<U32> s_u32BadRecords{0};
U8 s_au8Skipped[PING_MAX_SAMPLES];
const MMC_PLAYBACK_HISTORY_CALLS s_history = {T_N_HISTORY_vPrepareForPlayback,
                                              T_N_HISTORY_vLookupColumnPingTimeStamps};
std::atomic<const MMC_PLAYBACK_HISTORY_CALLS*> s_pHistory{&s_history};

// The files are big-endian: the bytes 00 00 03 E8 give 1000 on any host.
U32 u32Get(const U8* p) { return ((U32)p[0] << 24) | ((U32)p[1] << 16) | ((U32)p[2] << 8) | (U32)p[3]; }

// On a short read the target keeps its old value, so callers must look at the result first.
bool bRead32(FILE* pFile, U32* pu32)
{
    U8 a[4];
    if (fread(a, 1, 4, pFile) != 4)
        return false;
    *pu32 = u32Get(a);
    return true;
}

// Relies on the reverse modes being consecutive values from 4XREVERSE to REVERSE_SLOW. The end
// fill counts as backward too, since it starts at the last records and works towards earlier ones.
bool bBackwards(U32 m) { return (m >= PLAYBACK_MODE_4XREVERSE && m <= PLAYBACK_MODE_REVERSE_SLOW) || m == PLAYBACK_MODE_END_FILL; }

void vClearSkips(void) { memset(s_au8Skip, 0, sizeof s_au8Skip); }

// The array parameter admits only keys of exactly four characters with their NUL; any other
// literal fails to compile.
void vKeyU32(const char (&key)[5], U32 v, DATA_TYPE type)
{
    H_DATABASE_bUpdateEverythingU32(FCID(key), v, P_NORMAL, type, nullptr, DB_TIMEOUT_NEVER);
}

void vKeyFloat(const char (&key)[5], float f, DATA_TYPE type)
{
    H_DATABASE_bUpdateEverythingFloat(FCID(key), f, P_NORMAL, type, nullptr, DB_TIMEOUT_NEVER);
}

void vSetMode(PLAYBACK_MODE_TYPE e) { vKeyU32("CPSP", e, D_UNKNOWN); }

void vCloseAll(void)
{
    for (BEAM_STATE& s : s_aBeams) {
        if (s.pData != nullptr)
            fclose(s.pData);
        if (s.pIndex != nullptr)
            fclose(s.pIndex);
        // Drops the file pointers along with the rest of the state, so closing twice finds nothing
        // left to close.
        s = BEAM_STATE{};
    }
    s_nCurrentBeam = -1;
}

// The blank delay: a fifth of the time from the beam's first to its sixth
// index record.
void vBlankDelay(BEAM_STATE& s)
{
    U32 u32First = 0, u32Sixth = 0;
    s.s32BlankDelay = DEFAULT_BLANK_DELAY_MS;
    // The sixth record starts after five whole ones, hence five intervals. With times 1000 and
    // 1500 the delay is 100 ms. A beam with fewer than six records fails the read and keeps the
    // default. The index is left out of place, so the caller has to seek afterwards.
    if (fseek(s.pIndex, 5 * INDEX_BYTES, SEEK_SET) == 0 && bRead32(s.pIndex, &u32Sixth) &&
        fseek(s.pIndex, 0, SEEK_SET) == 0 && bRead32(s.pIndex, &u32First))
        s.s32BlankDelay = (S32)(((S64)u32Sixth - (S64)u32First) / 5);
}

// The chosen beam by the delays till each one's next ping; the others'
// delays move on by the chosen one's.
int nChooseBeam(void)
{
    int nChosen = 0;
    // A delay of -1 turns into a huge unsigned number and is cut to the cap, so any other beam due
    // within 20 s wins over an ended beam 0. When no beam qualifies, beam 0 remains the choice. On
    // equal delays the lower beam wins.
    U32 u32Delay = std::min((U32)s_aBeams[0].s64DelayTillPing, CHOICE_CAP_MS);
    for (U32 b = 1; b < BEAMS; ++b) {
        const S64 d = s_aBeams[b].s64DelayTillPing;
        if (d >= 0 && (U64)d < u32Delay) {
            nChosen = (int)b;
            u32Delay = (U32)d;
        }
    }
    // With delays of 30, 10 and 50 ms beam 1 is chosen, and the other two are left with 20 and 40
    // ms. The chosen beam keeps its old delay here; the read sets a new one once it knows the
    // following record.
    for (U32 b = 0; b < BEAMS; ++b)
        if ((int)b != nChosen && s_aBeams[b].s64DelayTillPing >= 0)
            s_aBeams[b].s64DelayTillPing = std::max<S64>(0, s_aBeams[b].s64DelayTillPing - u32Delay);
    s_nCurrentBeam = nChosen;
    if (s_aBeams[nChosen].s64NextPingTime >= 0)
        s_u32CurrentPingTime = (U32)s_aBeams[nChosen].s64NextPingTime;
    return nChosen;
}

S32 s32Scaled(S64 s64Delay, U32 m)
{
    // The factor is applied to the wait only. At 2X and 4X the parser also drops pings, which is
    // done separately.
    switch (m) {
    case PLAYBACK_MODE_REVERSE_SLOW:
    case PLAYBACK_MODE_FORWARD_SLOW:
        return (S32)(s64Delay * 2);
    case PLAYBACK_MODE_2XREVERSE:
    case PLAYBACK_MODE_2XFORWARD:
        return (S32)(s64Delay / 2);
    case PLAYBACK_MODE_4XREVERSE:
    case PLAYBACK_MODE_4XFORWARD:
        return (S32)(s64Delay / 4);
    default:
        return (S32)s64Delay;
    }
}

enum RECORD_RESULT { RECORD_OK, RECORD_BAD, RECORD_DROPPED };

bool bReadBytes(FILE* pFile, U8* p, size_t n) { return fread(p, 1, n, pFile) == n; }

// Reads the record at the data stream's position into the descriptor.
RECORD_RESULT eParseRecord(FILE* pFile, U32 u32FileBeam, PING_DESCRIPTOR* pPing, U32 eMode, bool* pbLon, bool* pbLat,
                           U32* pu32Heading, U32* pu32Speed)
{
    U8 au8Magic[4];
    // Only the first three bytes of the mark are fixed; the fourth may take one of four values.
    if (!bReadBytes(pFile, au8Magic, 4) || memcmp(au8Magic, SONAR_PING_MAGIC, 3) != 0 ||
        (au8Magic[3] != 0x21 && au8Magic[3] != 0x20 && au8Magic[3] != 0xC0 && au8Magic[3] != 0xC1))
        return RECORD_BAD;
    pPing->bSimulated = FALSE;
    *pbLon = *pbLat = false;
    *pu32Heading = *pu32Speed = 0;
    U32 u32Samples = 0;
    bool bBeamSeen = false;
    // The limit ends the search in damaged data where no sample field turns up.
    for (int nFields = 0; nFields < 256; ++nFields) {
        U8 u8Tag = 0;
        if (!bReadBytes(pFile, &u8Tag, 1))
            return RECORD_BAD;
        // The low six bits of a tag name the field; the top two give the value's size, which
        // matters only for fields not known here.
        const U32 u32Field = u8Tag & 0x3F;
        if (u32Field == 33) {
            // The samples, as many as the descriptor holds and the file gives.
            const U32 u32Wanted = std::min(u32Samples, PING_MAX_SAMPLES);
            // Without a sample buffer in the descriptor the bytes go to a scratch array, and the
            // count is set all the same.
            U8* pDest = pPing->pu8RawSonarData != nullptr ? pPing->pu8RawSonarData : s_au8Skipped;
            const size_t nRead = fread(pDest, 1, u32Wanted, pFile);
            // A file that ends within the samples gives a shorter ping, not a damaged one.
            pPing->u32NumberOfSamples = (U32)nRead;
            // The record must name its own beam, and the same one as the file it came from;
            // otherwise the index led to the wrong place.
            if (!bBeamSeen || pPing->Beam >= BEAMS || pPing->Beam != u32FileBeam)
                return RECORD_BAD;
            if (pPing->u8TransmitCycles != 0 && pPing->Beam < SKIPPED_BEAMS) {
                U8& skip = s_au8Skip[pPing->Beam];
                const bool b2X = eMode == PLAYBACK_MODE_2XREVERSE || eMode == PLAYBACK_MODE_2XFORWARD;
                const bool b4X = eMode == PLAYBACK_MODE_4XREVERSE || eMode == PLAYBACK_MODE_4XFORWARD;
                if (b2X || b4X) {
                    // At 2X the counter goes 1, 0, so every second ping passes; at 4X it goes 3,
                    // 2, 1, 0, so one in four passes. Pings with no transmit cycles are neither
                    // dropped nor counted. The counters are cleared on a mode change and on
                    // positioning.
                    if (skip == 0) {
                        skip = b2X ? 1 : 3;
                    } else {
                        --skip;
                        return RECORD_DROPPED;
                    }
                }
            }
            return RECORD_OK;
        }
        const bool bKnown = u32Field <= 7 || (u32Field >= 16 && u32Field <= 23) || u32Field == 32;
        const bool bFour = u32Field <= 7 || u32Field == 18 || u32Field == 21 || u32Field == 32;
        if (!bKnown) {
            // An unknown field is stepped over by the size in its tag: 0x45 has one byte of value,
            // 0x85 four and 0xC5 eight. This keeps the following tags aligned.
            const size_t n = u8Tag < 0x40 ? 0 : u8Tag < 0x80 ? 1 : u8Tag < 0xC0 ? 4 : 8;
            U8 au8Skip[8];
            if (n != 0 && !bReadBytes(pFile, au8Skip, n))
                return RECORD_BAD;
            continue;
        }
        U32 v = 0;
        if (bFour) {
            if (!bRead32(pFile, &v))
                return RECORD_BAD;
        } else {
            U8 u8 = 0;
            if (!bReadBytes(pFile, &u8, 1))
                return RECORD_BAD;
            v = u8;
        }
        switch (u32Field) {
        case 0: pPing->u32PingIndex = v; break;
        case 1:
            pPing->u32TimeStampMilliSeconds = v;
            // The record's own time replaces the one the index gave, and the published date and
            // time are built from it.
            s_u32CurrentPingTime = v;
            break;
        case 2: pPing->Location.s32LongitudeMM = (S32)v; *pbLon = true; break;
        case 3: pPing->Location.s32LatitudeMM = (S32)v; *pbLat = true; break;
        case 4: *pu32Heading = v; break;
        case 5: *pu32Speed = v; break;
        case 6: pPing->u32PPIPositionInfo = v; break;
        case 7: break;
        case 16: pPing->Beam = (BEAM)v; bBeamSeen = true; break;
        case 17: pPing->u8Transducer = (U8)v; break;
        case 18: pPing->u32TransmitFrequencyHertz = v; break;
        case 19: pPing->u8TransmitCycles = (U8)v; break;
        case 20: pPing->u8TransmitPower = (U8)v; break;
        case 21: pPing->u32SamplePeriodMicroSeconds = v; break;
        case 22: pPing->u8NoiseLevel = (U8)v; break;
        case 23: pPing->u8PeakNoiseLevel = (U8)v; break;
        case 32: u32Samples = v; break;
        default: break;
        }
    }
    return RECORD_BAD;
}

void vPublishPing(PING_DESCRIPTOR* pPing, bool bLon, bool bLat, U32 u32Heading, U32 u32Speed)
{
    T_MMC_vSetPlaybackTransducer(pPing, FALSE);
    // A position counts only when the record held both halves; one alone leaves the ping marked as
    // having no position.
    if (bLon && bLat) {
        pPing->Location.bPositionValid = TRUE;
        H_DATABASE_bUpdateEverythingS32Pair(FCID("ILAT"), pPing->Location.s32LatitudeMM, D_POSITION_LAT_MM, FCID("ILON"),
                                            pPing->Location.s32LongitudeMM, D_POSITION_LON_MM, P_NORMAL,
                                            DB_TIMEOUT_NEVER);
        const POINT pt = {pPing->Location.s32LongitudeMM, pPing->Location.s32LatitudeMM};
        POSITION pos{};
        if (nv_MeterToDegr(&pt, &pos) == NV_OK) {
            double lat = pos.lat, lon = pos.lon;
            U32 u32Datum = 0;
            // The degrees are converted only when a datum is set in the database; without one they
            // stay as nv_MeterToDegr gave them.
            if (H_DATABASE_bFetchU32(FCID("SDTM"), &u32Datum, nullptr, nullptr))
                WGS84_2_Datum(pos.lat, pos.lon, &lat, &lon, (DATUM_PLANE)u32Datum);
            vKeyFloat("ILTD", (float)lat, D_POSITION_LAT);
            vKeyFloat("ILND", (float)lon, D_POSITION_LON);
        }
    } else {
        pPing->Location.bPositionValid = FALSE;
    }
    // The upper half of the word marks the value as present, the lower half holds tenths:
    // 0x00010384 has 900 below and gives 90.0. A word without upper bits publishes nothing, so the
    // old key stays. The speed works the same way.
    if (u32Heading > 0xFFFF)
        vKeyFloat("IHDG", (float)(u32Heading & 0xFFFF) * 0.1f, D_HEADING);
    if (u32Speed > 0xFFFF) {
        vKeyFloat("ISPD", (float)(u32Speed & 0xFFFF) * 0.1f, D_SPEED);
        vKeyFloat("ISOG", (float)(u32Speed & 0xFFFF) * 0.1f, D_SPEED);
    }
    U32 u32Start = 0;
    H_DATABASE_bFetchU32(FCID("CRST"), &u32Start, nullptr, nullptr);
    // The key counts seconds, so the recording's start has the milliseconds of the ping divided by
    // 1000 added to it.
    vKeyU32("IDTM", u32Start + s_u32CurrentPingTime / 1000, D_DATETIME);
    if (T_MMC_UPCALLS_bChartViewShown())
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

U32 u32Done(S32* ps32Delay, S32 s32Delay, U32 u32Result)
{
    if (ps32Delay != nullptr)
        *ps32Delay = s32Delay;
    return u32Result;
}

} // namespace

BOOLEAN T_MMC_PLAYBACK_bOpen(BOOLEAN bOpenFile, char* pcFilename)
{
    // The old recording is closed even if the new one then fails to open.
    vCloseAll();
    if (!bOpenFile) {
        if (T_MMC_eMessageStatus() == BUSY_ENDFILL)
            T_MMC_vSetMessageStatus(BUSY_ENDFILL_DONE);
        return TRUE;
    }
    if (pcFilename == nullptr)
        return FALSE;
    char acHost[1024];
    L_ROOT_pcResolve(pcFilename, acHost, sizeof acHost);
    std::string folder = acHost;
    // The recording's folder is the name up to its first "." after the
    // last "/".
    const size_t nSlash = folder.rfind('/');
    // Searching from the last slash keeps dots in folder names out of it: /RECORD/R00001.DAT gives
    // /RECORD/R00001, the folder of the beam files.
    const size_t nDot = folder.find('.', nSlash == std::string::npos ? 0 : nSlash);
    if (nDot != std::string::npos)
        folder.resize(nDot);
    bool bAny = false;
    for (U32 b = 0; b < BEAMS; ++b) {
        char acName[32];
        BEAM_STATE& s = s_aBeams[b];
        snprintf(acName, sizeof acName, "/B%03u.SON", b);
        s.pData = fopen((folder + acName).c_str(), "rb");
        snprintf(acName, sizeof acName, "/B%03u.IDX", b);
        s.pIndex = s.pData != nullptr ? fopen((folder + acName).c_str(), "rb") : nullptr;
        // A beam needs both files. Without the index its data file is closed again and the beam
        // counts as absent.
        if (s.pIndex == nullptr && s.pData != nullptr) {
            fclose(s.pData);
            s.pData = nullptr;
        }
        if (s.pData != nullptr) {
            fseek(s.pData, 0, SEEK_END);
            s.lDataBytes = ftell(s.pData);
            bAny = true;
        }
    }
    s_bInitialPositioning = true;
    s_bBlankDelaysDue = true;
    // A seek left over from the previous recording must not move the new one.
    s_bSeekPending = false;
    s_u32LastMode = 0;
    s_u32CurrentPingTime = 0;
    s_u32RecordOffset = 0;
    s_s64ReverseOffset = 0;
    s_bTransducerReset = true;
    T_MMC_vResetProgress();
    if (!bAny)
        vCloseAll();
    return bAny ? TRUE : FALSE;
}

void T_MMC_vSetFilePosition(S32* ps32TimeStamps, int nMode, PLAYBACK_MODE_TYPE eMode)
{
    vClearSkips();
    T_MMC_vResetProgress();
    const bool bBack = bBackwards(eMode);
    for (U32 b = 0; b < BEAMS; ++b) {
        BEAM_STATE& s = s_aBeams[b];
        s.s64NextPingTime = -1;
        s.bBlank = false;
        s.s64DelayTillPing = -1;
        if (s.pData == nullptr || s.pIndex == nullptr)
            continue;
        // Must come before the seeks below, because it moves the index stream itself.
        if (s_bBlankDelaysDue)
            vBlankDelay(s);
        U32 u32Time = 0;
        if (nMode == 2) {
            // Stops at the last record with its time read and its offset next, ready for a
            // backward read.
            if (fseek(s.pIndex, -INDEX_BYTES, SEEK_END) == 0 && bRead32(s.pIndex, &u32Time))
                s.s64NextPingTime = u32Time;
            continue;
        }
        fseek(s.pIndex, 0, SEEK_SET);
        if (ps32TimeStamps != nullptr) {
            const S32 s32Target = ps32TimeStamps[b];
            // A negative stamp leaves the beam unpositioned and silent until the next positioning.
            if (s32Target < 0)
                continue;
            // Going backwards from time 0 there is nothing earlier to show, so the beam starts
            // with empty columns.
            if (bBack && s32Target == 0)
                s.bBlank = true;
            while (bRead32(s.pIndex, &u32Time)) {
                // Takes the first record at or after the target; the gap becomes the delay, which
                // keeps the beams in step. For target 5000 and a record at 5040 the beam is due in
                // 40 ms. A target past the last record leaves the beam with nothing due.
                if ((S64)u32Time >= s32Target) {
                    s.s64NextPingTime = u32Time;
                    s.s64DelayTillPing = (S64)u32Time - s32Target;
                    break;
                }
                if (fseek(s.pIndex, 4, SEEK_CUR) != 0)
                    break;
            }
        } else if (bRead32(s.pIndex, &u32Time)) {
            s.s64NextPingTime = s.s64DelayTillPing = u32Time;
            if (bBack)
                s.bBlank = true;
        }
    }
    s_bBlankDelaysDue = false;
    if (nMode == 2) {
        S64 s64Max = 0;
        for (const BEAM_STATE& s : s_aBeams)
            s64Max = std::max(s64Max, s.s64NextPingTime);
        // The beam with the latest last ping gets delay 0 and plays first. Last times of 9000 and
        // 8800 give delays of 0 and 200 ms.
        for (BEAM_STATE& s : s_aBeams)
            if (s.s64NextPingTime >= 0)
                s.s64DelayTillPing = std::llabs(s.s64NextPingTime - s64Max);
    }
}

U32 T_MMC_PLAYBACK_u32ReadPing(PING_DESCRIPTOR* pPing, S32* ps32Delay, PLAYBACK_MODE_TYPE eMode,
                               BOOLEAN* pbNeedSeek)
{
    if (pPing == nullptr)
        return u32Done(ps32Delay, 100, PLAYBACK_NO_PING);
    if (eMode != s_u32LastMode) {
        s_u32LastMode = eMode;
        vClearSkips();
    }
    if (T_MMC_eMessageStatus() == BUSY_ENDFILL && eMode != PLAYBACK_MODE_END_FILL)
        T_MMC_vSetMessageStatus(BUSY_ENDFILL_DONE);
    const U64 qwStart = L_CLOCK_qwGetTimeInMillis();

    if (s_bInitialPositioning) {
        s_bInitialPositioning = false;
        T_MMC_vSetFilePosition(nullptr, 0, eMode);
    }
    // The exchange takes the request and clears it in one step. The stamps cover four beams, so
    // the fifth gets -1 and stays silent after a seek.
    if (s_bSeekPending.exchange(false)) {
        S32 as32[BEAMS] = {(S32)s_au32SeekStamps[0], (S32)s_au32SeekStamps[1], (S32)s_au32SeekStamps[2],
                           (S32)s_au32SeekStamps[3], -1};
        T_MMC_vSetFilePosition(as32, 0, eMode);
        if (pbNeedSeek != nullptr)
            *pbNeedSeek = FALSE;
    } else if (pbNeedSeek != nullptr && *pbNeedSeek) {
        // The caller wants a seek but no stamps have come yet, so nothing is played from the old
        // position meanwhile.
        return u32Done(ps32Delay, 100, PLAYBACK_NO_PING);
    }

    if (eMode == PLAYBACK_MODE_BEGIN) {
        T_MMC_vSetFilePosition(nullptr, 0, eMode);
        s_pHistory.load()->vPrepareForPlayback();
        vSetMode(PLAYBACK_MODE_PAUSED_BEGIN);
        s_bTransducerReset = true;
        T_MMC_vUpdateViewParameters(nullptr, eMode);
        return u32Done(ps32Delay, 300, PLAYBACK_NO_PING);
    }
    if (eMode == PLAYBACK_MODE_END) {
        T_MMC_vSetFilePosition(nullptr, 2, eMode);
        // The end is handled in two stages: this read only positions the beams and changes the
        // mode, and later reads in the end-fill mode supply the pings.
        vSetMode(PLAYBACK_MODE_END_FILL);
        if (!T_MMC_bMessageShown())
            T_MMC_vShowMessage(BUSY_ENDFILL, "");
        T_MMC_vUpdateViewParameters(nullptr, eMode);
        return u32Done(ps32Delay, 50, PLAYBACK_NO_PING);
    }
    const bool bPaused = eMode == PLAYBACK_MODE_PAUSED || eMode == PLAYBACK_MODE_PAUSED_BEGIN ||
                         eMode == PLAYBACK_MODE_PAUSED_END;
    const bool bBack = bBackwards(eMode);
    int nBadInARow = 0;
    for (;;) {
        int b = s_nCurrentBeam;
        if (bPaused || eMode == PLAYBACK_MODE_STOP || eMode == PLAYBACK_MODE_RECORD) {
            // Reading pauses here too, except that a paused beam which is blank still delivers
            // empty columns, without choosing a beam anew.
            if (!bPaused || b < 0 || !s_aBeams[b].bBlank) {
                T_MMC_vUpdateViewParameters(nullptr, eMode);
                return u32Done(ps32Delay, 300, PLAYBACK_NO_PING);
            }
        } else {
            b = nChooseBeam();
            s_s64ReverseOffset = 0;
            if (bBack) {
                U32 au32Columns[SKIPPED_BEAMS] = {};
                s_pHistory.load()->vLookupColumnPingTimeStamps(TRUE, au32Columns);
                if (b < (int)SKIPPED_BEAMS)
                    s_s64ReverseOffset = s_aBeams[b].bBlank
                                             ? (S64)au32Columns[b]
                                             : (S64)au32Columns[b] - s_aBeams[b].s64NextPingTime;
            }
        }
        BEAM_STATE& s = s_aBeams[b];
        if (s.pData == nullptr || s.pIndex == nullptr)
            return u32Done(ps32Delay, 100, PLAYBACK_NO_PING);
        if (s.bBlank) {
            S64 s64Delay = s.s64DelayTillPing;
            // A delay outside 1 to 1999 ms is no useful column spacing and is replaced by 100.
            if (s64Delay < 1 || s64Delay > 1999)
                s64Delay = 100;
            S32 s32Delay = eMode == PLAYBACK_MODE_END_FILL ? 5
                           : (eMode == PLAYBACK_MODE_REVERSE_SLOW || eMode == PLAYBACK_MODE_2XREVERSE ||
                              eMode == PLAYBACK_MODE_4XREVERSE)
                               ? s32Scaled(s64Delay, eMode)
                               : (S32)s64Delay;
            s_u32CurrentPingTime = 0;
            s_u32RecordOffset = 0;
            T_MMC_vUpdateViewParameters(nullptr, eMode);
            s.s64DelayTillPing = s.s32BlankDelay;
            pPing->Beam = (BEAM)b;
            return u32Done(ps32Delay, s32Delay, PLAYBACK_BLANK_COLUMN);
        }
        pPing->bReversePing = bBack ? TRUE : FALSE;
        U32 u32Offset = 0;
        // Past the end of the index, or with an offset outside the data file, playback pauses
        // itself. Once all beams have ended, the choice falls back to beam 0, whose index is
        // exhausted, so with files for that beam a forward run ends here.
        if (!bRead32(s.pIndex, &u32Offset) || (long)u32Offset >= s.lDataBytes ||
            fseek(s.pData, (long)u32Offset, SEEK_SET) != 0) {
            vSetMode(PLAYBACK_MODE_PAUSED);
            return u32Done(ps32Delay, 300, PLAYBACK_NO_PING);
        }
        s_u32RecordOffset = u32Offset;
        U32 u32Next = 0;
        if (bBack) {
            // The stream stands just after the current record, so 16 bytes back is the start of
            // the one before. At the first record this would be before the file, the seek fails
            // and the beam turns blank.
            if (fseek(s.pIndex, -4 * 4, SEEK_CUR) == 0 && bRead32(s.pIndex, &u32Next)) {
                s.s64NextPingTime = u32Next;
            } else {
                s.bBlank = true;
                s.s64DelayTillPing = s.s32BlankDelay;
            }
        } else if (bRead32(s.pIndex, &u32Next)) {
            s.s64NextPingTime = u32Next;
        } else {
            // Both values go to -1 so that this beam no longer competes with those still running.
            s.s64DelayTillPing = -1;
            s.s64NextPingTime = -1;
            pPing->Beam = (BEAM)b;
            return u32Done(ps32Delay, 10, PLAYBACK_BEAM_ENDED);
        }
        // Taken before the parse, which overwrites the shared time with the one in the record.
        const U32 u32Current = s_u32CurrentPingTime;
        if (!s.bBlank)
            s.s64DelayTillPing = std::llabs(s.s64NextPingTime - (S64)u32Current);
        bool bLon = false, bLat = false;
        U32 u32Heading = 0, u32Speed = 0;
        const RECORD_RESULT e = eParseRecord(s.pData, (U32)b, pPing, eMode, &bLon, &bLat, &u32Heading, &u32Speed);
        if (e == RECORD_DROPPED)
            return u32Done(ps32Delay, 5, PLAYBACK_NO_PING);
        if (e == RECORD_BAD) {
            ++s_u32BadRecords;
            log_me("[%d]%s: damaged record of beam %d at %u skipped\n", __LINE__, __func__, b, u32Offset);
            // The index has already moved on, so the loop simply tries the next due record. The
            // limit keeps one call from running through a long damaged stretch.
            if (++nBadInARow >= MAX_BAD_IN_A_ROW)
                return u32Done(ps32Delay, 100, PLAYBACK_NO_PING);
            continue;
        }
        // The end fill only needs the picture, so it publishes nothing and asks for the next ping
        // almost at once.
        if (eMode == PLAYBACK_MODE_END_FILL)
            return u32Done(ps32Delay, 5, PLAYBACK_PING);
        vPublishPing(pPing, bLon, bLat, u32Heading, u32Speed);
        // The wait is until the next ping of any beam is due: the beams
        // together then play as fast as they were recorded.
        S64 s64Due = s.s64DelayTillPing;
        for (const BEAM_STATE& other : s_aBeams)
            if (other.s64DelayTillPing >= 0 && other.s64DelayTillPing < s64Due)
                s64Due = other.s64DelayTillPing;
        const S64 s64Took = (S64)(L_CLOCK_qwGetTimeInMillis() - qwStart);
        // The time this call took comes off the wait. A ping due in 100 ms at 2X waits 50 ms, less
        // 8 ms of work, so 42. The cap comes before the scaling, so slow modes can wait up to 4 s.
        const S32 s32Delay = (S32)std::max<S64>(0, s32Scaled(std::min<S64>(s64Due, DELAY_CAP_MS), eMode) - s64Took);
        T_MMC_vUpdateViewParameters(pPing, eMode);
        return u32Done(ps32Delay, s32Delay, PLAYBACK_PING);
    }
}

void T_MMC_PLAYBACK_vSeek(U32* pu32TimeStampMs)
{
    if (pu32TimeStampMs == nullptr)
        return;
    memcpy(s_au32SeekStamps, pu32TimeStampMs, sizeof s_au32SeekStamps);
    // Set after the copy, so a read that sees the flag finds the new stamps in place.
    s_bSeekPending = true;
}

void T_MMC_PLAYBACK_vSetEndFillDone(void)
{
    if (T_MMC_eMessageStatus() == BUSY_ENDFILL)
        T_MMC_vSetMessageStatus(BUSY_ENDFILL_DONE);
}

void T_MMC_PLAYBACK_vCleanupDatabase(void)
{
    // These are the keys vPublishPing writes directly; one added there has to be added here, or
    // its last value outlives the playback.
    for (FOURCHARID key : {FCID("ILAT"), FCID("ILON"), FCID("ILTD"), FCID("ILND"), FCID("IHDG"), FCID("IDTM"),
                           FCID("ISOG"), FCID("ISPD")})
        H_DATABASE_vDeleteEntry(key);
}

void T_MMC_vSetPlaybackTransducer(PING_DESCRIPTOR* pPing, BOOLEAN bReset)
{
    if (bReset) {
        // A reset publishes nothing itself; it makes the next ping publish its keys even if the
        // values are unchanged.
        s_bTransducerReset = true;
        return;
    }
    if (pPing == nullptr)
        return;
    if (s_bTransducerReset || pPing->u8Transducer != s_u8LastTransducer) {
        s_u8LastTransducer = pPing->u8Transducer;
        vKeyU32("CPTS", pPing->u8Transducer, D_UNKNOWN);
    }
    const U32 b = pPing->Beam;
    if (b < 4 && (s_bTransducerReset || pPing->u32TransmitFrequencyHertz != s_au32LastFrequency[b])) {
        s_au32LastFrequency[b] = pPing->u32TransmitFrequencyHertz;
        // Beams 2 and 3 share one key, so it holds the frequency of whichever changed last.
        vKeyU32(b == 0 ? "CPFL" : b == 1 ? "CPF2" : "CPFS", pPing->u32TransmitFrequencyHertz, D_UNKNOWN);
    }
    s_bTransducerReset = false;
}

U32 T_MMC_PLAYBACK_u32PublishedTime(void)
{
    if (bBackwards(s_u32LastMode))
        return (U32)((S64)s_u32CurrentPingTime + s_s64ReverseOffset);
    return s_u32CurrentPingTime;
}

U32 T_MMC_PLAYBACK_u32RecordOffset(void) { return s_u32RecordOffset; }

void T_MMC_PLAYBACK_vInstallHistoryCalls(const MMC_PLAYBACK_HISTORY_CALLS* pCalls)
{
    // The pointer is kept, not the table, so the table must live as long as it is installed.
    s_pHistory = pCalls != nullptr ? pCalls : &s_history;
}

U32 T_MMC_PLAYBACK_u32BadRecords(void) { return s_u32BadRecords; }
