// The accessory software updater (task 63, mailbox 66 "TEUD"). It looks
// for accessory update files (".BIN" files carrying the kind's marker) on
// the two cards, learns the accessories' software versions (the NMEA 2000
// gateway and the 360 sonar unit by SLP, the trolling motor's remote and
// controller from its link) and serves a file whose version differs: a
// newer one at once, an older one after the user agreed. The gateway and
// the 360 unit fetch it over TCP port 50001, the trolling-motor parts over
// the "Stsw" message protocol on TCP port 50945.
//
// The 50001 protocol: every message of the unit is 8 bytes, four letters
// and a 4-byte value; every reply is one receive of up to 4 bytes:
//   "WSWU" version as 4 decimal digits -> "ACK "
//   "RPKS" 0                           -> packet size, LE32, 1024..1048575
//   "WSWS" file size (LE32), twice     -> "ACK " each
//   "WTIM" 0x4D113F80                  -> "ACK "
//   "WSWD" 0                           -> "ACK "
//   the file in chunks of min(packet size, remaining), each -> "ACK "
//   "RSTA" 0                           -> "DONE"
// No wait of the updater is unbounded: between slices of every wait it
// serves its mailbox (a card removed closes the file and ends serving).
//
// The "Stsw" message, 12 bytes little-endian: "Stsw" | id | file letter
// ('C' controller, 'R' remote) | version U16 | length U32.
#pragma once

#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "ui/u_view.h"

#include <cstdio>

constexpr MBOX ETH_UPDATER_MAILBOX = 66;
// The status box's layer, its own: the menus' Yes/No confirmation
// (CONFIRM_MENU_LAYER, 293) is the menu task's, and a layer id taken by
// another task's layer is refused, or removed with it. Drawn just above
// the menus' confirmation.
constexpr LAYER_ID ETH_UPDATER_STATUS_LAYER = 297;
constexpr SEMA SEMA_ETH_UPDATER_MBOX = 252;
constexpr SEMA SEMA_ETH_UPDATER_TIMER = 253;
constexpr U16 ETH_UPDATER_FILE_PORT = 50001;
constexpr U16 ETH_UPDATER_STEVRIN_PORT = 50945;
constexpr U32 ETH_UPDATER_HEAD_BYTES = 512;    // the markers lie in these
constexpr U32 ETH_UPDATER_NO_VERSION = 9999;   // a file without a version
constexpr U32 ETH_UPDATER_BUFFER_BYTES = 4096; // file chunks pass through this
constexpr U32 ETH_UPDATER_MIN_PACKET = 1024, ETH_UPDATER_MAX_PACKET = 1048575;
constexpr U32 ETH_UPDATER_REPLY_MS = 5000;         // a 50001 peer's reply
constexpr U32 ETH_UPDATER_STEVRIN_MSG_MS = 3000;   // one "Stsw" message
constexpr U32 ETH_UPDATER_STEVRIN_WAIT_MS = 60000; // repeated waits in all
constexpr U32 ETH_UPDATER_STEVRIN_CHUNK = 512;
constexpr U32 ETH_UPDATER_STEVRIN_IN_FLIGHT = 4;

typedef enum tagETH_UPDATE_TYPE : U8 {
    NO_UPDATE = 0,
    NMEA2K = 1,
    MSS = 2,
    ST2R = 3,
    ST2C = 4,
    END_UPDATES = 5
} ETH_UPDATE_TYPE;

typedef enum tagETH_UPDATE_STATE : U8 {
    SEARCHING = 1,
    QUERYING = 2,
    UPDATING = 3,
    FINISHED_UPDATING = 4,
    ERROR_UPDATING = 5
} ETH_UPDATE_STATE;

typedef enum tagSTEVRIN_UPDMSG_ID : U8 {
    UPDMSG_ACK = 'A',
    UPDMSG_NAK = 'B',
    UPDMSG_CONNECT = 'C',
    UPDMSG_DONE = 'D',
    UPDMSG_ERROR = 'E',
    UPDMSG_WAIT = 'F',
    UPDMSG_WANT_SW = 'G',
    UPDMSG_HAVE_SW = 'H',
    UPDMSG_RQST_SW = 'I',
    UPDMSG_SEND_SW = 'J',
    UPDMSG_END_OF_FILE = 'K',
    UPDMSG_TIMEOUT = 'L',
    UPDMSG_INVALID = 'M'
} STEVRIN_UPDMSG_ID;

typedef struct tagSTEVRIN_UPDMSG {
    U32 u32Flag;
    U8 u8MsgId;
    U8 u8File;
    U16 u16Version;
    U32 u32Length;
} STEVRIN_UPDMSG;
constexpr U32 STEVRIN_UPDMSG_BYTES = 12;

typedef enum tagSTEVRIN_EXCHANGE : U8 { UPD_INIT = 0, UPD_CONNECTED = 1, UPD_WAITING_FOR_SW = 2 } STEVRIN_EXCHANGE;

// One kind's row of the update table (a copy, for screens and tests).
typedef struct tagETH_UPDATE_VIEW {
    U32 magicNum;
    U32 updateVersion; // 0: no file
    U32 fileSize;
    BOOLEAN bHasFile;
    BOOLEAN bQueried;
    BOOLEAN bClientReady;
    U32 clientVersion;
    U16 crcVal;
} ETH_UPDATE_VIEW;

// Task 63's entry; never returns.
void T_ETH_UPDATER_vMain(void);
// The accessory version (thousandths) of the first kind whose display name
// equals pName over at most 30 characters; 0 for none.
U32 T_ETH_UPDATER_u32GetClientVersion(const char* pName);

// ---- Update files ----

// TRUE when "XYZZY" and the magic (LE32) lie wholly within the first
// n (at most 512) bytes.
BOOLEAN T_ETH_UPDATER_bVerifyUpdateModel(const U8* pHead, U32 u32Bytes, U32 u32Magic);
// The version after the first "@V@e@r@\0" whose 12 bytes lie within the
// first n (at most 512) bytes; 9999 without one.
U32 T_ETH_UPDATER_u32FindUpdateVersion(const U8* pHead, U32 u32Bytes);
// CRC-16 of the whole file from its start, read in chunks through the
// 4096-byte buffer; the file is left at its end.
U16 T_ETH_UPDATER_u16CalcCrc(FILE* pFile);
// The first ".BIN" file (any case, names in order) on card u8MmcIndex that
// carries the kind's marker, opened and rewound; null without one.
FILE* T_ETH_UPDATER_pfFindUpdateFile(ETH_UPDATE_TYPE eType, U8 u8MmcIndex, U32* pu32FileSize, U32* pu32Version,
                                     U16* pu16Checksum);
// A card's state changed ("CSD0"/"CSD1"): nonzero finds its files after a
// pause, zero forgets every kind's file.
void T_ETH_UPDATER_vCheckForUpdateFiles(U8 u8Device, BOOLEAN bInserted);
void T_ETH_UPDATER_vClearFiles(void);
// Forgets files and accessories: no kind registered, searching.
void T_ETH_UPDATER_vSetDefaults(void);

// ---- Accessories ----

// The version in a client URL of the kind's service type
// ("<type>:NNNN:..."); -1 when the URL is not of that type or lacks it.
S32 T_ETH_UPDATER_s32UrlVersion(const char* pcUrl, ETH_UPDATE_TYPE eType);
// The accessory of a kind reports its version (as the SLP search and the
// trolling-motor link do): it becomes ready and the readiness check runs.
void T_ETH_UPDATER_vClientVersion(ETH_UPDATE_TYPE eType, U32 u32Version);
void T_ETH_UPDATER_vLookForClients(void);
// Compares a kind's file with its accessory and serves, asks or does
// nothing.
void T_ETH_UPDATER_vCheckClientFileReady(S8 s8Index);

// ---- Serving ----

// The SLP service that announces a file to its kind's accessories:
// "service:NAME.velmora:VVVV:SSSSSSSS:CCCCCCCC:4d425ce7://ADDRESS,50001"
// (version, file size, CRC-16, the unit's address), lifetime 65535 s. The
// withdrawal rebuilds it with the version registered (9999 for an accepted
// downgrade; its s32Version is not used), and withdraws the URL registered
// when the unit's address has changed since.
void T_ETH_UPDATER_vRegisterService(const char* pName, S32 s32Version, U32 u32FileSize, U16 u16crcVal);
void T_ETH_UPDATER_vUnRegisterService(const char* pName, S32 s32Version, U32 u32FileSize, U16 u16crcVal);
// Serves the registered kind's file on TCP 50001 until a transfer succeeded
// or the file went away (card removed or changed).
void T_ETH_UPDATER_vHandleConnection(void);
// One exchange of an update file with a peer on a connected file-port
// socket, as vHandleConnection runs it on each accepted connection: the
// file of u32FileSize bytes is sent from its start; TRUE when the peer
// answered "DONE".
BOOLEAN T_ETH_UPDATER_bTransfer(int fd, FILE* pFile, U32 u32FileSize, U32 u32Version);
// One 50001 reply: one receive of up to 4 bytes within the bound; the
// count received, 0 for a closed connection, -1 on error or time-out.
int T_ETH_UPDATER_nReadReply(int fd, U8* pReply, U32 u32BoundMs);
// One "Stsw" message from its 12 bytes.
STEVRIN_UPDMSG T_ETH_UPDATER_sStevrinDecode(const U8* pBytes);
void T_ETH_UPDATER_vStevrinEncode(const STEVRIN_UPDMSG* pMsg, U8* pBytes);
// Reads one "Stsw" message from fd (see the header's bounds).
STEVRIN_UPDMSG_ID T_ETH_UPDATER_eStevrinGetMsg(int fd, STEVRIN_UPDMSG* pMsg);
// The trolling-motor update server's tick: registration, then one
// exchange with a connected accessory.
void T_ETH_UPDATER_vStevrinTimer(void);
// Opens the server's listening socket (registration does it once the
// service is announced).
void T_ETH_UPDATER_vInitStevrinUpdate(void);

// ---- Mail, keys, drawing ----

void T_ETH_UPDATER_vInit(void);
void T_ETH_UPDATER_vHandleMail(MSGHEADER* pHeader);
void T_ETH_UPDATER_vTimerTick(void);

// ---- For screens and tests ----

ETH_UPDATE_STATE T_ETH_UPDATER_eState(void);
S8 T_ETH_UPDATER_s8Registered(void);
ETH_UPDATE_VIEW T_ETH_UPDATER_sView(ETH_UPDATE_TYPE eType);
// The composed question or status text (at most 300 characters).
void T_ETH_UPDATER_vGetMessage(char* pcOut, U32 u32Size);
// The URL last registered for a file and the version "WSWU" carried.
void T_ETH_UPDATER_vGetRegisteredUrl(char* pcOut, U32 u32Size);
// Listening ports: 0 takes any free one (tests); the port in use once
// listening, else 0.
void T_ETH_UPDATER_vUsePorts(U16 u16File, U16 u16Stevrin);
U16 T_ETH_UPDATER_u16FilePortInUse(void);
U16 T_ETH_UPDATER_u16StevrinPortInUse(void);
// The trolling-motor exchange's connection budget in ticks.
void T_ETH_UPDATER_vSetStevrinBudget(int nTicks);
