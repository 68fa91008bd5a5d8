// The class spine of the engine and gauge pages (see the header).
#include "gauges/viewframe.h"

#include "gauges/gui.h"
#include "gauges/pages.h"

#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "nmea/nmea2k/datamgr.h"
#include "nmea/nmea2k/nmea2ksource.h"
#include "store/h_database.h"

#include <atomic>
#include <cstring>

namespace {

// One entry for each of the 22 languages, indexed by nCurrentLanguage(). GetName and GetUnit
// return from it whatever id they are given.
const TEXT_TABLE txtNone = {"None", "None", "None", "None", "None", "None", "None", "None", "None", "None", "None",
                            "None", "None", "None", "None", "None", "None", "None", "None", "None", "None", "None"};

// One offset key: the ids it sets and how it is written back (0: not).
struct OffsetKey {
    FOURCHARID key;
    // Ends with DI_NULL. SetOffset walks the list to that marker, so a list without it would be
    // read past its end.
    const DATA_ID* pList;
    char cWriteBack; // 'f' float, 'u' U32, 0 none
    // Used only when the key is written back, which is why the rows with 0 can carry D_UNKNOWN.
    DATA_TYPE type;
};

const DATA_ID s_SeaTemperature[] = {DI_SEA_TEMPERATURE, DI_NULL};
const DATA_ID s_Depth2[] = {DI_DEPTH2, DI_NULL};

// Several keys feed the sea-temperature offset: the last one set wins.
const OffsetKey s_offsetKeys[] = {
    {FCID("SOD1"), CDataSource::s_Offset_Depth1DataIdList, 'f', D_DEPTH},
    {FCID("SOAX"), s_SeaTemperature, 'u', D_TEMPERATURE_OFFSET},
    {FCID("SOT0"), s_SeaTemperature, 'f', D_TEMPERATURE_OFFSET},
    {FCID("SOT1"), s_SeaTemperature, 'u', D_TEMPERATURE_OFFSET},
    {FCID("SOT2"), s_SeaTemperature, 'u', D_TEMPERATURE_OFFSET},
    {FCID("SOT3"), s_SeaTemperature, 'u', D_TEMPERATURE_OFFSET},
    {FCID("SOD2"), s_Depth2, 'u', D_DEPTH},
    {FCID("SOHD"), CDataSource::s_Offset_HeadingDataIdList, 'f', D_FLOAT},
    {FCID("SOTP"), s_SeaTemperature, 'u', D_TEMPERATURE_OFFSET},
    {FCID("SOPR"), CDataSource::s_Offset_PitchRollDataIdList, 0, D_UNKNOWN},
    {FCID("SOSW"), CDataSource::s_Offset_STWDataIdList, 'f', D_SPEED},
    {FCID("SOWA"), CDataSource::s_Offset_WindAngleDataIdList, 0, D_UNKNOWN},
    {FCID("SOWS"), CDataSource::s_Offset_WindSpeedDataIdList, 0, D_UNKNOWN},
};

// An id outside the table is dropped without a report. Relaxed order keeps each float whole for a
// concurrent reader, but gives no order between ids, so a reader can see a new offset for one id
// of a list and the old one for the next.
void vStoreOffset(DATA_ID id, float f)
{
    if ((U32)id < N2K_OFFSET_COUNT)
        std::atomic_ref<float>(CDataSource::s_Offset[id]).store(f, std::memory_order_relaxed);
}

// A failed read is reported in the value itself, as INVALID_VALUE in u32Val. Callers must test for
// that pattern before they use the result as a number. The time stamp is fetched only because the
// call takes it, and is then dropped.
DB_DATA_TYPE dbCurrent(U32 u32Id)
{
    DB_DATA_TYPE v{};
    U32 u32Stamp = 0;
    if (!DataMgr_bGetData(u32Id, &v, &u32Stamp))
        v.u32Val = INVALID_VALUE;
    return v;
}

} // namespace

// ---- CObject: zeroed blocks from the partitions ----

void* CObject::operator new(std::size_t size)
{
    void* p = H_MEMORY_pvMalloc((U32)size);
    // The block is cleared before the constructor runs. A null result skips the clearing and is
    // passed on to the caller.
    if (p != nullptr)
        memset(p, 0, size);
    return p;
}

void* CObject::operator new[](std::size_t size) { return CObject::operator new(size); }
void CObject::operator delete(void* p)
{
    if (p != nullptr)
        H_MEMORY_vFree(p);
}
// Both delete forms end in H_MEMORY_vFree, matching the H_MEMORY_pvMalloc behind both new forms. A
// block from another allocator must not come here.
void CObject::operator delete[](void* p) { CObject::operator delete(p); }

// ---- CDataSource ----

alignas(std::atomic_ref<float>::required_alignment) float CDataSource::s_Offset[N2K_OFFSET_COUNT] = {};
// One stored correction applies to each id in a list, so the current, minimum and maximum depth
// shift together.
const DATA_ID CDataSource::s_Offset_Depth1DataIdList[] = {DI_DEPTH, DI_DEPTH1_MIN, DI_DEPTH1_MAX,
                                                           DI_DEPTH_BELOW_TRANSDUCER, DI_NULL};
const DATA_ID CDataSource::s_Offset_Depth2DataIdList[] = {DI_DEPTH2, DI_NULL};
const DATA_ID CDataSource::s_Offset_HeadingDataIdList[] = {DI_HEADING_TRUE, DI_HEADING_MAGNETIC, DI_NULL};
const DATA_ID CDataSource::s_Offset_TempWaterDataIdList[] = {DI_SEA_TEMPERATURE, DI_NULL};
const DATA_ID CDataSource::s_Offset_PitchRollDataIdList[] = {DI_PITCH, DI_ROLL, DI_NULL};
const DATA_ID CDataSource::s_Offset_STWDataIdList[] = {DI_SPEED_THROUGH_WATER, DI_SPEED_THROUGH_WATER_AVERAGE,
                                                        DI_SPEED_THROUGH_WATER_MAX, DI_NULL};
const DATA_ID CDataSource::s_Offset_WindAngleDataIdList[] = {DI_APPARENT_WIND_ANGLE, DI_TRUE_WIND_ANGLE,
                                                              DI_MINIMUM_APPARENT_WIND_ANGLE,
                                                              DI_MAXIMUM_APPARENT_WIND_ANGLE, DI_NULL};
const DATA_ID CDataSource::s_Offset_WindSpeedDataIdList[] = {
    DI_APPARENT_WIND_SPEED,         DI_TRUE_WIND_SPEED,         DI_MINIMUM_APPARENT_WIND_SPEED,
    DI_MAXIMUM_APPARENT_WIND_SPEED, DI_MINIMUM_TRUE_WIND_SPEED, DI_MAXIMUM_TRUE_WIND_SPEED,
    DI_NULL};
CDataSource* CDataSource::m_pInstance = nullptr;

CDataSource::CDataSource() : m_u32SourceCnt(0), m_DataId{} {}

// The slot count is the highest slot used plus one, not the number of slots filled. Setting slot 3
// first gives a count of 4, while slots 0 to 2 still hold the zero ids from the constructor.
// Setting a lower slot later leaves the count alone.
BOOLEAN CDataSource::SetSource(DATA_ID id, U32 index)
{
    if (index >= MAX_SOURCE_SLOT_CNT || (U32)id < 1 || (U32)id >= DI_MAX)
        return FALSE;
    m_DataId[index] = id;
    if (m_u32SourceCnt < index + 1)
        m_u32SourceCnt = index + 1;
    return TRUE;
}

BOOLEAN CDataSource::SetSource(DATA_ID id, U32 index, FOURCHARID key)
{
    // The range test comes before the database update, so a rejected id or slot is not stored
    // under the key.
    if (index >= MAX_SOURCE_SLOT_CNT || (U32)id < 1 || (U32)id >= DI_MAX)
        return FALSE;
    H_DATABASE_bUpdateValueU32(key, (U32)id, P_NORMAL);
    return CDataSource::SetSource(id, index);
}

BOOLEAN CDataSource::SetSource(const char* /*pcName*/, const char* /*pcInfo*/, DATA_SOURCE /*source*/, U32 index,
                               DATA_ID id)
{
    if (index >= MAX_SOURCE_SLOT_CNT)
        return FALSE;
    m_DataId[index] = id;
    if (m_u32SourceCnt < index + 1)
        m_u32SourceCnt = index + 1;
    return TRUE;
}

DB_DATA_TYPE CDataSource::GetData(U32 index) const
{
    // A slot out of range gives the same INVALID_VALUE as a failed read, so callers need just one
    // test.
    if (index >= MAX_SOURCE_SLOT_CNT) {
        DB_DATA_TYPE v{};
        v.u32Val = INVALID_VALUE;
        return v;
    }
    return dbCurrent(m_DataId[index]);
}

DB_DATA_TYPE CDataSource::GetData1(DATA_ID id) { return dbCurrent(id); }

DATA_ID CDataSource::GetDataID(FOURCHARID /*key*/) { return DI_NULL; }
const char* CDataSource::GetName(DATA_ID /*id*/) { return txtNone[nCurrentLanguage()]; }
const char* CDataSource::GetUnit(DATA_ID /*id*/) { return txtNone[nCurrentLanguage()]; }

BOOLEAN CDataSource::SetOffset(const DATA_ID* pList) { return SetOffset(pList, 0.0f); }

// Gives each id in the list the same offset, replacing the earlier one rather than adding to it. A
// null or empty list changes nothing and still returns TRUE.
BOOLEAN CDataSource::SetOffset(const DATA_ID* pList, float fOffset)
{
    for (const DATA_ID* p = pList; p != nullptr && *p != DI_NULL; ++p)
        vStoreOffset(*p, fOffset);
    return TRUE;
}

float CDataSource::fGetOffset(DATA_ID id)
{
    // An id without a table entry reads as zero, that is, no correction.
    if ((U32)id >= N2K_OFFSET_COUNT)
        return 0.0f;
    return std::atomic_ref<float>(s_Offset[id]).load(std::memory_order_relaxed);
}

// Loads the stored offsets into s_Offset in table order, then writes most keys back so that they
// exist with their type.
void CDataSource::Init()
{
    for (const OffsetKey& k : s_offsetKeys) {
        DB_DATA_TYPE v{};
        BOOLEAN bValid = FALSE;
        const BOOLEAN bFetched = H_DATABASE_bFetchU32(k.key, &v.u32Val, &bValid, nullptr);
        // Zero counts as not set and leaves the earlier value in place. If SOT0 holds 1.5, SOT1
        // holds 0 and SOT2 holds 2.0, sea temperature goes to 1.5, stays there, and ends at 2.0.
        if (bFetched && bValid && v.u32Val != 0)
            SetOffset(k.pList, v.fVal);
        // After a failed fetch the write-back below must store a plain zero, not whatever the call
        // left in v.
        if (!bFetched)
            v.u32Val = 0;
        // The fetch fills u32Val and the offset is read through fVal, so both name the same bits.
        // A 'u' key therefore keeps its float pattern unchanged: 1.5 is stored as 0x3FC00000.
        if (k.cWriteBack == 'f')
            H_DATABASE_bUpdateEverythingFloat(k.key, v.fVal, P_NORMAL, k.type, nullptr, DB_TIMEOUT_NEVER);
        else if (k.cWriteBack == 'u')
            H_DATABASE_bUpdateEverythingU32(k.key, v.u32Val, P_NORMAL, k.type, nullptr, DB_TIMEOUT_NEVER);
    }
}

CDataSource* CDataSource::pGetInstance()
{
    if (m_pInstance == nullptr)
        m_pInstance = new CDataSource();
    return m_pInstance;
}

// The offsets are static and outlive the object, so they are cleared here by hand. Pointers from
// an earlier pGetInstance() are dead after this, and the next call builds an object with no
// sources set.
void CDataSource::vReleaseInstance()
{
    delete m_pInstance;
    m_pInstance = nullptr;
    for (float& f : s_Offset)
        std::atomic_ref<float>(f).store(0.0f, std::memory_order_relaxed);
}

// ---- CViewMgr ----

CViewMgr* CViewMgr::s_instance = nullptr;

CViewMgr* CViewMgr::GetInstance()
{
    if (s_instance == nullptr)
        s_instance = new CViewMgr();
    return s_instance;
}

void CViewMgr::vReleaseInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

// The views are only forgotten, not deleted, so their owner must free them. The alarm instance
// goes down together with the manager.
CViewMgr::~CViewMgr()
{
    memset(m_DisplayViewList, 0, sizeof m_DisplayViewList);
    m_cntDisplayView = 0;
    CAlarm::vReleaseAlarmInstance();
}

// Refuses a view once the list is full. Duplicates are not checked, so a view added twice takes
// two slots and needs two removals.
BOOLEAN CViewMgr::AddDisplayView(CView* pView)
{
    if (m_cntDisplayView < 0 || (U32)m_cntDisplayView >= MAX_DISPLAYVIEW_CNT)
        return FALSE;
    m_DisplayViewList[m_cntDisplayView++] = pView;
    return TRUE;
}

BOOLEAN CViewMgr::RemoveDisplayView(CView* pView)
{
    for (S32 i = 0; i < m_cntDisplayView; ++i) {
        if (m_DisplayViewList[i] != pView)
            continue;
        // Closes the gap and keeps the order of the rest: removing A from A, B, C leaves B, C and
        // a null slot, with a count of 2. Only the first match is removed.
        for (S32 j = i; j + 1 < m_cntDisplayView; ++j)
            m_DisplayViewList[j] = m_DisplayViewList[j + 1];
        m_DisplayViewList[--m_cntDisplayView] = nullptr;
        return TRUE;
    }
    return FALSE;
}

namespace {

#define TXT22(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
const TEXT_TABLE txtEngine1 = TXT22("Engine 1");
const TEXT_TABLE txtEngine2 = TXT22("Engine 2");
const TEXT_TABLE txtTank1 = TXT22("Tank 1");
const TEXT_TABLE txtTank2 = TXT22("Tank 2");
const TEXT_TABLE txtStw = TXT22("Speed Through Water");
const TEXT_TABLE txtDepth = TXT22("Depth");
const TEXT_TABLE txtAttitude = TXT22("Attitude");
const TEXT_TABLE txtHeading = TXT22("Heading");
const TEXT_TABLE txtAirTemp = TXT22("Air Temperature");
const TEXT_TABLE txtWaterTemp = TXT22("Water Temperature");
const TEXT_TABLE txtHumidity = TXT22("Humidity");
const TEXT_TABLE txtPressure = TXT22("Pressure");
const TEXT_TABLE txtWind = TXT22("Wind");
#undef TXT22

struct LostSource {
    E_SOURCE_TYPE type;
    U8 u8Instance;
    // Points to the whole language table, which is handed to GUI_vSetUIError without picking a
    // language here.
    const TEXT_TABLE* pText;
    // Differs in each row, so the loss of engine 1 and of engine 2 are raised as separate alarms.
    ALARM_PRIORITY priority;
};

const LostSource s_lostSources[] = {
    {e_NMEA2kSourceEngine, 1, &txtEngine1, DATASOURCE_ALARM_ENGINE},
    {e_NMEA2kSourceEngine, 2, &txtEngine2, DATASOURCE_ALARM_ENGINE2},
    {e_NMEA2kSourceTank, 1, &txtTank1, DATASOURCE_ALARM_TANK},
    {e_NMEA2kSourceTank, 2, &txtTank2, DATASOURCE_ALARM_TANK2},
    {e_NMEA2kSourceSpeed, 1, &txtStw, DATASOURCE_ALARM_SPEED},
    {e_NMEA2kSourceDepth, 1, &txtDepth, DATASOURCE_ALARM_DEPTH},
    {e_NMEA2kSourceAttitude, 1, &txtAttitude, DATASOURCE_ALARM_ATTITUDE},
    {e_NMEA2kSourceHeading, 1, &txtHeading, DATASOURCE_ALARM_HEADING},
    {e_NMEA2kSourceTempAir, 1, &txtAirTemp, DATASOURCE_ALARM_TEMP_AIR},
    {e_NMEA2kSourceTempWater, 1, &txtWaterTemp, DATASOURCE_ALARM_TEMP_WATER},
    {e_NMEA2kSourceHumidity, 1, &txtHumidity, DATASOURCE_ALARM_HUMIDITY},
    {e_NMEA2kSourcePressure, 1, &txtPressure, DATASOURCE_ALARM_PRESSURE},
    {e_NMEA2kSourceWind, 1, &txtWind, DATASOURCE_ALARM_WIND},
};

} // namespace

BOOLEAN CViewMgr::OnTick()
{
    // Read once, so that all sources in this pass are judged against the same time.
    const U32 t = H_TICK_u32ReadFreeRunningTimerInMilliSeconds();
    // A source that stays lost is raised again on each tick. The lost sources are raised before
    // the alarm object gets its own tick.
    for (const LostSource& s : s_lostSources)
        if (NMEA2kSource_bIsSourceLost(s.type, s.u8Instance, t))
            GUI_vSetUIError(s.pText, s.priority);
    CAlarm::pGetInstance()->OnTick();
    return FALSE;
}
