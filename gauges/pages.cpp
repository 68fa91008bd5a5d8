// The pages' shared behaviour and the shared singletons (see the header).
#include "gauges/pages.h"

#include "gauges/nmea2kdata.h"

#include "store/h_database.h"

const PAGE_SLOTS g_DataBoxSlots = {16, 62};
const PAGE_SLOTS g_GaugeSlots = {13, 2};
const PAGE_SLOTS g_EngineSlots = {7, 28};
const PAGE_SLOTS g_OneEngineSlots = {7, 46};

FOURCHARID GAUGES_fcidSlotKey(U32 u32Num)
{
    return (U32)'S' | (U32)'R' << 8 | (U32)('0' + u32Num / 10 % 10) << 16 | (U32)('0' + u32Num % 10) << 24;
}

// ---- CN2kPage ----

CN2kPage::CN2kPage(U32 u32ViewId, const PAGE_SLOTS& slots, U32 u32WndCnt)
    : CView(u32ViewId), m_slots(slots), m_bRedrawStatic(TRUE), m_s32Min{}, m_s32Max{}
{
    m_u32DataWndCnt = u32WndCnt;
}

BOOLEAN CN2kPage::SetSource(DATA_ID id, U32 index)
{
    if (!CView::SetSource(id, index))
        return FALSE;
    CNMEA2kData* pTable = CNMEA2kData::pGetInstance();
    pTable->bGetMin(id, &m_s32Min[index]);
    pTable->bGetMax(id, &m_s32Max[index]);
    m_bRedrawStatic = TRUE;
    return TRUE;
}

void CN2kPage::Draw(BITMAP* /*pBitmap*/, int /*x*/, int /*y*/) { m_bRedrawStatic = FALSE; }

void CN2kPage::UpdateDataSource()
{
    for (U32 i = 0; i < m_slots.u32Slots; ++i) {
        U32 u32Id = 0;
        BOOLEAN bValid = FALSE;
        if (H_DATABASE_bFetchU32(GAUGES_fcidSlotKey(m_slots.u32FirstKeyNum + 2 * i), &u32Id, &bValid, nullptr) &&
            bValid)
            SetSource((DATA_ID)u32Id, i);
    }
    m_bRedrawStatic = TRUE;
}

void CN2kPage::vAdjustDIRange()
{
    CNMEA2kData* pTable = CNMEA2kData::pGetInstance();
    for (U32 i = 0; i < m_u32SourceCnt && i < MAX_SOURCE_SLOT_CNT; ++i) {
        pTable->bGetMin(m_DataId[i], &m_s32Min[i]);
        pTable->bGetMax(m_DataId[i], &m_s32Max[i]);
    }
    m_bRedrawStatic = TRUE;
}

// ---- Shared singletons ----

CReadout* CReadout::s_pInstance = nullptr;
CAlarm* CAlarm::s_pInstance = nullptr;
CViewSelectMenu* CViewSelectMenu::s_pInstance = nullptr;

CReadout* CReadout::pGetInstance()
{
    if (s_pInstance == nullptr)
        s_pInstance = new CReadout();
    return s_pInstance;
}

void CReadout::vReleaseInstance()
{
    delete s_pInstance;
    s_pInstance = nullptr;
}

void CReadout::pGetCurrentItemName(U32 /*index*/, READOUT_NAME_TABLE* ppTable)
{
    if (ppTable != nullptr)
        *ppTable = nullptr;
}

CAlarm* CAlarm::pGetInstance()
{
    if (s_pInstance == nullptr)
        s_pInstance = new CAlarm();
    return s_pInstance;
}

void CAlarm::vReleaseAlarmInstance()
{
    delete s_pInstance;
    s_pInstance = nullptr;
}

CViewSelectMenu* CViewSelectMenu::pGetInstance()
{
    if (s_pInstance == nullptr)
        s_pInstance = new CViewSelectMenu();
    return s_pInstance;
}

void CViewSelectMenu::vReleaseInstance()
{
    delete s_pInstance;
    s_pInstance = nullptr;
}
