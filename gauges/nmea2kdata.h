// The table of the 45 NMEA 2000 items the engine and gauge pages can show:
// per item its name, unit text, data type, gauge range and marks, display
// unit and the page slots it may be chosen for, and the conversion of a raw
// value (as the data manager holds it) into the number and unit text shown
// under the user's unit settings. One singleton, built once at start and
// used from the view task only.
#pragma once

#include "gauges/map.h"

#include "kernel/l_types.h"
#include "nmea/nmea2k/dataid.h"
#include "store/h_dbtypes.h"
#include "store/lang.h"
#include "util/u_convert.h"

// The no-value mark of a value cell.
constexpr U32 N2K_INVALID_VALUE = 0xFFFFFFFFu;

// Slot masks: bit (page shift + slot) set when the item may go there.
constexpr U64 N2K_MASK_A = 0x7FFFDFBFF3Full;
constexpr U64 N2K_MASK_B = 0x7FFFAC59FC0ull;
constexpr U64 N2K_MASK_C = 0x7FFF8C19F00ull;

typedef struct _tag_DATA_SOURCE_PROPERTY {
    DATA_ID DataId;
    DATA_TYPE DataType;
    const TEXT_TABLE* pName;
    const TEXT_TABLE* pUnit;
    S32 s32DefaultMax;
    S32 s32DefaultMin;
    U32 u32MajorMark;
    U32 u32MinorMark;
    U32 UnitType;
    U32 fRatio; // the item's source unit (a UNIT_TYPE)
    U64 u64CTessadTemplateViewMask;
    U64 u64C800TemplateViewMask;
    U64 u64CZarnelTemplateViewMask;
} DATA_SOURCE_PROPERTY;

class CNMEA2kDataInfo {
public:
    explicit CNMEA2kDataInfo(const DATA_SOURCE_PROPERTY* p);
    DATA_ID m_DataId;
    DATA_TYPE m_DataType;
    const TEXT_TABLE* m_pName;
    const TEXT_TABLE* m_pUnit;
    S32 m_s32DefaultMax;
    S32 m_s32DefaultMin;
    U32 m_u32MajorMark;
    U32 m_u32MinorMark;
    U32 m_UnitType;
    float m_fRatio;
    U64 m_u64TemplateViewMask;
    U32 m_u32TemplateViewShift;
};

class CNMEA2kData;
typedef void (*N2K_VALUE_FN)(CNMEA2kData*, unsigned int, float*);
typedef void (*N2K_TEXT_FN)(CNMEA2kData*, unsigned int, char*);

class CNMEA2kData {
public:
    static CNMEA2kData* pGetInstance();
    virtual ~CNMEA2kData();

    void vInitiaze();
    // One row into the table (vInitiaze adds the 45 of the property table);
    // a second row with the same id replaces the first one's entry.
    void vAddItem(const DATA_SOURCE_PROPERTY* pRow);

    BOOLEAN bGetName(U32 id, char* pOut);
    BOOLEAN bGetUnit(U32 id, char* pOut);
    BOOLEAN bGetMax(U32 id, S32* pOut);
    BOOLEAN bGetMin(U32 id, S32* pOut);
    BOOLEAN bGetMajorMarkNum(U32 id, U32* pOut);
    BOOLEAN bGetMinorMarkNum(U32 id, U32* pOut);
    BOOLEAN bGetDataType(U32 id, U32* pOut);
    BOOLEAN bGetValue(U32 id, float* pValue);
    BOOLEAN bGetValue(U32 id, DB_DATA_TYPE& data, float* pValue);
    BOOLEAN bGetValue(U32 id, DB_DATA_TYPE* pData);
    BOOLEAN bGetViewMaskValue(U32 id, U64* pMask);
    BOOLEAN bGetViewMask(U32 view, U32* pMask);
    BOOLEAN bGetViewShift(U32 view, U32* pShift);
    void vHandleUnitChanged(U32 dataType, U32 unit);
    BOOLEAN bEraseData(U32 id);

    // The item's entry, null when it is not in the table.
    CNMEA2kDataInfo* pInfo(U32 id);

    // The unit each item's value was last delivered in.
    static U32 m_CurrentUnit[DI_MAX];

    // Drops the singleton (tests).
    static void vReleaseInstance();

private:
    CNMEA2kData() = default;
    map<unsigned int, CNMEA2kDataInfo*> m_DataMap;
    map<unsigned int, CNMEA2kDataInfo*>::iterator m_It = nullptr;
    map<unsigned int, N2K_VALUE_FN> m_pUnitFuncV;
    map<unsigned int, N2K_TEXT_FN> m_pUnitFuncU;
    static CNMEA2kData* m_pInstance;

    friend struct CNMEA2kDataHandlers;
};

// TRUE when pressures are shown in inches of mercury (the barometer) and
// PSI (the others): "SUPN" is U_PSI or U_INCHESHG. Unset or any other value
// keeps the table's own metric units, hPa and kPa. The value conversion, the
// unit text and the readout's number format all ask this one question, so
// a value is never converted to one unit and labelled or formatted in the
// other.
BOOLEAN bPressureImperial(void);

// The gauge range of an item in a display unit, truncated to integers;
// FALSE (outputs untouched) when the table has no such row.
BOOLEAN bGetRange(DATA_ID id, int unit, S32* pMin, S32* pMax);
