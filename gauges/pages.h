// The four NMEA 2000 pages and the menus and alarm checker they share: each
// page knows its layer, its slots and their keys, reloads its slots from the
// keys and its gauge ranges from the data table, keeps its static picture in
// the shared saved screen (drawn again only when flagged, otherwise copied
// in one block) and draws its dials, bars, lamps and readouts over it every
// frame. The readout menus, the value alarms and the view-select menu are
// filled in by the modules that edit them.
#pragma once

#include "accessories/t_alarm.h"
#include "gauges/map.h"
#include "gauges/viewframe.h"
#include "gauges/widgets.h"

#include <mutex>

typedef struct tag_PAGE_SLOTS {
    U32 u32Slots;       // slots read from keys
    U32 u32FirstKeyNum; // "SR" + two digits of slot 0; slot i is + 2i
} PAGE_SLOTS;

// The "SR" key of a two-digit number.
FOURCHARID GAUGES_fcidSlotKey(U32 u32Num);

// What every page shares: its text window and gauge painter over layout
// tables of its own (the widgets write their working state into them), the
// flag that its static picture must be drawn again, and the loading of its
// slots from their keys.
class CN2kPage : public virtual CView {
public:
    CN2kPage(U32 u32ViewId, const PAGE_SLOTS& slots, U32 u32TextRows, U32 u32StaticRows, U32 u32GaugeRows);
    ~CN2kPage() override = default;
    using CView::SetSource;
    void UpdateDataSource() override;
    void vSetRedrawStaticPart() override;
    void vAdjustDIRange() override;
    // Slots 0 to count - 1 from their keys; no flag is touched.
    void InitializeDataSource(U32 u32DataSlotCount);

    // The slot's value converted for display, FALSE when there is none.
    BOOLEAN bSlotValue(U32 slot, float* pf) const;
    // The slot's value formatted by its type, or "---".
    void vDrawSlotValue(BITMAP* pBitmap, U32 slot);
    // Name and unit of the slot's item into 64-byte buffers.
    BOOLEAN bSlotName(U32 slot, char* pOut) const;
    BOOLEAN bSlotUnit(U32 slot, char* pOut) const;
    // A bar of an engine page: its fill by value and its five labels.
    void vDrawEngineBarFill(BITMAP* pBitmap, U32 slot, const IMAGE32* pFill, S32 x, S32 y);
    void vBarLabels(U32 slot, char (*pLabels)[16]) const;

    const PAGE_SLOTS& m_slots;
    BOOLEAN bNeedDrawStaticPart;
    CDigitalWnd m_DigitalWnd;
    CDigitalGauge m_DigitalGauge;
    tGAUGE_TEXT m_Text[MAX_SOURCE_SLOT_CNT];
    t_TEXT m_StaticText[48];
    GAUGEPROPERTY m_Gauge[13];
};

extern const PAGE_SLOTS g_DataBoxSlots, g_GaugeSlots, g_EngineSlots, g_OneEngineSlots;

// Sixteen readouts in two rows of three and two rows of five.
class CZarnelNMEA2KDataView : public CN2kPage {
public:
    static constexpr U32 VIEW_ID = 67;
    CZarnelNMEA2KDataView();
    void Draw(BITMAP* pBitmap, int x, int y) override;
    void UpdateDataSource() override;
    // Refuses a slot of 16 or more before anything is stored.
    BOOLEAN SetSource(DATA_ID id, U32 index) override;
    void vSetRedrawStaticPart() override;
    void vAdjustDIRange() override {}
    BOOLEAN bSetupSrcFixBuf(U32 slot);

    char s_TitleArray[16][32];
    char s_UnitArray[16][32];
    U32 localUnit[DI_MAX];
};

// Four round gauges, two compass dials, two bars and a five-cell data box.
class CZarnelNMEA2KGaugeView : public CN2kPage {
public:
    static constexpr U32 VIEW_ID = 68;
    CZarnelNMEA2KGaugeView();
    void Draw(BITMAP* pBitmap, int x, int y) override;
    BOOLEAN SetSource(DATA_ID id, U32 index) override;
    void DrawStaticPart();
};

// Two tachometers over one scale, three small dials, two bars and lamps.
class CZarnelNMEA2KEngineView : public CN2kPage {
public:
    static constexpr U32 VIEW_ID = 69;
    CZarnelNMEA2KEngineView();
    void Draw(BITMAP* pBitmap, int x, int y) override;
    BOOLEAN SetSource(DATA_ID id, U32 index) override;
    void DrawStaticPart();
    static BOOLEAN bIsDataTypePercent(DATA_ID id, BOOLEAN& bPercent);
};

// One tachometer, three small dials, two bars and a lamp.
class CZarnelNMEA2KOneEngineView : public CN2kPage {
public:
    static constexpr U32 VIEW_ID = 70;
    CZarnelNMEA2KOneEngineView();
    void Draw(BITMAP* pBitmap, int x, int y) override;
    BOOLEAN SetSource(DATA_ID id, U32 index) override;
    void DrawStaticPart();
};

// ---- Shared singletons the entry points forward to ----

typedef const char* const (*READOUT_NAME_TABLE)[22];

// ---- Readout slots and data-choice menus (readout.cpp) ----

// One slot's keys: its group index and the data id it shows.
typedef struct _tag_ReadoutFCID {
    FOURCHARID IndexFCID;
    FOURCHARID DataFCID;
} READOUTFCID;

// The readout menus of the four pages: "Select Readouts" in "Setup" with a
// selector per slot of the current page, choosing the slot's group, and
// the group sub-menus holding the data items the page offers for the slot
// being edited. The view task rebuilds the menus when "CVEW" changes; the
// menu task asks for group names and data choices. Both reach the same
// state, which a lock of the object's own guards; the menu calls are mails
// and never wait on the menu task.
class CReadout : public CObject {
public:
    static CReadout* pGetInstance();
    static void vReleaseInstance();
    CReadout();
    ~CReadout() override;

    READOUTFCID* GetReadoutFcid(U32 u32View);
    void InitReadout(U32 u32View);
    void InitMenuItems();
    void SetDataSlot(U32 u32Index);
    BOOLEAN IsSelected(U32 context);
    BOOLEAN SetSelected(U32 context);
    static BOOLEAN bIsReadoutDataSourceSelected(U32 context);
    static BOOLEAN bSelectReadoutDataSource(U32 context);
    void pGetCurrentItemName(U32 u32Index, READOUT_NAME_TABLE* pSubName);
    BOOLEAN bGetSubMenuStatus();
    void vResetActivateSubMenStatus();
    void vRegisterReadoutItems(U32 u32Index);
    void UpdateMenuItems();
    void unRegisterALLReadoutSubMenuItems(U32 u32View);
    void vGetCurrentSelectorMenuIndex(U32& u32SelecotIndex, const READOUTFCID* pFcid);
    void vCorrectSelectorMenuItem(U32 u32View);

private:
    void vBuildGroupList();
    void vRegisterItemsLocked(U32 u32Index);

    U32 m_u32SlotCount;
    const READOUTFCID* m_Fcid;
    U32 m_CurrentSlotIndex;
    const TEXT_TABLE* const* m_BoxBChoices; // the group list (8), kept by the menu task
    U32 m_u32ChoicesB;
    U32 m_u32CurrentView;
    U32 m_u32PreviousView;
    BOOLEAN m_bSubMenuItemActivated;
    map<U32, const TEXT_TABLE*> m_ItemMap;
    map<U32, const TEXT_TABLE*> m_SubItemMap;
    std::recursive_mutex m_lock;
    static CReadout* s_pInstance;
};

// ---- Value alarms (alarm.cpp) ----

typedef enum _tag_COMPARER { LOWER = 0, GREATER = 1, EQUALER = 2 } COMPARER;

// One watched condition: a value against the limit held in a setting key.
class CAlarmProperty : public CObject {
public:
    CAlarmProperty(DATA_ID id, COMPARER comparer, BOOLEAN bActivated, const char* const (*pMessage)[22],
                   FOURCHARID fcid, FOURCHARID ufcid, float fMinValue)
        : m_DataID(id), m_Comparer(comparer), m_bActivated(bActivated), m_pMessage(pMessage), m_fcid(fcid),
          m_ufcid(ufcid), m_fMinValue(fMinValue)
    {
    }
    DATA_ID GetDataID() const { return m_DataID; }
    COMPARER GetComparer() const { return m_Comparer; }
    BOOLEAN GetStatus() const { return m_bActivated; }
    void SetStatus(BOOLEAN b) { m_bActivated = b; }
    const char* const (*GetMessage() const)[22] { return m_pMessage; }
    FOURCHARID GetFcid() const { return m_fcid; }
    FOURCHARID GetUnitFcid() const { return m_ufcid; }
    float GetMinValue() const { return m_fMinValue; }

private:
    DATA_ID m_DataID;
    COMPARER m_Comparer;
    BOOLEAN m_bActivated;
    const char* const (*m_pMessage)[22];
    FOURCHARID m_fcid;
    FOURCHARID m_ufcid;
    float m_fMinValue;
};

// Sixteen conditions over thirteen values, checked once a second from the
// view manager's tick (the view task's thread only); raising and clearing
// are mails to the alarm task.
class CAlarm : public CObject {
public:
    static CAlarm* pGetInstance();
    static void vReleaseAlarmInstance();
    CAlarm();
    ~CAlarm() override;
    BOOLEAN OnTick();
    void vCheckNMEA2KAlarms(DATA_ID DataId, DB_DATA_TYPE* pData);
    static void vAddAlarm(ALARM_PRIORITY priority, const char* const (*pMessage)[22]);
    static void vClearAlarm(ALARM_PRIORITY priority);

private:
    map<ALARM_PRIORITY, CAlarmProperty*> m_Alarms;
    static CAlarm* s_pInstance;
};

// ---- The view-select hot menu (viewselect.cpp) ----

// The hot menu of the long VIEW press: the views grouped by kind, an entry
// for each view whose visibility key is true and whose layer the view task
// holds (the NMEA 2000 pages while their data is available). Registering
// runs in the keyboard and view tasks, the entries' actions in the menu
// task; each row's registered flag is written by the view task only.
class CViewSelectMenu : public CObject {
public:
    static CViewSelectMenu* pGetInstance();
    static void vReleaseInstance();
    void vRegisterMenuItem();
    void vUnRegisterMenuItem();
    void vSetViewRegisteration(U32 LayerID, U32 bRegister);
    BOOLEAN bMoreThenOneEngine() { return TRUE; }

private:
    static CViewSelectMenu* s_pInstance;
};
