// The two drawing widgets of the engine and gauge pages.
//
// CDigitalWnd draws titles, units and values from a page's text layout
// (rows give y counted down from the top of the 800 x 600 screen, drawn at
// 600 - y), fits their fonts to the room the layout gives and remembers the
// fitted sizes in the layout rows, formats a data value by its type and the
// user's time, date and position settings, and owns the one saved static
// picture all pages share.
//
// CDigitalGauge draws round dials from a page's gauge property rows: ticks,
// scale numbers, a rotating pointer, a fixed pointer over a turning scale
// (compasses) and a filled arc, mapping values onto the sweep with the
// range the data table gives the slot's item.
#pragma once

#include "gauges/viewframe.h"

#include "graphics/g_image.h"
#include "store/h_dbtypes.h"
#include "util/u_convert.h"

typedef enum tag_FONT_JUSTFIED : U32 {
    RIGHT_JUSTFIED = 0,
    CENTER_JUSTFIED = 1,
    LEFT_JUSTFIED = 2,
} FONT_JUSTFIED;

typedef struct _tag_GaugeText {
    U32 u32tfont, u32tx, u32ty;
    FONT_JUSTFIED tJustified;
    COLOR tColor;
    U32 u32ufont, u32ux, u32uy;
    FONT_JUSTFIED uJustified;
    COLOR uColor;
    U32 u32dfont, u32dx, u32dy;
    FONT_JUSTFIED dJustified;
    COLOR dColor;
    float fAdditionalUnitLenPercent;
    U32 u32tfontreal, u32ufontreal, u32dfontreal;
    U32 u32dvalstrcnt;
} tGAUGE_TEXT;

typedef struct _tag_Text {
    U32 u32tfont, u32tx, u32ty;
    FONT_JUSTFIED tJustified;
    COLOR tColor;
} t_TEXT;

typedef struct _tag_GaugeProperty {
    struct {
        float fStartAngle;
        float fTotalAngle;
        U32 u32TotalGrid;
        U32 u32MinorGrid;
        U32 u32LastGridNum;
        U32 u32FirstGridNum;
        S32 s32RotationDirection;
    } mark;
    struct {
        U32 u32FontSize;
        BOOLEAN bRotation;
    } text;
    struct {
        POINT CirclePoint;
        U32 u32TextRadius;
        U32 u32TickRadius;
        U32 u32PointerRadius;
    } radius;
    struct {
        const IMAGE32* Image32Pointer;
        const IMAGE32* Image32Major;
        const IMAGE32* Image32Minor;
        const IMAGE* Image24Pointer;
    } pointer;
    struct {
        S32 s32MaxScaleValue;
        S32 s32MaxTrueValue;
        S32 s32MinScaleValue;
        S32 s32MinTrueValue;
    } range;
    struct {
        S32 s32MajorTickRadius;
        S32 s32MinorTickRadius;
        float fFillStartAngle;
    } moreinfo;
} GAUGEPROPERTY;

// The smallest text height the value fitting goes down to.
constexpr U32 DIGITAL_MIN_FONT = 8;

class CDigitalWnd : public CWnd {
public:
    CDigitalWnd();
    ~CDigitalWnd() override;

    void Initiaze(tGAUGE_TEXT* pRows, U32 u32Count, t_TEXT* pTexts, U32 u32TextCount);
    BOOLEAN CreateFlag() const { return m_bCreated; }

    void DrawText(BITMAP* pBitmap, const char* pText, U32 index);
    void DrawTitle(BITMAP* pBitmap, const char* pText, U32 index);
    void DrawUnit(BITMAP* pBitmap, const char* pText, U32 index);
    void DrawTitle(BITMAP* pBitmap, const char* pText, U32 index, U32 u32Font);
    void DrawUnit(BITMAP* pBitmap, const char* pText, U32 index, U32 u32Font);
    void DrawUnitSpacer(BITMAP* pBitmap, const IMAGE32* pSpacer32, const IMAGE* pSpacer24, const char* pUnit,
                        U32 index, U32 u32UnitFont, U32 u32AdditionalY);
    // A ready text at the value position in the nominal font, unfitted.
    void DrawValue(BITMAP* pBitmap, const char* pText, U32 index);
    // A text fitted to the room, digits of fixed width.
    void DrawValue(BITMAP* pBitmap, const char* pText, U32 u32FontSize, U32 index);
    void DrawValue(BITMAP* pBitmap, float fValue, U32 index);
    void DrawValue(BITMAP* pBitmap, U32 u32Value, U32 index);
    // One data value formatted by its type (already converted by the table).
    void DrawValue(BITMAP* pBitmap, DB_DATA_TYPE* pData, DATA_TYPE type, U32 index, DATA_ID id);
    void DrawPositionValue(BITMAP* pBitmap, const char* pUpper, const char* pLower, U32 u32Font, U32 index);

    void CalcFontSize(U32 index, const char* pValue);
    void CalcFontSize(U32 index, const char* pTitle, const char* pUnit, U32* pu32Title, U32* pu32Unit);
    void RecalcTUVFontSizeEnable();
    void CopyBitmap(BITMAP* pDest, S32 s32Width, S32 s32Height);

    // The text of a value as DrawValue would show it; FALSE when it shows
    // none (a position is left to the caller).
    static BOOLEAN bFormatValue(const DB_DATA_TYPE* pData, DATA_TYPE type, DATA_ID id, char* pOut, U32 u32Size);

    BOOLEAN m_bCreated;
    U32 m_u32TotalCount;
    U32 m_u32TotalTextCount;
    tGAUGE_TEXT* m_pGaugeTextArray;
    t_TEXT* m_pTextArray;

    static BITMAP* pScreenBitmap;
    // Last AM/PM state shown: 0 none yet, 1 AM, 2 PM.
    static U8 u8AMPMState;
};

class CDigitalGauge : public CWnd {
public:
    CDigitalGauge() : m_bCreated(FALSE), m_u32TotalCount(0), m_pGaugeProgertyArray(nullptr) {}
    ~CDigitalGauge() override { m_pGaugeProgertyArray = nullptr; }

    void Initialize(GAUGEPROPERTY* pRows, U32 u32Count);
    BOOLEAN CreateFlag() const { return m_bCreated; }
    void SetSourceFromCSV(DATA_ID id, U32 index);
    void DrawMark(BITMAP* pBitmap, U32 index);
    void DrawText(BITMAP* pBitmap, U32 index);
    void DrawFloatPointer(BITMAP* pBitmap, U32 index, float fValue);
    void DrawOnlyFloatPointer(BITMAP* pBitmap, const IMAGE32* pImage, U32 index, float fValue);
    void DrawOnlyFloatPointer(BITMAP* pBitmap, const IMAGE32* pImage, S32 s32Radius, U32 index, float fValue);
    void DrawFixedPointer(BITMAP* pBitmap, U32 index, float fValue);
    void DrawDynamicFill(BITMAP* pBitmap, const IMAGE32* pFill, U32 index, float fValue);

    // The angle a value takes on the row's sweep (clamped to the range).
    float fValueAngle(U32 index, float fValue) const;

    BOOLEAN m_bCreated;
    U32 m_u32TotalCount;
    GAUGEPROPERTY* m_pGaugeProgertyArray;
};
