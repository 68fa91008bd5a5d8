// The ping task's private header: the state its files share, the steps of
// the task, the settings handler and the control translation table.
//
// Included by the task's own files in sonar/ping/ (t_n_ping.cpp, which
// defines s_tPingState, and _settings, _cycles, _server, _client,
// _director, _playback, _source), which are one thread split by duty and
// share the task's state; and by the test worlds, tests, fuzz targets and
// benchmarks that stand in for the task's surroundings: they set its state
// up, make the descriptor pool, reset the task between tests and call its
// steps directly. Nothing else includes it: other modules reach the ping
// task through sonar/ping/t_n_ping.h and sonar/ping/u_ping.h.
//
// s_tPingState is the task's state that more than one of its files uses;
// what one file alone uses is static in that file. The ping task writes it
// (from its mail handlers and ping steps, in its own thread), except the
// source ids, which the source calls of other tasks write too under mutex
// 100; the director also runs in the playback task and reads it there,
// and the history and menu tasks read the masks. Every member is
// atomic and stands alone; read-modify-write sequences of it happen under
// mutex 100 (RES_SONAR_SHARE) in the ping task. Each member says which
// files write it and which read it.
//
// The masks follow the data store: a handler writes "ELPM", "ENPM" or
// "ECPM", and the task's change mail brings the new value in. The
// functions that change a mask read the store, so that two changes made
// before the mail arrives do not undo each other.
//
// s_fcidTranslateTable is constant: the source file defines it, the task,
// server and source files look controls up in it.
#pragma once

#include "gmsg/gmsg.h"
#include "kernel/l_mbox.h"
#include "sonar/ping/t_n_ping.h"
#include "sonar/ping/t_n_ping_cycles.h"
#include "store/h_dbtypes.h"

#include <atomic>

namespace t_n_ping {

// ---- The state the task's files share (see above) ----

typedef struct tag_PING_TASK_STATE {
    // ---- The task ----

    // The system state allows pinging: t_n_ping.cpp (command 39) and the
    // settings' state and playback handlers write it; the ping step reads it.
    std::atomic<BOOLEAN> bSystemPinging{FALSE};
    // "SSEN": the settings write it; the ping step reads it.
    std::atomic<BOOLEAN> bSonarEnabled{FALSE};
    // Pings are synthesised: t_n_ping.cpp writes it on a state change and
    // at each pass; the cycles read it.
    std::atomic<BOOLEAN> bSimulateCoprocessor{FALSE};
    // Synthesised pings sent to clients are zeroed: t_n_ping.cpp writes it;
    // the director reads it.
    std::atomic<BOOLEAN> bZeroAllPingDataBeforeSending{FALSE};
    // State 2: t_n_ping.cpp and the settings write it; the cycles read it.
    std::atomic<BOOLEAN> bBurnInMode{FALSE};
    // "CSRE", and "SRPS" with the time of the last ping: the settings and
    // t_n_ping.cpp write them; the ping step paces recorded pings by them.
    std::atomic<BOOLEAN> bRecordingActive{FALSE};
    std::atomic<U32> u32MaxPingsPerSecond{11};
    std::atomic<TICKS> TimeStampOfLastPing{0};
    // "CPSP": the settings and t_n_ping.cpp (command 39) write it; the
    // system-state rule and the playback reader read it.
    std::atomic<U32> u32PlaybackMode{PLAYBACK_MODE_STOP};

    // ---- The sonar-source masks and the transducer ----

    // "ELPM", "ENPM", "ECPM" and "SSTS": the settings write them; the ping
    // step, the cycles and the director read them.
    std::atomic<U32> u32LocalPingMask{0};
    std::atomic<U32> u32NetworkPingMask{0};
    std::atomic<U32> u32ClientPingMask{0};
    std::atomic<U32> u32TransducerSelect{0};
    // Low 24 bits of the unit id chosen for each source (0xFFFFFF none):
    // the source file writes them; the transducer change in the settings
    // reads them.
    std::atomic<U32> au32SonarSourceMAC[SONAR_SOURCE_COUNT]{};

    // ---- This unit as a sonar server ----

    // The network destinations (clients of this unit's sonar); null until
    // the server sets up the task's network service. The ping step, the
    // cycles and the director read it.
    std::atomic<void*> pvNetworkDestinations{nullptr};
    // The four server monitors have been handed out: the server writes it;
    // the settings read it.
    std::atomic<BOOLEAN> bServerMonitorsAllocated{FALSE};
    // The depths the network clients of the 2D source asked for (metres, 0
    // until one asked): the server stores them; the cycles ping by them.
    std::atomic<float> fNetworkDepthToListen{0.0f};
    std::atomic<float> fNetworkDepthToPing{0.0f};

    // ---- Flags for the ping cycles (set by the ping step and the
    // settings, cleared by the cycle that uses them) ----

    std::atomic<BOOLEAN> bSwitchToLocalPing{FALSE}; // forces a new transmit block
    std::atomic<BOOLEAN> bPing2DNoKV{FALSE};        // 2D without the Keelview beam
    std::atomic<BOOLEAN> bPingMaskChanged{FALSE};   // "ELPM" or "ECPM" changed
    std::atomic<BOOLEAN> bNewSideRange{FALSE};      // "SSSR" changed

    // ---- Playback flags (set by the settings and on a state change,
    // read by the playback reader, which clears the seek) ----

    std::atomic<BOOLEAN> bNeedSeekPing{FALSE};
    std::atomic<BOOLEAN> bReverseScroll{FALSE};

    // ---- Settings that shape a ping (the settings write them from their
    // keys; the cycles read them, the ping step the sweep mode) ----

    std::atomic<BOOLEAN> bJiggingModeOn{FALSE};     // "YJIG"
    std::atomic<BOOLEAN> bAutoRange{FALSE};         // from "YSLD"
    std::atomic<float> fMaxDepthToPing{0.0f};       // "SSMD"; 0 automatic
    std::atomic<U32> u32TransmitCycles{0};          // "SSTC"; 0 automatic
    std::atomic<U32> u32TransmitPower{0};           // "SSTP"; 0 automatic
    std::atomic<U32> u32SweepMode{0};               // "YSPL"
    std::atomic<BOOLEAN> bTvgView{TRUE};            // "STVG"
    std::atomic<UNIT_TYPE> eDepthUnits{U_FEET};     // "SUDP"
    std::atomic<float> fSideRange{10.0f};           // "SSSR", metres
    std::atomic<U32> u32SectorStepFactor{4};        // "YSPS"/"SSPS", low 16 bits
} PING_TASK_STATE;

extern PING_TASK_STATE s_tPingState;

// "SSES" changed: this unit's own sources in use get their bits of the
// local ping mask when their elements are among u32Elements.
void vLocalElementsChanged(U32 u32Elements);

// The task's state back to what a fresh process starts with, file by file
// (queue 9's descriptors and the network service, made once per process,
// stay): for test programs that run many tests in one process.
void vResetState(void);
void vResetSettingsState(void);
void vResetClientState(void);
void vResetPlaybackState(void);
void vResetServerState(void);
void vResetSourceState(void);
// For tests, what t_n_ping.cpp found at start ("ITXD" was 1) and the local
// mask the settings saved when the sonar was last switched off (0 none).
void vSetTransducerDetectedAtStartForTests(BOOLEAN bDetected);
void vSetSavedLocalPingMaskForTests(U32 u32Mask);

// ---- Steps of the task ----

// Fatal error of the ping task: logged, then the unit resets.
[[noreturn]] void vFatal(U32 u32Line, const char* pcText);
// Queue 9 with its semaphore and the 24 descriptors, once per process.
void vInitialisePingDescriptorQueue(void);
// One mail of mailbox 8 (not freed here).
void vHandleMail(GENERIC_MESSAGE* pMail);
// Handles and frees every mail waiting in mailbox 8; after command 1 the
// mails are only freed.
void vDrainMailbox(void);
// One wake by a descriptor put: ping, idle or nothing.
void vPingStep(void);
// The idle step: reads the analogue inputs and asks the loop to rest.
void vPerformNullPing(void);
// After a ping step, outside the sonar mutex: when the step was idle, rests
// until a mail comes to mailbox 8 (its signal left for the loop) or for at
// most 100 ms, then turns one descriptor through the pool so that the loop
// wakes again.
void vRestIfIdle(void);
// Takes a descriptor and puts it back: the loop turns once more.
void vTurnLoopOnce(void);
void vRecordPingRateDelay(void);
BOOLEAN bShouldSystemPing(void);
// Under mutex 100.
void vUpdateSystemState(SYSTEM_STATE eNewState);
// Under mutex 100: real or synthesised pings for this pass.
BOOLEAN T_N_PING_bIsLocalSonarInUse(void);
// "YST3" is 16: the 360 unit is the Flankview source.
BOOLEAN T_N_PING_bMSSFV(void);

// ---- Settings ----

void vRegisterDatabaseItems(BOOLEAN bForceFactoryDefaults);
void vHandleNewData(FOURCHARID fcid, U32 u32Value);
// "ITXD" present and neither 0 nor -1.
BOOLEAN bTransducerDetected(void);
// The value of a mask key in the store; 0 when it is absent.
U32 u32ReadMask(FOURCHARID fcid);
void vWriteMask(FOURCHARID fcid, U32 u32Mask);
// "SMAC" when present and valid, low 24 bits.
BOOLEAN bFetchUnitId(U32* pu32UnitId);

// ---- The control translation table: a menu control and the saved setting it controls ----

typedef struct tag_FCID_TRANSLATE_TYPE {
    FOURCHARID fcidUIControl;
    FOURCHARID fcidSavedSetting;
    U32 u32SonarSources; // bit n: source n
} FCID_TRANSLATE_TYPE;

constexpr U32 TRANSLATE_ROWS = 43;
extern const FCID_TRANSLATE_TYPE s_fcidTranslateTable[TRANSLATE_ROWS];

// ---- Sharing between units (t_n_ping_server, t_n_ping_client) ----

BOOLEAN T_N_PING_bControlChangeSend(FOURCHARID fcid, U32 u32Value, U32 u32Advise, const GMSG_ADDRESS* pOrigin);
void T_N_PING_vSendTransducerChange(U32 u32TransducerId);
BOOLEAN T_N_PING_bUnregisterForAllNetworkData(void);
BOOLEAN T_N_PING_bSendToNetworkDestinations(NET_SOURCE_TYPE eNetSourceType, networkSonarProcessType processType,
                                            PING_DESCRIPTOR* pDescriptor);

} // namespace t_n_ping
