// Task 58, the radar data task (see the header).
#include "radar/t_radar_data.h"

#include "kernel/error.h"
#include "kernel/h_memory.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"
#include "kernel/lm_log.h"
#include "radar/u_radar.h"
#include "radar/u_radar_server.h"
#include "store/h_database.h"
#include "store/h_system_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Sweep mails become a square radar picture in two stages. Each sound mail received in a radar
// view is split into lines that wait in a queue in s_Raw. When the display timer fires, the queued
// lines are unpacked into one row per bearing and the rows are scan-converted into s_Image, which
// other code copies out. The mutex RES_RADAR_DATA guards both buffers, and a flipped database flag
// announces each new picture. Mode, timer and recording state sit in g, driven by database changes
// that arrive as mails.
constexpr const char* SOURCE_NAME = "./Working/SOURCE/t_radar_data.c";
constexpr U32 VIEW_RADAR = 65;
constexpr U32 VIEW_RADAR_CHART = 66;

struct ControlBufLine {
    S32 s32BytesInLine;
    U32 u32StepSize;
    U32 u32SweepPosition;
    U32 u32RangeIdx;
    U8 u8Data[RADAR_LINE_BYTES];
};

// s32Line is both the number of queued lines and the index of the next free one, so setting it to
// 0 empties the queue. Zeroing the whole struct therefore discards waiting lines along with the
// rows.
struct RawData {
    S32 s32Line;
    U8 u8Data[RADAR_SWEEP_ROWS][RADAR_ROW_SAMPLES];
    ControlBufLine BufLine[RADAR_SWEEP_ROWS];
};

RawData s_Raw;
RADAR_IMAGE_DATA_STRUCT s_Image;

// entry k = 65536 / tan(2 pi k / 4096) as a whole number, entry 0 = 2^31.
struct TangentTable {
    float af[512];
    TangentTable()
    {
        af[0] = 2147483648.0f;
        for (int k = 1; k < 512; ++k)
            af[k] = (float)std::floor(65536.0 / std::tan(2.0 * M_PI * k / 4096.0));
    }
};
const TangentTable s_Tangent;

// Equal blank start and end mean that no sector is blanked. A null pTimer or pRecord means that no
// timer is held or no file is open, and the start and stop helpers rely on that.
struct State {
    bool bRun = false;
    bool bPointOfSale = false;
    U32 u32BlankStart = 0;
    U32 u32BlankEnd = 0;
    bool bDataReady = false;
    bool bRecording = false;
    FILE* pRecord = nullptr;
    TIMER_INFO* pTimer = nullptr;
    bool bTimedTransmission = false;
    U32 u32State = RADAR_STATE_NOT_PRESENT;
    bool bInRadarView = false;
    U32 u32NextRecording = 1;
    U32 u32DroppedMails = 0;
    U32 u32DroppedSweeps = 0;
};
State g;

void vFatal(const char* pcText)
{
    ERROR_error(SOURCE_NAME, __LINE__, pcText);
    U_RESET_vReset(FALSE, FALSE);
}

// Holds the mutex for one scope, so every return path releases it. Copying is deleted because a
// second object would unlock it again. Helpers marked as called with the mutex held do not take it
// themselves.
class Lock {
public:
    Lock() { L_MUTEX_LockWait(RES_RADAR_DATA); }
    ~Lock() { L_MUTEX_Unlock(RES_RADAR_DATA); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
};

// Stores the low byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
// u32Get32 reverses it.
void vPut32(U8* p, U32 v)
{
    p[0] = (U8)v;
    p[1] = (U8)(v >> 8);
    p[2] = (U8)(v >> 16);
    p[3] = (U8)(v >> 24);
}

U32 u32Get32(const U8* p)
{
    return (U32)p[0] | (U32)p[1] << 8 | (U32)p[2] << 16 | (U32)p[3] << 24;
}

// Rows of the blanked sector get level 8 (caller holds the mutex).
void vFillBlankedRows()
{
    const U32 s = g.u32BlankStart, e = g.u32BlankEnd;
    if (s == e)
        return;
    // The first branch handles a sector that passes row 0. From 1020 to 3 gives 3 + 1023 - 1020 =
    // 6 rows: 1020 to 1023, then 0 and 1. Without wrapping, 10 to 15 gives 4 rows, 10 to 13.
    const U32 n = s > e ? e + (RADAR_SWEEP_ROWS - 1) - s : e - s - 1;
    U32 row = s;
    for (U32 i = 0; i < n; ++i) {
        memset(s_Raw.u8Data[row], RADAR_BLANK_LEVEL, RADAR_ROW_SAMPLES);
        row = (row + 1) % RADAR_SWEEP_ROWS;
    }
}

// The published value alternates, so a reader must watch for a change; TRUE and FALSE both mean
// that a new picture is there. Call it after the picture is finished and the mutex released.
void vToggleDataReady()
{
    g.bDataReady = !g.bDataReady;
    H_DATABASE_bUpdateValueBoolean(RADAR_KEY_IMAGE_READY, g.bDataReady ? TRUE : FALSE, P_NORMAL);
}

// May be called for every mail, since a timer already held is left running. If none can be
// allocated, pTimer stays null.
void vStartTimer()
{
    if (g.pTimer != nullptr)
        return;
    g.pTimer = L_TIMER_Allocate();
    if (g.pTimer == nullptr) {
        vFatal("T_RADAR_DATA_vStart_Timer Data Display Timer- Out of timers");
        return;
    }
    L_TIMER_Start(g.pTimer, RADAR_DATA_DISPLAY_MS, RADAR_DATA_DISPLAY_MS, SEMA_TIMER_RADAR_DATA);
}

void vStopTimer()
{
    if (g.pTimer == nullptr)
        return;
    L_TIMER_Stop(g.pTimer);
    L_TIMER_Release(g.pTimer);
    g.pTimer = nullptr;
}

void vCloseRecording()
{
    if (g.pRecord != nullptr)
        fclose(g.pRecord);
    g.pRecord = nullptr;
}

// Wipes picture, rows and queue together, so lines taken before the clear cannot reappear in the
// next picture. The blanked sector is drawn again into the empty rows. The timer stays stopped
// until the next mail in a radar view starts it.
void vClearPicture()
{
    {
        Lock lock;
        memset(&s_Image, 0, sizeof(s_Image));
        memset(&s_Raw, 0, sizeof(s_Raw));
        vFillBlankedRows();
    }
    vToggleDataReady();
    vStopTimer();
}

// The file is opened on the first mail after recording is switched on, so switching on alone
// creates none. The number advances even when the open fails, and the next mail then tries the
// following name.
void vRecord(const MSG_RADAR_DATA* pMail)
{
    if (g.pRecord == nullptr) {
        char acName[32];
        snprintf(acName, sizeof(acName), "RadarRecording%u", (unsigned)g.u32NextRecording);
        g.pRecord = fopen(acName, "wb");
        log_me("T_RADAR_DATA_vRadarRecord Recording File opened");
        ++g.u32NextRecording;
        if (g.pRecord == nullptr)
            return;
    }
    // One static buffer serves every call, so two threads must not record at the same time.
    static U8 s_au8Record[RADAR_RECORD_BYTES];
    T_RADAR_DATA_vEncodeRecord(pMail, s_au8Record);
    if (fwrite(s_au8Record, 1, 4, g.pRecord) != 4) {
        log_me("T_RADAR_DATA_vRadarRecord CRDR write error");
        return;
    }
    if (fwrite(s_au8Record + 4, 1, RADAR_DATA_MAIL_BYTES, g.pRecord) != RADAR_DATA_MAIL_BYTES)
        log_me(" T_RADAR_DATA_vRadarRecord MSG_RADAR_DATA write error");
    // Whole records reach the file as they are taken.
    fflush(g.pRecord);
}

// Whether a sweep mail can be read as it says; its sweep bytes when so.
bool bMailSound(const MSG_RADAR_DATA* m, U32* pu32SweepBytes)
{
    const U32 len = m->u32DataLen, P = m->u32SweepsPerPacket;
    if (len < RADAR_IMAGE_HEADER_BYTES || len > RADAR_DATA_BYTES || P == 0)
        return false;
    const U8* pu8Head = (const U8*)m->u32Data;
    // The sample count is read low byte first from the packet header. Two samples share a byte,
    // hence N / 2 below.
    const U32 N = (U32)(pu8Head[38] | pu8Head[39] << 8);
    // The 64-bit product keeps a huge sweep count from wrapping round to a small size that would
    // pass the test. With 4 sweeps of 512 samples, 4 x 256 = 1024 bytes must follow the header.
    if ((U64)RADAR_IMAGE_HEADER_BYTES + (U64)P * (N / 2) > len)
        return false;
    *pu32SweepBytes = (len - RADAR_IMAGE_HEADER_BYTES) / P;
    return true;
}

// Unpacks the queued lines into their rows and empties the queue (caller
// holds the mutex).
void vGenerateRadarImageData()
{
    // Lines are unpacked in order of arrival, so when two name the same row the later one wins. A
    // line shorter than the row leaves the row's remaining samples as they were.
    for (S32 i = 0; i < s_Raw.s32Line; ++i) {
        const ControlBufLine& line = s_Raw.BufLine[i];
        U8* pRow = s_Raw.u8Data[line.u32SweepPosition];
        U32 n = 2 * (U32)line.s32BytesInLine;
        if (n > RADAR_ROW_SAMPLES)
            n = RADAR_ROW_SAMPLES;
        for (U32 j = 0; j < n; ++j) {
            const U8 b = line.u8Data[j / 2];
            // The high half of a byte is the earlier sample: 0xA3 gives 10, then 3.
            pRow[j] = (j & 1) ? (U8)(b & 0x0F) : (U8)(b >> 4);
        }
    }
    s_Raw.s32Line = 0;
}

// The rows as the picture build reads them (caller holds the mutex).
void vTakeQueuedLines()
{
    vGenerateRadarImageData();
    // New sweeps may just have overwritten the blanked sector, so it is filled again after
    // unpacking and before the picture is built.
    if (g.u32State == RADAR_STATE_ACTIVE)
        vFillBlankedRows();
}

// Scan conversion of the sweep rows into the picture (caller holds the
// mutex): one octant visited, eight elements written per visit.
void vPrepareImageLayout()
{
    // O is the distance along the main axis and N the offset across it, with N <= O. Sweep 0
    // points to higher columns and sweep 256 to higher rows. The sweep s found for one point, 0 to
    // 127, gives its mirror images by adding to or subtracting from the quarter turns.
    constexpr int r0 = (int)RADAR_IMAGE_CENTRE, c0 = (int)RADAR_IMAGE_CENTRE;
    auto put = [](int row, int col, U32 sweep, U32 c) { s_Image.u8ImageLayout[row][col] = s_Raw.u8Data[sweep][c]; };
    for (int O = 511; O >= 1; --O) {
        U32 s = 0;
        for (int N = 0; N <= O; ++N) {
            const U32 q = (U32)(N * N + O * O);
            // The cells right around the centre are never written and keep their cleared value.
            if (q < 4)
                continue;
            // The squared distance only grows with N, so the rest of this pass lies outside the
            // circle of radius 512 too. The corners of the picture keep their cleared value.
            if (q > 262144)
                break;
            U32 c = (U32)std::sqrt((double)q);
            if (c > 511)
                c = 511;
            if (N == 0) {
                put(r0, c0 + O, 0, c);
                put(r0 + O, c0, 256, c);
                put(r0, c0 - O, 512, c);
                put(r0 - O, c0, 768, c);
                continue;
            }
            // Q is the cotangent of the point's angle times 65536, the same scale as the table,
            // whose every fourth entry is a sweep boundary. As N grows Q falls, so s only moves
            // forward and needs no new search. For O = 100, N = 1, Q is 6553600: below the first
            // boundary's value, about 163 x 65536, but above the second's, about 81 x 65536, so s
            // is 1.
            const float Q = (float)(((U32)O * 65536u) / (U32)N);
            while (s <= 126 && Q <= s_Tangent.af[4 * (s + 1)])
                ++s;
            put(r0 + N, c0 + O, s, c);
            put(r0 - N, c0 + O, 1023 - s, c);
            put(r0 - N, c0 - O, 511 + s, c);
            put(r0 + N, c0 - O, 511 - s, c);
            // On the diagonal the swapped coordinates name the same four cells, which would only
            // be written twice.
            if (N != O) {
                put(r0 + O, c0 + N, 255 - s, c);
                put(r0 - O, c0 + N, 767 + s, c);
                put(r0 - O, c0 - N, 767 - s, c);
                put(r0 + O, c0 - N, 255 + s, c);
            }
        }
    }
}

} // namespace

// Copies under the mutex, so the caller gets a whole picture and not one half converted. The
// destination must hold a full RADAR_IMAGE_DATA_STRUCT.
BOOLEAN T_RADAR_DATA_bCopyRadarData(RADAR_IMAGE_DATA_STRUCT* pDataDestination)
{
    Lock lock;
    memcpy(pDataDestination, &s_Image, sizeof(s_Image));
    return TRUE;
}

void T_RADAR_DATA_vProcessSectorBlankData(U32 u32Start, U32 u32End)
{
    // Row 1024 is row 0; farther rows are taken round the turn.
    g.u32BlankStart = u32Start % RADAR_SWEEP_ROWS;
    g.u32BlankEnd = u32End % RADAR_SWEEP_ROWS;
    Lock lock;
    // Only the new sector is filled. Rows of the former one stay at the blank level until fresh
    // sweeps overwrite them.
    vFillBlankedRows();
}

void T_RADAR_DATA_vProcessRadarData(const MSG_RADAR_DATA* pMail)
{
    if (!g.bInRadarView)
        return;
    // The timer starts before the mail is checked, so even a mail that is then dropped sets the
    // display running.
    vStartTimer();
    U32 N = 0;
    if (!bMailSound(pMail, &N)) {
        ++g.u32DroppedMails;
        log_me("T_RADAR_DATA_vProcessRadarData dropped a sweep mail of %u bytes, %u sweeps",
               (unsigned)pMail->u32DataLen, (unsigned)pMail->u32SweepsPerPacket);
        return;
    }
    const U32 L = N > RADAR_LINE_BYTES ? RADAR_LINE_BYTES : N;
    // Sweeps start at multiples of four bytes after the header: 258 bytes a sweep gives starts at
    // 0, 256 and 512. The stride never exceeds N, so the last sweep's copy stays within the mail's
    // data length.
    const U32 stride = N & ~3u;
    const U8* pu8Data = (const U8*)pMail->u32Data;
    {
        Lock lock;
        // Sweeps past the last row are dropped; they are counted at once, so
        // that a mail naming billions of sweeps of no bytes each costs no
        // more than one naming a turn.
        const U64 first = pMail->u32SweepPosition, count = pMail->u32SweepsPerPacket;
        // A mail of 8 sweeps from row 1020 keeps 4, for rows 1020 to 1023, and counts 4 as
        // dropped; they do not wrap to row 0.
        const U32 inView = first >= RADAR_SWEEP_ROWS ? 0 : (U32)std::min<U64>(count, RADAR_SWEEP_ROWS - first);
        g.u32DroppedSweeps += (U32)(count - inView);
        for (U32 i = 0; i < inView; ++i) {
            const U64 row = first + i;
            // The queue is emptied only when lines are taken, so this is reached once 1024 lines
            // have gathered since the last take.
            if (s_Raw.s32Line >= (S32)RADAR_SWEEP_ROWS) {
                log_me("WARNING: Control buffer full, discarding data");
                ++g.u32DroppedSweeps;
                continue;
            }
            ControlBufLine& line = s_Raw.BufLine[s_Raw.s32Line++];
            line.s32BytesInLine = (S32)L;
            line.u32StepSize = pMail->u32Step;
            line.u32SweepPosition = (U32)row;
            line.u32RangeIdx = pMail->u32RangeIdx;
            memcpy(line.u8Data, pu8Data + RADAR_IMAGE_HEADER_BYTES + i * stride, L);
            if (N > RADAR_LINE_BYTES)
                log_me("WARNING: received radar data larger than buffer, data will be clipped");
        }
    }
    // Only mails that passed the check are recorded, and only in a radar view, because of the
    // early returns above.
    if (g.bRecording)
        vRecord(pMail);
}

void T_RADAR_DATA_vHandleTimer(void)
{
    {
        Lock lock;
        vTakeQueuedLines();
        vPrepareImageLayout();
    }
    // Announced after the mutex is released, so a reader that reacts at once can copy the picture
    // without waiting for this task.
    vToggleDataReady();
}

// Brings the rows up to date without building a picture or flipping the ready flag.
void T_RADAR_DATA_vTakeQueuedLines(void)
{
    Lock lock;
    vTakeQueuedLines();
}

void T_RADAR_DATA_vHandleNewData(const MESSAGE_NEW_DATA* pNew)
{
    const FOURCHARID k = pNew->FourCharId;
    const U32 v = pNew->dbValue.u32Val;
    if (k == RADAR_KEY_RECORD) {
        g.bRecording = v == 1;
        // Closing here makes the next recording begin a new file with the next number.
        if (!g.bRecording)
            vCloseRecording();
    } else if (k == RADAR_KEY_STATE) {
        // With timed transmission on, the ready state keeps the last picture on show. The timed
        // flag must arrive before the ready state to have that effect, as it is read only at this
        // moment.
        const bool bClear = v == RADAR_STATE_NOT_PRESENT || v == RADAR_STATE_WARMING_UP ||
                            v == RADAR_STATE_STANDBY || v == RADAR_STATE_MANUAL_TUNE ||
                            (v == RADAR_STATE_READY && !g.bTimedTransmission);
        if (bClear)
            vClearPicture();
        g.u32State = v;
    } else if (k == RADAR_KEY_TIMED_TRANSMIT) {
        g.bTimedTransmission = v == 1;
    } else if (k == FCID("CVEW")) {
        g.bInRadarView = v == VIEW_RADAR || v == VIEW_RADAR_CHART;
        // Leaving the radar views stops the picture builds; sweep mails are ignored until a radar
        // view returns.
        if (!g.bInRadarView)
            vStopTimer();
    }
}

void T_RADAR_DATA_vHandleMail(MSGHEADER* pMail)
{
    const GENERIC_MESSAGE* pGeneric = (const GENERIC_MESSAGE*)pMail;
    switch (pGeneric->Cmd) {
    case CMD_ID_SHUTDOWN:
        vCloseRecording();
        vStopTimer();
        break;
    case CMD_ID_NEW_DATA:
        T_RADAR_DATA_vHandleNewData((const MESSAGE_NEW_DATA*)pMail);
        break;
    case CMD_ID_RUN_SYSTEM: {
        g.bRun = true;
        U32 u32System = 0;
        BOOLEAN bValid = FALSE;
        if (H_DATABASE_bFetchU32(FCID("CCST"), &u32System, &bValid, nullptr) && bValid &&
            u32System == STATE_POINT_OF_SALE)
            g.bPointOfSale = true;
        break;
    }
    case CMD_ID_RADAR_DATA:
        T_RADAR_DATA_vProcessRadarData((const MSG_RADAR_DATA*)pMail);
        break;
    case CMD_ID_SECTOR_BLANK_DATA: {
        const auto* m = (const MSG_SECTOR_BLANK_DATA*)pMail;
        T_RADAR_DATA_vProcessSectorBlankData(m->u32SectorBlankStart, m->u32SectorBlankEnd);
        break;
    }
    default:
        break;
    }
    // The mail is released here for every command, known or not, so no handler may keep a pointer
    // into it or free it.
    H_MEMORY_vDumpMail(pMail);
}

void T_RADAR_DATA_vInit(void)
{
    // A true result is treated as the key being held already, and the unit is reset: sweep mails
    // can have only one receiver.
    if (H_DATABASE_bUpdateEverythingU32(RADAR_KEY_DATA_MBOX, RADAR_DATA_MBOX, P_NORMAL, D_MAILBOX, nullptr,
                                        DB_TIMEOUT_NEVER))
        vFatal("Somebody else registered the Radar Task Maibox");
    for (FOURCHARID k : {FCID("CVEW"), RADAR_KEY_STATE, RADAR_KEY_RECORD, RADAR_KEY_TIMED_TRANSMIT})
        H_DATABASE_bRegisterForDataWithConditions(k, RADAR_DATA_MBOX, TRUE, FALSE, FALSE);
    g.bRun = g.bPointOfSale = false;
    {
        Lock lock;
        memset(&s_Raw, 0, sizeof(s_Raw));
        vFillBlankedRows();
        memset(&s_Image, 0, sizeof(s_Image));
    }
    H_DATABASE_bUpdateEverythingBoolean(RADAR_KEY_IMAGE_READY, g.bDataReady ? TRUE : FALSE, P_NORMAL, D_UNKNOWN,
                                        nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingBoolean(RADAR_KEY_RECORD, g.bRecording ? TRUE : FALSE, P_NORMAL, D_UNKNOWN, nullptr,
                                        DB_TIMEOUT_NEVER);
}

void T_RADAR_DATA_vResetState(void)
{
    // Timer and file go first, because the new State overwrites the only pointers to them.
    vStopTimer();
    vCloseRecording();
    g = State{};
    Lock lock;
    memset(&s_Raw, 0, sizeof(s_Raw));
    memset(&s_Image, 0, sizeof(s_Image));
}

void T_RADAR_DATA_vMain(void)
{
    T_RADAR_DATA_vInit();
    const SEMA aWaitList[] = {SEMA_MBOX_RADAR_DATA, SEMA_TIMER_RADAR_DATA, 0};
    for (;;) {
        const SEMA sema = L_SEMA_WaitMultiple(aWaitList);
        if (sema == SEMA_MBOX_RADAR_DATA) {
            // Drains the mailbox completely, so one wake-up serves all the mails waiting.
            while (MSGHEADER* pMail = L_MBOX_Receive(RADAR_DATA_MBOX))
                T_RADAR_DATA_vHandleMail(pMail);
        } else if (sema == SEMA_TIMER_RADAR_DATA) {
            T_RADAR_DATA_vHandleTimer();
        }
    }
}

// ---- Recordings ----

void T_RADAR_DATA_vEncodeRecord(const MSG_RADAR_DATA* pMail, U8* pu8Record)
{
    memset(pu8Record, 0, RADAR_RECORD_BYTES);
    memcpy(pu8Record, "CRDR", 4);
    U8* p = pu8Record + 4;
    vPut32(p + 16, CMD_ID_RADAR_DATA);
    const U32 au32Field[] = {pMail->u32Step,          pMail->u32SweepPosition,   pMail->u32DataLen,
                             pMail->u32SweepsPerRevolution, pMail->u32SweepsPerPacket, pMail->u32RangeIdx,
                             pMail->u32Gain};
    for (U32 i = 0; i < 7; ++i)
        vPut32(p + RADAR_RECORD_FIELDS_AT + 4 * i, au32Field[i]);
    U32 len = pMail->u32DataLen;
    if (len > RADAR_DATA_BYTES)
        len = RADAR_DATA_BYTES;
    memcpy(p + RADAR_RECORD_DATA_AT, pMail->u32Data, len);
}

BOOLEAN T_RADAR_DATA_bDecodeRecord(const U8* pu8Record, U32 u32Length, MSG_RADAR_DATA* pMail)
{
    if (u32Length < RADAR_RECORD_BYTES || memcmp(pu8Record, "CRDR", 4) != 0)
        return FALSE;
    const U8* p = pu8Record + 4;
    if (u32Get32(p + 16) != CMD_ID_RADAR_DATA)
        return FALSE;
    memset(pMail, 0, sizeof(*pMail));
    pMail->header.Cmd = CMD_ID_RADAR_DATA;
    // The order must match the field list in T_RADAR_DATA_vEncodeRecord, since position alone says
    // which value is which.
    U32* apField[] = {&pMail->u32Step,          &pMail->u32SweepPosition,   &pMail->u32DataLen,
                      &pMail->u32SweepsPerRevolution, &pMail->u32SweepsPerPacket, &pMail->u32RangeIdx,
                      &pMail->u32Gain};
    for (U32 i = 0; i < 7; ++i)
        *apField[i] = u32Get32(p + RADAR_RECORD_FIELDS_AT + 4 * i);
    // By now pMail has been overwritten, so its contents must not be used after FALSE.
    if (pMail->u32DataLen > RADAR_DATA_BYTES)
        return FALSE;
    memcpy(pMail->u32Data, p + RADAR_RECORD_DATA_AT, RADAR_DATA_BYTES);
    return TRUE;
}

// ---- What the task shows ----

const U8* T_RADAR_DATA_pu8SweepRow(U32 u32Row)
{
    return s_Raw.u8Data[u32Row % RADAR_SWEEP_ROWS];
}

U32 T_RADAR_DATA_u32QueuedLines(void)
{
    return (U32)s_Raw.s32Line;
}

U32 T_RADAR_DATA_u32DroppedMails(void)
{
    return g.u32DroppedMails;
}

U32 T_RADAR_DATA_u32DroppedSweeps(void)
{
    return g.u32DroppedSweeps;
}

BOOLEAN T_RADAR_DATA_bDisplayTimerRunning(void)
{
    return g.pTimer != nullptr ? TRUE : FALSE;
}
