// The accessory software updater (see the header). Everything but the
// drawing runs in task 63; the view task draws the status layer from the
// state and the composed text, which are kept under a small lock.
#include "network/t_eth_updater.h"

#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "kernel/error.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"
#include "kernel/lm_log.h"
#include "network/t_ethernet.h"
#include "platform/u_file.h"
#include "slp/slp.h"
#include "store/database_msg.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "store/lang.h"
#include "trolling/t_stevrin.h"
#include "trolling/u_stevrin.h"
#include "ui/u_dialog.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"
#include "util/u_crc16.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// ---- Constants ----

constexpr U32 CMD_RESET_POS = 3;
// One timer carries all of these: the first search after the start, the pause between searches,
// how long a result stays on screen before the next tick clears it, and the steady tick while a
// trolling motor is awaited.
constexpr TICKS FIRST_SEARCH_MS = 5000, SEARCH_MS = 10000, FINISHED_MS = 10000, FAILED_MS = 5000,
                STEVRIN_TICK_MS = 1000;
// Longest single poll while a reply or a connection is awaited. While a file is served the mailbox
// is looked at after each empty slice, so a removed card is noticed within about a quarter of a
// second.
constexpr int SLICE_MS = 250;
constexpr U32 KEYS_ALL_BUT_CURSOR = 0xFFEF;
// Ticks of STEVRIN_TICK_MS that a confirmed trolling-motor update waits for a connection. With 3
// the count goes 2, 1, 0 and the third tick without a connection gives up; 15 gives about 15
// seconds.
constexpr int REMOTE_BUDGET = 3, CONTROLLER_BUDGET = 15;
constexpr U32 URL_CONSTANT = 0x4D425CE7u, WTIM_VALUE = 0x4D113F80u;
// Size of the composed text with its terminator. Longer text is cut, and vDrawStatus copies the
// whole buffer, so its local array must keep this size.
constexpr U32 MESSAGE_BYTES = 300;
constexpr U32 STEVRIN_FLAG = 0x77737453u; // "Stsw" little-endian
constexpr const char* AUTHORITY = "velmora";

// Puts the same text in each language slot. The texts are indexed by the current language and
// turned into strings without a null test, so no slot may be left empty.
#define ALL_LANGUAGES(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
TEXT_TABLE NMEA_GATEWAY = ALL_LANGUAGES("NMEA2K Gateway");
TEXT_TABLE mss_imaging = ALL_LANGUAGES("Gyreview");
TEXT_TABLE Stevrin_Remote = ALL_LANGUAGES("Stevrin Remote");
TEXT_TABLE Stevrin_Ctlr = ALL_LANGUAGES("Stevrin Controller");
// vComposeQuestion fills this by position: the braces take the accessory's name, the first #.###
// the version it runs and the second the version in the file. A translation has to keep these
// marks and their order.
TEXT_TABLE Update_Accessory_Query = ALL_LANGUAGES(
    "Are you sure you want to replace {XXXXXX} accessory software version #.### with version #.### from MMC/SD card?");
TEXT_TABLE Updating_Accessory = ALL_LANGUAGES("Updating Accessory:  {XXXXXX}");
TEXT_TABLE Update_Finished = ALL_LANGUAGES("Update Successful!");
TEXT_TABLE Software_Download_Failed = ALL_LANGUAGES("Software Download Failed");
TEXT_TABLE Confirm = ALL_LANGUAGES("Confirm:");
TEXT_TABLE No = ALL_LANGUAGES("No");
TEXT_TABLE Yes = ALL_LANGUAGES("Yes");
#undef ALL_LANGUAGES

// ---- The update table ----

struct UpdateInfo {
    // Equal to the row's own index; the code finds a row by using the kind as index.
    ETH_UPDATE_TYPE accType;
    // Identifies the product: it is sought in the head of an update file, and for the
    // trolling-motor kinds it is also passed along with the request to update.
    U32 magicNum;
    // Name under which the file is announced over SLP. The trolling-motor kinds have none, as they
    // fetch their file through their own exchange.
    const char* updateName;
    // SLP type searched for, and also the prefix a found URL must begin with. A null here makes
    // T_ETH_UPDATER_s32UrlVersion refuse the kind.
    const char* clientName;
    // Version times 1000, so 1203 is shown as 1.203. Zero, as after the files are forgotten, keeps
    // the kind from being offered.
    U32 updateVersion;
    U32 fileSize;
    // Open file owned by the table; T_ETH_UPDATER_vClearFiles closes it. A pointer copied from
    // here is good only while the file generation is unchanged.
    FILE* pFile;
    // The user has declined this file. It stops further questions until the files are forgotten.
    bool bQueried;
    // The accessory has been seen and clientVersion is its answer. It is cleared after an update,
    // so that the accessory must report again before anything more is served.
    bool bClientReady;
    U32 clientVersion;
    U16 crcVal;
    const TEXT_TABLE* pDispName;
};

// Rows stand in the order of ETH_UPDATE_TYPE because the kind is the index. The first row is a
// placeholder, which lets index 0 mean that no kind is registered.
UpdateInfo s_UpdateInfo[END_UPDATES] = {
    {NO_UPDATE, 0, nullptr, nullptr, 0, 0, nullptr, false, false, 0, 0, nullptr},
    {NMEA2K, 0x6E, "ethhost", "service:ethacc.velmora", 0, 0, nullptr, false, false, 0, 0, &NMEA_GATEWAY},
    {MSS, 0x151, "msshost", "service:mssacc.velmora", 0, 0, nullptr, false, false, 0, 0, &mss_imaging},
    {ST2R, 0x15B, nullptr, nullptr, 0, 0, nullptr, false, false, 0, 0, &Stevrin_Remote},
    {ST2C, 0x15A, nullptr, nullptr, 0, 0, nullptr, false, false, 0, 0, &Stevrin_Ctlr},
};

// The table, the state and the texts are read by other tasks (the view
// task draws, the inventory asks versions): changes take this lock.
std::recursive_mutex s_lock;
// Atomic because the view task reads it while task 63 changes it. SEARCHING leads to QUERYING or
// UPDATING; FINISHED_UPDATING and ERROR_UPDATING stand until a timer tick returns to SEARCHING.
std::atomic<ETH_UPDATE_STATE> s_eUpdateState{SEARCHING};
// The kind being asked about or updated, 0 for none. While it is set no other kind can start, so
// each way out of an update has to put it back to 0.
std::atomic<S8> s_s8RegisteredIndex{0};
// Version as announced, which for a confirmed downgrade is not the file's version. Withdrawing the
// service needs this one.
U32 s_u32RegisteredVersion = 0;
U32 s_u32FileGeneration = 0; // grows whenever the files are forgotten
// Whether each slot holds a card as last taken. The card keys are mailed
// on every write and all at once when the task starts, so only a change
// of a slot's state counts: an empty slot said empty again must not
// forget the file found on the other card.
bool s_abCardIn[2] = {false, false};
char s_cMessage[MESSAGE_BYTES];
// Last URL announced. It is kept after the service is withdrawn and emptied by
// T_ETH_UPDATER_vSetDefaults.
char s_acRegisteredUrl[256];
// Shared by the checksum and the transfer. The transfer fills and sends each piece before it waits
// again, and no checksum is taken from mail handled during serving, so the two do not overwrite
// each other.
U8 s_pFileBuffer[ETH_UPDATER_BUFFER_BYTES];
TIMER_INFO* s_pEUTimer = nullptr;
bool s_bKeysRegistered = false;
std::atomic<bool> s_bLayerShown{false};
// True only while T_ETH_UPDATER_vHandleConnection runs. It lets the waits handle mail, and keeps
// that mail from starting a second update inside the first.
bool s_bServing = false;

// Ports (tests may take free ones).
std::atomic<U16> s_u16FilePort{ETH_UPDATER_FILE_PORT}, s_u16StevrinPort{ETH_UPDATER_STEVRIN_PORT};
// Ports really bound, which differ from those asked for when 0 was asked. The file port goes back
// to 0 when serving ends.
std::atomic<U16> s_u16FilePortInUse{0}, s_u16StevrinPortInUse{0};

// The trolling-motor update server.
bool s_bStevrinSvcRegistered = false;
// Opened once and then kept, unlike the file port, which is opened for each serving.
int s_nStevrinListenSocket = -1;
int s_nStevrinClientSocket = -1;
// Ticks left for the trolling motor to connect; it is counted down only while nobody connects.
int s_nStevrinClientTimeout = 0;
STEVRIN_EXCHANGE s_eStevrinState = UPD_INIT;

// ---- Helpers ----

U32 u32Le(const U8* p) { return (U32)p[0] | (U32)p[1] << 8 | (U32)p[2] << 16 | (U32)p[3] << 24; }
// Lowest byte first, whatever the processor's own order: 0x15A becomes 5A 01 00 00. u32Le is the
// reverse.
void vPutLe(U8* p, U32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (U8)(v >> (8 * i));
}

// A kind without a display name gives an empty text, never a null pointer.
const char* pcText(const TEXT_TABLE* t) { return t != nullptr ? (*t)[nCurrentLanguage()] : ""; }

void vFrame(void) { L_SEMA_Signal(SEMA_VIEW_UPDATE); }

// Replaces whatever schedule was running, since search, result display and trolling-motor tick
// share the one timer. A repeat of 0 fires once, so the search has to be armed again each time.
void vStartTimer(TICKS tFirst, TICKS tRepeat)
{
    if (s_pEUTimer == nullptr)
        return;
    L_TIMER_Stop(s_pEUTimer);
    L_TIMER_Start(s_pEUTimer, tFirst, tRepeat, SEMA_ETH_UPDATER_TIMER);
}

void vSetMessage(const char* pc)
{
    std::lock_guard<std::recursive_mutex> guard(s_lock);
    snprintf(s_cMessage, sizeof s_cMessage, "%s", pc);
}

// Writes five characters and a terminator, so the caller needs at least 6 bytes. 1203 gives
// "1.203" and 45 gives "0.045"; the thousands are cut to one digit so that the text keeps its
// length.
void vVersionText(char* pc, U32 u32Version) { snprintf(pc, 6, "%1u.%03u", (unsigned)(u32Version / 1000 % 10), (unsigned)(u32Version % 1000)); }

// A value that is missing or marked invalid counts as not updating.
bool bSystemUpdating(void)
{
    U32 u32State = 0;
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchU32(FCID("CCST"), &u32State, &bValid, nullptr) && bValid &&
           u32State == STATE_UPDATING_CODE;
}

void vDrawStatus(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec);

void vShowLayer(void)
{
    U_VIEW_bRegisterLayer(vDrawStatus, ETH_UPDATER_STATUS_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr, nullptr, nullptr);
    s_bLayerShown = true;
    vFrame();
}

// Only a layer of ours is taken away: the search's ticks leave others be.
void vHideLayer(void)
{
    // Test and clear are one step, so the layer is unregistered once for each showing however
    // often the ticks call this.
    if (!s_bLayerShown.exchange(false))
        return;
    U_VIEW_bUnRegisterLayer(ETH_UPDATER_STATUS_LAYER);
    vFrame();
}

// The cursor needs its own registration, with CURSOR_4 in place of NOT_CURSOR_KEY. vUnregisterKeys
// must undo both.
void vRegisterKeys(void)
{
    U_KEYBOARD_bRegisterKeys(ETH_UPDATER_MAILBOX, KEYS_ALL_BUT_CURSOR, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY,
                             REGISTER_REFLASH);
    U_KEYBOARD_bRegisterKeys(ETH_UPDATER_MAILBOX, KEY_CURSOR, KEY_DOWN, FALSE, FALSE, CURSOR_4, REGISTER_REFLASH);
    s_bKeysRegistered = true;
}

void vUnregisterKeys(void)
{
    if (!s_bKeysRegistered)
        return;
    U_KEYBOARD_bUnregisterKeys(ETH_UPDATER_MAILBOX, KEYS_ALL_BUT_CURSOR);
    U_KEYBOARD_bUnregisterKeys(ETH_UPDATER_MAILBOX, KEY_CURSOR);
    s_bKeysRegistered = false;
}

// Replaces the first "{...}" of pcIn by pcName.
std::string sWithName(const char* pcIn, const char* pcName)
{
    std::string s = pcIn;
    const size_t a = s.find('{'), b = s.find('}');
    // Without a pair of braces in the right order the text is returned unchanged. With "Gyreview",
    // "Updating Accessory:  {XXXXXX}" becomes "Updating Accessory:  Gyreview".
    if (a != std::string::npos && b != std::string::npos && b > a)
        s = s.substr(0, a) + pcName + s.substr(b + 1);
    return s;
}

void vComposeQuestion(const UpdateInfo& u)
{
    std::string s = sWithName(Update_Accessory_Query[nCurrentLanguage()], pcText(u.pDispName));
    char acVersion[8];
    // Each replacement removes one mark, so the next search finds the following one. The
    // accessory's version must come first: 2100 against a file of 1203 reads "version 2.100 with
    // version 1.203".
    for (U32 v : {u.clientVersion, u.updateVersion}) {
        const size_t at = s.find("#.###");
        if (at == std::string::npos)
            break;
        vVersionText(acVersion, v);
        s.replace(at, 5, acVersion);
    }
    vSetMessage(s.c_str());
}

// ---- SLP ----

void vRegReport(SLPHandle, SLPError errCode, void* pvCookie)
{
    // Lets the caller see the result through a variable on its stack. That works because the SLP
    // handles are opened synchronous: the callback has run before the SLP call returns.
    if (pvCookie != nullptr)
        *static_cast<SLPError*>(pvCookie) = errCode;
}

void T_ETH_UPDATER_vRegisterCallback(SLPHandle h, SLPError errCode, void* pvCookie)
{
    log_me("T_ETH_UPDATER_vRegisterService: Register callback %d", (int)errCode);
    vRegReport(h, errCode, pvCookie);
}

void T_ETH_UPDATER_vUnRegisterCallback(SLPHandle h, SLPError errCode, void* pvCookie)
{
    vRegReport(h, errCode, pvCookie);
}

// Builds the announcement from zero-padded fields of fixed width. For "ethhost", version 1203,
// size 1048576 and checksum 0xBEEF the start is "service:ethhost.velmora:1203:01048576:0000beef:".
// The remainders keep version and size within 4 and 8 digits. Registration and withdrawal both use
// this, since SLP identifies a service by its exact URL.
void vServiceUrl(char* pc, size_t n, const char* pcName, U32 u32Version, U32 u32FileSize, U16 u16Crc)
{
    char acIp[16] = "0.0.0.0";
    T_ETHERNET_vGetIPAddress(acIp);
    snprintf(pc, n, "service:%s.%s:%04u:%08u:%08x:%08x://%s,%u", pcName, AUTHORITY, (unsigned)(u32Version % 10000),
             (unsigned)(u32FileSize % 100000000u), (unsigned)u16Crc, (unsigned)URL_CONSTANT, acIp,
             (unsigned)ETH_UPDATER_FILE_PORT);
}

SLPBoolean bLookForClientsCallback(SLPHandle, const char* pcSrvURL, unsigned short, SLPError errCode, void*)
{
    // A match below can run a whole transfer inside this callback. Once the state has left
    // SEARCHING, further URLs of the same search are passed over.
    if (errCode == SLP_OK && pcSrvURL != nullptr && s_eUpdateState == SEARCHING) {
        // The first kind whose prefix fits takes the URL. The trolling-motor kinds cannot match,
        // having no SLP type.
        for (U8 k = NMEA2K; k < END_UPDATES; ++k) {
            const S32 s32Version = T_ETH_UPDATER_s32UrlVersion(pcSrvURL, (ETH_UPDATE_TYPE)k);
            if (s32Version >= 0) {
                T_ETH_UPDATER_vClientVersion((ETH_UPDATE_TYPE)k, (U32)s32Version);
                break;
            }
        }
    }
    // Keeps the search going, but leaves the timer alone while a kind is registered, as it may
    // then be running the trolling-motor tick.
    if (s_s8RegisteredIndex == 0)
        vStartTimer(SEARCH_MS, 0);
    // Asks SLP to go on with the remaining results.
    return SLP_TRUE;
}

// ---- The mailbox, served between the slices of every wait ----

void vServeMailbox(void)
{
    // Empties the box, because one signal may stand for several messages. The handler frees each
    // one.
    while (MSGHEADER* pMail = L_MBOX_Receive(ETH_UPDATER_MAILBOX))
        T_ETH_UPDATER_vHandleMail(pMail);
}

U32 u32Generation(void)
{
    std::lock_guard<std::recursive_mutex> guard(s_lock);
    return s_u32FileGeneration;
}

// ---- Serving on 50001 ----

bool bSendAll(int fd, const U8* p, size_t n)
{
    while (n > 0) {
        // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a connection
        // closed by the peer into an error return; otherwise the signal could end the process.
        const ssize_t k = send(fd, p, n, MSG_NOSIGNAL);
        if (k <= 0)
            return false;
        p += k;
        n -= (size_t)k;
    }
    return true;
}

// Sends 8 bytes: four letters without a terminator, then the value lowest byte first. pcLetters
// must have at least four characters.
bool bSendMessage(int fd, const char* pcLetters, U32 u32Value)
{
    U8 a[8];
    memcpy(a, pcLetters, 4);
    vPutLe(a + 4, u32Value);
    return bSendAll(fd, a, sizeof a);
}

bool bExpect(int fd, const char* pcReply, U32 u32Generation)
{
    U8 a[4] = {0};
    const int n = T_ETH_UPDATER_nReadReply(fd, a, ETH_UPDATER_REPLY_MS);
    // The generation is compared after the wait, because mail handled during it may have closed
    // the file. The right reply then still counts as a failure, and the caller stops before
    // touching the file. The leading :: is needed as the parameter hides the function of the same
    // name.
    return u32Generation == ::u32Generation() && n == 4 && memcmp(a, pcReply, 4) == 0;
}

// One attempt on an accepted connection: TRUE when "DONE" came.
bool bTransfer(int fd, FILE* pFile, U32 u32FileSize, U32 u32Version, U32 u32Gen)
{
    // Runs a fixed dialogue: version, packet size, four announcements, the data and the restart,
    // each step answered before the next. A false return at any point leaves the socket to the
    // caller, which closes it and may accept another attempt.
    log_me("T_ETH_UPDATER_vHandleConnection--accepted");
    // The version as four digits: a larger one was refused before serving.
    char acWswu[9];
    // The ninth byte is only for the terminator and is not sent. Version 1203 goes out as
    // "WSWU1203", digits here and not a binary value.
    snprintf(acWswu, sizeof acWswu, "WSWU%04u", (unsigned)(u32Version % 10000));
    if (!bSendAll(fd, reinterpret_cast<const U8*>(acWswu), 8))
        return false;
    log_me("T_ETH_UPDATER_vHandleConnection--sent WSWU");
    if (!bExpect(fd, "ACK ", u32Gen))
        return false;
    log_me("T_ETH_UPDATER_vHandleConnection--WSWU ACK");
    if (!bSendMessage(fd, "RPKS", 0))
        return false;
    log_me("T_ETH_UPDATER_vHandleConnection--sent RPKS");
    U8 aSize[4] = {0};
    // This reply is a bare number, not "ACK ", so bExpect cannot be used and the generation is
    // checked here instead.
    if (T_ETH_UPDATER_nReadReply(fd, aSize, ETH_UPDATER_REPLY_MS) != 4 || u32Gen != u32Generation())
        return false;
    const U32 u32Packet = u32Le(aSize);
    // Checked before use, because the data loop advances by this amount: a size of 0 would never
    // reach the end of the file.
    if (u32Packet < ETH_UPDATER_MIN_PACKET || u32Packet > ETH_UPDATER_MAX_PACKET) {
        log_me("T_ETH_UPDATER_vHandleConnection--packet size %u out of range", (unsigned)u32Packet);
        return false;
    }
    log_me("T_ETH_UPDATER_vHandleConnection--got packet size");
    // The size is announced twice and each announcement has its own acknowledgement.
    const struct {
        const char* pcSend;
        U32 u32Value;
        const char* pcSent;
        const char* pcAcked;
    } steps[] = {
        {"WSWS", u32FileSize, "--sent WSWS", "--WSWS ACK"},
        {"WSWS", u32FileSize, "--sent WSWS-2", "--WSWS-2 ACK"},
        {"WTIM", WTIM_VALUE, "--sent WTIM", "--WTIM ACK"},
        {"WSWD", 0, "--sent WSWD", "--WSWD ACK"},
    };
    for (const auto& s : steps) {
        if (!bSendMessage(fd, s.pcSend, s.u32Value))
            return false;
        log_me("T_ETH_UPDATER_vHandleConnection%s", s.pcSent);
        if (!bExpect(fd, "ACK ", u32Gen))
            return false;
        log_me("T_ETH_UPDATER_vHandleConnection%s", s.pcAcked);
    }
    // Each attempt starts at the first byte, whatever an earlier broken one has read. The pointer
    // may still be used here because each wait above has confirmed the generation.
    if (pFile == nullptr || fseek(pFile, 0, SEEK_SET) != 0)
        return false;
    U32 u32Sent = 0;
    while (u32Sent < u32FileSize) {
        // One chunk on the wire, read and sent through the buffer in pieces.
        const U32 u32Chunk = std::min(u32Packet, u32FileSize - u32Sent);
        for (U32 u32Done = 0; u32Done < u32Chunk;) {
            // A packet may be larger than the buffer. No reply is awaited between the pieces; the
            // peer sees one run of bytes.
            const U32 u32Piece = std::min(ETH_UPDATER_BUFFER_BYTES, u32Chunk - u32Done);
            // A short read ends the attempt, as the peer has been promised exactly u32FileSize
            // bytes.
            if (fread(s_pFileBuffer, 1, u32Piece, pFile) != u32Piece || !bSendAll(fd, s_pFileBuffer, u32Piece))
                return false;
            u32Done += u32Piece;
        }
        if (!bExpect(fd, "ACK ", u32Gen))
            return false;
        u32Sent += u32Chunk;
    }
    if (!bSendMessage(fd, "RSTA", 0))
        return false;
    // Only "DONE" makes the update a success; having sent all the data is not enough.
    return bExpect(fd, "DONE", u32Gen);
}

// Returns a listening socket that the caller must close, or -1 with nothing left open. inUse is
// written on success only.
int nListen(U16 u16Port, int nBacklog, bool bNonBlocking, std::atomic<U16>& inUse)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    const int nOn = 1;
    // The file port is opened again for each serving, and connections of the previous one may
    // still linger in the system; without this option the bind could then fail.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof nOn);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(u16Port);
    socklen_t len = sizeof a;
    // The address is read back after binding because port 0 asks the system to choose one.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, nBacklog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        log_me("T_ETH_UPDATER: cannot listen on TCP port %u", (unsigned)u16Port);
        close(fd);
        return -1;
    }
    // The trolling-motor socket is looked at from the timer tick, where accept has to return at
    // once when nobody is waiting.
    if (bNonBlocking)
        fcntl(fd, F_SETFL, O_NONBLOCK);
    inUse = ntohs(a.sin_port);
    return fd;
}

// Releases the kind after serving, whether it succeeded or not. With the version and the ready
// flag gone, an old answer cannot start the same update again; the accessory has to be found anew.
void vFinishKind(S8 k)
{
    std::lock_guard<std::recursive_mutex> guard(s_lock);
    s_UpdateInfo[k].bQueried = false;
    s_UpdateInfo[k].clientVersion = 0;
    s_UpdateInfo[k].bClientReady = false;
    s_s8RegisteredIndex = 0;
}

// ---- The trolling-motor exchange ----

void vStevrinSendMsg(STEVRIN_UPDMSG_ID eMsgType, STEVRIN_UPDMSG* pUpdMsg)
{
    pUpdMsg->u32Flag = STEVRIN_FLAG;
    pUpdMsg->u8MsgId = eMsgType;
    U8 a[STEVRIN_UPDMSG_BYTES];
    T_ETH_UPDATER_vStevrinEncode(pUpdMsg, a);
    if (s_nStevrinClientSocket >= 0)
        bSendAll(s_nStevrinClientSocket, a, sizeof a);
}

void vEndExchange(void)
{
    const ETH_UPDATE_STATE e = s_eUpdateState;
    // A result has to stay on screen until its timer runs out, so only other states go back to
    // SEARCHING.
    if (e != FINISHED_UPDATING && e != ERROR_UPDATING) {
        s_eUpdateState = SEARCHING;
        std::lock_guard<std::recursive_mutex> guard(s_lock);
        s_UpdateInfo[ST2R].bClientReady = s_UpdateInfo[ST2C].bClientReady = false;
    }
    if (s_nStevrinClientSocket >= 0)
        close(s_nStevrinClientSocket);
    s_nStevrinClientSocket = -1;
    s_s8RegisteredIndex = 0;
    s_nStevrinClientTimeout = 0;
}

// Offers the registered file, sends it with a limited number of unacknowledged chunks and closes
// with an end message. It sets the state and the timer for either result, but leaves the socket to
// the caller.
bool bStevrinSendFile(void)
{
    const S8 k = s_s8RegisteredIndex;
    bool bOk = false;
    UpdateInfo& u = s_UpdateInfo[k];
    if ((k == ST2R || k == ST2C) && u.pFile != nullptr && fseek(u.pFile, 0, SEEK_SET) == 0) {
        STEVRIN_UPDMSG m{};
        m.u8File = k == ST2C ? 'C' : 'R';
        // The message has only 16 bits for the version, so a larger one is held at 65535 and does
        // not wrap.
        m.u16Version = (U16)std::min<U32>(u.updateVersion, 0xFFFF);
        m.u32Length = u.fileSize;
        vStevrinSendMsg(UPDMSG_SEND_SW, &m);
        STEVRIN_UPDMSG r{};
        bOk = T_ETH_UPDATER_eStevrinGetMsg(s_nStevrinClientSocket, &r) == UPDMSG_ACK;
        U32 u32Unacked = 0;
        U8 aChunk[ETH_UPDATER_STEVRIN_CHUNK];
        for (U32 u32Sent = 0; bOk && u32Sent < u.fileSize;) {
            const U32 n = std::min(ETH_UPDATER_STEVRIN_CHUNK, u.fileSize - u32Sent);
            if (fread(aChunk, 1, n, u.pFile) != n || !bSendAll(s_nStevrinClientSocket, aChunk, n)) {
                bOk = false;
                break;
            }
            u32Sent += n;
            // Chunks go out without waiting until the limit is reached; from then on each chunk
            // waits for one acknowledgement. Were the limit 3, the first two would go at once,
            // each later one would wait, and two acknowledgements would be left for the loop
            // below.
            if (++u32Unacked == ETH_UPDATER_STEVRIN_IN_FLIGHT) {
                if (T_ETH_UPDATER_eStevrinGetMsg(s_nStevrinClientSocket, &r) != UPDMSG_ACK)
                    bOk = false;
                --u32Unacked;
            }
        }
        // The acknowledgements still outstanding, also before giving up.
        for (; u32Unacked > 0; --u32Unacked)
            if (T_ETH_UPDATER_eStevrinGetMsg(s_nStevrinClientSocket, &r) != UPDMSG_ACK) {
                bOk = false;
                break;
            }
        if (bOk) {
            STEVRIN_UPDMSG e{};
            e.u8File = m.u8File;
            vStevrinSendMsg(UPDMSG_END_OF_FILE, &e);
            // Only an explicit refusal fails the update here. A timeout or a connection closed
            // after the last message still counts as success.
            bOk = T_ETH_UPDATER_eStevrinGetMsg(s_nStevrinClientSocket, &r) != UPDMSG_NAK;
        }
    }
    // Asked after success and failure alike, and only for the kind concerned, so that its version
    // is reported afresh.
    U_STEVRIN_vQuerySoftwareVersions(k == ST2C ? TRUE : FALSE, k == ST2R ? TRUE : FALSE);
    s_s8RegisteredIndex = 0;
    if (bOk) {
        {
            std::lock_guard<std::recursive_mutex> guard(s_lock);
            u.clientVersion = 0;
            u.bClientReady = false;
        }
        s_eUpdateState = FINISHED_UPDATING;
        // The connection stays open and may ask for another file; vStevrinHandleUpdate goes on
        // reading from it.
        s_eStevrinState = UPD_CONNECTED;
        vStartTimer(FINISHED_MS, 0);
    } else {
        s_eUpdateState = ERROR_UPDATING;
        vStartTimer(FAILED_MS, 0);
    }
    vFrame();
    return bOk;
}

// Tried on each timer tick until it succeeds, because there may be no network address yet at the
// start. The flag is set last, so any early return is tried again.
void vStevrinRegister(void)
{
    if (s_bStevrinSvcRegistered)
        return;
    char acIp[16] = {0};
    if (!T_ETHERNET_vGetIPAddress(acIp))
        return;
    char acUrl[128];
    snprintf(acUrl, sizeof acUrl, "service:StevrinUpdate.%s://%s:%u", AUTHORITY, acIp,
             (unsigned)ETH_UPDATER_STEVRIN_PORT);
    SLPHandle h = nullptr;
    if (SLPOpen("en", SLP_FALSE, &h) != SLP_OK)
        return;
    // Starts as OK and is overwritten by the callback. Both the call's own result and the reported
    // one must be good.
    SLPError eCookie = SLP_OK;
    const SLPError e = SLPReg(h, acUrl, SLP_LIFETIME_MAXIMUM, "", "", SLP_TRUE, vRegReport, &eCookie);
    SLPClose(h);
    if (e != SLP_OK || eCookie != SLP_OK)
        return;
    T_ETH_UPDATER_vInitStevrinUpdate();
    s_bStevrinSvcRegistered = true;
}

// Looks for a connection and, once there is one, carries the exchange through to its end within
// the same tick. The task handles nothing else meanwhile; the time limits of
// T_ETH_UPDATER_eStevrinGetMsg keep a silent peer from holding it.
void vStevrinHandleUpdate(void)
{
    if (s_nStevrinListenSocket < 0)
        return;
    if (s_nStevrinClientSocket < 0) {
        const int fd = accept(s_nStevrinListenSocket, nullptr, nullptr);
        if (fd < 0) {
            if (s_nStevrinClientTimeout > 0)
                --s_nStevrinClientTimeout;
            const S8 k = s_s8RegisteredIndex;
            // Applies only to an agreed update. Releasing the index lets the other kinds have
            // their turn.
            if ((k == ST2R || k == ST2C) && s_eUpdateState == UPDATING && s_nStevrinClientTimeout == 0) {
                log_me("T_ETH_UPDATER: the trolling motor did not connect; update given up");
                s_s8RegisteredIndex = 0;
                s_eUpdateState = SEARCHING;
                std::lock_guard<std::recursive_mutex> guard(s_lock);
                s_UpdateInfo[ST2R].bClientReady = s_UpdateInfo[ST2C].bClientReady = false;
            }
            return;
        }
        // Some systems pass the non-blocking flag on to accepted sockets. bSendAll takes a full
        // send buffer for a failure, so the socket has to block.
        fcntl(fd, F_SETFL, 0);
        s_nStevrinClientSocket = fd;
        s_eStevrinState = UPD_INIT;
    }
    // Each return from this loop comes after vEndExchange, so socket, index and budget are reset
    // however the exchange ends.
    for (;;) {
        STEVRIN_UPDMSG m{};
        switch (s_eStevrinState) {
        case UPD_INIT:
            if (T_ETH_UPDATER_eStevrinGetMsg(s_nStevrinClientSocket, &m) != UPDMSG_CONNECT) {
                vEndExchange();
                return;
            }
            vStevrinSendMsg(UPDMSG_ACK, &m);
            s_eStevrinState = UPD_CONNECTED;
            break;
        case UPD_CONNECTED: {
            const STEVRIN_UPDMSG_ID e = T_ETH_UPDATER_eStevrinGetMsg(s_nStevrinClientSocket, &m);
            if (e != UPDMSG_WANT_SW) {
                vEndExchange();
                return;
            }
            if (m.u8File != 'C' && m.u8File != 'R') {
                // An unknown file letter is refused but does not end the exchange; the peer may
                // ask again.
                vStevrinSendMsg(UPDMSG_NAK, &m);
                break;
            }
            const ETH_UPDATE_TYPE k = m.u8File == 'C' ? ST2C : ST2R;
            // This call can itself agree the update: with a newer file it registers the kind and
            // sets UPDATING, which the next state looks for. An update already agreed is left as
            // it is.
            T_ETH_UPDATER_vClientVersion(k, m.u16Version);
            s_eStevrinState = UPD_WAITING_FOR_SW;
            break;
        }
        case UPD_WAITING_FOR_SW: {
            const S8 k = s_s8RegisteredIndex;
            // Nothing is sent unless the update has been agreed for the registered kind and the
            // accessory has been heard. Otherwise the exchange ends.
            if (s_eUpdateState == UPDATING && (k == ST2R || k == ST2C) && s_UpdateInfo[k].bClientReady) {
                if (!bStevrinSendFile()) {
                    // vEndExchange keeps ERROR_UPDATING, so the failure is still shown.
                    vEndExchange();
                    return;
                }
                break;
            }
            vEndExchange();
            return;
        }
        }
    }
}

// ---- Drawing ----

void vDrawStatus(BITMAP* pBitmap, WINDOW_SPECIFICATION*)
{
    if (pBitmap == nullptr)
        return;
    char acText[MESSAGE_BYTES];
    ETH_UPDATE_STATE e;
    {
        // State and text are copied and the lock is released before drawing, so that slow drawing
        // does not hold up the updater.
        std::lock_guard<std::recursive_mutex> guard(s_lock);
        e = s_eUpdateState;
        memcpy(acText, s_cMessage, sizeof acText);
    }
    const U32 u32Lang = nCurrentLanguage();
    const FONT_DEF* pFont = std_11x14_font_def_ptr.load();
    // At most 533 pixels, otherwise 10 less than the bitmap: 800 gives 533 and 320 gives 310. A
    // bitmap of 10 or fewer gives 1, which keeps the subtraction from going below zero.
    const U16 u16Width = (U16)std::min<U32>(533, pBitmap->pixels_wide > 10 ? pBitmap->pixels_wide - 10 : 1);
    switch (e) {
    case QUERYING: {
        std::string s = std::string(Confirm[u32Lang]) + " " + acText;
        U_DIALOG_vDrawDialogWithConfirm(pBitmap, s.c_str(), std_16x17_font_def_ptr.load(), 2, u16Width,
                                        No[u32Lang], Yes[u32Lang], JUSTIFICATION_CENTER, JUSTIFICATION_CENTER, TRUE,
                                        TRUE);
        break;
    }
    case UPDATING:
        U_DIALOG_vDrawDialog(pBitmap, acText, pFont, 2, u16Width, nullptr, nullptr, JUSTIFICATION_CENTER,
                             JUSTIFICATION_CENTER);
        break;
    case FINISHED_UPDATING:
        U_DIALOG_vDrawDialog(pBitmap, Update_Finished[u32Lang], pFont, 2, u16Width, nullptr, nullptr,
                             JUSTIFICATION_CENTER, JUSTIFICATION_CENTER);
        break;
    case ERROR_UPDATING:
        U_DIALOG_vDrawDialog(pBitmap, Software_Download_Failed[u32Lang], pFont, 2, u16Width, nullptr, nullptr,
                             JUSTIFICATION_CENTER, JUSTIFICATION_CENTER);
        break;
    default:
        break;
    }
}

// Only announces the update. The caller must have registered the kind already and has to call
// vServeKind next.
void vStartUpdating(S8 k)
{
    s_eUpdateState = UPDATING;
    vSetMessage(sWithName(Updating_Accessory[nCurrentLanguage()], pcText(s_UpdateInfo[k].pDispName)).c_str());
    vShowLayer();
}

// The trolling-motor kinds are only asked to connect, and the ticks do the rest. For the others
// this call blocks until the file has been taken or has gone away.
void vServeKind(S8 k, U32 u32UrlVersion)
{
    UpdateInfo& u = s_UpdateInfo[k];
    if (k == ST2R || k == ST2C) {
        U_STEVRIN_bRequestSwUpdate(u.magicNum, ETH_UPDATER_STEVRIN_PORT);
        vStartTimer(STEVRIN_TICK_MS, STEVRIN_TICK_MS);
        return;
    }
    T_ETH_UPDATER_vRegisterService(u.updateName, (S32)u32UrlVersion, u.fileSize, u.crcVal);
    T_ETH_UPDATER_vHandleConnection();
}

void vHandleKeys(const MSG_KEY_CHANGE* pKey)
{
    // Other states ignore keys, and releasing a key is not an answer.
    if (s_eUpdateState != QUERYING || pKey->state == KEY_UP)
        return;
    const S8 k = s_s8RegisteredIndex;
    const bool bCursor = pKey->key == KEY_CURSOR;
    if (pKey->key == KEY_EXIT || (bCursor && pKey->cursor == CURSOR_WEST)) {
        s_eUpdateState = SEARCHING;
        vUnregisterKeys();
        {
            std::lock_guard<std::recursive_mutex> guard(s_lock);
            // Without this the next search would find the same accessory and ask again.
            s_UpdateInfo[k].bQueried = true;
        }
        s_s8RegisteredIndex = 0;
        vHideLayer();
        L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
        // Searches at once, since the other kinds were held back while the question stood.
        T_ETH_UPDATER_vLookForClients();
        return;
    }
    if (bCursor && pKey->cursor == CURSOR_EAST) {
        // The keys are given back before serving, because for the SLP kinds vServeKind returns
        // only after the whole transfer.
        vUnregisterKeys();
        L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
        vStartUpdating(k);
        if (k == ST2R || k == ST2C) {
            s_nStevrinClientTimeout = k == ST2R ? REMOTE_BUDGET : CONTROLLER_BUDGET;
            vServeKind(k, 0);
        } else {
            // The downgrade is announced as 9999 so that the accessory takes
            // it; "WSWU" still carries the file's version.
            vServeKind(k, ETH_UPDATER_NO_VERSION);
        }
        return;
    }
    L_SEMA_Signal(SEMA_KEYCLICK_BAD);
}

} // namespace

// ---- Update files ----

BOOLEAN T_ETH_UPDATER_bVerifyUpdateModel(const U8* pHead, U32 u32Bytes, U32 u32Magic)
{
    if (pHead == nullptr)
        return FALSE;
    const U32 n = std::min(u32Bytes, ETH_UPDATER_HEAD_BYTES);
    // Five letters followed by the magic number, lowest byte first: for 0x6E the nine bytes are 58
    // 59 5A 5A 59 6E 00 00 00. They may stand anywhere in the head.
    U8 aMarker[9] = {'X', 'Y', 'Z', 'Z', 'Y'};
    vPutLe(aMarker + 5, u32Magic);
    // Written as a sum because n is unsigned: with fewer than nine bytes a subtraction would wrap,
    // whereas this simply finds nothing.
    for (U32 i = 0; i + sizeof aMarker <= n; ++i)
        if (memcmp(pHead + i, aMarker, sizeof aMarker) == 0)
            return TRUE;
    return FALSE;
}

U32 T_ETH_UPDATER_u32FindUpdateVersion(const U8* pHead, U32 u32Bytes)
{
    static const U8 aMarker[8] = {'@', 'V', '@', 'e', '@', 'r', '@', 0};
    const U32 n = pHead == nullptr ? 0 : std::min(u32Bytes, ETH_UPDATER_HEAD_BYTES);
    // 8 bytes of marker and 4 of version have to fit. The first marker counts, and without one the
    // result is ETH_UPDATER_NO_VERSION, not zero.
    for (U32 i = 0; i + 12 <= n; ++i)
        if (memcmp(pHead + i, aMarker, sizeof aMarker) == 0)
            return u32Le(pHead + i + 8);
    return ETH_UPDATER_NO_VERSION;
}

U16 T_ETH_UPDATER_u16CalcCrc(FILE* pFile)
{
    U16 u16Crc = 0;
    if (pFile == nullptr || fseek(pFile, 0, SEEK_SET) != 0)
        return 0;
    for (;;) {
        const size_t n = fread(s_pFileBuffer, 1, sizeof s_pFileBuffer, pFile);
        if (n == 0)
            break;
        // The checksum is carried from one block to the next, starting at 0. The cast requires the
        // buffer size to fit in 16 bits. Reading leaves the file at its end, so a caller must
        // rewind it.
        U_CRC16_vCrc16(&u16Crc, s_pFileBuffer, (U16)n, FALSE);
    }
    return u16Crc;
}

// Returns the first matching file in name order, open and rewound; the caller owns it. The output
// values may be null and are written only on a match.
FILE* T_ETH_UPDATER_pfFindUpdateFile(ETH_UPDATE_TYPE eType, U8 u8MmcIndex, U32* pu32FileSize, U32* pu32Version,
                                     U16* pu16Checksum)
{
    if (eType <= NO_UPDATE || eType >= END_UPDATES)
        return nullptr;
    char* pcDir = U_FILE_psCreateDeviceName("mmc", u8MmcIndex);
    if (pcDir == nullptr)
        return nullptr;
    const std::string sDir = pcDir;
    H_MEMORY_vFree(pcDir);
    std::vector<std::string> names;
    if (DIR* d = opendir(sDir.c_str())) {
        while (dirent* e = readdir(d))
            if (U_FILE_bCheckExtension(e->d_name, "BIN"))
                names.emplace_back(e->d_name);
        closedir(d);
    }
    // A directory has no fixed order; sorting makes the choice the same each time when several
    // files match.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string sPath = sDir + (sDir.empty() || sDir.back() == '/' ? "" : "/") + name;
        FILE* f = fopen(sPath.c_str(), "rb");
        if (f == nullptr)
            continue;
        U8 aHead[ETH_UPDATER_HEAD_BYTES];
        struct stat st{};
        // Folders and files shorter than the head are passed over, so the marker searches below
        // always have a full head.
        if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) ||
            fread(aHead, 1, sizeof aHead, f) != sizeof aHead ||
            !T_ETH_UPDATER_bVerifyUpdateModel(aHead, sizeof aHead, s_UpdateInfo[eType].magicNum)) {
            fclose(f);
            continue;
        }
        if (pu32FileSize != nullptr)
            *pu32FileSize = (U32)st.st_size;
        if (pu32Version != nullptr)
            *pu32Version = T_ETH_UPDATER_u32FindUpdateVersion(aHead, sizeof aHead);
        const U16 u16Crc = T_ETH_UPDATER_u16CalcCrc(f);
        if (pu16Checksum != nullptr)
            *pu16Checksum = u16Crc;
        fseek(f, 0, SEEK_SET);
        log_me("T_ETH_UPDATER: update file %s for kind %u", name.c_str(), (unsigned)eType);
        return f;
    }
    return nullptr;
}

// ---- The SLP service of a file ----

void T_ETH_UPDATER_vRegisterService(const char* pName, S32 s32Version, U32 u32FileSize, U16 u16crcVal)
{
    char acUrl[256];
    vServiceUrl(acUrl, sizeof acUrl, pName, (U32)s32Version, u32FileSize, u16crcVal);
    log_me("T_ETH_UPDATER_vRegisterService: Registering %s", acUrl);
    {
        std::lock_guard<std::recursive_mutex> guard(s_lock);
        // Noted before SLP is tried, so that the withdrawal has the exact text whatever the
        // result.
        snprintf(s_acRegisteredUrl, sizeof s_acRegisteredUrl, "%s", acUrl);
        s_u32RegisteredVersion = (U32)s32Version;
    }
    SLPHandle h = nullptr;
    if (SLPOpen("en", SLP_FALSE, &h) != SLP_OK)
        return;
    SLPError eCookie = SLP_OK;
    // The callback logs the result; serving goes ahead even when the registration is refused.
    SLPReg(h, acUrl, SLP_LIFETIME_MAXIMUM, "", "", SLP_TRUE, T_ETH_UPDATER_vRegisterCallback, &eCookie);
    SLPClose(h);
}

// The version passed in is not used, since a downgrade is announced under another number than the
// file's. The one noted at registration is taken instead.
void T_ETH_UPDATER_vUnRegisterService(const char* pName, S32, U32 u32FileSize, U16 u16crcVal)
{
    char acUrl[256];
    char acRegistered[sizeof s_acRegisteredUrl];
    U32 u32Version = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(s_lock);
        u32Version = s_u32RegisteredVersion;
        memcpy(acRegistered, s_acRegisteredUrl, sizeof acRegistered);
    }
    vServiceUrl(acUrl, sizeof acUrl, pName, u32Version, u32FileSize, u16crcVal);
    // The URL carries the unit's address as it was at the registration:
    // when the address has changed or gone since, the URL rebuilt names
    // no registration, and the one made would announce the file for
    // good. What was registered is what is withdrawn.
    if (acRegistered[0] != '\0' && strcmp(acRegistered, acUrl) != 0) {
        log_me("T_ETH_UPDATER_vUnRegisterService: withdrawing %s as registered", acRegistered);
        memcpy(acUrl, acRegistered, sizeof acUrl);
    }
    SLPHandle h = nullptr;
    if (SLPOpen("en", SLP_FALSE, &h) != SLP_OK)
        return;
    SLPError eCookie = SLP_OK;
    SLPDereg(h, acUrl, T_ETH_UPDATER_vUnRegisterCallback, &eCookie);
    SLPClose(h);
}

// Forgets the files of both cards, as the table does not record which card a file came from. What
// is known of the accessories stays. Raising the generation tells a running transfer that its file
// pointer is dead.
void T_ETH_UPDATER_vClearFiles(void)
{
    std::lock_guard<std::recursive_mutex> guard(s_lock);
    ++s_u32FileGeneration;
    for (UpdateInfo& u : s_UpdateInfo) {
        if (u.pFile != nullptr)
            fclose(u.pFile);
        u.pFile = nullptr;
        u.updateVersion = 0;
        u.fileSize = 0;
        u.bQueried = false;
        u.crcVal = 0;
    }
}

void T_ETH_UPDATER_vSetDefaults(void)
{
    T_ETH_UPDATER_vClearFiles();
    std::lock_guard<std::recursive_mutex> guard(s_lock);
    for (UpdateInfo& u : s_UpdateInfo) {
        u.bClientReady = false;
        u.clientVersion = 0;
    }
    s_s8RegisteredIndex = 0;
    s_eUpdateState = SEARCHING;
    // With both slots noted as empty, the first mail about a card already in place counts as a
    // change and starts the search for files.
    s_abCardIn[0] = s_abCardIn[1] = false;
    s_cMessage[0] = 0;
    s_acRegisteredUrl[0] = 0;
}

void T_ETH_UPDATER_vCheckForUpdateFiles(U8 u8Device, BOOLEAN bInserted)
{
    if (u8Device < 2)
        s_abCardIn[u8Device] = bInserted != FALSE;
    if (!bInserted) {
        T_ETH_UPDATER_vClearFiles();
        return;
    }
    // Waits 1 second for the first slot and 2 for the second before the directory is read.
    L_CLOCK_Sleep(u8Device == 0 ? 1000 : 2000);
    // Files found on the other card are dropped too: the card put in last decides, even if it
    // holds no update file.
    T_ETH_UPDATER_vClearFiles();
    for (U8 k = NMEA2K; k < END_UPDATES; ++k) {
        U32 u32Size = 0, u32Version = 0;
        U16 u16Crc = 0;
        FILE* f = T_ETH_UPDATER_pfFindUpdateFile((ETH_UPDATE_TYPE)k, u8Device, &u32Size, &u32Version, &u16Crc);
        if (f == nullptr)
            continue;
        {
            std::lock_guard<std::recursive_mutex> guard(s_lock);
            UpdateInfo& u = s_UpdateInfo[k];
            // Ownership of the open file passes to the table here.
            u.pFile = f;
            u.fileSize = u32Size;
            u.updateVersion = u32Version;
            u.crcVal = u16Crc;
        }
        // May serve this file to its end before the next kind is looked for. If another kind is
        // busy, the file simply waits in the table for a later search.
        T_ETH_UPDATER_vCheckClientFileReady((S8)k);
    }
}

// ---- Accessories ----

S32 T_ETH_UPDATER_s32UrlVersion(const char* pcUrl, ETH_UPDATE_TYPE eType)
{
    if (pcUrl == nullptr || eType <= NO_UPDATE || eType >= END_UPDATES || s_UpdateInfo[eType].clientName == nullptr)
        return -1;
    const char* pcType = s_UpdateInfo[eType].clientName;
    const size_t n = strlen(pcType);
    // After the prefix must come a colon, four digits and a colon: "service:ethacc.velmora:1203:"
    // gives 1203. The length is checked first, so that no character beyond the end is read. The
    // result is 0 to 9999, or -1 for no match.
    if (strncmp(pcUrl, pcType, n) != 0 || strnlen(pcUrl, n + 6) < n + 6 || pcUrl[n] != ':' || pcUrl[n + 5] != ':')
        return -1;
    S32 s32 = 0;
    for (size_t i = n + 1; i < n + 5; ++i) {
        if (pcUrl[i] < '0' || pcUrl[i] > '9')
            return -1;
        s32 = s32 * 10 + (pcUrl[i] - '0');
    }
    return s32;
}

void T_ETH_UPDATER_vClientVersion(ETH_UPDATE_TYPE eType, U32 u32Version)
{
    if (eType <= NO_UPDATE || eType >= END_UPDATES)
        return;
    {
        std::lock_guard<std::recursive_mutex> guard(s_lock);
        s_UpdateInfo[eType].clientVersion = u32Version;
        s_UpdateInfo[eType].bClientReady = true;
    }
    T_ETH_UPDATER_vCheckClientFileReady((S8)eType);
}

// Asks SLP for the two networked kinds and the trolling-motor module for the other two. Results go
// through T_ETH_UPDATER_vClientVersion, so an update can start and finish inside this call.
void T_ETH_UPDATER_vLookForClients(void)
{
    SLPHandle h = nullptr;
    if (SLPOpen("en", SLP_FALSE, &h) == SLP_OK) {
        // A kind the user has declined is not searched for again.
        for (U8 k = NMEA2K; k <= MSS; ++k)
            if (!s_UpdateInfo[k].bQueried)
                SLPFindSrvs(h, s_UpdateInfo[k].clientName, "", "", bLookForClientsCallback, nullptr);
        SLPClose(h);
    }
    U16 u16Remote = T_STEVRIN_u16GetRemoteSwVersion();
    if (u16Remote == 0) {
        std::lock_guard<std::recursive_mutex> guard(s_lock);
        s_UpdateInfo[ST2R].bClientReady = false;
    } else {
        // A reported 1 is taken as version 0, so any file with a version counts as newer.
        T_ETH_UPDATER_vClientVersion(ST2R, u16Remote == 1 ? 0 : u16Remote);
    }
    const U16 u16Controller = T_STEVRIN_u16GetVersion();
    if (u16Controller != 0) {
        T_ETH_UPDATER_vClientVersion(ST2C, u16Controller);
    } else if (s_nStevrinClientSocket >= 0) {
        T_ETH_UPDATER_vClientVersion(ST2C, 0);
    } else {
        std::lock_guard<std::recursive_mutex> guard(s_lock);
        s_UpdateInfo[ST2C].bClientReady = false;
    }
    // The search repeats even when SLP could not be opened this time.
    if (s_s8RegisteredIndex == 0)
        vStartTimer(SEARCH_MS, 0);
}

// The one place where an update is decided. It is called when a file is found and when an
// accessory reports, because either may come first.
void T_ETH_UPDATER_vCheckClientFileReady(S8 s8Index)
{
    if (s8Index <= NO_UPDATE || s8Index >= END_UPDATES || bSystemUpdating())
        return;
    const S8 s8Registered = s_s8RegisteredIndex;
    if (s8Registered == s8Index && s_eUpdateState == UPDATING)
        return; // already agreed: the transfer follows
    UpdateInfo& u = s_UpdateInfo[s8Index];
    // Needs a file with a version, an accessory that has answered, no refusal by the user, and no
    // other kind registered or being served.
    if (u.pFile == nullptr || u.updateVersion == 0 || (s8Registered != 0 && s8Registered != s8Index) ||
        !u.bClientReady || u.bQueried || s_bServing)
        return;
    if (u.updateVersion > ETH_UPDATER_NO_VERSION) {
        log_me("T_ETH_UPDATER: update file version %u of kind %d is past 9999; not served",
               (unsigned)u.updateVersion, (int)s8Index);
        return;
    }
    // Set before anything starts, because T_ETH_UPDATER_vHandleConnection takes the kind to serve
    // from here.
    s_s8RegisteredIndex = s8Index;
    // With a file of 1203, an accessory at 1100 is updated without asking, one at 1203 is left
    // alone, and one at 1300 leads to the question.
    if (u.updateVersion > u.clientVersion) {
        vStartUpdating(s8Index);
        vServeKind(s8Index, u.updateVersion);
    } else if (u.updateVersion == u.clientVersion) {
        s_s8RegisteredIndex = 0;
    } else {
        s_eUpdateState = QUERYING;
        // The text has to be ready before the layer is shown, since drawing only copies it.
        vComposeQuestion(u);
        vRegisterKeys();
        vShowLayer();
    }
}

// Matches the display name in the current language, over at most 30 characters. 0 means an unknown
// name as well as an unknown version.
U32 T_ETH_UPDATER_u32GetClientVersion(const char* pName)
{
    if (pName == nullptr)
        return 0;
    std::lock_guard<std::recursive_mutex> guard(s_lock);
    for (U8 k = NMEA2K; k < END_UPDATES; ++k)
        if (strncmp(pcText(s_UpdateInfo[k].pDispName), pName, 30) == 0)
            return s_UpdateInfo[k].clientVersion;
    return 0;
}

// ---- Serving ----

int T_ETH_UPDATER_nReadReply(int fd, U8* pReply, U32 u32BoundMs)
{
    // Makes one receive of at most 4 bytes, so pReply must have room for 4. Returns their number,
    // 0 when the peer has hung up, or -1 on an error, a timeout or a lost file.
    const U32 u32Start = H_TICK_u32ReadFreeRunningTimerInMilliSeconds();
    const U32 u32Gen = u32Generation();
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, SLICE_MS);
        if (r > 0) {
            const ssize_t n = recv(fd, pReply, 4, 0);
            return n < 0 ? -1 : (int)n;
        }
        if (r < 0 && errno != EINTR)
            return -1;
        // Outside serving the mailbox is left to the main loop.
        if (s_bServing) {
            vServeMailbox();
            if (u32Generation() != u32Gen)
                return -1; // the file went away: no use waiting on
        }
        // The unsigned difference stays right when the millisecond counter wraps. The limit is
        // checked between slices, so the wait may run over by about one slice.
        if (H_TICK_u32ReadFreeRunningTimerInMilliSeconds() - u32Start >= u32BoundMs) {
            log_me("T_ETH_UPDATER: no reply within %u ms", (unsigned)u32BoundMs);
            return -1;
        }
    }
}

BOOLEAN T_ETH_UPDATER_bTransfer(int fd, FILE* pFile, U32 u32FileSize, U32 u32Version)
{
    return bTransfer(fd, pFile, u32FileSize, u32Version, u32Generation()) ? TRUE : FALSE;
}

// Serves the registered kind until one attempt succeeds or the file is forgotten. Failed attempts
// are not counted; the accessory may connect again as often as it likes.
void T_ETH_UPDATER_vHandleConnection(void)
{
    const S8 k = s_s8RegisteredIndex;
    if (k != NMEA2K && k != MSS)
        return;
    UpdateInfo& u = s_UpdateInfo[k];
    const U32 u32Gen = u32Generation();
    // Copied now because forgetting the files zeroes the table, while the withdrawal at the end
    // still needs the announced size and checksum.
    const S32 s32Version = (S32)u.updateVersion;
    const U32 u32FileSize = u.fileSize;
    const U16 u16Crc = u.crcVal;
    const int fdListen = nListen(s_u16FilePort, 128, false, s_u16FilePortInUse);
    s_bServing = true;
    bool bDone = false;
    // If the port could not be opened the loop is skipped, and the end below treats it like a lost
    // file.
    while (fdListen >= 0 && u32Gen == u32Generation()) {
        pollfd p{fdListen, POLLIN, 0};
        if (poll(&p, 1, SLICE_MS) <= 0) {
            vServeMailbox();
            continue;
        }
        const int fd = accept(fdListen, nullptr, nullptr);
        if (fd < 0)
            continue;
        bDone = bTransfer(fd, u.pFile, u.fileSize, u.updateVersion, u32Gen);
        close(fd);
        if (bDone)
            break;
        log_me("T_ETH_UPDATER_vHandleConnection--no accept");
    }
    s_bServing = false;
    if (fdListen >= 0)
        close(fdListen);
    s_u16FilePortInUse = 0;
    T_ETH_UPDATER_vUnRegisterService(u.updateName, s32Version, u32FileSize, u16Crc);
    if (bDone) {
        log_me("T_ETH_UPDATER_vHandleConnection--done");
        s_eUpdateState = FINISHED_UPDATING;
        vStartTimer(FINISHED_MS, 0);
    } else {
        // The file went away (card removed or changed): give up at once.
        log_me("T_ETH_UPDATER_vHandleConnection--file gone, serving ended");
        s_eUpdateState = SEARCHING;
        // One tick after a second takes the message away and searches again; vFinishKind below
        // clears the index that this tick tests.
        vStartTimer(STEVRIN_TICK_MS, 0);
    }
    vFinishKind(k);
    vFrame();
}

// Reads 12 bytes at fixed places, so neither padding nor byte order of the processor matters.
// Bytes B3 04 at 6 and 7 give 0x04B3, version 1203.
STEVRIN_UPDMSG T_ETH_UPDATER_sStevrinDecode(const U8* p)
{
    STEVRIN_UPDMSG m{};
    m.u32Flag = u32Le(p);
    m.u8MsgId = p[4];
    m.u8File = p[5];
    m.u16Version = (U16)(p[6] | p[7] << 8);
    m.u32Length = u32Le(p + 8);
    return m;
}

// The exact reverse of T_ETH_UPDATER_sStevrinDecode; a change to one has to be made in both. p
// must have room for 12 bytes.
void T_ETH_UPDATER_vStevrinEncode(const STEVRIN_UPDMSG* pMsg, U8* p)
{
    vPutLe(p, pMsg->u32Flag);
    p[4] = pMsg->u8MsgId;
    p[5] = pMsg->u8File;
    p[6] = (U8)pMsg->u16Version;
    p[7] = (U8)(pMsg->u16Version >> 8);
    vPutLe(p + 8, pMsg->u32Length);
}

// Returns the id of the next message that is not a wait, or UPDMSG_TIMEOUT, UPDMSG_INVALID or
// UPDMSG_DONE when none came. *pMsg is written only for a real message.
STEVRIN_UPDMSG_ID T_ETH_UPDATER_eStevrinGetMsg(int fd, STEVRIN_UPDMSG* pMsg)
{
    const U32 u32Start = H_TICK_u32ReadFreeRunningTimerInMilliSeconds();
    for (;;) {
        U8 a[STEVRIN_UPDMSG_BYTES];
        U32 u32Have = 0;
        // A message may arrive in pieces, so bytes are gathered until all 12 are there. The time
        // limit applies to each piece, not to the message.
        while (u32Have < sizeof a) {
            pollfd p{fd, POLLIN | POLLPRI, 0};
            const int r = poll(&p, 1, (int)ETH_UPDATER_STEVRIN_MSG_MS);
            if (r == 0)
                return UPDMSG_TIMEOUT;
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                return UPDMSG_INVALID;
            }
            if ((p.revents & (POLLIN | POLLHUP)) == 0)
                return UPDMSG_DONE; // an exceptional condition
            const ssize_t n = recv(fd, a + u32Have, sizeof a - u32Have, 0);
            if (n <= 0)
                return UPDMSG_INVALID;
            u32Have += (U32)n;
        }
        const STEVRIN_UPDMSG m = T_ETH_UPDATER_sStevrinDecode(a);
        if (m.u8MsgId == UPDMSG_WAIT) {
            // Waits are bounded in all: a peer that only waits is given up.
            if (H_TICK_u32ReadFreeRunningTimerInMilliSeconds() - u32Start >= ETH_UPDATER_STEVRIN_WAIT_MS)
                return UPDMSG_TIMEOUT;
            continue;
        }
        if (pMsg != nullptr)
            *pMsg = m;
        // Unknown ids are passed on as they are; callers compare with the id they expect.
        return (STEVRIN_UPDMSG_ID)m.u8MsgId;
    }
}

void T_ETH_UPDATER_vInitStevrinUpdate(void)
{
    if (s_nStevrinListenSocket < 0)
        s_nStevrinListenSocket = nListen(s_u16StevrinPort, 2, true, s_u16StevrinPortInUse);
}

void T_ETH_UPDATER_vStevrinTimer(void)
{
    // Registration comes first because it opens the socket that the second call looks at.
    vStevrinRegister();
    vStevrinHandleUpdate();
}

// ---- Mail, timer, task ----

void T_ETH_UPDATER_vHandleMail(MSGHEADER* pHeader)
{
    // Takes over the message and frees it once on each path. It also runs from the waits inside a
    // transfer, so what it does must be fit for a file being served.
    const auto* g = reinterpret_cast<const GENERIC_MESSAGE*>(pHeader);
    if (g->Cmd == CMD_RESET_POS) {
        T_ETH_UPDATER_vClearFiles();
    } else if (g->Cmd == CMD_ID_KEY_CHANGE) {
        vHandleKeys(reinterpret_cast<const MSG_KEY_CHANGE*>(pHeader));
    } else if (g->Cmd == CMD_ID_NEW_DATA) {
        const auto* m = reinterpret_cast<const MESSAGE_NEW_DATA*>(pHeader);
        if (m->FourCharId == FCID("CSD0") || m->FourCharId == FCID("CSD1")) {
            // An invalid value counts as an empty slot.
            const BOOLEAN bInserted = m->bValid && m->dbValue.u32Val != 0 ? TRUE : FALSE;
            const U8 u8Slot = m->FourCharId == FCID("CSD0") ? 0 : 1;
            // A slot whose state did not change changes nothing.
            if ((bInserted != FALSE) == s_abCardIn[u8Slot]) {
                H_MEMORY_vDumpMail(pHeader);
                return;
            }
            // While a file is served only a removal is taken: it ends serving.
            if (!s_bServing || !bInserted) {
                T_ETH_UPDATER_vCheckForUpdateFiles(u8Slot, bInserted);
            } else {
                // Only the state is noted and the files forgotten, which ends the serving. A
                // search here would sleep and refill the shared buffer in the middle of a
                // transfer.
                s_abCardIn[u8Slot] = true;
                T_ETH_UPDATER_vClearFiles();
            }
        }
    }
    H_MEMORY_vDumpMail(pHeader);
}

// With no kind registered it clears an old result and searches again. During a question or an
// update it runs only the trolling-motor part.
void T_ETH_UPDATER_vTimerTick(void)
{
    if (s_s8RegisteredIndex == 0) {
        vHideLayer();
        s_eUpdateState = SEARCHING;
        T_ETH_UPDATER_vLookForClients();
    } else if (s_eUpdateState == SEARCHING) {
        T_ETH_UPDATER_vLookForClients();
    }
    T_ETH_UPDATER_vStevrinTimer();
}

// Must run before any mail is handled. A mailbox already taken or a missing timer leads to a reset
// of the unit, as the task cannot work without them.
void T_ETH_UPDATER_vInit(void)
{
    if (H_DATABASE_bUpdateEverythingU32(FCID("TEUD"), (U32)ETH_UPDATER_MAILBOX, P_NORMAL, D_MAILBOX, nullptr,
                                        DB_TIMEOUT_NEVER)) {
        ERROR_error(__FILE_NAME__, __LINE__, "Somebody else registered the Ethernet Updater Task Mailbox");
        U_RESET_vReset(FALSE, FALSE);
    }
    L_MBOX_DefineSema(ETH_UPDATER_MAILBOX, SEMA_ETH_UPDATER_MBOX);
    if (s_pEUTimer == nullptr)
        s_pEUTimer = L_TIMER_Allocate();
    if (s_pEUTimer == nullptr) {
        ERROR_error(__FILE_NAME__, __LINE__, "NO TIMER");
        U_RESET_vReset(FALSE, FALSE);
    }
    vStartTimer(FIRST_SEARCH_MS, 0);
    for (FOURCHARID fcid : {FCID("ISLP"), FCID("CSD0"), FCID("CSD1")})
        H_DATABASE_bRegisterForDataWithConditions(fcid, ETH_UPDATER_MAILBOX, TRUE, TRUE, FALSE);
    // A card in its slot before the task ran is looked at as if just put in.
    H_DATABASE_vSendMailboxAllRegisteredItems(ETH_UPDATER_MAILBOX);
    // The mails asked for above are read only in the main loop, so clearing the slot states here
    // still comes before the first of them.
    T_ETH_UPDATER_vSetDefaults();
    s_nStevrinClientSocket = -1;
}

void T_ETH_UPDATER_vMain(void)
{
    // The list ends with a 0.
    static const SEMA aWaitList[] = {SEMA_ETH_UPDATER_MBOX, SEMA_ETH_UPDATER_TIMER, 0};
    T_ETH_UPDATER_vInit();
    for (;;) {
        const SEMA s = L_SEMA_WaitMultiple(aWaitList);
        if (s == SEMA_ETH_UPDATER_MBOX)
            vServeMailbox();
        else if (s == SEMA_ETH_UPDATER_TIMER)
            T_ETH_UPDATER_vTimerTick();
    }
}

// ---- For screens and tests ----

ETH_UPDATE_STATE T_ETH_UPDATER_eState(void) { return s_eUpdateState; }

S8 T_ETH_UPDATER_s8Registered(void) { return s_s8RegisteredIndex; }

// Returns a copy made under the lock, so a caller never holds a pointer into the table; the file
// itself is reduced to whether there is one. A kind past the end gives zeros.
ETH_UPDATE_VIEW T_ETH_UPDATER_sView(ETH_UPDATE_TYPE eType)
{
    ETH_UPDATE_VIEW v{};
    if (eType >= END_UPDATES)
        return v;
    std::lock_guard<std::recursive_mutex> guard(s_lock);
    const UpdateInfo& u = s_UpdateInfo[eType];
    v.magicNum = u.magicNum;
    v.updateVersion = u.updateVersion;
    v.fileSize = u.fileSize;
    v.bHasFile = u.pFile != nullptr;
    v.bQueried = u.bQueried;
    v.bClientReady = u.bClientReady;
    v.clientVersion = u.clientVersion;
    v.crcVal = u.crcVal;
    return v;
}

void T_ETH_UPDATER_vGetMessage(char* pcOut, U32 u32Size)
{
    if (pcOut == nullptr || u32Size == 0)
        return;
    std::lock_guard<std::recursive_mutex> guard(s_lock);
    snprintf(pcOut, u32Size, "%s", s_cMessage);
}

void T_ETH_UPDATER_vGetRegisteredUrl(char* pcOut, U32 u32Size)
{
    if (pcOut == nullptr || u32Size == 0)
        return;
    std::lock_guard<std::recursive_mutex> guard(s_lock);
    snprintf(pcOut, u32Size, "%s", s_acRegisteredUrl);
}

// Takes effect when a port is next opened, so a trolling-motor socket already listening stays
// where it is. The announced URLs keep the standard ports.
void T_ETH_UPDATER_vUsePorts(U16 u16File, U16 u16Stevrin)
{
    s_u16FilePort = u16File;
    s_u16StevrinPort = u16Stevrin;
}

U16 T_ETH_UPDATER_u16FilePortInUse(void) { return s_u16FilePortInUse; }

U16 T_ETH_UPDATER_u16StevrinPortInUse(void) { return s_u16StevrinPortInUse; }

// Sets the ticks left before an agreed trolling-motor update is given up for want of a connection.
void T_ETH_UPDATER_vSetStevrinBudget(int nTicks) { s_nStevrinClientTimeout = nTicks; }
