// The Ethernet task's network source lists, their selection and saved
// keys, and the lost and not-found dialogs (see the header). Lists, tab
// rows, dialog slots and flags belong to this file and are touched only
// under mutex 82.
#include "network/t_ethernet_sources.h"

#include "accessories/t_temp.h"
#include "network/t_ethbcast.h"
#include "graphics/color.h"
#include "graphics/g_box.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"
#include "kernel/lm_log.h"
#include "network/t_ethernet.h"
#include "network/t_ethernet_menus.h"
#include "network/t_slp_client.h"
#include "nmea/nmea2k/nmea2ksource.h"
#include "nmea/nmea2k/u_nmea_adaptor.h"
#include "nmea/t_nmea.h"
#include "sonar/dsp/s_transducer.h"
#include "sonar/ping/t_n_ping.h"
#include "sonar/ping/t_n_ping_server.h"
#include "store/h_database.h"
#include "store/lang.h"
#include "system/t_startup.h"
#include "ui/u_menu.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace {

// Puts the same literal in each entry it lists, so that indexing a table by the current language
// yields this text for the languages listed.
#define ALL_LANGUAGES(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

// Mask for the part of a source id that names the unit. The bits above it tell several sources of
// one unit apart and are ignored by bSameUnit().
constexpr U32 KIND_BITS = 0xFFFFFF;
// Lowest bit above KIND_BITS. The auxiliary temperature sensor and the internal GPS carry it, so
// their ids differ from the first source of the same unit while bSameUnit() still matches: unit
// 0xABCDEF gives 0x00ABCDEF and 0x01ABCDEF.
constexpr U32 SECOND_INSTANCE = 0x1000000;
// A slot value that stands for all gateway receivers at once rather than for one.
constexpr U32 NMEA2K_ALL_SLOTS = 0xFF;
constexpr U8 NMEA2K_STATE_UNKNOWN = 0xFF;
constexpr U32 NMEA0183_GPS_DEVICE = 0;
constexpr U32 EXTERNAL_NMEA0183_DEVICE = 1;
constexpr TICKS FIRST_START_PERIOD = 1000;
constexpr TICKS FIRST_START_DELAY = 2000;
// Both marker values are at most 1. A real due time is the clock plus FIRST_START_DELAY, so one
// test against TIMEOUT_NEVER_ARMED separates the markers from armed entries.
constexpr U32 TIMEOUT_NEVER_ARMED = 1;
constexpr U32 TIMEOUT_DONE = 0;
constexpr U32 SSFB_GPS_BIT = 0x10;
constexpr U32 SGPP_OTHER_UNIT = 4, SGPP_OWN_EXTERNAL = 6, SGPP_OWN_INTERNAL = 7, SGPP_NMEA2K = 10, SGPP_AUTO = 13;
constexpr int DIALOG_HEIGHT = 102;

TEXT_TABLE Transducer = ALL_LANGUAGES("Transducer");
TEXT_TABLE Aux_Temperature = ALL_LANGUAGES("Aux. Temperature");
TEXT_TABLE Int = ALL_LANGUAGES("Int.");
TEXT_TABLE Ext = ALL_LANGUAGES("Ext.");
TEXT_TABLE None = ALL_LANGUAGES("None");
TEXT_TABLE Fix = ALL_LANGUAGES("Fix");
TEXT_TABLE Switch_To_Local = ALL_LANGUAGES("Switch to Local?");
// T_ETHERNET_vShowDialog() puts the name of the target unit in place of the '#', so a translation
// can place it anywhere in the sentence.
TEXT_TABLE Switch_To_Unit = ALL_LANGUAGES("Switch to #?");
TEXT_TABLE Switch_To_Different = ALL_LANGUAGES("Switch to a different source?");
TEXT_TABLE Turn_Off = ALL_LANGUAGES("Turn Off");
TEXT_TABLE Yes = ALL_LANGUAGES("Yes");
TEXT_TABLE No = ALL_LANGUAGES("No");

TEXT_TABLE Msg2DNotFound = ALL_LANGUAGES("2D Sonar Source not found.");
TEXT_TABLE MsgAdvNotFound = ALL_LANGUAGES("Advanced Sonar Source not found.");
TEXT_TABLE Msg360NotFound = ALL_LANGUAGES("360 Sonar Source not found.");
TEXT_TABLE MsgGpsNotFound = ALL_LANGUAGES("GPS Source not found.");
TEXT_TABLE MsgT1NotFound = ALL_LANGUAGES("TEMP1 Source not found.");
TEXT_TABLE MsgT2NotFound = ALL_LANGUAGES("TEMP2 Source not found.");
TEXT_TABLE MsgT3NotFound = ALL_LANGUAGES("TEMP3 Source not found.");
TEXT_TABLE MsgT4NotFound = ALL_LANGUAGES("TEMP4 Source not found.");
TEXT_TABLE Msg2DLost = ALL_LANGUAGES("2D Sonar Source lost.");
TEXT_TABLE MsgAdvLost = ALL_LANGUAGES("Advanced Sonar Source lost.");
TEXT_TABLE Msg360Lost = ALL_LANGUAGES("360 Sonar Source lost.");
TEXT_TABLE MsgGpsLost = ALL_LANGUAGES("GPS Source lost.");
TEXT_TABLE MsgT1Lost = ALL_LANGUAGES("TEMP1 Source lost.");
TEXT_TABLE MsgT2Lost = ALL_LANGUAGES("TEMP2 Source lost.");
TEXT_TABLE MsgT3Lost = ALL_LANGUAGES("TEMP3 Source lost.");
TEXT_TABLE MsgT4Lost = ALL_LANGUAGES("TEMP4 Source lost.");

// The dialog kinds: the list whose slot they use and their message. The
// imaging dialogs (KV and FV) both use list 1, where imaging sources are
// listed.
struct DIALOG_MSG_TYPE {
    // Index into both s_sourceLists and s_DialogCtrl. The -1 of entry 0 must not be used as an
    // index; T_ETHERNET_vShowDialog() refuses type 0 before it reads this table.
    int nIndex;
    const TEXT_TABLE* psMsg;
};
// Indexed by dialog type, so the order must follow that numbering. Entries 1 to 9 are the
// not-found messages and 10 to 18 the lost ones. vReshow() relies on sonar kind e having its
// not-found message at e + 1.
const DIALOG_MSG_TYPE s_DialogMessageArray[DIALOG_TYPES] = {
    {-1, nullptr},         {0, &Msg2DNotFound}, {1, &MsgAdvNotFound}, {1, &MsgAdvNotFound}, {3, &Msg360NotFound},
    {8, &MsgGpsNotFound},  {4, &MsgT1NotFound}, {5, &MsgT2NotFound},  {6, &MsgT3NotFound},  {7, &MsgT4NotFound},
    {0, &Msg2DLost},       {1, &MsgAdvLost},    {1, &MsgAdvLost},     {3, &Msg360Lost},     {8, &MsgGpsLost},
    {4, &MsgT1Lost},       {5, &MsgT2Lost},     {6, &MsgT3Lost},      {7, &MsgT4Lost},
};

// Name key prefixes, indexed by a tab's namePrefix. A digit 0 to 2 is appended to form the three
// keys that hold one 12-character name, such as SEN0, SEN1 and SEN2.
const char* const s_sPrefix[10] = {"SEN", "SKV", "SSD", "SMS", "ST1", "ST2", "ST3", "ST4", "SGN", "SUN"};
// One key for each four bytes of a gateway record, in record order. The sequence goes from SNND to
// SNNF, so a key can't be computed from its index.
const char* const s_apcNmea2kKeys[16] = {"SNN0", "SNN1", "SNN2", "SNN3", "SNN4", "SNN5", "SNN6", "SNN7",
                                         "SNN8", "SNN9", "SNNA", "SNNB", "SNNC", "SNND", "SNNF", "SNNG"};

// Start values of one tab row: the key of the chosen source's id, the key of its packed
// description (see u32Information()) and the kind of source the tab lists.
struct TAB_DEFAULT {
    const char* fcid;
    const char* info;
    U32 typeData;
};
// KV and FV are chosen in the keys the sonar reads ("SNDI", "SNSI").
const TAB_DEFAULT s_asTabDefaults[NET_SOURCE_TABS] = {
    {"SN2D", "S0NS", 0}, {"SNDI", "S1NS", 1}, {"SNSI", "S2NS", 2}, {"S360", "S3NS", 3}, {"SNT1", "ST1D", 4},
    {"SNT2", "ST2D", 4}, {"SNT3", "ST3D", 4}, {"SNT4", "ST4D", 4}, {"SNGP", "SDNG", 5}, {nullptr, nullptr, 6},
};

// Packs the first character into the lowest byte, so "SN2D" becomes 0x44324E53. It reads four
// characters, so a shorter string must not be passed. Null gives 0, which is what the row without
// keys gets.
FOURCHARID fcidOf(const char* pc)
{
    return pc == nullptr ? 0 : (FOURCHARID)((U32)(U8)pc[0] | (U32)(U8)pc[1] << 8 | (U32)(U8)pc[2] << 16 |
                                            (U32)(U8)pc[3] << 24);
}

// ---- State (mutex 82) ----

NETSOURCE_MENU s_sourceLists[NET_SOURCE_LISTS];
// Rows 0 to 3 are the sonar tabs, 4 to 7 the temperature tabs and 8 the GPS tab; the last row has
// no keys. A row's number is also its list's number, except that row 2 uses list 1. Row 2 still
// matters, because it holds the keys for FV sources.
ETH_TAB_MENU_CTRL s_asTabs[NET_SOURCE_TABS];
U32 s_u32ActiveTab = STATUS_TAB;
// T_ETHERNET_vUpdateTempCount() can raise this but not lower it. It returns to 0 when the controls
// are initialised or the sources removed.
U32 s_u32NumTempTabs = 0;
NET_DIALOG_STATE s_eNetDialogState = NET_DIALOG_HIDDEN;
BOOLEAN s_bKeysRegistered = FALSE;
// One slot for each list, so a lost and a not-found message about the same list replace each
// other.
ETH_DIALOG_CTRL s_DialogCtrl[9];
// Set for a list when its dialog found no usable source. It is the condition under which
// vShowLostWhenNewSourceAvailable() brings the dialog up again with a fresh question.
BOOLEAN s_bNoSourceActive[9];
// The 24-bit id of this unit, or all ones until T_ETHERNET_vSetupLocalSonarSources() has read it
// from "SMAC".
U32 s_u32LocalUniqueID = 0xFFFFFFFF;
// Numbers the gateway entries. As a U8 it wraps after 255, so their ids run from 0xFF00 to 0xFFFF
// and then start again.
U8 s_u8Nmea2kCounter = 0;
U32 s_u32RefusedAdds = 0;
// The last report of each gateway receiver, by its slot: connected 1, not
// connected 0, none yet NMEA2K_STATE_UNKNOWN.
std::array<U8, 256> s_au8Nmea2kLastState = [] {
    std::array<U8, 256> a;
    a.fill(NMEA2K_STATE_UNKNOWN);
    return a;
}();
// These two flags make T_ETHERNET_vSetDefaultTemp() hand out the two local sensors in turn. Equal
// flags mean that the transducer sensor comes first.
BOOLEAN s_bAssignedTransTemp = FALSE;
BOOLEAN s_bAssignedAuxTemp = FALSE;
// Due times of the first-start choice, indexed by sonar kind.
U64 s_au64SonarSourceTimeout[4] = {TIMEOUT_NEVER_ARMED, TIMEOUT_NEVER_ARMED, TIMEOUT_NEVER_ARMED,
                                   TIMEOUT_NEVER_ARMED};
U64 s_u64GPSSourceTimeout = TIMEOUT_NEVER_ARMED;
BOOLEAN s_bSonarDetectTimerActive = FALSE;
TIMER_INFO* s_pSonarDefaultSettingTimer = nullptr;
// Lets vEnsureControls() fill the tab rows on first use, so that the public functions also work
// when called before T_ETHERNET_vInitializeControls().
bool s_bControlsInitialised = false;

// Holds the mutex for a scope. The functions here call each other while holding it, for instance
// adding a source can save and select it, so the code depends on the owning task being able to
// take the mutex again.
struct Lock {
    Lock() { L_MUTEX_LockWait(RES_NET_DIALOG); }
    ~Lock() { L_MUTEX_Unlock(RES_NET_DIALOG); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
};

// ---- Helpers ----

const char* text(const TEXT_TABLE& table) { return table[nCurrentLanguage()]; }

// At most n characters of pcSource and a terminator: n + 1 bytes written.
void copyText(char* pcDest, const char* pcSource, size_t n)
{
    // The zero fill is needed as well as the terminator: names are compared with memcmp over 13
    // bytes, and leftover bytes after a short name would make equal names differ. A null source
    // gives an empty string.
    memset(pcDest, 0, n + 1);
    if (pcSource != nullptr)
        memcpy(pcDest, pcSource, strnlen(pcSource, n));
}

// True when the key exists and is also marked valid. On false the value in pu32 must not be relied
// on.
bool bFetchValid(FOURCHARID fcid, U32* pu32)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchU32(fcid, pu32, &bValid, nullptr) && bValid;
}

// Unlike bFetchValid(), this doesn't ask for the valid mark: a key that can be read counts,
// whatever its mark. The default comes back only when the fetch fails.
U32 u32FetchOr(FOURCHARID fcid, U32 u32Default)
{
    U32 v = u32Default;
    if (!H_DATABASE_bFetchU32(fcid, &v, nullptr, nullptr))
        return u32Default;
    return v;
}

// Writes at normal priority and drops the result, so callers don't learn of a failed write.
void vWrite(FOURCHARID fcid, U32 u32Value) { H_DATABASE_bUpdateValueU32(fcid, u32Value, P_NORMAL); }

// Reads this unit's id, cut to its low 24 bits. On false the output is left as it was.
bool bSmac(U32* pu32Unit)
{
    U32 u32Mac = 0;
    if (!bFetchValid(FCID("SMAC"), &u32Mac))
        return false;
    *pu32Unit = u32Mac & KIND_BITS;
    return true;
}

// Compares units, not sources: 0x01ABCDEF and 0x00ABCDEF are equal here. Where two sources of one
// unit must be told apart, eCol3Val or the full id is compared too.
bool bSameUnit(U32 a, U32 b) { return (a & KIND_BITS) == (b & KIND_BITS); }

// The sonar kinds are the lowest values, 0 to 3, so one comparison is enough. They also serve as
// tab numbers and as bit numbers in the ping masks.
bool bSonarKind(U32 eType) { return eType <= SONAR_SOURCE_360_TYPE; }

// KV and FV sources share one list and one visible tab, so for finding rows FV counts as KV.
U32 u32MergedKind(U32 eType) { return eType == SONAR_SOURCE_FV_TYPE ? SONAR_SOURCE_KV_TYPE : eType; }

U32 u32ListOfTab(U32 u32Tab) { return u32Tab == 2 ? 1 : u32Tab; }

// The list where a kind's sources are listed.
U32 u32ListOfKind(U32 eType)
{
    switch (eType) {
    case SONAR_SOURCE_FV_TYPE:
        return 1;
    case TEMP_SOURCE:
        // Temperature sources are held in lists 4 to 7, one for each temperature tab; this is the
        // first of them.
        return 4;
    case GPS_SOURCE:
        return 8;
    // For 2D, KV and 360 the kind number is the list number.
    default:
        return eType;
    }
}

bool bRowMatches(U32 u32Row, U32 eMerged)
{
    // Rows 1 and 2 are matched by number because their typeData can't be trusted to say KV:
    // selecting a source overwrites it with the kind chosen.
    if (u32Row == 1 || u32Row == 2)
        return eMerged == SONAR_SOURCE_KV_TYPE;
    return s_asTabs[u32Row].typeData == eMerged;
}

void vLocalUnitName(char* pcName) { T_ETHERNET_vGetUnitName(pcName, THIS_UNIT_NAME); }

// Derives the two column texts from the stored codes alone. It can therefore be run again for an
// existing entry, which is how a language change reaches the lists.
void vColumnTexts(NETSOURCE_ITEM* p)
{
    // Must come before the tests on the kind: a gateway receiver is listed as GPS, but its
    // eCol4Val holds a slot number, not a fix type.
    if (p->eModel == NET_SOURCE_MODEL_NMEA2K) {
        copyText(p->col3Str, "NMEA2K", 20);
        copyText(p->col4Str, text(Fix), 20);
        return;
    }
    if (bSonarKind(p->eType)) {
        const TEXT_TABLE* pName = S_TRANSDUCER_pasGetTransducerName((U8)p->eCol3Val);
        copyText(p->col3Str, pName ? (*pName)[nCurrentLanguage()] : "", 20);
        // A zero in eCol4Val shows as "None"; otherwise the text is looked up by transducer and
        // kind, not by the value of eCol4Val itself.
        copyText(p->col4Str,
                 p->eCol4Val ? S_TRANSDUCER_pbyteGetFrequencyString((U8)p->eCol3Val, (U8)p->eType) : text(None), 20);
    } else if (p->eType == TEMP_SOURCE) {
        // Sensor 0 is the one in the transducer and sensor 1 the auxiliary one; other numbers give
        // an empty text.
        copyText(p->col3Str, p->eCol3Val == 0 ? text(Transducer) : p->eCol3Val == 1 ? text(Aux_Temperature) : "", 20);
        copyText(p->col4Str, "", 20);
    } else if (p->eType == GPS_SOURCE) {
        copyText(p->col3Str, p->eCol3Val == 1 ? text(Int) : text(Ext), 20);
        const TEXT_TABLE* pFix = T_NMEA_pFixTypeFromEnum((GPSFixType)p->eCol4Val);
        copyText(p->col4Str, pFix ? (*pFix)[nCurrentLanguage()] : "", 20);
    }
}

// Returns a zeroed entry: unselected, not greyed and without links. The caller owns it until
// vInsert() links it into a list, and must otherwise release it with H_MEMORY_vFree().
NETSOURCE_ITEM* psAllocate(void)
{
    auto* p = (NETSOURCE_ITEM*)H_MEMORY_pvMalloc(sizeof(NETSOURCE_ITEM));
    memset(p, 0, sizeof *p);
    return p;
}

// Builds an entry that is in no list yet. An entry made from saved keys starts greyed and turns
// live when the source itself is reported.
NETSOURCE_ITEM* T_ETHERNET_psGetNewItem(const char* name, U32 modelName, U32 col3Val, U32 col4Val, U32 id, U32 eType,
                                        BOOLEAN bSaved)
{
    NETSOURCE_ITEM* p = psAllocate();
    U32 u32Unit = 0;
    // For this unit's own sources the name comes from the unit's name keys and the name argument
    // is ignored, so a renamed unit doesn't appear under an old saved name.
    if (bSmac(&u32Unit) && (id & KIND_BITS) == u32Unit) {
        char acName[13];
        vLocalUnitName(acName);
        copyText(p->sourceName, acName, 12);
    } else {
        copyText(p->sourceName, name, 12);
    }
    p->bGrayed = bSaved;
    // Larger values are cut to the "unknown" model, which also keeps the number within the
    // enumeration.
    p->eModel = modelName > NET_SOURCE_MODEL_UNKNOWN ? NET_SOURCE_MODEL_UNKNOWN : modelName;
    // The model texts are not kept by this unit: the column stays empty.
    p->eCol3Val = col3Val;
    p->eCol4Val = col4Val;
    p->eType = eType;
    p->id = id;
    vColumnTexts(p);
    return p;
}

// True when a gateway GPS is the saved choice ("SGPD" set and valid) and the record is the saved
// one.
bool bSavedNmea2kRecordMatches(const char* pcRecord)
{
    BOOLEAN bSgpd = FALSE, bValid = FALSE;
    if (!H_DATABASE_bFetchBoolean(FCID("SGPD"), &bSgpd, &bValid, nullptr) || !bValid || !bSgpd)
        return false;
    char acSaved[NMEA2K_RECORD_BYTES];
    T_ETHERNET_vHandleNMEA2kGPSName(FALSE, acSaved);
    // The whole buffer is compared, so the bytes after the record's terminator count too. A record
    // with the same text but other padding doesn't match.
    return memcmp(acSaved, pcRecord, NMEA2K_RECORD_BYTES) == 0;
}

// Builds a GPS entry from a gateway record, or returns null when the record can't be split, the
// kind is invalid or col3Val is 0. The caller owns the result.
NETSOURCE_ITEM* T_ETHERNET_pCreateNMEA2kGPSSource(const char* pcRecord, U32 col3Val, U32 col4Val, U32 eType)
{
    if (col3Val == 0 || eType == INVALID_SOURCE || pcRecord == nullptr)
        return nullptr;
    char acModel[NMEA2K_RECORD_BYTES], acName[NMEA2K_RECORD_BYTES], acSerial[NMEA2K_RECORD_BYTES];
    if (!T_ETHERNET_bDivideSourceInfo(pcRecord, acModel, acName, acSerial))
        return nullptr;
    NETSOURCE_ITEM* p = psAllocate();
    // The record's second field fills the model column and its third, the serial, the name column.
    // The serial is thus what such entries are sorted by. Both are cut to 12 characters.
    copyText(p->modelStr, acName, 12);
    copyText(p->sourceName, acSerial, 12);
    // The complete record is kept because choosing this source later saves it and passes it to the
    // gateway side.
    memcpy(p->nmea2kSourceInfo, pcRecord, NMEA2K_RECORD_BYTES);
    p->eModel = p->eCol3Val = NET_SOURCE_MODEL_NMEA2K;
    p->eCol4Val = col4Val;
    p->eType = eType;
    // A gateway receiver has no unit id, so one is made up: 0xFF00, 0xFF01 and so on. Two entries
    // built from the same record get different ids.
    p->id = 0xFF00 + s_u8Nmea2kCounter++;
    vColumnTexts(p);
    // Takes the leading digits only: "123A" gives 123 and a serial without a leading digit gives
    // 0. A number beyond 32 bits wraps.
    U32 u32Serial = 0;
    for (const char* pc = acSerial; *pc >= '0' && *pc <= '9'; ++pc)
        u32Serial = u32Serial * 10 + (U32)(*pc - '0');
    T_ETHBCAST_vAddGPSinfo(pcRecord, u32Serial, (U8)col4Val);
    p->bSelected = bSavedNmea2kRecordMatches(pcRecord) ? TRUE : FALSE;
    return p;
}

// Decides what a new entry N means to a listed entry L: another source, the same source with
// changed data, or the same source unchanged. T_ETHERNET_vAddNetSource() inserts, overwrites or
// drops N accordingly.
ETH_ITEM_MATCH T_ETHERNET_eMatchRecords(const NETSOURCE_ITEM* N, const NETSOURCE_ITEM* L)
{
    if (!bSameUnit(N->id, L->id))
        return ETH_DIFFERENT;
    if (bSonarKind(N->eType) && N->eType == L->eType) {
        // For one sonar kind of one unit, another transducer number means that the transducer was
        // changed, so the entry is updated in place.
        if (N->eCol3Val != L->eCol3Val)
            return ETH_REPLACEMENT;
    } else if (N->eCol3Val != L->eCol3Val) {
        // For GPS and temperature eCol3Val says which of the unit's sources it is, so a difference
        // means a separate entry. That is what lets internal and external GPS of one unit stand
        // side by side.
        return ETH_DIFFERENT;
    }
    // The names are compared with their terminator, 13 bytes, and the column text by its 20
    // characters.
    if (memcmp(N->sourceName, L->sourceName, 13) != 0 || memcmp(N->col4Str, L->col4Str, 20) != 0)
        return ETH_REPLACEMENT;
    // The code is compared as well as the text, because fix codes without a text all show as an
    // empty string.
    if (N->eType == GPS_SOURCE && N->eCol4Val != L->eCol4Val)
        return ETH_REPLACEMENT;
    return ETH_DUPLICATE;
}

// Counts by walking the links and has no upper limit, unlike T_ETHERNET_u8GetSourceNumber(), which
// stops at 4.
U32 u32Entries(U32 u32List)
{
    U32 n = 0;
    for (NETSOURCE_ITEM* p = s_sourceLists[u32List].pHeadItem; p; p = p->pNextItem)
        ++n;
    return n;
}

// Links N in by name and takes over its ownership. The caller has already checked that the list
// has room and holds no matching entry.
void vInsert(U32 u32List, NETSOURCE_ITEM* N)
{
    NETSOURCE_MENU& m = s_sourceLists[u32List];
    ++m.numMenuItems;
    // Decides whether N becomes the new head. On equal names the higher eCol3Val goes first: if
    // the head is a unit's external GPS (0), its internal GPS (1) is put in front of it.
    auto before = [&](const NETSOURCE_ITEM* L) {
        const int c = memcmp(N->sourceName, L->sourceName, 13);
        return c < 0 || (c == 0 && N->eCol3Val > L->eCol3Val);
    };
    NETSOURCE_ITEM* L = m.pHeadItem;
    if (L == nullptr || before(L)) {
        N->pPrevItem = nullptr;
        N->pNextItem = L;
        // With an empty list N is both head and tail, so the tail must be set here too.
        if (L)
            L->pPrevItem = N;
        else
            m.pTailItem = N;
        m.pHeadItem = N;
        return;
    }
    // Stops at the last entry in a row whose successor's name is still smaller than N's; N then
    // goes directly behind L.
    while (L->pNextItem && memcmp(L->pNextItem->sourceName, N->sourceName, 13) < 0)
        L = L->pNextItem;
    if (before(L) && L->pPrevItem)
        L = L->pPrevItem;
    N->pPrevItem = L;
    N->pNextItem = L->pNextItem;
    if (L->pNextItem)
        L->pNextItem->pPrevItem = N;
    else
        m.pTailItem = N;
    L->pNextItem = N;
}

// Asks again about a list for which an earlier dialog found no source. The call does nothing
// unless that was the case, so callers may use it for each source that turns up.
void vShowLostWhenNewSourceAvailable(U32 u32List, U32 eDialog)
{
    if (u32List >= 9 || !s_bNoSourceActive[u32List])
        return;
    // Cleared before the dialog is shown, because T_ETHERNET_vShowDialog() sets it again if there
    // is still no usable source.
    s_bNoSourceActive[u32List] = FALSE;
    // Dismissing also clears bConfirmed. Without that, a dialog the user has already answered
    // would not be shown again.
    T_ETHERNET_vDismissDialog((int)u32List);
    T_ETHERNET_vShowDialog(eDialog, 0xFFFFFFFF);
}

// The not-found re-show of a kind.
void vReshow(U32 eType)
{
    // Sonar kind e has its not-found message at e + 1, so kind 0 uses message 1 and kind 3 message
    // 4. Temperature sources are not asked about again.
    if (bSonarKind(eType))
        vShowLostWhenNewSourceAvailable(u32ListOfKind(eType), eType + 1);
    else if (eType == GPS_SOURCE)
        vShowLostWhenNewSourceAvailable(8, DIA_GPS_SOURCE_NOT_FOUND);
}

// k runs from 0 to 3 and stands for tab 4 + k. A slot counts as saved when both its keys can be
// read and neither holds NET_NO_SELECTION.
bool bTempSlotSaved(U32 k)
{
    const U32 s = u32FetchOr(s_asTabs[4 + k].fcid, NET_NO_SELECTION);
    const U32 i = u32FetchOr(s_asTabs[4 + k].info, NET_NO_SELECTION);
    U32 v = 0;
    return H_DATABASE_bFetchU32(s_asTabs[4 + k].fcid, &v, nullptr, nullptr) &&
           H_DATABASE_bFetchU32(s_asTabs[4 + k].info, &v, nullptr, nullptr) && s != NET_NO_SELECTION &&
           i != NET_NO_SELECTION;
}

// Works out how many temperature tabs are in use and gives newly used ones a default sensor. The
// mutex must be held.
void T_ETHERNET_vUpdateTempCount(void)
{
    const U32 n = u32Entries(4);
    // m becomes the highest saved slot plus one, so gaps are included. With one source listed and
    // only the third slot saved, n is 1 and m is 3, which makes three tabs.
    U32 m = 0;
    for (U32 k = 0; k < 4; ++k)
        if (bTempSlotSaved(k))
            m = k + 1;
    // Limited to the four tabs that exist, and never below the earlier count, so a source that
    // disappears doesn't take its tab number away.
    s_u32NumTempTabs = std::max(s_u32NumTempTabs, std::min(std::max(n, m), 4u));
    for (U32 k = 0; k < s_u32NumTempTabs; ++k) {
        if (s_asTabs[4 + k].bActive)
            continue;
        // A saved slot keeps its choice even when that source isn't present; the default is for
        // slots without one.
        if (!bTempSlotSaved(k))
            T_ETHERNET_vSetDefaultTemp(4 + k);
        s_asTabs[4 + k].bActive = TRUE;
    }
    vWrite(FCID("ITMC"), s_u32NumTempTabs);
}

void vSaveName(const char* pcName, U32 u32Prefix)
{
    T_ETHERNET_vSaveUnitName(pcName, P_NORMAL, u32Prefix);
}

// Packs an entry into the word saved under a tab's info key: model in the top byte, then eCol3Val,
// a third value and the kind in the lowest byte. Model 5, eCol3Val 1, eCol4Val 3 and kind 5 give
// 0x05010305. T_ETHERNET_vSetupNetworkMenus() takes it apart again, so both must change together.
U32 u32Information(const NETSOURCE_ITEM* p)
{
    if (p->eModel == NET_SOURCE_MODEL_NMEA2K)
        return 0xFFu << 24 | (p->eCol4Val & 0xFF) << 8 | 8;
    // For KV and FV the transducer number is stored twice; the other kinds store eCol4Val here.
    const U32 u32Byte1 = p->eType == SONAR_SOURCE_KV_TYPE || p->eType == SONAR_SOURCE_FV_TYPE ? p->eCol3Val
                                                                                              : p->eCol4Val;
    return (p->eModel & 0xFF) << 24 | (p->eCol3Val & 0xFF) << 16 | (u32Byte1 & 0xFF) << 8 | (p->eType & 0xFF);
}

// Stores the transducer in use for a sonar kind; 0 stands for none. KV and FV exclude each other,
// so writing one key zeroes the other.
void vSetTransducerKeys(U32 eKind, U32 u32Transducer)
{
    switch (eKind) {
    case SONAR_SOURCE_2D_TYPE:
        vWrite(FCID("YST1"), u32Transducer);
        break;
    case SONAR_SOURCE_KV_TYPE:
        vWrite(FCID("YST2"), u32Transducer);
        vWrite(FCID("YST3"), 0);
        break;
    case SONAR_SOURCE_FV_TYPE:
        vWrite(FCID("YST3"), u32Transducer);
        vWrite(FCID("YST2"), 0);
        break;
    case SONAR_SOURCE_360_TYPE:
        vWrite(FCID("YST4"), u32Transducer);
        break;
    default:
        break;
    }
}

// Bit n belongs to kind n: a mask of 5 with kind 2 becomes 1. Nothing is written when the bit is
// already clear.
void vClearMaskBit(FOURCHARID fcid, U32 eKind)
{
    U32 u32Mask = u32FetchOr(fcid, 0);
    if (u32Mask & (1u << eKind))
        vWrite(fcid, u32Mask & ~(1u << eKind));
}

// A gateway GPS becomes the unit's GPS: its record saved, the gateway
// side told, the preference 10.
void vChooseNmea2kGps(char* pcRecord)
{
    // The record goes to the keys first. With "SGPD" set below, this is what
    // bSavedNmea2kRecordMatches() uses to select the receiver again when it is next reported.
    T_ETHERNET_vHandleNMEA2kGPSName(TRUE, pcRecord);
    NMEA2kSource_vSelectNMEA2kGPS(pcRecord, TRUE);
    U_NMEA_Adaptor_vUnregisterToNMEA2kView(NMEA0183_GPS_DEVICE);
    T_ETHBCAST_vSwtichGPS();
    H_DATABASE_bUpdateValueBoolean(FCID("SGPD"), TRUE, P_NORMAL);
    vWrite(FCID("SGPP"), SGPP_NMEA2K);
}

void vStartFirstStartTimer(void)
{
    // A running timer is left alone, so a second source arriving doesn't restart the period.
    if (s_bSonarDetectTimerActive)
        return;
    // Allocated once and kept for later starts; stopping the timer doesn't release it.
    if (s_pSonarDefaultSettingTimer == nullptr)
        s_pSonarDefaultSettingTimer = L_TIMER_Allocate();
    // Periodic, because several due times may be pending together.
    // T_ETHERNET_vHandleFirstStartTimeouts() stops it when none is left.
    if (s_pSonarDefaultSettingTimer != nullptr)
        L_TIMER_Start(s_pSonarDefaultSettingTimer, FIRST_START_PERIOD, FIRST_START_PERIOD,
                      SEMA_XDUCER_DETECT_FIRSTBOOT);
    s_bSonarDetectTimerActive = TRUE;
}

// Resets the rows to their defaults. This also restores the kinds of rows 1 and 2, which a
// selection may have changed. It doesn't touch the lists or the saved keys.
void vCopyFirstTenTabs(void)
{
    for (U32 k = 0; k < NET_SOURCE_TABS; ++k) {
        s_asTabs[k].fcid = fcidOf(s_asTabDefaults[k].fcid);
        s_asTabs[k].info = fcidOf(s_asTabDefaults[k].info);
        s_asTabs[k].namePrefix = k;
        s_asTabs[k].typeData = s_asTabDefaults[k].typeData;
        s_asTabs[k].u32SelectedValue = NET_NO_SELECTION;
        s_asTabs[k].pSavedItem = nullptr;
        s_asTabs[k].bActive = k == STATUS_TAB ? TRUE : FALSE;
    }
}

// Must be called with the mutex held and before the tab rows are used: until then their keys are 0
// and a write would go to the wrong place.
void vEnsureControls(void)
{
    if (!s_bControlsInitialised) {
        s_bControlsInitialised = true;
        vCopyFirstTenTabs();
    }
}

} // namespace

// ---- Name keys ----

void T_ETHERNET_vGetUnitName(char* unitName, U32 which)
{
    // Reads a 12-character name from three keys; unitName needs room for 13 bytes. An index
    // outside the prefix table is read as this unit's own name.
    const char* pcPrefix = s_sPrefix[which < 10 ? which : THIS_UNIT_NAME];
    for (int k = 0; k < 3; ++k) {
        char acKey[16];
        snprintf(acKey, sizeof acKey, "%s%d", pcPrefix, k);
        // A key that can't be read counts as zero, which ends the name there.
        const U32 u32Packed = u32FetchOr(fcidOf(acKey), 0);
        // The first character sits in the top byte, the reverse of fcidOf(). "UNIT" is stored as
        // 0x554E4954.
        for (int i = 0; i < 4; ++i)
            unitName[k * 4 + i] = (char)(u32Packed >> (24 - 8 * i));
    }
    // A name of the full 12 characters has no terminator in the keys, so one is added.
    unitName[12] = 0;
}

void T_ETHERNET_vSaveUnitName(const char* unitName, U32 priority, U32 which)
{
    const char* pcPrefix = s_sPrefix[which < 10 ? which : THIS_UNIT_NAME];
    // Once the terminator is seen unitName is not read any further, so a short string is enough.
    // The rest is written as zeros and thereby clears the tail of a longer old name: "ABCDE" is
    // saved as 0x41424344, 0x45000000 and 0.
    bool bEnded = false;
    for (int k = 0; k < 3; ++k) {
        U32 u32Packed = 0;
        for (int i = 0; i < 4; ++i) {
            const U8 c = bEnded ? 0 : (U8)unitName[k * 4 + i];
            bEnded = bEnded || c == 0;
            u32Packed |= (U32)c << (24 - 8 * i);
        }
        char acKey[16];
        snprintf(acKey, sizeof acKey, "%s%d", pcPrefix, k);
        H_DATABASE_bUpdateEverythingU32(fcidOf(acKey), u32Packed, priority, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    }
}

// ---- Lists ----

BOOLEAN T_ETHERNET_bDivideSourceInfo(const char* pcRecord, char* pcModel, char* pcName, char* pcSerial)
{
    // Splits a record of the form model, newline, name, newline, serial, terminator. For
    // "M1\nGPS\n42" the three positions are 2, 6 and 9, which gives lengths 2, 3 and 2. Each
    // output needs NMEA2K_RECORD_BYTES, since one field may take up nearly the whole record.
    int nFirst = -1, nSecond = -1, nEnd = -1;
    for (int i = 0; i < (int)NMEA2K_RECORD_BYTES; ++i) {
        if (pcRecord[i] == '\n' && nFirst < 0)
            nFirst = i;
        else if (pcRecord[i] == '\n' && nSecond < 0)
            nSecond = i;
        else if (pcRecord[i] == 0 && nSecond >= 0) {
            nEnd = i;
            // The terminator counts as the end only after both newlines. If it comes sooner the
            // record is rejected and the outputs stay untouched. A third newline is taken as part
            // of the serial.
            break;
        } else if (pcRecord[i] == 0)
            break;
    }
    if (nFirst < 0 || nSecond < 0 || nEnd < 0) {
        log_me("Wrong source: %d,%d,%d\n", nFirst + 1, nSecond, nEnd);
        return FALSE;
    }
    memcpy(pcModel, pcRecord, (size_t)nFirst);
    pcModel[nFirst] = 0;
    memcpy(pcName, pcRecord + nFirst + 1, (size_t)(nSecond - nFirst - 1));
    pcName[nSecond - nFirst - 1] = 0;
    memcpy(pcSerial, pcRecord + nSecond + 1, (size_t)(nEnd - nSecond - 1));
    pcSerial[nEnd - nSecond - 1] = 0;
    return TRUE;
}

void T_ETHERNET_vAddNetSource(const char* name, U32 modelName, U32 col3Val, U32 col4Val, U32 u32UniqueID, U32 eType,
                              BOOLEAN bSaved)
{
    // Enters a reported or saved source in each list that shows its kind, then does what follows
    // from a new arrival: first-start choice, dialogs and tabs. A temperature source gets its own
    // entry in each of lists 4 to 7, the other kinds get one entry.
    Lock lock;
    vEnsureControls();
    log_me("[%d]%s: %s model %u col3 %u col4 %u id %X type %u saved %d\n", __LINE__, __func__,
           modelName == NET_SOURCE_MODEL_NMEA2K ? "(gateway record)" : (name ? name : ""), (unsigned)modelName,
           (unsigned)col3Val, (unsigned)col4Val, (unsigned)u32UniqueID, (unsigned)eType, (int)bSaved);
    // Kinds from STATUS_SOURCE up have no source list. Gateway records pass here and are checked
    // when their entry is built.
    if (eType >= STATUS_SOURCE && modelName != NET_SOURCE_MODEL_NMEA2K)
        return;
    const U32 eMerged = u32MergedKind(eType);
    NETSOURCE_ITEM* pAdded = nullptr;
    bool bNmea2kSelected = false;
    for (U32 row = 0; row < 9; ++row) {
        if (!bRowMatches(row, eMerged))
            continue;
        const U32 u32List = u32ListOfTab(row);
        NETSOURCE_ITEM* N;
        if (modelName == NET_SOURCE_MODEL_NMEA2K) {
            N = T_ETHERNET_pCreateNMEA2kGPSSource(name, col3Val, col4Val, eType);
            // A record that can't be used ends the search with no list changed; the tabs are still
            // refreshed below.
            if (N == nullptr)
                break;
        } else {
            N = T_ETHERNET_psGetNewItem(name, modelName, col3Val, col4Val, u32UniqueID, eType, bSaved);
            // The list number goes into the top two bits so that the four copies have different
            // ids: list 4 gives 0, list 5 gives 1, and so on. In list 5, 0x00ABCDEF becomes
            // 0x40ABCDEF. The unit bits and the second-instance bit are unaffected.
            if (eType == TEMP_SOURCE)
                N->id = u32List << 30 | (u32UniqueID & 0x3FFFFFFF);
        }
        // Looks for the first entry that is the same source. Gateway entries skip this, so L stays
        // null for them and they go on to the room check and the insertion.
        NETSOURCE_ITEM* L = nullptr;
        ETH_ITEM_MATCH eMatch = ETH_DIFFERENT;
        if (N->eModel != NET_SOURCE_MODEL_NMEA2K)
            for (L = s_sourceLists[u32List].pHeadItem; L; L = L->pNextItem)
                if ((eMatch = T_ETHERNET_eMatchRecords(N, L)) != ETH_DIFFERENT)
                    break;
        if (L != nullptr && eMatch == ETH_DUPLICATE) {
            // A live report wakes up a greyed entry, but a copy read from the saved keys doesn't
            // grey a live one.
            if (!N->bGrayed && L->bGrayed)
                L->bGrayed = FALSE;
            vReshow(eType);
            // Comes after vReshow(), which may just have opened a dialog for this list. If the
            // selected source is back there is nothing left to ask.
            if (!L->bGrayed && L->bSelected)
                T_ETHERNET_vDismissDialog((int)u32List);
            H_MEMORY_vFree(N);
        } else if (L != nullptr) {
            // These values are kept aside because the structure copy overwrites them. The entry
            // itself stays at its address, so its neighbours' links and a tab's pSavedItem remain
            // valid.
            const bool bWasGrayed = L->bGrayed;
            const BOOLEAN bSelected = L->bSelected;
            NETSOURCE_ITEM* pNext = L->pNextItem;
            NETSOURCE_ITEM* pPrev = L->pPrevItem;
            *L = *N;
            L->pNextItem = pNext;
            L->pPrevItem = pPrev;
            L->bSelected = bSelected;
            // The saved name and description follow the changed source, but not when N was itself
            // read from the saved keys.
            if (L->bSelected && !L->bGrayed)
                T_ETHERNET_vSaveNetSource((U8)row);
            // A greyed sonar entry has come back with other data. If it is the selected source of
            // another unit this is only logged; otherwise the waiting dialog is asked again.
            if (bWasGrayed && eType <= SONAR_SOURCE_FV_TYPE) {
                if (L->bSelected && !bSameUnit(L->id, s_u32LocalUniqueID))
                    log_me("[%d]%s: transducer of %X changed to %u\n", __LINE__, __func__, (unsigned)L->id,
                           (unsigned)L->eCol3Val);
                else
                    vReshow(eType);
            }
            if (eType == GPS_SOURCE || eType == SONAR_SOURCE_360_TYPE)
                vReshow(eType);
            // Must follow the re-show above: with the selected source live again, a dialog that
            // was just opened for this list has to go.
            if (L->bSelected && !L->bGrayed)
                T_ETHERNET_vDismissDialog((int)u32List);
            H_MEMORY_vFree(N);
        } else if (u32Entries(u32List) >= NET_SOURCE_MAX_ENTRIES) {
            // A source that doesn't fit is dropped and counted; T_ETHERNET_u32GetRefusedAdds()
            // reports the number. Existing entries are not displaced.
            ++s_u32RefusedAdds;
            log_me("[%d]%s: list %u is full, source %X refused\n", __LINE__, __func__, (unsigned)u32List,
                   (unsigned)N->id);
            H_MEMORY_vFree(N);
        } else {
            vInsert(u32List, N);
            // For a temperature source this ends up as the copy inserted last. The code below uses
            // it only when a new entry was really made, not for duplicates or updates.
            pAdded = N;
            if (N->eModel == NET_SOURCE_MODEL_NMEA2K && N->bSelected)
                bNmea2kSelected = true;
        }
        if (row == 1)
            row = 2; // list 1 visited from row 1: row 2 would visit it again as a duplicate
    }
    // Done after the loop, when the entry is already in its list. The flag implies that pAdded is
    // set.
    if (bNmea2kSelected) {
        vChooseNmea2kGps(pAdded->nmea2kSourceInfo);
    }
    if (pAdded != nullptr) {
        U32 u32Ssfb = 0;
        // "SSFB" marks the kinds that still need a first-start choice: bit n for sonar kind n, so
        // 1, 2, 4 and 8, and 0x10 for GPS. Temperature sources give 0 and skip this step.
        if (bFetchValid(FCID("SSFB"), &u32Ssfb)) {
            const U32 u32Bit = bSonarKind(eType) ? 1u << eType : eType == GPS_SOURCE ? SSFB_GPS_BIT : 0;
            if (u32Bit & u32Ssfb) {
                T_ETHERNET_vHandleNetworkSource(pAdded);
                // The bit is cleared after the first source of its kind, so later ones don't start
                // the choice again.
                vWrite(FCID("SSFB"), u32Ssfb & ~u32Bit);
            }
        }
        if (bSonarKind(eType)) {
            // This unit's sonar is listed but unusable while no transducer is detected. It is
            // greyed before vReshow(), so that the dialog doesn't count it as available.
            if (bSameUnit(pAdded->id, s_u32LocalUniqueID) && !T_STARTUP_bIsSonarTransducerDetected())
                pAdded->bGrayed = TRUE;
            vReshow(eType);
        } else if (eType == GPS_SOURCE) {
            vReshow(eType);
        } else if (eType == TEMP_SOURCE) {
            T_ETHERNET_vUpdateTempCount();
        }
    }
    T_ETHERNET_vUpdateNetworkSourceTabs(eMerged);
}

// Marks a source as gone. The entry is greyed and stays in its list, so the selection, the saved
// keys and pointers to it survive and a later report can wake it up.
void T_ETHERNET_vDeleteNetSource(U32 uniqueId, U32 intExt, U32 eType)
{
    Lock lock;
    vEnsureControls();
    const U32 eMerged = u32MergedKind(eType);
    for (U32 row = 0; row < 9; ++row) {
        if (!bRowMatches(row, eMerged))
            continue;
        // A temperature source is greyed in each of its lists. For KV and FV, rows 1 and 2 lead to
        // the same list, and the second pass finds the same entry again.
        for (NETSOURCE_ITEM* p = s_sourceLists[u32ListOfTab(row)].pHeadItem; p; p = p->pNextItem)
            if (bSameUnit(p->id, uniqueId) && p->eCol3Val == intExt && u32MergedKind(p->eType) == eMerged) {
                p->bGrayed = TRUE;
                break;
            }
    }
    T_ETHERNET_vUpdateNetworkSourceTabs(eMerged);
}

void T_ETHERNET_vRemoveAllNetSources(void)
{
    Lock lock;
    vEnsureControls();
    s_u32NumTempTabs = 0;
    // Functions such as T_ETHERNET_psTabListHead() hand out pointers to the entries, so nothing is
    // freed while a menu is open.
    if (T_ETHERNET_eGetMenuState() != ETH_MENU_NONE)
        return;
    for (U32 k = 0; k < 9; ++k) {
        NETSOURCE_ITEM* p = s_sourceLists[k].pHeadItem;
        while (p) {
            // The link has to be read before the entry is freed.
            NETSOURCE_ITEM* pNext = p->pNextItem;
            H_MEMORY_vFree(p);
            p = pNext;
        }
        s_sourceLists[k] = NETSOURCE_MENU{0, nullptr, nullptr};
    }
    // These pointers referred to entries that have just been freed.
    for (U32 k = 0; k < NET_SOURCE_TABS; ++k)
        s_asTabs[k].pSavedItem = nullptr;
}

void T_ETHERNET_vNetsourceConnected(U32 u32fcid, U32 u32Mac)
{
    Lock lock;
    // Finds the list from a selection key. For the temperature keys the last character, held in
    // the top byte, gives the list: SNT3 has '3' - '1' = 2 and so list 6. An unknown key leaves -1
    // and nothing is done.
    int nList = -1;
    if (u32fcid == FCID("SN2D"))
        nList = 0;
    else if (u32fcid == FCID("SNKV") || u32fcid == FCID("SNFV") || u32fcid == FCID("SNDI") ||
             u32fcid == FCID("SNSI"))
        nList = 1;
    else if (u32fcid == FCID("S360"))
        nList = 3;
    else if (u32fcid == FCID("SNT1") || u32fcid == FCID("SNT2") || u32fcid == FCID("SNT3") ||
             u32fcid == FCID("SNT4"))
        nList = 4 + (int)((u32fcid >> 24) - '1');
    else if (u32fcid == FCID("SNGP"))
        nList = 8;
    if (nList < 0)
        return;
    U32 u32Unit = u32Mac;
    // All ones stand for this unit. Without a readable "SMAC" there is no id to look for.
    if (u32Mac == 0xFFFFFFFF && !bSmac(&u32Unit))
        return;
    // Wakes up all entries of the unit in this list, so both the internal and the external GPS if
    // both are listed.
    for (NETSOURCE_ITEM* p = s_sourceLists[nList].pHeadItem; p; p = p->pNextItem)
        if (bSameUnit(p->id, u32Unit))
            p->bGrayed = FALSE;
}

void T_ETHERNET_vHandleNMEA2kNetSourceStatus(BOOLEAN bConnected, U32 u8col4)
{
    Lock lock;
    vEnsureControls();
    // All receivers greyed at once (the gateway menus taken away) count as
    // unavailable in the receiver's table too: the next position of each
    // shows it again. Without this a receiver greyed while it kept
    // delivering stayed grey for good. (A single receiver is greyed here
    // only after the receiver's table found it silent.)
    const U32 u32Slot = u8col4 & 0xFF;
    if (!bConnected && u32Slot == NMEA2K_ALL_SLOTS)
        T_ETHBCAST_vForgetAvailability(NMEA2K_ALL_SLOTS);
    // A report repeated changes nothing. Each receiver (slot) keeps its own
    // last state, so that one receiver's report does not hide another's; a
    // report for all of them counts for every slot.
    const U8 u8State = bConnected ? 1 : 0;
    if (u32Slot == NMEA2K_ALL_SLOTS) {
        // A report for all receivers is dropped only if each slot already has that state. One slot
        // that differs is enough to apply it to all.
        bool bNew = false;
        for (const U8 u8Last : s_au8Nmea2kLastState)
            bNew = bNew || u8Last != u8State;
        if (!bNew)
            return;
        s_au8Nmea2kLastState.fill(u8State);
    } else {
        if (s_au8Nmea2kLastState[u32Slot] == u8State)
            return;
        s_au8Nmea2kLastState[u32Slot] = u8State;
    }
    U32 u32List = 8;
    for (U32 row = 0; row < 9; ++row)
        if (s_asTabs[row].typeData == GPS_SOURCE)
            u32List = u32ListOfTab(row);
    for (NETSOURCE_ITEM* p = s_sourceLists[u32List].pHeadItem; p; p = p->pNextItem) {
        // For gateway entries eCol4Val holds the receiver's slot, which is what the report names.
        if (p->eModel != NET_SOURCE_MODEL_NMEA2K || (u32Slot != NMEA2K_ALL_SLOTS && p->eCol4Val != u32Slot))
            continue;
        if (bConnected) {
            // The two calls are a pair. Losing the selected receiver registers the NMEA 0183 GPS
            // device, and its return removes that registration. Receivers that aren't selected
            // change only their grey state.
            if (p->bSelected)
                U_NMEA_Adaptor_vUnregisterToNMEA2kView(NMEA0183_GPS_DEVICE);
            p->bGrayed = FALSE;
        } else {
            p->bGrayed = TRUE;
            if (p->bSelected)
                U_NMEA_Adaptor_vRegisterToNMEA2kView(NMEA0183_GPS_DEVICE, EXTERNAL_NMEA0183_DEVICE);
        }
    }
}

void T_ETHERNET_vSetupLocalSonarSources(void)
{
    // Brings the lists in line with this unit's own sonar. Its kinds are added when "SSEN" is set,
    // "ITXD" is 1 and both the transducer and the unit id are known; otherwise they are greyed.
    Lock lock;
    char acName[13];
    vLocalUnitName(acName);
    const U32 u32Model = T_SLP_CLIENT_u32GetDeviceModelNameEnum();
    U32 u32Ssen = 0, u32Itxd = 0, u32Ssts = 0, u32Mac = 0;
    const bool bSsts = bFetchValid(FCID("SSTS"), &u32Ssts);
    const bool bMac = bFetchValid(FCID("SMAC"), &u32Mac);
    const U32 U = u32Mac & KIND_BITS;
    // Set even when the sonar is off, because other functions compare against it to recognise this
    // unit's sources.
    if (bMac)
        s_u32LocalUniqueID = U;
    if (bFetchValid(FCID("SSEN"), &u32Ssen) && u32Ssen && bFetchValid(FCID("ITXD"), &u32Itxd) && u32Itxd == 1 &&
        bSsts && bMac) {
        // The transducer decides which kinds exist: bit n of the result stands for kind n.
        const U32 u32Kinds = S_TRANSDUCER_u32GetSonarSources((U8)u32Ssts);
        static const U32 s_au32Order[4] = {SONAR_SOURCE_2D_TYPE, SONAR_SOURCE_FV_TYPE, SONAR_SOURCE_KV_TYPE,
                                           SONAR_SOURCE_360_TYPE};
        for (U32 e : s_au32Order)
            if (u32Kinds & (1u << e))
                T_ETHERNET_vAddNetSource(acName, u32Model, u32Ssts,
                                         e == SONAR_SOURCE_360_TYPE ? SECOND_INSTANCE : u32Ssts, U, e, FALSE);
    } else {
        for (U32 e : {SONAR_SOURCE_2D_TYPE, SONAR_SOURCE_FV_TYPE, SONAR_SOURCE_KV_TYPE, SONAR_SOURCE_360_TYPE})
            T_ETHERNET_vDeleteNetSource(U, u32Ssts, e);
    }
}

void T_ETHERNET_vSetupLocalTempSources(void)
{
    Lock lock;
    // Must come before the sources are added, since adding one may already assign default sensors
    // to tabs through T_ETHERNET_vUpdateTempCount().
    s_bAssignedTransTemp = s_bAssignedAuxTemp = FALSE;
    U32 U = 0;
    if (!bSmac(&U))
        return;
    char acName[13];
    vLocalUnitName(acName);
    const U32 u32Model = T_SLP_CLIENT_u32GetDeviceModelNameEnum();
    // Sensor 0 is entered with eCol3Val 0 and the plain unit id, sensor 1 with eCol3Val 1 and the
    // second-instance bit. T_ETHERNET_vSetDefaultTemp() looks them up by the same pairs.
    if (T_TEMP_bIsSensorPresent(0))
        T_ETHERNET_vAddNetSource(acName, u32Model, 0, 0, U, TEMP_SOURCE, FALSE);
    else
        T_ETHERNET_vDeleteNetSource(U, 0, TEMP_SOURCE);
    if (T_TEMP_bIsSensorPresent(1))
        T_ETHERNET_vAddNetSource(acName, u32Model, 1, 0, U | SECOND_INSTANCE, TEMP_SOURCE, FALSE);
    else
        T_ETHERNET_vDeleteNetSource(U | SECOND_INSTANCE, 1, TEMP_SOURCE);
}

void T_ETHERNET_vSetupLocalGPSSources(void)
{
    Lock lock;
    U32 U = 0;
    if (!bSmac(&U))
        return;
    char acName[13];
    vLocalUnitName(acName);
    const U32 u32Model = T_SLP_CLIENT_u32GetDeviceModelNameEnum();
    U32 u32Gps = 0;
    // "GPSE" stands for the external receiver, entered with eCol3Val 0 and the plain unit id;
    // "GPSI" for the internal one, with 1 and the second-instance bit. T_ETHERNET_vSaveNetSource()
    // tells the two apart by exactly these ids.
    if (bFetchValid(FCID("GPSE"), &u32Gps) && u32Gps)
        T_ETHERNET_vAddNetSource(acName, u32Model, 0, T_NMEA_u32GetExternalIPFI(), U, GPS_SOURCE, FALSE);
    else
        T_ETHERNET_vDeleteNetSource(U, 0, GPS_SOURCE);
    if (bFetchValid(FCID("GPSI"), &u32Gps) && u32Gps)
        T_ETHERNET_vAddNetSource(acName, u32Model, 1, T_NMEA_u32GetInternalIPFI(), U | SECOND_INSTANCE, GPS_SOURCE,
                                 FALSE);
    else
        T_ETHERNET_vDeleteNetSource(U | SECOND_INSTANCE, 1, GPS_SOURCE);
}

void T_ETHERNET_vUpdateNetworkSourceTabs(U32 eType)
{
    Lock lock;
    const U32 u32List = u32ListOfKind(eType);
    if (u32List >= 9)
        return;
    // Greyed entries count too, so a tab stays while its source is away. The limit of 4 in this
    // count keeps 4 + n within the temperature tabs.
    const U32 n = T_ETHERNET_u8GetSourceNumber((U8)u32List);
    if (n == 0)
        log_me("[%d]%s: list is empty\n", (int)u32List, __func__);
    if (eType == TEMP_SOURCE) {
        // The first n temperature tabs are switched on. With two sources tabs 4 and 5 are active
        // and 6 and 7 are off; a user on tab 6 is moved to the status tab.
        for (U32 k = 4; k < 8; ++k)
            s_asTabs[k].bActive = FALSE;
        for (U32 k = 4; k < 4 + n; ++k)
            s_asTabs[k].bActive = TRUE;
        if (s_u32ActiveTab >= 4 + n && s_u32ActiveTab < 8)
            s_u32ActiveTab = STATUS_TAB;
        return;
    }
    const U32 u32Tab = u32List;
    // KV and FV lead to list 1 and therefore to tab 1, so this function doesn't activate tab 2.
    s_asTabs[u32Tab].bActive = n > 0 ? TRUE : FALSE;
    if (n == 0 && s_u32ActiveTab == u32Tab)
        s_u32ActiveTab = STATUS_TAB;
}

U8 T_ETHERNET_u8GetSourceNumber(U8 u8Tab)
{
    Lock lock;
    if (u8Tab >= NET_SOURCE_LISTS)
        return 0;
    // The count stops at 4, the number of temperature tabs, even when the list is longer.
    U8 n = 0;
    for (NETSOURCE_ITEM* p = s_sourceLists[u8Tab].pHeadItem; p && n < 4; p = p->pNextItem)
        ++n;
    return n;
}

NETSOURCE_ITEM* T_ETHERNET_psFindItem(U8 u8Index, U32 u32Id, U32 eCol3Val)
{
    Lock lock;
    if (u8Index >= NET_SOURCE_LISTS)
        return nullptr;
    // For sonar the transducer number is ignored, since it can change while the source remains the
    // same. For GPS and temperature it is needed to pick the right one of a unit's sources. The
    // first match is returned and still belongs to the list.
    for (NETSOURCE_ITEM* p = s_sourceLists[u8Index].pHeadItem; p; p = p->pNextItem)
        if (bSameUnit(p->id, u32Id) && (bSonarKind(p->eType) || p->eCol3Val == eCol3Val))
            return p;
    return nullptr;
}

void T_ETHERNET_vUpdateDisplayStrings(void)
{
    // Rebuilds the column texts in the current language. The codes behind them are kept in each
    // entry, so nothing has to be added again.
    Lock lock;
    for (U32 k = 0; k < 9; ++k)
        for (NETSOURCE_ITEM* p = s_sourceLists[k].pHeadItem; p; p = p->pNextItem)
            vColumnTexts(p);
}

U32 T_ETHERNET_u32GetRefusedAdds(void)
{
    Lock lock;
    return s_u32RefusedAdds;
}

U32 T_ETHERNET_u32CopyList(U32 u32List, NETSOURCE_ITEM* pasOut, U32 u32Max)
{
    Lock lock;
    U32 n = 0;
    if (u32List >= NET_SOURCE_LISTS)
        return 0;
    for (NETSOURCE_ITEM* p = s_sourceLists[u32List].pHeadItem; p && n < u32Max; p = p->pNextItem) {
        pasOut[n] = *p;
        // The copies carry no links, so a caller can't walk from them into the live lists without
        // the mutex. pasOut needs room for u32Max entries.
        pasOut[n].pNextItem = pasOut[n].pPrevItem = nullptr;
        ++n;
    }
    return n;
}

void T_ETHERNET_vGetTab(U32 u32Tab, ETH_TAB_MENU_CTRL* psOut)
{
    Lock lock;
    vEnsureControls();
    // With an invalid tab number *psOut is left untouched, so the caller should set it beforehand.
    if (u32Tab < NET_SOURCE_TABS)
        *psOut = s_asTabs[u32Tab];
}

U32 T_ETHERNET_u32GetActiveTab(void)
{
    Lock lock;
    return s_u32ActiveTab;
}

U32 T_ETHERNET_u32GetNumTempTabs(void)
{
    Lock lock;
    return s_u32NumTempTabs;
}

// ---- The defaults run ----

void T_ETHERNET_vInitializeControls(void)
{
    Lock lock;
    // Set here so that a later vEnsureControls() doesn't reset the rows a second time and lose
    // selections made since.
    s_bControlsInitialised = true;
    vCopyFirstTenTabs();
    s_u32ActiveTab = STATUS_TAB;
    s_u32NumTempTabs = 0;
    T_ETHERNET_vResetMenuControls();
    s_eNetDialogState = NET_DIALOG_HIDDEN;
    s_bKeysRegistered = FALSE;
    // Forgets earlier answers, so a dialog confirmed before can come up again.
    for (auto& d : s_DialogCtrl)
        d.bConfirmed = FALSE;
    // The lists are emptied with the controls: no kind is without a source
    // yet, no first-start choice waits and the gateway's state is unknown.
    for (auto& b : s_bNoSourceActive)
        b = FALSE;
    for (auto& t : s_au64SonarSourceTimeout)
        t = TIMEOUT_NEVER_ARMED;
    s_u64GPSSourceTimeout = TIMEOUT_NEVER_ARMED;
    s_au8Nmea2kLastState.fill(NMEA2K_STATE_UNKNOWN);
}

FOURCHARID T_ETHERNET_fcidSelectionKey(U32 u32Tab)
{
    // Reads the constant defaults and so needs no mutex. The row without a key and an invalid
    // number both give 0.
    return u32Tab < NET_SOURCE_TABS ? fcidOf(s_asTabDefaults[u32Tab].fcid) : 0;
}

void T_ETHERNET_vClearSavedSelections(void)
{
    Lock lock;
    vEnsureControls();
    // Resets the saved keys of the nine source tabs. The entries in the lists keep their marks.
    for (U32 k = 0; k < 9; ++k) {
        vWrite(s_asTabs[k].fcid, NET_NO_SELECTION);
        vWrite(s_asTabs[k].info, NET_NO_SELECTION);
        s_asTabs[k].u32SelectedValue = NET_NO_SELECTION;
    }
}

void T_ETHERNET_vSetupNetworkMenus(void)
{
    // Builds the lists for a start: first this unit's sources, then the saved choice of each tab,
    // which is entered and selected.
    Lock lock;
    vEnsureControls();
    T_ETHERNET_vRegisterNetworkMenus(T_ETHERNET_bIsLinkFound());
    // The local sources go in first, so that a saved choice equal to one of them is merged with
    // the live entry instead of being listed as an absent one.
    T_ETHERNET_vSetupLocalSonarSources();
    T_ETHERNET_vSetupLocalTempSources();
    T_ETHERNET_vSetupLocalGPSSources();
    for (U32 tab = 0; tab < 9; ++tab) {
        const U32 u32Saved = u32FetchOr(s_asTabs[tab].fcid, NET_NO_SELECTION);
        const U32 u32Info = u32FetchOr(s_asTabs[tab].info, NET_NO_SELECTION);
        log_me("[%d]%s: tab %u saved %X info %X\n", __LINE__, __func__, (unsigned)tab, (unsigned)u32Saved,
               (unsigned)u32Info);
        // A missing key reads as NET_NO_SELECTION. Of the tabs without a choice only GPS gets a
        // default here; temperature tabs get theirs when sources are added.
        if (u32Saved == NET_NO_SELECTION || u32Info == NET_NO_SELECTION) {
            if (tab == 8)
                T_ETHERNET_vSetDefaultGPS();
            continue;
        }
        const U32 eKind = u32Info & 0xFF;
        // The low byte must be the kind this tab lists, or the saved words don't belong here. A
        // saved gateway GPS also ends here, since its low byte is 8.
        if (eKind != s_asTabs[tab].typeData) {
            log_me("Wrong source at tab - %d Source Type - %d\n", (int)tab, (int)eKind);
            continue;
        }
        char acName[13];
        T_ETHERNET_vGetUnitName(acName, s_asTabs[tab].namePrefix);
        // Reverses u32Information(): 0x05010305 gives model 5, eCol3Val 1, eCol4Val 3 and kind 5.
        const U32 u32Col3 = u32Info >> 16 & 0xFF;
        // The TRUE enters it greyed, since the keys don't prove that the source is present.
        T_ETHERNET_vAddNetSource(acName, u32Info >> 24, u32Col3, u32Info >> 8 & 0xFF, u32Saved, eKind, TRUE);
        // Searched for afterwards because adding returns no pointer, and the source may have been
        // merged with an existing entry or refused.
        NETSOURCE_ITEM* p = T_ETHERNET_psFindItem((U8)u32ListOfTab(tab), u32Saved, u32Col3);
        if (p != nullptr)
            T_ETHERNET_bSelectNetSource((S32)tab, p, FALSE);
        else
            log_me("[%d]%s: item %X not found\n", __LINE__, __func__, (unsigned)u32Saved);
    }
}

void T_ETHERNET_vRebuildLocalSources(U32 fcid)
{
    // Takes the key that changed and rebuilds only the group it affects. Keys other than the two
    // temperature and two GPS ones are taken as sonar keys.
    if (fcid == FCID("IFTS") || fcid == FCID("IFTA"))
        T_ETHERNET_vSetupLocalTempSources();
    else if (fcid == FCID("GPSE") || fcid == FCID("GPSI"))
        T_ETHERNET_vSetupLocalGPSSources();
    else
        T_ETHERNET_vSetupLocalSonarSources();
}

void T_ETHERNET_vRetranslateSources(void) { T_ETHERNET_vUpdateDisplayStrings(); }

// ---- Selection ----

BOOLEAN T_ETHERNET_bSelectNetSource(S32 s32Tab, NETSOURCE_ITEM* pSourceToSelect, BOOLEAN bUserPressed)
{
    // Makes a source the tab's choice, or clears the choice when the user presses the selected
    // source again. Returns TRUE if either happened. Selecting the current choice with
    // bUserPressed FALSE changes nothing, so internal callers can repeat it freely.
    U32 u32Unit = 0;
    const bool bMac = bSmac(&u32Unit);
    Lock lock;
    vEnsureControls();
    if (s32Tab < 0 || s32Tab >= 9 || pSourceToSelect == nullptr)
        return FALSE;
    ETH_TAB_MENU_CTRL& tab = s_asTabs[s32Tab];
    const U32 u32List = u32ListOfTab((U32)s32Tab);
    if (s_sourceLists[u32List].pHeadItem == nullptr) {
        log_me("[%d]%s: list %d is empty\n", __LINE__, __func__, (int)s32Tab);
        return FALSE;
    }
    // The shared tab takes on the kind of the source chosen. The ping, mask and key steps below
    // all go by tab.typeData, so this has to come first.
    if (pSourceToSelect->eType == SONAR_SOURCE_KV_TYPE || pSourceToSelect->eType == SONAR_SOURCE_FV_TYPE)
        tab.typeData = pSourceToSelect->eType;
    // The match below is by model, kind and id, so the argument may be an entry of the list or a
    // copy of one.
    const NETSOURCE_ITEM target = *pSourceToSelect;
    bool bChanged = false, bLocal = false, bNetwork = false;
    NETSOURCE_ITEM* pClear = nullptr;
    NETSOURCE_ITEM* pTarget = nullptr;
    for (NETSOURCE_ITEM* p = s_sourceLists[u32List].pHeadItem; p; p = p->pNextItem) {
        if (!(p->eModel == target.eModel && p->eType == target.eType && p->id == target.id)) {
            // Each list has one choice, so the mark is taken from the other entries.
            p->bSelected = FALSE;
            continue;
        }
        pTarget = p;
        if (p->bSelected) {
            if (bUserPressed)
                pClear = p;
        } else {
            p->bSelected = TRUE;
            bChanged = true;
        }
        // Notes which sonar has to take over: this unit's own or another unit's. A greyed source
        // of another unit starts no switch.
        if (tab.typeData <= SONAR_SOURCE_360_TYPE) {
            if (bMac && bSameUnit(p->id, u32Unit))
                bLocal = true;
            else if (!p->bGrayed)
                bNetwork = true;
        }
    }
    if (bChanged) {
        log_me("[%d]%s: tab %d chose %X\n", __LINE__, __func__, (int)s32Tab, (unsigned)target.id);
        // The choice answers any open question about this list.
        T_ETHERNET_vDismissDialog((int)u32List);
        // Must come before the transducer keys are written, because it sets tab.pSavedItem, which
        // they use.
        T_ETHERNET_vSaveNetSource((U8)s32Tab);
        if (bLocal && T_STARTUP_bIsSonarTransducerDetected())
            T_N_PING_vSwitchToLocalSonar((U16)tab.typeData);
        // pTarget is set here, since bNetwork was set in the same pass that stored it.
        if (bNetwork)
            T_N_PING_vSwitchToNetworkSonar((U16)tab.typeData, pTarget->eCol3Val, pTarget->id);
        // A choice that is currently absent is saved, but its transducer is written as 0 until it
        // is selected while live.
        if (tab.typeData <= SONAR_SOURCE_360_TYPE && tab.pSavedItem != nullptr)
            vSetTransducerKeys(tab.typeData, tab.pSavedItem->bGrayed ? 0 : tab.pSavedItem->eCol3Val);
        return TRUE;
    }
    if (pClear == nullptr)
        return FALSE;
    T_ETHERNET_vDismissDialog((int)u32List);
    // With no GPS chosen the preference goes back to automatic.
    if (s32Tab == 8)
        vWrite(FCID("SGPP"), SGPP_AUTO);
    pClear->bSelected = FALSE;
    if (tab.typeData <= SONAR_SOURCE_360_TYPE) {
        // "ELPM" is the mask for this unit's own sonar and "ENPM" the one for other units'; the
        // bit is taken from the one that served the cleared source.
        vClearMaskBit(bMac && bSameUnit(pClear->id, u32Unit) ? FCID("ELPM") : FCID("ENPM"), tab.typeData);
        vSetTransducerKeys(tab.typeData, 0);
    }
    // An FV source is chosen on tab 1 but saved under the keys of row 2, so those are the ones to
    // reset.
    const ETH_TAB_MENU_CTRL& keys = tab.typeData == SONAR_SOURCE_FV_TYPE ? s_asTabs[2] : tab;
    vWrite(keys.fcid, NET_NO_SELECTION);
    vWrite(keys.info, NET_NO_SELECTION);
    tab.u32SelectedValue = NET_NO_SELECTION;
    tab.pSavedItem = nullptr;
    return TRUE;
}

BOOLEAN T_ETHERNET_bToggleNetSource(S32 s32Tab, NETSOURCE_ITEM* pSourceToSelect)
{
    Lock lock;
    if (s32Tab < 0 || s32Tab >= 9 || pSourceToSelect == nullptr)
        return FALSE;
    // Flips the mark of one entry and clears the others. The comparison is by address, so a copy
    // of an entry is not found. Unlike T_ETHERNET_bSelectNetSource() this doesn't switch the ping
    // or write the transducer keys.
    bool bFound = false, bSelected = false;
    for (NETSOURCE_ITEM* p = s_sourceLists[u32ListOfTab((U32)s32Tab)].pHeadItem; p; p = p->pNextItem) {
        if (p != pSourceToSelect) {
            p->bSelected = FALSE;
            continue;
        }
        bFound = true;
        p->bSelected = p->bSelected ? FALSE : TRUE;
        bSelected = p->bSelected;
    }
    if (!bFound)
        return FALSE;
    if (bSelected)
        T_ETHERNET_vDismissDialog((int)s32Tab);
    // Also needed after unmarking: with nothing selected the save writes NET_NO_SELECTION to the
    // tab's keys.
    T_ETHERNET_vSaveNetSource((U8)s32Tab);
    return TRUE;
}

void T_ETHERNET_vSaveNetSource(U8 u8Tab)
{
    Lock lock;
    vEnsureControls();
    if (u8Tab >= 9)
        return;
    ETH_TAB_MENU_CTRL& tab = s_asTabs[u8Tab];
    NETSOURCE_ITEM* p = s_sourceLists[u32ListOfTab(u8Tab)].pHeadItem;
    // The entry to save is the marked one of the tab's list, so callers must set the mark before
    // they call.
    while (p && !p->bSelected)
        p = p->pNextItem;
    // Nothing is marked: both keys are reset and the pointer is dropped, so that it can't point to
    // an entry no longer chosen.
    if (p == nullptr) {
        vWrite(tab.fcid, NET_NO_SELECTION);
        vWrite(tab.info, NET_NO_SELECTION);
        tab.u32SelectedValue = NET_NO_SELECTION;
        tab.pSavedItem = nullptr;
        log_me("[%d]%s: Updating %c%c%c%c <- 0x%x ", __LINE__, __func__, (char)(tab.fcid & 0xFF),
               (char)(tab.fcid >> 8 & 0xFF), (char)(tab.fcid >> 16 & 0xFF), (char)(tab.fcid >> 24), 0xFFFFFFFFu);
        return;
    }
    const U32 u32Info = u32Information(p);
    FOURCHARID fcidInfo = tab.info;
    U32 u32Prefix = tab.namePrefix;
    if (p->eType == GPS_SOURCE) {
        if (p->eModel == NET_SOURCE_MODEL_NMEA2K) {
            // A gateway receiver is saved through its full record and preference 10; the tab's id
            // key isn't written, as the made-up id has no meaning after a restart.
            vChooseNmea2kGps(p->nmea2kSourceInfo);
        } else {
            vWrite(tab.fcid, p->id);
            U_NMEA_Adaptor_vRegisterToNMEA2kView(NMEA0183_GPS_DEVICE, EXTERNAL_NMEA0183_DEVICE);
            // Without this the saved gateway record would still match, and the receiver would be
            // selected again at its next report.
            H_DATABASE_bUpdateValueBoolean(FCID("SGPD"), FALSE, P_NORMAL);
            U32 U = 0;
            // For unit 0xABCDEF the id 0x00ABCDEF gives 6, 0x01ABCDEF gives 7 and any other id 4.
            // If this unit's id can't be read the preference is automatic.
            vWrite(FCID("SGPP"), !bSmac(&U)                        ? SGPP_AUTO
                                 : p->id == U                       ? SGPP_OWN_EXTERNAL
                                 : p->id == (U | SECOND_INSTANCE) ? SGPP_OWN_INTERNAL
                                                                    : SGPP_OTHER_UNIT);
            T_ETHBCAST_vSwtichGPS();
        }
    } else if (p->eType == SONAR_SOURCE_KV_TYPE) {
        // Only one of KV and FV can be the choice, so the other's key is reset. The keys are taken
        // from rows 1 and 2 by kind, whichever of the two tabs was passed in.
        vWrite(s_asTabs[2].fcid, NET_NO_SELECTION);
        vWrite(s_asTabs[1].fcid, p->id);
        fcidInfo = s_asTabs[1].info;
        u32Prefix = s_asTabs[1].namePrefix;
    } else if (p->eType == SONAR_SOURCE_FV_TYPE) {
        vWrite(s_asTabs[1].fcid, NET_NO_SELECTION);
        vWrite(s_asTabs[2].fcid, p->id);
        fcidInfo = s_asTabs[2].info;
        u32Prefix = s_asTabs[2].namePrefix;
    } else {
        vWrite(tab.fcid, p->id);
    }
    // Name and description go under the prefix and key picked above, which for KV and FV may
    // belong to a different row than the tab.
    vSaveName(p->sourceName, u32Prefix);
    vWrite(fcidInfo, u32Info);
    tab.u32SelectedValue = p->id;
    tab.pSavedItem = p;
    // A second test, by name: if the source's name isn't this unit's, the preference becomes that
    // of another unit, whatever the id gave above.
    if (u8Tab == 8 && p->eModel != NET_SOURCE_MODEL_NMEA2K) {
        char acName[13];
        vLocalUnitName(acName);
        if (memcmp(acName, p->sourceName, 13) != 0)
            vWrite(FCID("SGPP"), SGPP_OTHER_UNIT);
    }
}

BOOLEAN T_ETHERNET_bSetNetSource(U32 eType, U32 u32Index, U32 u32UniqueID, U32 u32Col3)
{
    // Selects a source described by kind, unit and eCol3Val. u32Index matters only for
    // temperature, where it picks one of the four tabs. TRUE means that the source was found, even
    // if it was already selected.
    Lock lock;
    S32 s32Tab;
    if (bSonarKind(eType))
        s32Tab = (S32)eType;
    else if (eType == TEMP_SOURCE && u32Index < 4)
        s32Tab = 4 + (S32)u32Index;
    else if (eType == GPS_SOURCE)
        s32Tab = 8;
    else
        return FALSE;
    NETSOURCE_ITEM* p = T_ETHERNET_psFindItem((U8)u32ListOfTab((U32)s32Tab), u32UniqueID, u32Col3);
    if (p == nullptr)
        return FALSE;
    T_ETHERNET_bSelectNetSource(s32Tab, p, FALSE);
    return TRUE;
}

BOOLEAN T_ETHERNET_bSetDefaultLocalSource(U32 eType, U32 u32Index)
{
    // TRUE says that the kind and index are accepted, not that a source was selected: the default
    // functions return without a choice when no suitable source is listed.
    if (eType == TEMP_SOURCE && u32Index < 4) {
        T_ETHERNET_vSetDefaultTemp(4 + u32Index);
        return TRUE;
    }
    if (eType == GPS_SOURCE) {
        T_ETHERNET_vSetDefaultGPS();
        return TRUE;
    }
    return bSonarKind(eType) ? TRUE : FALSE;
}

void T_ETHERNET_vSetDefaultTemp(U32 u32Tab)
{
    Lock lock;
    U32 U = 0;
    if (!bSmac(&U) || u32Tab < 4 || u32Tab > 7)
        return;
    const BOOLEAN bAux = T_TEMP_bIsSensorPresent(1);
    // Hands out the sensors in turn. With both present and both flags clear, the first call takes
    // the transducer sensor; the flags then differ, so the next call takes the auxiliary one. With
    // no auxiliary sensor the transducer sensor serves each tab.
    if (T_TEMP_bIsSensorPresent(0) && (s_bAssignedTransTemp == s_bAssignedAuxTemp || !bAux)) {
        // Tabs 4 to 7 have the same numbers as their lists, so the tab number can be passed
        // directly. If the entry is missing, the auxiliary sensor is tried below.
        if (NETSOURCE_ITEM* p = T_ETHERNET_psFindItem((U8)u32Tab, U, 0)) {
            T_ETHERNET_bSelectNetSource((S32)u32Tab, p, FALSE);
            s_bAssignedTransTemp = TRUE;
            return;
        }
    }
    if (bAux)
        if (NETSOURCE_ITEM* p = T_ETHERNET_psFindItem((U8)u32Tab, U | SECOND_INSTANCE, 1)) {
            T_ETHERNET_bSelectNetSource((S32)u32Tab, p, FALSE);
            s_bAssignedAuxTemp = TRUE;
        }
}

void T_ETHERNET_vSetDefaultGPS(void)
{
    Lock lock;
    U32 U = 0, u32Gps = 0;
    if (!bSmac(&U))
        return;
    // The external receiver goes before the internal one, which is considered only when "GPSE" is
    // off or not valid.
    if (bFetchValid(FCID("GPSE"), &u32Gps) && u32Gps) {
        if (NETSOURCE_ITEM* p = T_ETHERNET_psFindItem(8, U, 0))
            T_ETHERNET_bSelectNetSource(8, p, FALSE);
    } else if (bFetchValid(FCID("GPSI"), &u32Gps) && u32Gps) {
        if (NETSOURCE_ITEM* p = T_ETHERNET_psFindItem(8, U | SECOND_INSTANCE, 1))
            T_ETHERNET_bSelectNetSource(8, p, FALSE);
    }
}

void T_ETHERNET_vHandleNetworkSource(NETSOURCE_ITEM* pSource)
{
    // Makes the first-start choice for a source that has turned up. This unit's own source is
    // selected at once; one of another unit arms a due time instead. Greyed sources are ignored.
    Lock lock;
    if (pSource == nullptr || pSource->bGrayed)
        return;
    // The second test is needed because an id not yet known is all ones, whose low 24 bits would
    // match a unit with the id 0xFFFFFF.
    if (bSameUnit(pSource->id, s_u32LocalUniqueID) && s_u32LocalUniqueID != 0xFFFFFFFF) {
        // FV belongs to the shared tab 1 and GPS to tab 8; for the other sonar kinds the kind is
        // the tab number.
        const S32 s32Tab = pSource->eType == SONAR_SOURCE_FV_TYPE ? 1
                           : pSource->eType == GPS_SOURCE         ? 8
                                                                  : (S32)pSource->eType;
        T_ETHERNET_bSelectNetSource(s32Tab, pSource, FALSE);
        return;
    }
    vStartFirstStartTimer();
    // Each call for the same kind moves the due time on, so the wait counts from the last one.
    const U64 u64Due = L_CLOCK_qwGetTimeInTicks() + FIRST_START_DELAY;
    if (pSource->eType == GPS_SOURCE)
        s_u64GPSSourceTimeout = u64Due;
    else if (bSonarKind(pSource->eType))
        s_au64SonarSourceTimeout[pSource->eType] = u64Due;
}

void T_ETHERNET_vHandleFirstStartTimeouts(void)
{
    // Makes the choices that have come due and stops the timer when nothing is pending.
    Lock lock;
    const U64 now = L_CLOCK_qwGetTimeInTicks();
    bool bArmed = false;
    auto due = [&](U64& t, U32 u32Tab) {
        // Skips entries that were never armed (1) or are already done (0).
        if (t <= TIMEOUT_NEVER_ARMED)
            return;
        if (now < t) {
            bArmed = true;
            return;
        }
        // Chooses the list's head at this moment, which need not be the source that armed the
        // time.
        NETSOURCE_ITEM* pHead = s_sourceLists[u32ListOfTab(u32Tab)].pHeadItem;
        if (pHead != nullptr)
            T_ETHERNET_bSelectNetSource((S32)u32Tab, pHead, FALSE);
        // Marked done even when the list is empty, so the timer isn't kept running for it.
        t = TIMEOUT_DONE;
    };
    // An FV source is listed and chosen on the "Adv." tab (list 1).
    static const U32 s_au32Tab[4] = {0, 1, 1, 3};
    for (U32 k = 0; k < 4; ++k)
        due(s_au64SonarSourceTimeout[k], s_au32Tab[k]);
    due(s_u64GPSSourceTimeout, 8);
    if (!bArmed)
        T_ETHERNET_vStopFirstStartTimer();
}

void T_ETHERNET_vStopFirstStartTimer(void)
{
    Lock lock;
    // The timer itself is kept, so vStartFirstStartTimer() can start it again.
    if (s_pSonarDefaultSettingTimer != nullptr && s_bSonarDetectTimerActive)
        L_TIMER_Stop(s_pSonarDefaultSettingTimer);
    s_bSonarDetectTimerActive = FALSE;
}

void T_ETHERNET_vRestoreSavedSonarSource(U32* pu32ELPM)
{
    // Remains 0 when neither of the two tabs is switched to the local sonar.
    U32 u32Result = 0;
    for (U32 tab = 0; tab < 2; ++tab) {
        bool bSwitchLocal = false;
        U32 eKind;
        {
            // The mutex is held just for this block, which settles what to do; the switch of the
            // ping happens after its release.
            Lock lock;
            vEnsureControls();
            eKind = s_asTabs[tab].typeData;
            const U32 u32Saved = u32FetchOr(s_asTabs[tab].fcid, NET_NO_SELECTION);
            const U32 u32Info = u32FetchOr(s_asTabs[tab].info, NET_NO_SELECTION);
            const bool bUsable =
                u32Saved != NET_NO_SELECTION && u32Info != NET_NO_SELECTION && (u32Info & 0xFF) == eKind;
            // A saved choice decides: the local sonar is switched on only if the choice is listed
            // and belongs to this unit. Without a usable choice a detected transducer is enough.
            if (bUsable) {
                NETSOURCE_ITEM* p = T_ETHERNET_psFindItem((U8)u32ListOfTab(tab), u32Saved, u32Info >> 16 & 0xFF);
                if (p == nullptr)
                    log_me("[%d]%s: saved source %X not found\n", __LINE__, __func__, (unsigned)u32Saved);
                else if (bSameUnit(p->id, s_u32LocalUniqueID))
                    bSwitchLocal = true;
            } else if (T_STARTUP_bIsSonarTransducerDetected()) {
                bSwitchLocal = true;
            }
        }
        // Bit n for kind n of the local ping mask.
        if (bSwitchLocal && T_N_PING_vSwitchToLocalSonar((U16)eKind))
            u32Result = u32FetchOr(FCID("ELPM"), 0) | 1u << eKind;
    }
    if (pu32ELPM != nullptr)
        *pu32ELPM = u32Result;
}

void T_ETHERNET_vHandleNMEA2kGPSName(BOOLEAN bIsSaveNotLoad, char* pSourceInfo)
{
    // Saves or loads a gateway record as 16 words of four bytes, so pSourceInfo must have 64
    // bytes. When loading, a key that can't be read gives four zero bytes.
    for (U32 k = 0; k < 16; ++k) {
        U8* b = reinterpret_cast<U8*>(pSourceInfo) + 4 * k;
        if (bIsSaveNotLoad) {
            // The first byte goes lowest, so "ABCD" is stored as 0x44434241. This is the reverse
            // of the unit name keys.
            const U32 v = (U32)b[0] | (U32)b[1] << 8 | (U32)b[2] << 16 | (U32)b[3] << 24;
            vWrite(fcidOf(s_apcNmea2kKeys[k]), v);
        } else {
            const U32 v = u32FetchOr(fcidOf(s_apcNmea2kKeys[k]), 0);
            for (int i = 0; i < 4; ++i)
                b[i] = (U8)(v >> (8 * i));
        }
    }
}

// ---- Dialogs ----

int T_ETHERNET_nGetSourceCount(int nIndex, BOOLEAN* pbLocal, U32* pu32UniqueID, U32* pu32Col3Value)
{
    // Counts the live sources of other units in a list and finds the one to offer. If the unit id
    // can't be read or the index is invalid, 0 is returned and the outputs are not written, so
    // callers should set them beforehand.
    U32 U = 0;
    if (!bSmac(&U) || nIndex < 0 || nIndex >= 9)
        return 0;
    Lock lock;
    *pbLocal = FALSE;
    const NETSOURCE_ITEM* p = s_sourceLists[nIndex].pHeadItem;
    if (p == nullptr) {
        *pu32UniqueID = 0xFFFFFFFF;
        *pu32Col3Value = 0;
        return 0;
    }
    int nCount = 0;
    for (; p; p = p->pNextItem) {
        // Greyed sources can't be switched to, so they are neither counted nor offered.
        if (p->bGrayed)
            continue;
        if (!bSameUnit(p->id, U)) {
            // The switch target is the first other unit's source counted.
            if (nCount++ == 0) {
                *pu32UniqueID = p->id;
                *pu32Col3Value = p->eCol3Val;
            }
            continue;
        }
        // An own source in lists 0 to 2 is offered only with a detected transducer; from list 3 up
        // that isn't required.
        if (nIndex >= 3 || T_STARTUP_bIsSonarTransducerDetected()) {
            *pu32UniqueID = p->id;
            *pu32Col3Value = p->eCol3Val;
            *pbLocal = TRUE;
            // An own source takes precedence and ends the search. The count then covers just the
            // entries passed before it, so callers should test pbLocal first.
            break;
        }
    }
    // With no source or several there is no single target. With two other units and no own source
    // the count is 2 and the id all ones, which T_ETHERNET_vHandleNetworkDialog() takes as a sign
    // to open the setup.
    if (nCount != 1 && !*pbLocal) {
        *pu32UniqueID = 0xFFFFFFFF;
        *pu32Col3Value = 0;
    }
    return nCount;
}

void T_ETHERNET_vFaultedEthernetSource(U32 u32FaultedMacAddress, int nIndex)
{
    Lock lock;
    if (nIndex < 0 || nIndex >= 9)
        return;
    // Walking on is possible because the call only greys entries and unlinks none. For a
    // temperature source it also greys the copies in the other temperature lists.
    for (NETSOURCE_ITEM* p = s_sourceLists[nIndex].pHeadItem; p; p = p->pNextItem)
        if (!p->bGrayed && bSameUnit(p->id, u32FaultedMacAddress))
            T_ETHERNET_vDeleteNetSource(p->id, p->eCol3Val, p->eType);
}

void T_ETHERNET_vShowDialog(U32 eDialogType, U32 u32FaultedMacAddress)
{
    // Prepares the message and question for one list and opens the dialog layer if none is open.
    // An id of all ones means that no unit has failed.
    Lock lock;
    log_me("[%d]: T_ETHERNET_vShowDialog - message %d, faulted mac = %d\n", __LINE__, (int)eDialogType,
           (int)u32FaultedMacAddress);
    // Type 0 must be refused too: its table entry has index -1 and no message.
    if (eDialogType < 1 || eDialogType >= DIALOG_TYPES)
        return;
    const int k = s_DialogMessageArray[eDialogType].nIndex;
    ETH_DIALOG_CTRL& d = s_DialogCtrl[k];
    copyText(d.sText1, text(*s_DialogMessageArray[eDialogType].psMsg), sizeof d.sText1 - 1);
    // The failed unit is greyed before the count, so it isn't offered as the source to switch to.
    if (u32FaultedMacAddress != 0xFFFFFFFF)
        T_ETHERNET_vFaultedEthernetSource(u32FaultedMacAddress, k);
    BOOLEAN bLocal = FALSE;
    const int nCount = T_ETHERNET_nGetSourceCount(k, &bLocal, &d.u32UniqueID, &d.u32Col3Value);
    // The name of the unit "Yes" switches to.
    char acName[13] = {0};
    if (nCount == 1 && !bLocal)
        if (const NETSOURCE_ITEM* p = T_ETHERNET_psFindItem((U8)k, d.u32UniqueID, d.u32Col3Value))
            memcpy(acName, p->sourceName, sizeof acName);
    // This unit's own source is offered before any other. After that the text depends on how many
    // other units remain: none, one that can be named, or several.
    if (bLocal) {
        copyText(d.sText2, text(Switch_To_Local), sizeof d.sText2 - 1);
    } else if (nCount == 0) {
        copyText(d.sText2, text(Turn_Off), sizeof d.sText2 - 1);
        // Remembered so that the next source of this list to arrive brings the question up again.
        s_bNoSourceActive[k] = TRUE;
    } else if (nCount == 1) {
        const char* pcQuestion = text(Switch_To_Unit);
        // The name replaces the '#': "Switch to #?" with a unit called BOW becomes "Switch to
        // BOW?". A text without '#' gets the name at its end.
        const char* pcHash = strchr(pcQuestion, '#');
        if (pcHash == nullptr)
            snprintf(d.sText2, sizeof d.sText2, "%s%s", pcQuestion, acName);
        else
            snprintf(d.sText2, sizeof d.sText2, "%.*s%s%s", (int)(pcHash - pcQuestion), pcQuestion, acName,
                     pcHash + 1);
    } else {
        copyText(d.sText2, text(Switch_To_Different), sizeof d.sText2 - 1);
    }
    // A dialog already answered stays closed until T_ETHERNET_vDismissDialog() clears bConfirmed.
    // Its texts are updated all the same.
    if (!d.bConfirmed)
        d.bShown = TRUE;
    // The layer is registered once. If a dialog is already open this one waits with bShown set and
    // gets its turn through T_ETHERNET_nGetNextDialog().
    if (s_eNetDialogState == NET_DIALOG_HIDDEN && d.bShown) {
        s_eNetDialogState = NET_DIALOG_SHOWN;
        T_ETHERNET_vUpdateKeyRegistration();
        U_VIEW_bRegisterLayer(T_ETHERNET_vDrawDialogMenu, ETHERNET_CONFIRM_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr,
                              nullptr, nullptr);
    }
}

void T_ETHERNET_vDismissDialogByMessage(U32 eDialogEnumLost)
{
    if (eDialogEnumLost < 1 || eDialogEnumLost >= DIALOG_TYPES)
        return;
    T_ETHERNET_vDismissDialog(s_DialogMessageArray[eDialogEnumLost].nIndex);
}

void T_ETHERNET_vDismissDialog(int nIndex)
{
    Lock lock;
    if (nIndex < 0 || nIndex >= 9)
        return;
    // Clearing bConfirmed allows a later dialog for this list. The layer isn't removed here:
    // T_ETHERNET_vDrawDialogMenu() does that when it finds no dialog left to show.
    s_DialogCtrl[nIndex].bConfirmed = s_DialogCtrl[nIndex].bShown = FALSE;
}

int T_ETHERNET_nGetNextDialog(void)
{
    Lock lock;
    // The lowest list number goes first, so sonar questions come before temperature and those
    // before GPS.
    for (int k = 0; k < 9; ++k)
        if (s_DialogCtrl[k].bShown)
            return k;
    return -1;
}

void T_ETHERNET_vHandleNetworkDialog(BOOLEAN bResp)
{
    // The setup is opened at the very end, after the mutex has been released.
    bool bOpenSetup = false;
    {
        Lock lock;
        const int k = T_ETHERNET_nGetNextDialog();
        if (k >= 0) {
            ETH_DIALOG_CTRL& d = s_DialogCtrl[k];
            // No single target was found. The first live source is selected for now and the setup
            // opened, so the user can pick another.
            if (bResp && d.u32UniqueID == 0xFFFFFFFF) {
                log_me("[%d]: t_ethernet - call T_ETHERNET_bSelectNetSource\n", __LINE__);
                NETSOURCE_ITEM* p = s_sourceLists[k].pHeadItem;
                while (p && p->bGrayed)
                    p = p->pNextItem;
                if (p != nullptr) {
                    T_ETHERNET_bSelectNetSource(k, p, FALSE);
                    bOpenSetup = true;
                }
            } else if (bResp) {
                // The source may have gone since the question was asked. In that case the setup is
                // opened instead.
                if (NETSOURCE_ITEM* p = T_ETHERNET_psFindItem((U8)k, d.u32UniqueID, d.u32Col3Value))
                    T_ETHERNET_bSelectNetSource(k, p, FALSE);
                else
                    bOpenSetup = true;
            }
            // Set after the selection, because that may dismiss the dialog and so clear
            // bConfirmed. "No" is remembered in the same way.
            d.bConfirmed = TRUE;
            d.bShown = FALSE;
        }
        // The layer and keys are kept while another dialog waits; it appears with the next
        // drawing.
        if (T_ETHERNET_nGetNextDialog() < 0) {
            s_eNetDialogState = NET_DIALOG_HIDDEN;
            T_ETHERNET_vUpdateKeyRegistration();
            U_VIEW_bUnRegisterLayer(ETHERNET_CONFIRM_LAYER);
        }
    }
    if (bOpenSetup)
        T_ETHERNET_vNetworkSourceSetup();
}

void T_ETHERNET_vGetDialog(int nIndex, ETH_DIALOG_CTRL* psOut)
{
    Lock lock;
    // With an invalid index *psOut is left untouched.
    if (nIndex >= 0 && nIndex < 9)
        *psOut = s_DialogCtrl[nIndex];
}

NET_DIALOG_STATE T_ETHERNET_eGetDialogState(void)
{
    Lock lock;
    return s_eNetDialogState;
}

BOOLEAN T_ETHERNET_bNoSourceActive(int nIndex)
{
    Lock lock;
    return nIndex >= 0 && nIndex < 9 ? s_bNoSourceActive[nIndex] : FALSE;
}

namespace {

COLOR colorAt(U32 u32Index) { return gCOLOR_pcolColorTable[u32Index]; }

S32 width(const FONT_DEF* pFont, const char* pc)
{
    return (S32)G_STRING_u32GetWidth(pFont, reinterpret_cast<const BYTE*>(pc));
}

// Draws in colour 68, the one also used for the dialog's arrows.
void drawText(BITMAP* pBitmap, S32 x, S32 y, const FONT_DEF* pFont, const char* pc)
{
    POINT at = {x, y};
    G_STRING_vPut(pBitmap, colorAt(68), &at, pFont, reinterpret_cast<const BYTE*>(pc));
}

} // namespace

void T_ETHERNET_vDrawDialogMenu(BITMAP* pBitmap, WINDOW_SPECIFICATION*)
{
    Lock lock;
    const int k = T_ETHERNET_nGetNextDialog();
    // Nothing is left to show, for instance after a dismissal, so the layer takes itself down. The
    // state is changed first, because the key registration depends on it.
    if (s_eNetDialogState != NET_DIALOG_SHOWN || k < 0) {
        s_eNetDialogState = NET_DIALOG_HIDDEN;
        T_ETHERNET_vUpdateKeyRegistration();
        U_VIEW_bUnRegisterLayer(ETHERNET_CONFIRM_LAYER);
        return;
    }
    const ETH_DIALOG_CTRL& d = s_DialogCtrl[k];
    // Without a loaded font the widths can't be measured, so nothing is drawn but the dialog stays
    // open.
    const FONT_DEF* pFont = std_16x17_font_def_ptr.load();
    if (pFont == nullptr)
        return;
    const char* pcYes = text(Yes);
    const char* pcNo = text(No);
    // The widest of message, question and button row decides; 68 leaves space for the arrows and
    // gaps. Texts of 200 and 150 and buttons of 30 and 20 give max(200, 150, 118) + 17 = 217.
    const S32 W = std::max({width(pFont, d.sText1), width(pFont, d.sText2),
                            width(pFont, pcYes) + width(pFont, pcNo) + 68}) +
                  17;
    const S32 x0 = ((S32)pBitmap->pixels_wide - W) / 2;
    const S32 y0 = ((S32)pBitmap->pixels_high - DIALOG_HEIGHT) / 2;
    POINT at = {x0, y0};
    // Three boxes, each one pixel further in than the last: two outlines form a double border and
    // the filled one the background. The filled box must precede the texts, or it would cover
    // them.
    G_BOX_vDrawRounded(pBitmap, colorAt(67), &at, (U32)W, DIALOG_HEIGHT, 5);
    at = {x0 + 1, y0 + 1};
    G_BOX_vDrawRounded(pBitmap, colorAt(67), &at, (U32)(W - 2), DIALOG_HEIGHT - 2, 3);
    at = {x0 + 2, y0 + 2};
    G_BOX_vDrawRoundedFilled(pBitmap, colorAt(71), &at, (U32)(W - 4), DIALOG_HEIGHT - 4, 3);
    drawText(pBitmap, x0 + (W - width(pFont, d.sText1)) / 2, y0 + 68, pFont, d.sText1);
    drawText(pBitmap, x0 + (W - width(pFont, d.sText2)) / 2, y0 + 42, pFont, d.sText2);
    // The arrows show the keys that T_ETHERNET_bHandleDialogKey() accepts: left for "No" and right
    // for "Yes". The two must stay in step.
    U_MENU_vDrawArrowLeft(pBitmap, POINT{x0 + 16, y0 + 17}, 17, colorAt(68));
    drawText(pBitmap, x0 + 24, y0 + 17, pFont, pcNo);
    U_MENU_vDrawArrowRight(pBitmap, POINT{x0 + W - 17, y0 + 17}, 17, colorAt(68));
    // Set from the right edge, so the text ends 21 pixels inside it whatever its length in the
    // current language.
    drawText(pBitmap, x0 + W - 17 - 4 - width(pFont, pcYes), y0 + 17, pFont, pcYes);
}

// ---- Keys ----

void T_ETHERNET_vUpdateKeyRegistration(void)
{
    Lock lock;
    // The keys are held while a menu is open or a dialog shown. s_bKeysRegistered makes repeated
    // calls harmless, so this can be called after each change of state, but it must come after the
    // change.
    const bool bWanted = T_ETHERNET_eGetMenuState() != ETH_MENU_NONE || s_eNetDialogState == NET_DIALOG_SHOWN;
    if (bWanted && !s_bKeysRegistered) {
        U_KEYBOARD_bRegisterKeys(ETHERNET_MAILBOX, 0xFFEF, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY,
                                 REGISTER_DIALOG_BOX);
        U_KEYBOARD_bRegisterKeys(ETHERNET_MAILBOX, KEY_CURSOR, KEY_DOWN, TRUE, TRUE, CURSOR_4, REGISTER_DIALOG_BOX);
        s_bKeysRegistered = TRUE;
    } else if (!bWanted && s_bKeysRegistered) {
        // The key masks must be the same as those registered above, or some keys would stay with
        // this mailbox.
        U_KEYBOARD_bUnregisterKeys(ETHERNET_MAILBOX, 0xFFEF);
        U_KEYBOARD_bUnregisterKeys(ETHERNET_MAILBOX, KEY_CURSOR);
        s_bKeysRegistered = FALSE;
    }
}

BOOLEAN T_ETHERNET_bHandleDialogKey(const MSG_KEY_CHANGE* pMsg)
{
    Lock lock;
    // FALSE leaves the key to others. While a dialog is open each key is reported as used,
    // including those that do nothing here, so none reaches what lies behind the dialog.
    if (s_eNetDialogState != NET_DIALOG_SHOWN)
        return FALSE;
    if (pMsg->key == KEY_EXIT) {
        T_ETHERNET_vHandleNetworkDialog(FALSE);
        L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
    } else if (pMsg->key == KEY_CURSOR) {
        switch (pMsg->cursor) {
        case CURSOR_EAST:
            T_ETHERNET_vHandleNetworkDialog(TRUE);
            L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
            break;
        case CURSOR_WEST:
            T_ETHERNET_vHandleNetworkDialog(FALSE);
            L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
            break;
        // Up and down have no function in the dialog and are answered with the bad-key click.
        case CURSOR_NORTH:
        case CURSOR_SOUTH:
            L_SEMA_Signal(SEMA_KEYCLICK_BAD);
            break;
        default:
            break;
        }
    }
    return TRUE;
}

NETSOURCE_ITEM* T_ETHERNET_psTabListHead(U32 u32Tab)
{
    Lock lock;
    vEnsureControls();
    // The pointer leads into the live list although the mutex is released on return, so a caller
    // that walks the list should hold the mutex itself. From the status tab on there is no list.
    return u32Tab < STATUS_TAB ? s_sourceLists[u32ListOfTab(u32Tab)].pHeadItem : nullptr;
}

ETH_TAB_MENU_CTRL* T_ETHERNET_psTabRow(U32 u32Tab)
{
    Lock lock;
    vEnsureControls();
    // Points to the live row, so changes made through it take effect at once. The row itself is
    // static and is not freed.
    return u32Tab < NET_SOURCE_TABS ? &s_asTabs[u32Tab] : nullptr;
}

void T_ETHERNET_vSetActiveTab(U32 u32Tab)
{
    Lock lock;
    // An invalid number is ignored. Whether the tab is active isn't checked, so the caller has to
    // do that.
    if (u32Tab < NET_SOURCE_TABS)
        s_u32ActiveTab = u32Tab;
}
