// Sonar recordings on the card (see the header).
#include "media/t_mmc_recording.h"

#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "kernel/lm_log.h"
#include "media/t_mmc.h"
#include "media/t_mmc_playback.h"
#include "media/t_mmc_upcalls.h"
#include "media/t_mmc_volume.h"
#include "store/h_client.h"
#include "store/h_database.h"
#include "ui/t_view.h"
#include "ui/u_keyboard.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// The largest number that fits the five digits of R<nnnnn>; from here T_MMC_RECORDING_bOpen starts
// again at 1.
constexpr U32 SFSR_MAX = 99999;
// Stands for "no beam". A missing ping gets the same value as its beam, so comparing beams alone
// does not prove that there is a ping.
constexpr U8 LOWEST_BEAM_NONE = 255;
constexpr U32 BEAM_COUNTDOWN = 8;
constexpr PRIORITY VIEW_MAIL_PRIORITY = 3;
constexpr int PRIORITY_RAISE = 10;
constexpr int FIRST_INDEX_BLOCK = 3; // blocks 3 to 7 of the card code's buffered files

void vPut16(U8* p, U16 v)
{
    p[0] = (U8)(v >> 8);
    p[1] = (U8)v;
}

void vPut32(U8* p, U32 v)
{
    p[0] = (U8)(v >> 24);
    p[1] = (U8)(v >> 16);
    p[2] = (U8)(v >> 8);
    p[3] = (U8)v;
}

U32 u32Get(const U8* p) { return ((U32)p[0] << 24) | ((U32)p[1] << 16) | ((U32)p[2] << 8) | (U32)p[3]; }

// A record's offset goes into the index as 32 bits, which readers take as
// a signed file position: a data file ends before its offset would not fit.
S64 s64Tell(int, S64 s64Written)
{
    // Tests where the next record starts, not where it ends: a start exactly at the limit is still
    // accepted. The count kept by the caller serves as the position because the files are opened
    // truncated and only appended to.
    if (s64Written > SONAR_RECORD_MAX_OFFSET) {
        errno = EOVERFLOW;
        return -1;
    }
    return s64Written;
}

// One gathering write, taken up again after a partial write or a signal
// as fwrite() would.
S64 s64Write(int nFd, const struct iovec* pIov, int nIov)
{
    // Worked on as a copy, since a partial write moves the base and shortens the length of an
    // entry.
    struct iovec aIov[2];
    if (nIov < 1 || nIov > 2)
        return -1;
    memcpy(aIov, pIov, (size_t)nIov * sizeof *pIov);
    struct iovec* p = aIov;
    S64 s64Done = 0;
    while (nIov > 0) {
        const ssize_t n = writev(nFd, p, nIov);
        if (n < 0 && errno == EINTR)
            continue;
        // An error other than a signal ends the loop. The caller learns of it by the returned
        // count being less than the record's length.
        if (n <= 0)
            break;
        s64Done += n;
        size_t nLeft = (size_t)n;
        // Skips the entries written in full. With lengths 100 and 1000 and 350 bytes written, the
        // first entry is dropped and 250 remain, so the second goes on at byte 250 with 750 to
        // write. An entry of length 0 is dropped too.
        while (nIov > 0 && nLeft >= p->iov_len) {
            nLeft -= p->iov_len;
            ++p;
            --nIov;
        }
        if (nIov > 0) {
            p->iov_base = static_cast<U8*>(p->iov_base) + nLeft;
            p->iov_len -= nLeft;
        }
    }
    return s64Done;
}

const MMC_RECORD_STREAM_CALLS s_plainStreams = {s64Tell, s64Write};
// Replaced by T_MMC_RECORDING_vInstallStreamCalls; atomic, so a save running meanwhile sees either
// the old table or the new one.
std::atomic<const MMC_RECORD_STREAM_CALLS*> s_pStreams{&s_plainStreams};

// ---- The writer's state (the processing task's) ----
std::string s_folder;     // host path of R<nnnnn>/; empty: not recording
std::string s_rootName;   // R<nnnnn>
std::string s_headerPath; // host path of R<nnnnn>.DAT
FILE* s_pHeader = nullptr;
// -1 means not open. Each entry needs its own -1, as one left out would be 0, which counts as an
// open descriptor.
int s_anData[SONAR_RECORD_BEAMS] = {-1, -1, -1, -1, -1};
// Bytes written to each beam's data file, which is also the offset of its next record.
S64 s_as64DataBytes[SONAR_RECORD_BEAMS] = {};
FILE* s_apIndex[SONAR_RECORD_BEAMS] = {};
// Counts the pings of all beams together: the index of the next ping and, at closing, the total
// for the header.
U32 s_u32PingCounter = 0;
U32 s_u32FirstStamp = 0;
U32 s_u32PingTime = 0;
U32 s_u32FirstPeriod = 0;
U32 s_u32LastRecordBytes = 0;
// Record bytes of all beams' data files; the index files are not included.
U32 s_u32BytesWritten = 0;
// Read once when the recording opens and not refreshed; bCardFull subtracts what has been written
// since.
VOL_INFO s_volume{};
BOOLEAN s_bVolumeKnown = FALSE;
U8 s_au8Countdown[4] = {};
U8 s_u8LowestBeam = LOWEST_BEAM_NONE;
SONAR_RECORD_THUMB_HEADER s_header{};
// Set when a recording with at least one ping is closed, and used up by the same
// T_MMC_RECORDING_vClose to decide whether to announce it.
bool s_bValidCompleted = false;
bool s_bFullShown = false;

// ---- The progress keys' state (recording or playback, one at a time) ----
std::atomic<bool> s_bProgressInit{false};
U32 s_u32AverageCount = 0;
U32 s_u32AverageTotal = 0;
U32 s_u32PreviousLowTime = 0;
U32 s_u32PreviousLowBytes = 0;
U32 s_u32LastPublishedTime = 0;

// The parameter type takes exactly four characters and their NUL, so a key of another length does
// not compile.
void vKey(const char (&key)[5], U32 value)
{
    H_DATABASE_bUpdateEverythingU32(FCID(key), value, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

// Callers turn the result into an integer, which is undefined for NaN or infinity; hence the
// finite test besides the database's own valid flag.
bool bFetchValidFloat(FOURCHARID fcid, float* pf)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchFloat(fcid, pf, &bValid, nullptr) && bValid && std::isfinite(*pf);
}

// Cuts off rather than rounds: 12.39 gives 123. Zero, negative values and NaN give 0.
U32 u32Tenths(float f) { return f > 0.0f ? (U32)(f * 10.0f) : 0; }

// Raises the calling task's priority while a ping is written; restored on
// every path.
class PriorityRaise {
public:
    PriorityRaise()
    {
        m_task = L_TASK_GetID(pthread_self());
        if (m_task > 0) {
            m_old = L_TASK_GetPriority(m_task);
            // A smaller number is a higher priority: 25 becomes 15. At 10 or below the result
            // would not stay above 0, so the priority is left alone and m_task is zeroed to tell
            // the destructor that there is nothing to restore.
            if (m_old > PRIORITY_RAISE)
                L_TASK_SetPriority(m_task, (PRIORITY)(m_old - PRIORITY_RAISE));
            else
                m_task = 0;
        }
    }
    ~PriorityRaise()
    {
        if (m_task > 0)
            L_TASK_SetPriority(m_task, (PRIORITY)m_old);
    }
    // A copy would restore the priority a second time, and possibly too early.
    PriorityRaise(const PriorityRaise&) = delete;
    PriorityRaise& operator=(const PriorityRaise&) = delete;

private:
    TASK m_task = 0;
    int m_old = 0;
};

// Beam 0 uses block 3 and beam 4 block 7, so each beam's index keeps its own buffer.
BUFFERED_IO_CONTROL* psIndexBlock(U32 b) { return T_MMC_psBufferedControl(FIRST_INDEX_BLOCK + (int)b); }

// Beam 2 with "SON" gives <folder>/B002.SON. It relies on s_folder, so it is of use only while a
// recording is open.
std::string sBeamPath(U32 b, const char* pcExtension)
{
    char acName[32];
    snprintf(acName, sizeof acName, "/B%03u.%s", b, pcExtension);
    return s_folder + acName;
}

// The header file lies beside the folder and is removed by its own path. The folder's files go
// before the folder, since rmdir() takes only an empty directory.
void vRemoveRecording(const std::string& folder, const std::string& header)
{
    if (!header.empty())
        remove(header.c_str());
    if (folder.empty())
        return;
    if (DIR* pDir = opendir(folder.c_str())) {
        while (const dirent* pEntry = readdir(pDir)) {
            if (pEntry->d_name[0] == '.')
                continue;
            remove((folder + "/" + pEntry->d_name).c_str());
        }
        closedir(pDir);
    }
    rmdir(folder.c_str());
}

// Ends the recording but keeps what is on the card. Closing empties s_folder, so the pings that
// follow are ignored by T_MMC_RECORDING_vSave.
void vWriteError(void)
{
    T_MMC_vShowMessage(MMC_WRITE_ERROR, "");
    T_MMC_RECORDING_vClose(FALSE);
    H_DATABASE_bUpdateValueBoolean(FCID("CSRE"), FALSE, P_NORMAL);
}

void vFillHeader(void)
{
    // Starts from an empty header. The beam mask is added ping by ping in T_MMC_RECORDING_vSave,
    // and the ping count, times and record size in T_MMC_RECORDING_vClose.
    SONAR_RECORD_THUMB_HEADER& h = s_header;
    h = SONAR_RECORD_THUMB_HEADER{};
    h.u8Version = SONAR_RECORD_VERSION;
    snprintf(h.RecordingStartWaypoint.sName, sizeof h.RecordingStartWaypoint.sName, "%s.SON", s_rootName.c_str());
    S32 s32Lat = 0, s32Lon = 0;
    BOOLEAN bFixValid = FALSE;
    H_DATABASE_bFetchS32Pair(FCID("ILAT"), &s32Lat, FCID("ILON"), &s32Lon, &bFixValid);
    // x is the longitude and y the latitude. They are stored even without a valid fix;
    // bWaypointValid tells the two cases apart.
    h.RecordingStartWaypoint.pt.x = s32Lon;
    h.RecordingStartWaypoint.pt.y = s32Lat;
    h.bWaypointValid = bFixValid;
    U32 u32Dtm = 0;
    BOOLEAN bValid = FALSE;
    if (H_DATABASE_bFetchU32(FCID("IDTM"), &u32Dtm, &bValid, nullptr) && bValid)
        h.RecordingStartWaypoint.u32DateTime = u32Dtm;
    float f = 0.0f;
    // Rounds to the nearest whole number: 21.6 gives 22 and -0.3 gives 0. Anything at or below
    // -0.5 leaves the field 0, as a negative float must not be cast to an unsigned type.
    if (bFetchValidFloat(FCID("ITMP"), &f) && f + 0.5f > 0.0f)
        h.u32Temperature = (U32)(f + 0.5f);
    if (bFetchValidFloat(FCID("IBAR"), &f) && f + 0.5f > 0.0f)
        h.u32Pressure = (U32)(f + 0.5f);
    U32 u32 = 0;
    bValid = FALSE;
    h.u8WaterType = H_DATABASE_bFetchU32(FCID("YSWA"), &u32, &bValid, nullptr) && bValid ? (U8)u32 : 255;
    // Tenths, rounded and capped to fit one byte: 12.6 is stored as 126, and anything from 25.5 up
    // as 255.
    if (bFetchValidFloat(FCID("IVLT"), &f) && f > 0.0f)
        h.u8BatteryVoltage = (U8)std::min(255.0f, f * 10.0f + 0.5f);
    u32 = 0;
    H_DATABASE_bFetchU32(FCID("SMDL"), &u32, nullptr, nullptr);
    h.u32ModelNumber = u32;
}

void vSendStartMail(void)
{
    const MBOX mbox = H_CLIENT_mboxTask(FCID("TVUE"));
    if (mbox == 0)
        return;
    // The mail is optional: with no mailbox or no memory it is dropped and the recording goes on.
    auto* pMail = static_cast<MSG_PING_START*>(H_MEMORY_pvMallocNoWait(sizeof(MSG_PING_START)));
    if (pMail == nullptr)
        return;
    memset(static_cast<void*>(pMail), 0, sizeof *pMail);
    pMail->header.Cmd = CMD_ID_PING_START;
    pMail->u32StartDateTime = s_header.RecordingStartWaypoint.u32DateTime;
    pMail->u32AvailableKB = s_volume.u32FreeKB;
    pMail->u32CardSizeKB = s_volume.u32TotalKB;
    pMail->u8DeviceNumber = s_folder.find("/mmc1/") != std::string::npos ? 1 : 0;
    const size_t n = std::min(s_rootName.size(), RECORD_ROOT_NAME_BYTES - 1);
    memcpy(pMail->acRootName, s_rootName.data(), n);
    pMail->acRootName[n] = '\0';
    // After a successful send the mail is no longer touched here; when sending fails it still
    // belongs to this function and is freed.
    if (L_MBOX_Send(mbox, &pMail->header.msghdr, VIEW_MAIL_PRIORITY, 0) != 0)
        H_MEMORY_vFree(pMail);
}

// The beam's data and index files, made with its first ping.
bool bOpenBeam(U32 b)
{
    // Each record goes to the data file in one write, so the file needs no
    // stream buffer.
    s_anData[b] = open(sBeamPath(b, "SON").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    s_as64DataBytes[b] = 0;
    s_apIndex[b] = fopen(sBeamPath(b, "IDX").c_str(), "wb");
    // Whichever file did open stays in its array, where the close reached through vWriteError
    // finds it.
    if (s_anData[b] < 0 || s_apIndex[b] == nullptr)
        return false;
    return U_MMC_bBufferedIO(INITIALIZE_WRITE, psIndexBlock(b), nullptr, U_MMC_DEFAULT_BUFFER_BYTES,
                             s_apIndex[b]) != FALSE;
}

void vLowestPingingBeam(U32 b)
{
    // Only beams 0 to 3 have a countdown; a ping of a higher beam leaves the lowest beam as it
    // was.
    if (b > 3)
        return;
    U8 u8Lowest = LOWEST_BEAM_NONE;
    for (U32 i = 0; i < 4; ++i) {
        // Every ping of beams 0 to 3 takes one from each running countdown. A beam still counts
        // for the eight pings after its last one and drops out at the ninth, so the lowest beam
        // changes soon after a beam is switched off.
        if (s_au8Countdown[i] != 0) {
            --s_au8Countdown[i];
            if (u8Lowest == LOWEST_BEAM_NONE)
                u8Lowest = (U8)i;
        }
    }
    s_u8LowestBeam = u8Lowest;
    // Set after the search, so a recording's first ping finds no lowest beam. If only beam 2
    // pings, the first call gives 255 and the second gives 2.
    s_au8Countdown[b] = BEAM_COUNTDOWN;
}

// The card-full test on the figures taken at the start.
bool bCardFull(void)
{
    // Without figures for the card the test never reports it full; a failing write then ends the
    // recording.
    if (!s_bVolumeKnown)
        return false;
    // Signed, because more may have been written than was free at the start. With 5000 KB free and
    // 2048000 bytes written, 2000 KB are used and 3000 are left.
    const S64 s64Left = (S64)s_volume.u32FreeKB - (S64)(s_u32BytesWritten / 1024);
    return s64Left <= (S64)SONAR_RECORD_FULL_KB;
}

// Publishes the progress keys for both recording and playback. Periods and averages are taken only
// between pings of the lowest beam, so that several beams pinging in turn do not shorten them.
void vProgress(const PING_DESCRIPTOR* pPing, U32 u32Beam, U32 u32LowBeam, U32 u32Time, U32 u32Bytes,
               U32 u32LastRecord, bool bRecording, bool bTimeMovedOn)
{
    // The exchange takes the restart request exactly once. This call only sets the starting points
    // and publishes a zero period and average, since there is no earlier ping to measure from.
    if (s_bProgressInit.exchange(false)) {
        s_u32AverageCount = 0;
        s_u32AverageTotal = 0;
        s_u32PreviousLowTime = u32Time;
        s_u32PreviousLowBytes = u32Bytes;
        s_u32LastPublishedTime = u32Time;
        vKey("CRCP", 0);
        vKey("CRAV", 0);
        vKey("CRTS", u32Time);
        vKey("CRPB", u32LastRecord);
        vKey("CRBS", u32Bytes);
        return;
    }
    // The ping is tested as well because a missing ping and a missing lowest beam are both 255 and
    // would compare equal.
    if (pPing != nullptr && u32Beam == u32LowBeam) {
        // The absolute difference, since playback can also run backwards: from 5000 to 4800 the
        // period is 200, where a plain unsigned subtraction would wrap.
        const U32 u32Period =
            u32Time > s_u32PreviousLowTime ? u32Time - s_u32PreviousLowTime : s_u32PreviousLowTime - u32Time;
        s_u32AverageTotal += u32Period;
        ++s_u32AverageCount;
        vKey("CRCP", u32Period);
        // The count was raised just above, so it is at least 1. Periods of 100 and 200 give an
        // average of 150.
        vKey("CRAV", s_u32AverageTotal / s_u32AverageCount);
        vKey("CRTS", u32Time);
        // The bytes since the previous ping of the lowest beam, which in a recording include the
        // records of other beams in between.
        vKey("CRPB", u32Bytes - s_u32PreviousLowBytes);
        vKey("CRBS", u32Bytes);
        s_u32PreviousLowTime = u32Time;
        s_u32PreviousLowBytes = u32Bytes;
        s_u32LastPublishedTime = u32Time;
        return;
    }
    // In playback the time may go on without a ping to show. It is published only if it moved in
    // the playing direction, as worked out by T_MMC_vUpdateViewParameters.
    if (!bRecording && pPing == nullptr && bTimeMovedOn) {
        vKey("CRTS", u32Time);
        s_u32LastPublishedTime = u32Time;
    }
    vKey("CRBS", u32Bytes);
}

} // namespace

void T_MMC_vEncodeRecordHeader(const SONAR_RECORD_THUMB_HEADER* h, U8* p)
{
    // Gives the zeros for bytes 16 to 19 and for the rest of the name field after a short name.
    memset(p, 0, SONAR_RECORD_HEADER_BYTES);
    p[0] = h->u8Version;
    p[1] = h->u8WaterType;
    p[2] = h->u8BatteryVoltage;
    p[3] = h->bWaypointValid ? 1 : 0;
    vPut32(p + 4, h->u32ModelNumber);
    vPut32(p + 8, h->u32Temperature);
    vPut32(p + 12, h->u32Pressure);
    // The start waypoint: status, icon and depth stay 0.
    vPut16(p + 18, 0);
    vPut32(p + 20, h->RecordingStartWaypoint.u32DateTime);
    vPut32(p + 24, (U32)h->RecordingStartWaypoint.pt.x);
    vPut32(p + 28, (U32)h->RecordingStartWaypoint.pt.y);
    // At most 11 characters are taken, so byte 43 keeps the zero that ends the name.
    const size_t n = strnlen(h->RecordingStartWaypoint.sName, THUMBNAIL_WAYPOINT_NAME_BYTES - 1);
    memcpy(p + 32, h->RecordingStartWaypoint.sName, n);
    vPut32(p + 44, h->u32NumberOfPings);
    vPut32(p + 48, h->u32TotalTimeMs);
    vPut32(p + 52, h->u32PingSizeBytes);
    vPut32(p + 56, h->u32FirstPingPeriodMs);
    vPut32(p + 60, h->u32BeamMask);
}

void T_MMC_vDecodeRecordHeader(const U8* p, SONAR_RECORD_THUMB_HEADER* h)
{
    *h = SONAR_RECORD_THUMB_HEADER{};
    h->u8Version = p[0];
    h->u8WaterType = p[1];
    h->u8BatteryVoltage = p[2];
    h->bWaypointValid = p[3] != 0 ? TRUE : FALSE;
    h->u32ModelNumber = u32Get(p + 4);
    h->u32Temperature = u32Get(p + 8);
    h->u32Pressure = u32Get(p + 12);
    h->RecordingStartWaypoint.u32DateTime = u32Get(p + 20);
    h->RecordingStartWaypoint.pt.x = (S32)u32Get(p + 24);
    h->RecordingStartWaypoint.pt.y = (S32)u32Get(p + 28);
    memcpy(h->RecordingStartWaypoint.sName, p + 32, THUMBNAIL_WAYPOINT_NAME_BYTES);
    // A name read from the card may fill all 12 bytes; the forced NUL keeps later string calls
    // inside the field.
    h->RecordingStartWaypoint.sName[THUMBNAIL_WAYPOINT_NAME_BYTES - 1] = '\0';
    h->u32NumberOfPings = u32Get(p + 44);
    h->u32TotalTimeMs = u32Get(p + 48);
    h->u32PingSizeBytes = u32Get(p + 52);
    h->u32FirstPingPeriodMs = u32Get(p + 56);
    h->u32BeamMask = u32Get(p + 60);
}

// After a four-byte start each value follows its own tag byte. The head comes to 72 bytes: 4, then
// 11 tagged 32-bit values of 5, 6 tagged bytes of 2, and the closing mark. Adding a field changes
// the length, which the caller's buffer and record size depend on.
void T_MMC_vEncodePingHead(const PING_DESCRIPTOR* pPing, U32 u32PingIndex, U32 u32TimeMs, U8* p)
{
    U8* q = p;
    // Captures q by reference, so each call writes where the previous one stopped; the order of
    // the calls is the layout.
    auto tag32 = [&q](U8 tag, U32 v) {
        *q++ = tag;
        vPut32(q, v);
        q += 4;
    };
    auto tag8 = [&q](U8 tag, U8 v) {
        *q++ = tag;
        *q++ = v;
    };
    memcpy(q, SONAR_PING_MAGIC, sizeof SONAR_PING_MAGIC);
    q += 3;
    *q++ = pPing->bSimulated ? ' ' : '!';
    tag32(0x80, u32PingIndex);
    tag32(0x81, u32TimeMs);
    tag32(0x82, (U32)pPing->Location.s32LongitudeMM);
    tag32(0x83, (U32)pPing->Location.s32LatitudeMM);
    // Heading (the compass's when readable), speed and depth in tenths,
    // with bit 16 marking a valid heading or speed.
    float f = 0.0f;
    U32 u32Heading = 0;
    // IHDG decides whether there is a heading at all. A finite IHDC value then replaces it,
    // without its own valid flag being asked for.
    if (bFetchValidFloat(FCID("IHDG"), &f)) {
        float fCompass = 0.0f;
        if (H_DATABASE_bFetchFloat(FCID("IHDC"), &fCompass, nullptr, nullptr) && std::isfinite(fCompass))
            f = fCompass;
        // A heading of 90.5 becomes 905, or 0x389, and is stored as 0x10389. The mark tells a true
        // heading of 0 from none.
        u32Heading = (u32Tenths(f) & 0xFFFF) | 0x10000;
    }
    tag32(0x84, u32Heading);
    tag32(0x85, bFetchValidFloat(FCID("ISPD"), &f) ? (u32Tenths(f) & 0xFFFF) | 0x10000 : 0);
    tag32(0x86, pPing->u32PPIPositionInfo);
    // The depth carries no mark, so an unreadable depth and a depth of 0 are both stored as 0.
    tag32(0x87, bFetchValidFloat(FCID("IDEP"), &f) ? u32Tenths(f) : 0);
    tag8('P', (U8)pPing->Beam);
    tag8('Q', pPing->u8Transducer);
    tag32(0x92, pPing->u32TransmitFrequencyHertz);
    tag8('S', pPing->u8TransmitCycles);
    tag8('T', pPing->u8TransmitPower);
    tag32(0x95, pPing->u32SamplePeriodMicroSeconds);
    tag8('V', pPing->u8NoiseLevel);
    tag8('W', pPing->u8PeakNoiseLevel);
    tag32(0xA0, pPing->u32NumberOfSamples);
    *q++ = '!';
}

BOOLEAN T_MMC_RECORDING_bOpen(void)
{
    // Must come before the counters are cleared: a recording still open is closed here, and its
    // header takes its totals from them.
    T_MMC_RECORDING_vClose(FALSE);
    s_u32PingCounter = 0;
    s_u32BytesWritten = 0;
    s_u32PingTime = 0;
    s_u32FirstPeriod = 0;
    s_u32LastRecordBytes = 0;
    s_u8LowestBeam = LOWEST_BEAM_NONE;
    memset(s_au8Countdown, 0, sizeof s_au8Countdown);
    s_folder.clear();
    s_rootName.clear();
    s_headerPath.clear();

    static const char* const apcDirs[] = {"RECORD", nullptr};
    char* pcRecordDir = T_MMC_pcDeviceMakeDirectory(apcDirs, nullptr);
    if (pcRecordDir == nullptr)
        return FALSE;
    // The path is copied so that the allocated string can be freed at once, before the several
    // returns below.
    const std::string recordDir = pcRecordDir;
    H_MEMORY_vFree(pcRecordDir);

    U32 u32Sfsr = 0;
    U32 u32First = 1;
    // A stored 41 gives 42; a value that cannot be read, or one of 99999 and above, starts again
    // at 1.
    if (H_DATABASE_bFetchU32(FCID("SFSR"), &u32Sfsr, nullptr, nullptr) && u32Sfsr < SFSR_MAX)
        u32First = u32Sfsr + 1;
    bool bMade = false;
    for (U32 i = 0; i < SONAR_RECORD_NUMBER_TRIES && !bMade; ++i) {
        char acRoot[16];
        snprintf(acRoot, sizeof acRoot, "R%05u", u32First + i);
        const std::string folder = recordDir + "/" + acRoot;
        // mkdir() both tests and claims the number: it fails when the folder exists, and the next
        // number is tried. The number used is stored at once for the next recording to follow on.
        if (mkdir(folder.c_str(), 0777) == 0) {
            bMade = true;
            s_rootName = acRoot;
            H_DATABASE_bUpdateValueU32(FCID("SFSR"), u32First + i, P_NORMAL);
            s_folder = folder;
        }
    }
    if (!bMade) {
        H_DATABASE_bUpdateValueU32(FCID("SFSR"), u32First, P_NORMAL);
        log_me("[%d]%s: no free recording number from %u\n", __LINE__, __func__, u32First);
        return FALSE;
    }
    s_headerPath = recordDir + "/" + s_rootName + ".DAT";
    // Opened now, so a card that cannot be written to is noticed before the first ping; the header
    // itself is written at closing.
    s_pHeader = fopen(s_headerPath.c_str(), "wb");
    if (s_pHeader == nullptr) {
        T_MMC_RECORDING_vClose(TRUE);
        return FALSE;
    }
    s_volume = VOL_INFO{};
    s_bVolumeKnown = T_MMC_bGetVolumeInfoFromDeviceName(recordDir.c_str(), &s_volume);
    // By now the folder and header file exist, so closing with TRUE takes them off the card again.
    if (s_bVolumeKnown && s_volume.u32FreeKB <= SONAR_RECORD_FULL_KB) {
        log_me("[%d]%s: %u KB free: no recording\n", __LINE__, __func__, s_volume.u32FreeKB);
        T_MMC_RECORDING_vClose(TRUE);
        return FALSE;
    }
    // Must come before vSendStartMail, which takes the start time from the filled header.
    vFillHeader();
    s_bFullShown = false;
    s_bProgressInit = true;
    vSendStartMail();
    T_MMC_UPCALLS_vRecordingMark(s_rootName.c_str(), WAYPOINT_RECORDING_ICON);
    return TRUE;
}

void T_MMC_RECORDING_vSave(PING_DESCRIPTOR* pPing)
{
    if (s_folder.empty() || pPing == nullptr)
        return;
    const U32 b = pPing->Beam;
    // The beam indexes the file arrays, so a higher one has to stop here.
    if (b >= SONAR_RECORD_BEAMS) {
        vWriteError();
        return;
    }
    // Files are made only for beams that ping, so a recording of one beam has one data file and
    // one index.
    if (s_anData[b] < 0 && !bOpenBeam(b)) {
        vWriteError();
        return;
    }
    PriorityRaise raise;
    // Loaded once, so the position and the write of a record come from the same table.
    const MMC_RECORD_STREAM_CALLS* pStreams = s_pStreams.load();
    // Taken before the write: this is where the record starts, and it goes into the index.
    const S64 s64Offset = pStreams->pfnTell(s_anData[b], s_as64DataBytes[b]);
    if (s_u32PingCounter == 0) {
        s_u32FirstStamp = pPing->u32TimeStampMilliSeconds;
        s_u32PingTime = 0;
    } else {
        // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFF00 to
        // 0x00000100 it gives 0x200, or 512 ms.
        s_u32PingTime = pPing->u32TimeStampMilliSeconds - s_u32FirstStamp;
        if (s_u32PingCounter == 1)
            s_u32FirstPeriod = s_u32PingTime;
    }
    const U32 u32Samples = std::min(pPing->u32NumberOfSamples, PING_MAX_SAMPLES);
    U8 au8Head[SONAR_PING_HEAD_BYTES];
    // The clamped count goes into a copy, leaving the caller's descriptor as it was while head and
    // samples written agree.
    PING_DESCRIPTOR head = *pPing;
    head.u32NumberOfSamples = u32Samples;
    // Encoded before the counter is raised, so the first ping has index 0.
    T_MMC_vEncodePingHead(&head, s_u32PingCounter, s_u32PingTime, au8Head);
    ++s_u32PingCounter;
    // A ping without its samples gets zeros.
    static const U8 s_au8NoSamples[PING_MAX_SAMPLES] = {};
    const struct iovec aRecord[2] = {
        {au8Head, sizeof au8Head},
        {const_cast<U8*>(pPing->pu8RawSonarData != nullptr ? pPing->pu8RawSonarData : s_au8NoSamples), u32Samples}};
    const U32 u32RecordBytes = (U32)SONAR_PING_HEAD_BYTES + u32Samples;
    s_u32LastRecordBytes = u32RecordBytes;
    s_header.u32BeamMask |= 1u << b;
    // The data file has reached its largest offset. The recording is closed and kept, and this
    // ping is not written.
    if (s64Offset == -1) {
        const int nError = errno;
        log_me("[%d]%s: no position in beam %u's file: %d %s, record %u bytes, position %lld\n", __LINE__,
               __func__, b, nError, strerror(nError), u32RecordBytes, (long long)s_as64DataBytes[b]);
        U_KEYBOARD_bRegisterKeys(MMC_MAILBOX, KEY_EXIT, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY, REGISTER_VIEW);
        T_MMC_vShowMessage(MMC_FILE_TOO_BIG, "");
        T_MMC_RECORDING_vClose(FALSE);
        H_DATABASE_bUpdateValueBoolean(FCID("CSRE"), FALSE, P_NORMAL);
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
        return;
    }
    // Anything but the full length counts as a failure. Without samples only the head is passed
    // on.
    bool bOk = pStreams->pfnWrite(s_anData[b], aRecord, u32Samples != 0 ? 2 : 1) == (S64)u32RecordBytes;
    if (bOk) {
        // The position moves on, and the index entry is written, only after the whole record is in
        // the data file; an entry therefore does not point at a record cut short.
        s_as64DataBytes[b] += u32RecordBytes;
        s_u32BytesWritten += u32RecordBytes;
        U8 au8Index[SONAR_INDEX_RECORD_BYTES];
        vPut32(au8Index, s_u32PingTime);
        vPut32(au8Index + 4, (U32)s64Offset);
        bOk = U_MMC_bBufferedIO(BUFFERED_WRITE, psIndexBlock(b), au8Index, sizeof au8Index, s_apIndex[b]) != FALSE;
    }
    if (!bOk)
        vWriteError();
    // Must run before T_MMC_vUpdateViewParameters, which compares this ping's beam with the lowest
    // one.
    vLowestPingingBeam(b);
    // Empty after a write error, when there is no recording left to show progress for.
    if (!s_folder.empty())
        T_MMC_vUpdateViewParameters(pPing, PLAYBACK_MODE_RECORD);
}

void T_MMC_RECORDING_vClose(BOOLEAN bRemove)
{
    for (U32 b = 0; b < SONAR_RECORD_BEAMS; ++b) {
        if (s_anData[b] >= 0)
            close(s_anData[b]);
        s_anData[b] = -1;
        if (s_apIndex[b] != nullptr)
            U_MMC_bBufferedIO(CLOSE_WRITE, psIndexBlock(b), nullptr, 0, s_apIndex[b]);
        s_apIndex[b] = nullptr;
    }
    // Cleared early, so the rest of the unit sees no recording any more; the copy is kept for the
    // removal below.
    const std::string folder = s_folder;
    s_folder.clear();
    if (s_pHeader != nullptr) {
        s_header.u32NumberOfPings = s_u32PingCounter;
        s_header.u32TotalTimeMs = s_u32PingTime;
        s_header.u32PingSizeBytes = s_u32LastRecordBytes;
        s_header.u32FirstPingPeriodMs = s_u32FirstPeriod;
        // Without a ping no header is written and no finished recording is announced.
        if (s_u32PingCounter != 0) {
            U8 au8Header[SONAR_RECORD_HEADER_BYTES];
            T_MMC_vEncodeRecordHeader(&s_header, au8Header);
            if (fwrite(au8Header, 1, sizeof au8Header, s_pHeader) != sizeof au8Header)
                log_me("[%d]%s: header of %s not written\n", __LINE__, __func__, s_headerPath.c_str());
            s_bValidCompleted = true;
        }
        fclose(s_pHeader);
        s_pHeader = nullptr;
    } else if (folder.empty() && !bRemove) {
        // Nothing was open and nothing is to be removed, so a repeated close ends here without the
        // costly sync().
        return;
    }
    // Comes after all files are closed. Clearing the flag keeps a removed recording from being
    // announced.
    if (bRemove) {
        vRemoveRecording(folder, s_headerPath);
        s_bValidCompleted = false;
    } else if (s_bValidCompleted) {
        s_bValidCompleted = false;
        // The list no longer matches the card, so it is marked invalid before the view is told
        // that the recording is complete.
        T_MMC_vSetThumbNailListValid(FALSE);
        T_VIEW_vRecordingSaveComplete();
    }
    s_headerPath.clear();
    s_header = SONAR_RECORD_THUMB_HEADER{};
    // Has the system write its cached data out, so that less is lost if the card is pulled soon
    // afterwards.
    sync();
}

void T_MMC_vUpdateViewParameters(PING_DESCRIPTOR* pPing, PLAYBACK_MODE_TYPE eMode)
{
    if (eMode == PLAYBACK_MODE_RECORD) {
        const U32 u32Beam = pPing != nullptr ? pPing->Beam : LOWEST_BEAM_NONE;
        vProgress(pPing, u32Beam, s_u8LowestBeam, s_u32PingTime, s_u32BytesWritten, s_u32LastRecordBytes, true,
                  false);
        // The card-full test runs on every ping, whichever beam it is of
        // (also when only one beam pings), once per recording.
        if (pPing != nullptr && !s_folder.empty() && !s_bFullShown && bCardFull()) {
            // Set before the message, so it appears once although later pings would find the card
            // just as full.
            s_bFullShown = true;
            T_MMC_vShowMessage(MMC_FULL, "");
            T_VIEW_vSetSRViewState(SR_VIEW_THUMBNAILS);
        }
        return;
    }
    // Playback takes the lowest beam from the CSBP mask and not from the countdowns, which belong
    // to recording.
    const U32 u32Low = T_MMC_u32LowBeamPinging();
    const U32 u32Time = T_MMC_PLAYBACK_u32PublishedTime();
    // The range tests depend on the order of the modes in PLAYBACK_MODE_TYPE; a mode inserted
    // there may change its direction here.
    const bool bBackwards = (eMode >= PLAYBACK_MODE_4XREVERSE && eMode <= PLAYBACK_MODE_REVERSE_SLOW) ||
                            eMode == PLAYBACK_MODE_END_FILL;
    const bool bForwards = eMode >= PLAYBACK_MODE_FORWARD_SLOW && eMode <= PLAYBACK_MODE_4XFORWARD;
    const bool bMoved = (bBackwards && u32Time < s_u32LastPublishedTime) ||
                        (bForwards && u32Time > s_u32LastPublishedTime);
    vProgress(pPing, pPing != nullptr ? pPing->Beam : LOWEST_BEAM_NONE, u32Low, u32Time,
              T_MMC_PLAYBACK_u32RecordOffset(), pPing != nullptr ? SONAR_PING_HEAD_BYTES + pPing->u32NumberOfSamples : 0,
              false, bMoved);
}

U32 T_MMC_u32LowBeamPinging(void)
{
    U32 u32Mask = 0;
    if (!H_DATABASE_bFetchU32(FCID("CSBP"), &u32Mask, nullptr, nullptr))
        return LOWEST_BEAM_NONE;
    // Bit b stands for beam b: a mask of 0x0A gives beam 1. Bits above 3 are ignored, and an empty
    // mask gives 255.
    for (U32 b = 0; b < 4; ++b)
        if (u32Mask & (1u << b))
            return b;
    return LOWEST_BEAM_NONE;
}

// Only raises a flag; the next vProgress does the reset, so its plain counters are not touched
// from here.
void T_MMC_vResetProgress(void) { s_bProgressInit = true; }

// The pointer is good only until the folder changes; the text is empty while nothing is being
// recorded.
const char* T_MMC_RECORDING_pcFolder(void) { return s_folder.c_str(); }


const MMC_RECORD_STREAM_CALLS* T_MMC_RECORDING_psPlainStreamCalls(void) { return &s_plainStreams; }

void T_MMC_RECORDING_vInstallStreamCalls(const MMC_RECORD_STREAM_CALLS* pCalls)
{
    // Null brings back the plain calls. Only the pointer is kept, so the table must stay in place
    // for as long as it is installed.
    s_pStreams = pCalls != nullptr ? pCalls : &s_plainStreams;
}

void T_MMC_RECORDING_vLoadHeader(const char* pcHostPath, THUMBNAIL_HEADER_TYPE* psSlot)
{
    if (psSlot == nullptr || psSlot->recording == nullptr || pcHostPath == nullptr)
        return;
    U8 au8Header[SONAR_RECORD_HEADER_BYTES] = {};
    *psSlot->recording = SONAR_RECORD_THUMB_HEADER{};
    if (FILE* pFile = fopen(pcHostPath, "rb")) {
        // A header cut short leaves the entry empty.
        if (fread(au8Header, 1, sizeof au8Header, pFile) == sizeof au8Header)
            T_MMC_vDecodeRecordHeader(au8Header, psSlot->recording);
        fclose(pFile);
    }
    VOL_INFO info{};
    // Looked up even when the header could not be read, so the entry can still show the card's
    // sizes.
    T_MMC_bGetVolumeInfoFromDeviceName(pcHostPath, &info);
    psSlot->u32CardSizeKB = info.u32TotalKB;
    psSlot->u32CardAvailableKB = info.u32FreeKB;
}

// Drops an open recording without writing its header, announcing it or removing its files; the
// files are closed and the state is made ready for a new start.
void T_MMC_RECORDING_vReset(void)
{
    for (U32 b = 0; b < SONAR_RECORD_BEAMS; ++b) {
        if (s_anData[b] >= 0)
            close(s_anData[b]);
        s_anData[b] = -1;
        if (s_apIndex[b] != nullptr)
            U_MMC_bBufferedIO(CLOSE_WRITE, psIndexBlock(b), nullptr, 0, s_apIndex[b]);
        s_apIndex[b] = nullptr;
    }
    if (s_pHeader != nullptr)
        fclose(s_pHeader);
    s_pHeader = nullptr;
    s_folder.clear();
    s_headerPath.clear();
    s_bValidCompleted = false;
    s_u32PingCounter = 0;
    s_bProgressInit = false;
}
