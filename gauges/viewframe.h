// The class spine of the engine and gauge pages. CObject's objects come
// zeroed from the program's partitions; CDataSource is a view's list of 16
// data slots plus the user offsets the NMEA 2000 source layer adds to
// incoming values; CView is a page (its layer id and slots); DisplayView<T>
// makes a page class a singleton with a layer draw callback; CViewMgr holds
// up to 60 pages and runs the once-a-second lost-source check.
//
// Everything runs in the view task, except the offset table: the source
// layer reads it from its own task, so each entry is written and read as
// one relaxed atomic word.
#pragma once

#include "kernel/l_types.h"
#include "nmea/nmea2k/dataid.h"
#include "store/h_dbtypes.h"
#include "store/lang.h"
#include "ui/u_view.h"
#include "util/u_pixels.h"

#include <cstddef>

constexpr U32 MAX_SOURCE_SLOT_CNT = 16;
constexpr U32 MAX_SOURCE_INFO_LEN = 64;
constexpr U32 INVALID_VALUE = 0xFFFFFFFFu;
constexpr U32 MAX_DISPLAYVIEW_CNT = 60;
// Offsets by data id; one spare entry past the last id keeps a reader
// that checks "id <= DI_MAX" inside the table.
constexpr U32 N2K_OFFSET_COUNT = DI_MAX + 1;

typedef U32 DATA_SOURCE;

class CObject {
public:
    virtual ~CObject() = default;
    static void* operator new(std::size_t size);
    static void* operator new[](std::size_t size);
    static void operator delete(void* p);
    static void operator delete[](void* p);
};

class CDataSource : public CObject {
public:
    CDataSource();
    ~CDataSource() override = default;

    // Refused (FALSE) unless index <= 15 and 1 <= id <= 332.
    virtual BOOLEAN SetSource(DATA_ID id, U32 index);
    // The same, first writing id to the slot key.
    BOOLEAN SetSource(DATA_ID id, U32 index, FOURCHARID key);
    // Only the index is checked.
    BOOLEAN SetSource(const char* pcName, const char* pcInfo, DATA_SOURCE source, U32 index, DATA_ID id);

    // The current value of the slot's item (or of an id); INVALID_VALUE in
    // the cell when there is none. Each call answers its own request.
    DB_DATA_TYPE GetData(U32 index) const;
    static DB_DATA_TYPE GetData1(DATA_ID id);

    static DATA_ID GetDataID(FOURCHARID key);
    static const char* GetName(DATA_ID id);
    static const char* GetUnit(DATA_ID id);

    static BOOLEAN SetOffset(const DATA_ID* pList);
    static BOOLEAN SetOffset(const DATA_ID* pList, float fOffset);
    static float fGetOffset(DATA_ID id);
    // Loads the offsets from their keys, writing some keys back.
    static void Init();
    static CDataSource* pGetInstance();
    static void vReleaseInstance();

    static float s_Offset[N2K_OFFSET_COUNT];
    static const DATA_ID s_Offset_Depth1DataIdList[];
    static const DATA_ID s_Offset_Depth2DataIdList[];
    static const DATA_ID s_Offset_HeadingDataIdList[];
    static const DATA_ID s_Offset_TempWaterDataIdList[];
    static const DATA_ID s_Offset_PitchRollDataIdList[];
    static const DATA_ID s_Offset_STWDataIdList[];
    static const DATA_ID s_Offset_WindAngleDataIdList[];
    static const DATA_ID s_Offset_WindSpeedDataIdList[];

    U32 m_u32SourceCnt;
    DATA_ID m_DataId[MAX_SOURCE_SLOT_CNT];

private:
    static CDataSource* m_pInstance;
};

class CWnd {
public:
    CWnd() : m_pt{} {}
    virtual ~CWnd() = default;
    virtual void Draw(BITMAP* /*pBitmap*/, int /*x*/, int /*y*/) {}
    POINT m_pt;
};

class CView : public CDataSource {
public:
    explicit CView(U32 u32ViewId) : m_u32DataWndCnt(0), m_u32ViewID(u32ViewId) {}
    ~CView() override = default;
    using CDataSource::SetSource;
    BOOLEAN SetSource(DATA_ID id, U32 index) override { return CDataSource::SetSource(id, index); }
    virtual void Draw(BITMAP* /*pBitmap*/, int /*x*/, int /*y*/) {}
    virtual void UpdateDataSource() {}
    virtual void vSetRedrawStaticPart() {}
    virtual void vAdjustDIRange() {}

    U32 m_u32DataWndCnt;
    U32 m_u32ViewID;
};

class CDisplayView : public virtual CView {
public:
    CDisplayView() : CView(0) {}
    ~CDisplayView() override = default;
};

class CViewMgr : public CObject {
public:
    static CViewMgr* GetInstance();
    // Drops the singleton (tests, and a stop of the pages).
    static void vReleaseInstance();
    ~CViewMgr() override;

    BOOLEAN AddDisplayView(CView* pView);
    BOOLEAN RemoveDisplayView(CView* pView);
    // Raises the lost-source alarms and runs the value alarms; FALSE.
    virtual BOOLEAN OnTick();

    CView* m_DisplayViewList[MAX_DISPLAYVIEW_CNT];
    S32 m_cntDisplayView;

private:
    CViewMgr() = default;
    static CViewMgr* s_instance;
};

// A page class made a singleton and a view layer. T has CView as a virtual
// base and names its layer in T::VIEW_ID.
template <class T> class DisplayView : public T {
public:
    DisplayView() : CView(T::VIEW_ID), T() {}
    ~DisplayView() override
    {
        CViewMgr::GetInstance()->RemoveDisplayView(this);
        U_VIEW_bUnRegisterLayer((LAYER_ID)this->m_u32ViewID);
        if (s_pInstance == this)
            s_pInstance = nullptr;
    }
    void Draw(BITMAP* pBitmap, int x, int y) override { T::Draw(pBitmap, x, y); }

    // The layer's draw function: the page always fills the whole frame.
    static void DrawCallback(BITMAP* pBitmap, WINDOW_SPECIFICATION* /*pSpec*/)
    {
        if (s_pInstance != nullptr)
            s_pInstance->Draw(pBitmap, 0, 0);
    }

    static DisplayView* s_pInstance;
};

template <class T> DisplayView<T>* DisplayView<T>::s_pInstance = nullptr;
