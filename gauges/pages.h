// The four NMEA 2000 pages and the menus and alarm checker they share, as
// far as the framework needs them: each page knows its layer, its slots and
// their keys, reloads its slots from the keys and its gauge ranges from the
// data table, and remembers that its static picture must be drawn again.
// Their drawing, the readout menus, the value alarms and the view-select
// menu are filled in by the modules that draw and edit them.
#pragma once

#include "gauges/viewframe.h"

typedef struct tag_PAGE_SLOTS {
    U32 u32Slots;       // slots read from keys
    U32 u32FirstKeyNum; // "SR" + two digits of slot 0; slot i is + 2i
} PAGE_SLOTS;

// The "SR" key of a two-digit number.
FOURCHARID GAUGES_fcidSlotKey(U32 u32Num);

// What every page shares.
class CN2kPage : public virtual CView {
public:
    CN2kPage(U32 u32ViewId, const PAGE_SLOTS& slots, U32 u32WndCnt);
    ~CN2kPage() override = default;
    using CView::SetSource;
    BOOLEAN SetSource(DATA_ID id, U32 index) override;
    void Draw(BITMAP* pBitmap, int x, int y) override;
    void UpdateDataSource() override;
    void vSetRedrawStaticPart() override { m_bRedrawStatic = TRUE; }
    void vAdjustDIRange() override;

    const PAGE_SLOTS& m_slots;
    BOOLEAN m_bRedrawStatic;
    S32 m_s32Min[MAX_SOURCE_SLOT_CNT];
    S32 m_s32Max[MAX_SOURCE_SLOT_CNT];
};

extern const PAGE_SLOTS g_DataBoxSlots, g_GaugeSlots, g_EngineSlots, g_OneEngineSlots;

class CZarnelNMEA2KDataView : public CN2kPage {
public:
    static constexpr U32 VIEW_ID = 67;
    CZarnelNMEA2KDataView() : CView(VIEW_ID), CN2kPage(VIEW_ID, g_DataBoxSlots, 16) {}
};

class CZarnelNMEA2KGaugeView : public CN2kPage {
public:
    static constexpr U32 VIEW_ID = 68;
    CZarnelNMEA2KGaugeView() : CView(VIEW_ID), CN2kPage(VIEW_ID, g_GaugeSlots, 13) {}
};

class CZarnelNMEA2KEngineView : public CN2kPage {
public:
    static constexpr U32 VIEW_ID = 69;
    CZarnelNMEA2KEngineView() : CView(VIEW_ID), CN2kPage(VIEW_ID, g_EngineSlots, 9) {}
};

class CZarnelNMEA2KOneEngineView : public CN2kPage {
public:
    static constexpr U32 VIEW_ID = 70;
    CZarnelNMEA2KOneEngineView() : CView(VIEW_ID), CN2kPage(VIEW_ID, g_OneEngineSlots, 8) {}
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
