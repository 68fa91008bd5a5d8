// The four NMEA 2000 pages and the menus and alarm checker they share: each
// page knows its layer, its slots and their keys, reloads its slots from the
// keys and its gauge ranges from the data table, keeps its static picture in
// the shared saved screen (drawn again only when flagged, otherwise copied
// in one block) and draws its dials, bars, lamps and readouts over it every
// frame. The readout menus, the value alarms and the view-select menu are
// filled in by the modules that edit them.
#pragma once

#include "gauges/viewframe.h"
#include "gauges/widgets.h"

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

class CReadout : public CObject {
public:
    static CReadout* pGetInstance();
    static void vReleaseInstance();
    BOOLEAN bGetSubMenuStatus() { return m_bSubMenuActive; }
    void UpdateMenuItems() {}
    void vResetActivateSubMenStatus() { m_bSubMenuActive = FALSE; }
    void vRegisterReadoutItems(U32 /*index*/) {}
    void pGetCurrentItemName(U32 index, READOUT_NAME_TABLE* ppTable);
    void SetDataSlot(U32 index) { m_u32DataSlot = index; }
    void unRegisterALLReadoutSubMenuItems(U32 /*view*/) {}
    BOOLEAN IsSelected(U32 /*context*/) { return FALSE; }
    BOOLEAN SetSelected(U32 /*context*/) { return TRUE; }

    BOOLEAN m_bSubMenuActive;
    U32 m_u32DataSlot;

private:
    static CReadout* s_pInstance;
};

class CAlarm : public CObject {
public:
    static CAlarm* pGetInstance();
    static void vReleaseAlarmInstance();
    BOOLEAN OnTick() { return FALSE; }

private:
    static CAlarm* s_pInstance;
};

class CViewSelectMenu : public CObject {
public:
    static CViewSelectMenu* pGetInstance();
    static void vReleaseInstance();
    void vRegisterMenuItem() {}
    void vUnRegisterMenuItem() {}
    void vSetViewRegisteration(U32 /*layer*/, U32 /*bRegister*/) {}

private:
    static CViewSelectMenu* s_pInstance;
};
