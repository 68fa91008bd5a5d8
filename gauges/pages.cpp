// The pages' shared behaviour and the shared singletons (see the header).
#include "gauges/pages.h"

#include "gauges/art.h"
#include "gauges/nmea2kdata.h"

#include "graphics/color.h"
#include "graphics/g_truetype.h"

#include "store/h_database.h"

#include <cstdio>
#include <cstring>

// Lays out and draws four instrument pages: a grid of number boxes, a gauge page, and engine pages
// for two engines and for one. Constructors copy the layout tables into each page's text and gauge
// rows, and the item shown in a slot comes from the database through SetSource. Draw rebuilds the
// still picture when bNeedDrawStaticPart is set, copies it to the target, then paints fills,
// pointers, overlays and texts on top. The still picture lives in the one static
// CDigitalWnd::pScreenBitmap, so a page whose picture another page has overwritten needs its flag
// set again before it draws.
const PAGE_SLOTS g_DataBoxSlots = {16, 62};
const PAGE_SLOTS g_GaugeSlots = {13, 2};
// Seven stored slots, although this page has nine rows: slots 7 and 8, the tachometer values, are
// not loaded from the database. Keys advance by two per slot, so this page uses 28 to 40, the
// gauge page 2 to 26, the one-engine page 46 to 58 and the data page 62 to 92. A changed count or
// start must keep these ranges apart.
const PAGE_SLOTS g_EngineSlots = {7, 28};
const PAGE_SLOTS g_OneEngineSlots = {7, 46};

FOURCHARID GAUGES_fcidSlotKey(U32 u32Num)
{
    // The letters and two decimal digits are packed from the low byte up: 62 gives 'S', 'R', '6',
    // '2'. Only tens and units survive, so numbers must stay below 100; 102 would give the same
    // key as 2.
    return (U32)'S' | (U32)'R' << 8 | (U32)('0' + u32Num / 10 % 10) << 16 | (U32)('0' + u32Num % 10) << 24;
}

// ---- Layout tables ----

namespace {

constexpr FONT_JUSTFIED R_ = RIGHT_JUSTFIED, C_ = CENTER_JUSTFIED, L_ = LEFT_JUSTFIED;

// One slot's text layout in three groups, title (t), unit (u) and value (d), each as font, x, y
// and justification. vSetText adds the colour. A value font of 0 marks a slot whose number is not
// drawn.
struct TextRow {
    U32 tf, tx, ty;
    FONT_JUSTFIED tj;
    U32 uf, ux, uy;
    FONT_JUSTFIED uj;
    U32 df, dx, dy;
    FONT_JUSTFIED dj;
    float add;
};

// Flat form of a GAUGEPROPERTY row, so that a gauge fits on one line of a constructor; vSetGauge
// spreads the fields over the nested parts. The initialisers are positional, so a new or moved
// field means changing each of them.
struct GaugeRow {
    float start, total;
    U32 grid, minor, last, first;
    S32 dir;
    U32 font;
    BOOLEAN rot;
    S32 cx, cy;
    U32 textR, tickR, ptrR;
    const IMAGE32* ptr;
    bool ticks;
    S32 maxScale, maxTrue, minVal;
    S32 majR, minR;
    float fill;
};

// Indexed by slot: 0 and 3 are the side bars, 1, 2, 4 and 5 the round gauges, 6 and 7 the
// compasses, and 8 to 12 the boxes along the bottom.
const TextRow s_gaugeText[13] = {
    {15, 3, 37, L_, 17, 3, 479, L_, 0, 0, 0, L_, 0},
    {15, 250, 103, C_, 17, 250, 158, C_, 28, 250, 137, C_, 0},
    {15, 553, 103, C_, 17, 553, 158, C_, 28, 553, 137, C_, 0},
    {15, 797, 37, R_, 17, 797, 479, R_, 0, 0, 0, R_, 0},
    {15, 250, 262, C_, 17, 250, 317, C_, 28, 250, 296, C_, 0},
    {15, 553, 262, C_, 17, 553, 317, C_, 28, 553, 296, C_, 0},
    {15, 250, 426, C_, 17, 250, 487, C_, 28, 250, 463, C_, 0},
    {15, 553, 426, C_, 17, 553, 487, C_, 28, 553, 463, C_, 0},
    {16, 3, 517, L_, 16, 157, 519, R_, 57, 157, 596, R_, 0.09f},
    {16, 163, 517, L_, 16, 317, 519, R_, 57, 317, 596, R_, 0.09f},
    {16, 323, 517, L_, 16, 477, 519, R_, 57, 477, 596, R_, 0.09f},
    {16, 483, 517, L_, 16, 637, 519, R_, 57, 637, 596, R_, 0.09f},
    {16, 643, 517, L_, 16, 797, 519, R_, 57, 797, 596, R_, 0.09f},
};

// Rows 7 and 8 are the two engines' speeds inside one tachometer. They share title and unit
// positions and differ only in the value's x, 330 and 470, which is why Draw writes the title and
// unit once.
const TextRow s_engineText[9] = {
    {14, 130, 46, L_, 14, 232, 46, R_, 0, 0, 0, L_, 0},
    {14, 565, 46, L_, 14, 676, 46, R_, 0, 0, 0, L_, 0},
    {14, 8, 322, L_, 14, 152, 337, R_, 35, 8, 374, L_, 0},
    {14, 792, 322, R_, 14, 649, 337, L_, 35, 792, 374, R_, 0},
    {18, 130, 522, C_, 18, 130, 597, C_, 35, 130, 567, C_, 0},
    {20, 400, 445, C_, 20, 400, 533, C_, 40, 400, 501, C_, 0},
    {18, 670, 522, C_, 18, 670, 597, C_, 35, 670, 567, C_, 0},
    {20, 400, 192, C_, 20, 400, 319, C_, 40, 330, 293, C_, 0},
    {20, 400, 192, C_, 20, 400, 319, C_, 40, 470, 293, C_, 0},
};

const TextRow s_oneEngineText[8] = {
    {15, 130, 46, L_, 14, 226, 46, R_, 0, 0, 0, L_, 0},
    {15, 570, 46, L_, 14, 670, 46, R_, 0, 0, 0, L_, 0},
    {13, 8, 325, L_, 13, 110, 325, C_, 40, 8, 374, L_, 0},
    {13, 665, 325, L_, 13, 792, 325, R_, 40, 792, 374, R_, 0},
    {18, 130, 520, C_, 18, 130, 587, C_, 35, 130, 562, C_, 0},
    {20, 400, 445, C_, 20, 400, 528, C_, 40, 400, 493, C_, 0},
    {18, 670, 520, C_, 18, 670, 587, C_, 35, 670, 562, C_, 0},
    {20, 400, 192, C_, 20, 400, 319, C_, 50, 400, 270, C_, 0},
};

// Slots 0 to 5 form two rows of three large boxes, slots 6 to 15 two rows of five small ones. Slot
// 4 gives column 1 and top 234, so its title starts at x 270 and its unit ends at 532. Slot 12
// gives k = 1 and top 517, so its title starts at x 163 and its value ends at 317, the same place
// as row 9 of the gauge page.
TextRow dataRow(U32 slot)
{
    if (slot < 6) {
        static const U32 xs[3][2] = {{3, 264}, {270, 532}, {538, 797}};
        static const float add[6] = {0.21f, 0.21f, 0.20f, 0.22f, 0.22f, 0.22f};
        const U32 c = slot % 3, top = slot < 3 ? 38 : 234;
        return {30, xs[c][0], top, L_, 30, xs[c][1], top + 6, R_, 90, xs[c][1], slot < 3 ? 192u : 387u, R_, add[slot]};
    }
    const U32 k = (slot - 6) % 5, top = slot < 11 ? 412 : 517;
    return {16, 3 + 160 * k, top, L_, 16, 157 + 160 * k, top + 2, R_, 55, 157 + 160 * k, top + 79, R_, 0.09f};
}

// Bar scale rows of the engine pages (font 18): left bar bottom to top,
// right bar bottom to top.
const t_TEXT s_barRows[10] = {
    {18, 34, 280, L_, 0},  {18, 46, 228, L_, 0},  {18, 65, 176, L_, 0},  {18, 96, 123, L_, 0},
    {18, 140, 71, L_, 0},  {18, 766, 280, R_, 0}, {18, 755, 228, R_, 0}, {18, 735, 176, R_, 0},
    {18, 704, 123, R_, 0}, {18, 660, 71, R_, 0},
};

// Writes the same colour into title, unit and value. Both arrays must hold at least n rows;
// nothing here checks it.
void vSetText(tGAUGE_TEXT* pOut, const TextRow* pRows, U32 n, COLOR c)
{
    for (U32 i = 0; i < n; ++i) {
        const TextRow& r = pRows[i];
        pOut[i] = {r.tf, r.tx, r.ty, r.tj, c, r.uf, r.ux, r.uy, r.uj, c, r.df, r.dx, r.dy, r.dj, c, r.add, 0, 0, 0, 0};
    }
}

// Clears the whole row before filling it, so it must run before a source gives that row its range.
// The single minVal goes into both minimum fields, and without ticks the two tick images stay
// null.
void vSetGauge(GAUGEPROPERTY* pOut, U32 row, const GaugeRow& g)
{
    GAUGEPROPERTY& p = pOut[row];
    p = {};
    p.mark = {g.start, g.total, g.grid, g.minor, g.last, g.first, g.dir};
    p.text = {g.font, g.rot};
    p.radius = {{g.cx, g.cy}, g.textR, g.tickR, g.ptrR};
    p.pointer = {g.ptr, g.ticks ? &CZarnel_sgauge_Major_tick : nullptr,
                 g.ticks ? &CZarnel_sgauge_Minor_tick : nullptr, nullptr};
    p.range = {g.maxScale, g.maxTrue, g.minVal, g.minVal};
    p.moreinfo = {g.majR, g.minR, g.fill};
}

// For rows with no dial of their own: everything is zero except a range of 0 to 1, which keeps the
// span at 1 instead of 0 for code that divides by it.
void vUnitRange(GAUGEPROPERTY* pOut, U32 row)
{
    pOut[row] = {};
    pOut[row].range = {1, 1, 0, 0};
}

// On both engine pages row 7 carries the speed scale, 0 to 7 in thousands.
constexpr U32 TACHOMETER_ROW = 7;

// Relies on the order of the DATA_ID enum: an id inserted between the total fuel level and the
// third fuel tank would count as a percentage too. vBarLabels gives these items the E to F marks
// instead of numbers.
bool bPercent(DATA_ID id) { return (id >= DI_TOTAL_FUEL_LEVEL && id <= DI_TANK_FUEL3_LEVEL) || id == DI_HUMIDITY_OUTSIDE; }

// Indexed by nCurrentLanguage(), so it needs an entry for each language even though the word is
// the same. It stands in for the item's own name over the tachometer.
const TEXT_TABLE txtTach = {"Tach", "Tach", "Tach", "Tach", "Tach", "Tach", "Tach", "Tach", "Tach", "Tach", "Tach",
                            "Tach", "Tach", "Tach", "Tach", "Tach", "Tach", "Tach", "Tach", "Tach", "Tach", "Tach"};

// A text of up to 31 characters.
void vCopy32(char (&dst)[32], const char* src)
{
    const size_t n = strnlen(src, sizeof dst - 1);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

// A fraction the bar routine takes: not a number means the whole bar.
float fBar(float f) { return f == f ? f : 1.0f; }

// Reads the cell directly, without the unit conversion of the slot values, and accepts a flag
// stored either as the integer 1 or as the float 1.0.
bool bRaw1(DATA_ID id)
{
    const DB_DATA_TYPE v = CDataSource::GetData1(id);
    return v.u32Val == 1 || v.fVal == 1.0f;
}

// An item the table does not know leaves its title or unit undrawn; the buffer is only used after
// a successful lookup.
void vDrawGaugeSlotTexts(CN2kPage& page, BITMAP* pBitmap, U32 slot, bool bTitle, bool bUnit)
{
    char s[64];
    if (bTitle && page.bSlotName(slot, s))
        page.m_DigitalWnd.DrawTitle(pBitmap, s, slot, page.m_Text[slot].u32tfont);
    if (bUnit && page.bSlotUnit(slot, s))
        page.m_DigitalWnd.DrawUnit(pBitmap, s, slot);
}

// Slots 0 and 1 of the engine pages: title and unit fitted side by side.
void vDrawFittedPair(CN2kPage& page, BITMAP* pBitmap, U32 slot)
{
    // Both buffers start empty because CalcFontSize gets them even when a lookup fails, and it
    // needs the two texts together to share out the line.
    char t[64] = "", u[64] = "";
    const bool bT = page.bSlotName(slot, t), bU = page.bSlotUnit(slot, u);
    U32 tf = 0, uf = 0;
    page.m_DigitalWnd.CalcFontSize(slot, t, u, &tf, &uf);
    if (bT)
        page.m_DigitalWnd.DrawTitle(pBitmap, t, slot, tf);
    if (bU)
        page.m_DigitalWnd.DrawUnit(pBitmap, u, slot, uf);
}

void vDrawEngineBarScales(CN2kPage& page, BITMAP* pBitmap)
{
    // Each bar has five labels, lowest value first. They match the static text rows: 0 to 4 up the
    // left bar, 5 to 9 up the right one.
    char left[5][16], right[5][16];
    page.vBarLabels(0, left);
    page.vBarLabels(1, right);
    for (U32 k = 0; k < 5; ++k) {
        page.m_DigitalWnd.DrawText(pBitmap, left[k], k);
        page.m_DigitalWnd.DrawText(pBitmap, right[k], 5 + k);
    }
}

void vPutImage(BITMAP* pBitmap, const IMAGE& img, S32 x, S32 y)
{
    POINT pt = {x, y};
    G_IMAGE_vPut(pBitmap, &img, &pt);
}

void vPutImage32(BITMAP* pBitmap, const IMAGE32& img, S32 x, S32 y)
{
    POINT pt = {x, y};
    G_IMAGE32_vPut(pBitmap, &img, &pt);
}

// The tachometer's scale, 0 to 7 thousand revolutions, is part of the still
// picture: the background holds only the arc's trough, so the numbers are
// set round it from the tachometer row's own scale (its font and text
// radius), under the arc's fill and needle.
void vDrawTachometerScale(CN2kPage& page)
{
    page.m_DigitalGauge.DrawText(CDigitalWnd::pScreenBitmap, TACHOMETER_ROW);
}

} // namespace

// ---- CN2kPage ----

CN2kPage::CN2kPage(U32 u32ViewId, const PAGE_SLOTS& slots, U32 u32TextRows, U32 u32StaticRows, U32 u32GaugeRows)
    : CView(u32ViewId), m_slots(slots), bNeedDrawStaticPart(TRUE), m_Text{}, m_StaticText{}, m_Gauge{}
{
    GAUGES_vMakeArt();
    // Counts the slots that are stored and configured, not the text rows; the two-engine page has
    // 7 here but 9 rows.
    m_u32DataWndCnt = slots.u32Slots;
    // Every text takes colour 32 as the table holds it now, at load.
    const COLOR c = gCOLOR_pcolColorTable[32];
    for (U32 i = 0; i < 10; ++i) {
        m_StaticText[i] = s_barRows[i];
        m_StaticText[i].tColor = c;
    }
    // The engine digits "1" and "2". Only the two-engine page passes 30 static rows and so reaches
    // rows 28 and 29.
    m_StaticText[28] = {20, 330, 231, C_, c};
    m_StaticText[29] = {20, 470, 231, C_, c};
    if (u32GaugeRows != 0)
        m_DigitalGauge.Initialize(m_Gauge, u32GaugeRows);
    // m_Text is still blank at this point; the derived constructors fill it once this constructor
    // has returned.
    m_DigitalWnd.Initiaze(m_Text, u32TextRows, m_StaticText, u32StaticRows);
}

// Loads the stored item of each slot, for example slot 3 of the gauge page from key 2 + 2 * 3 = 8,
// "SR08". A slot whose fetch fails or whose entry is not valid keeps the source it had. The count
// is also capped by the page's own slot number.
void CN2kPage::InitializeDataSource(U32 u32DataSlotCount)
{
    for (U32 i = 0; i < u32DataSlotCount && i < m_slots.u32Slots; ++i) {
        U32 u32Id = 0;
        BOOLEAN bValid = FALSE;
        if (H_DATABASE_bFetchU32(GAUGES_fcidSlotKey(m_slots.u32FirstKeyNum + 2 * i), &u32Id, &bValid, nullptr) &&
            bValid)
            SetSource((DATA_ID)u32Id, i);
    }
}

// New items bring new titles and units, so the still picture must be redrawn and the fitted font
// sizes worked out again.
void CN2kPage::UpdateDataSource()
{
    InitializeDataSource(m_u32DataWndCnt);
    bNeedDrawStaticPart = TRUE;
    m_DigitalWnd.RecalcTUVFontSizeEnable();
}

void CN2kPage::vSetRedrawStaticPart()
{
    m_DigitalWnd.RecalcTUVFontSizeEnable();
    bNeedDrawStaticPart = TRUE;
}

void CN2kPage::vAdjustDIRange()
{
    // The engine pages stop at 7 because their tachometer rows have a fixed scale of 0 to 7;
    // taking the item's own range there would not match values drawn in thousands.
    const U32 n = m_u32ViewID == CZarnelNMEA2KGaugeView::VIEW_ID ? m_u32DataWndCnt : 7;
    for (U32 i = 0; i < n && i < m_DigitalGauge.m_u32TotalCount; ++i)
        m_DigitalGauge.SetSourceFromCSV(m_DataId[i], i);
}

// Gives the slot's value as a float in the display unit. FALSE means a slot out of range or no
// value, and callers then leave out the fill or point the needle at 0. The raw cell is a local
// copy because the table takes it by reference.
BOOLEAN CN2kPage::bSlotValue(U32 slot, float* pf) const
{
    if (slot >= MAX_SOURCE_SLOT_CNT)
        return FALSE;
    DB_DATA_TYPE raw = GetData(slot);
    return CNMEA2kData::pGetInstance()->bGetValue(m_DataId[slot], raw, pf);
}

void CN2kPage::vDrawSlotValue(BITMAP* pBitmap, U32 slot)
{
    if (slot >= MAX_SOURCE_SLOT_CNT)
        return;
    CNMEA2kData* pTable = CNMEA2kData::pGetInstance();
    const DATA_ID id = m_DataId[slot];
    DB_DATA_TYPE raw = GetData(slot);
    U32 u32Type = 0;
    if (!pTable->bGetDataType(id, &u32Type))
        u32Type = 0;
    // Passing a pointer picks the overload that works on the cell itself, so DrawValue gets a
    // typed cell and not the float that bSlotValue returns. Without a value the slot shows dashes,
    // so an old number does not stay on screen.
    if (pTable->bGetValue(id, &raw))
        m_DigitalWnd.DrawValue(pBitmap, &raw, (DATA_TYPE)u32Type, slot, id);
    else
        m_DigitalWnd.DrawValue(pBitmap, "---", slot);
}

// For a slot out of range the output buffer is not touched, so callers must test the result or
// preset the buffer.
BOOLEAN CN2kPage::bSlotName(U32 slot, char* pOut) const
{
    return slot < MAX_SOURCE_SLOT_CNT && CNMEA2kData::pGetInstance()->bGetName(m_DataId[slot], pOut);
}

BOOLEAN CN2kPage::bSlotUnit(U32 slot, char* pOut) const
{
    return slot < MAX_SOURCE_SLOT_CNT && CNMEA2kData::pGetInstance()->bGetUnit(m_DataId[slot], pOut);
}

void CN2kPage::vDrawEngineBarFill(BITMAP* pBitmap, U32 slot, const IMAGE32* pFill, S32 x, S32 y)
{
    float v = 0;
    if (!bSlotValue(slot, &v))
        return;
    const GAUGEPROPERTY& g = m_Gauge[slot];
    // The subtraction is done unsigned so that extreme limits wrap instead of overflowing a signed
    // integer; -20 to 100 still gives 120.
    const float span = (float)(S32)((U32)g.range.s32MaxTrueValue - (U32)g.range.s32MinTrueValue);
    POINT pt = {x, y};
    // The constant lifts the fill by a fixed part of the image: with a range of 0 to 100, a value
    // of 50 gives 0.5 + 0.072 = 0.572, and the minimum still shows 0.072. With equal limits and
    // the value on them, 0/0 is not a number and fBar turns it into a full bar.
    G_IMAGE32_PART_vPutNew(pBitmap, pFill, &pt, 1.0f, fBar((v - (float)g.range.s32MinTrueValue) / span + 0.072f));
}

// Fills five labels from the lowest to the highest value. Percentage items get the fuel fractions
// whatever their range is.
void CN2kPage::vBarLabels(U32 slot, char (*pLabels)[16]) const
{
    static const char* const fuel[5] = {"E", "1/4", "1/2", "3/4", "F"};
    const GAUGEPROPERTY& g = m_Gauge[slot];
    const bool bPct = bPercent(m_DataId[slot]);
    for (U32 k = 0; k < 5; ++k) {
        if (bPct) {
            snprintf(pLabels[k], 16, "%s", fuel[k]);
        } else {
            // Quarter steps in integer arithmetic, rounded down: 0 to 30 gives 0, 7, 15, 22, 30. A
            // negative minimum works through unsigned wrap-round: for -40 to 40, k = 1 adds 20 to
            // the wrapped -40 and the cast yields -20.
            const U32 lo = (U32)g.range.s32MinTrueValue, span = (U32)g.range.s32MaxTrueValue - lo;
            snprintf(pLabels[k], 16, "%d", (int)(lo + k * span / 4));
        }
    }
}

// ---- Data view ----

CZarnelNMEA2KDataView::CZarnelNMEA2KDataView()
    : CView(VIEW_ID), CN2kPage(VIEW_ID, g_DataBoxSlots, 16, 48, 0), s_TitleArray{}, s_UnitArray{}, localUnit{}
{
    // Only the text rows are set here; stored sources arrive when UpdateDataSource runs.
    TextRow rows[16];
    for (U32 i = 0; i < 16; ++i)
        rows[i] = dataRow(i);
    vSetText(m_Text, rows, 16, gCOLOR_pcolColorTable[32]);
}

// Keeps a copy of title and unit for each slot, cut to 31 characters, because the still picture is
// drawn from these copies and not from the table. If a lookup fails, the earlier text stays.
BOOLEAN CZarnelNMEA2KDataView::SetSource(DATA_ID id, U32 index)
{
    if (index >= 16)
        return FALSE;
    char s[64];
    if (CNMEA2kData::pGetInstance()->bGetName(id, s))
        vCopy32(s_TitleArray[index], s);
    if (CNMEA2kData::pGetInstance()->bGetUnit(id, s))
        vCopy32(s_UnitArray[index], s);
    return CDataSource::SetSource(id, index);
}

void CZarnelNMEA2KDataView::UpdateDataSource()
{
    bNeedDrawStaticPart = TRUE;
    m_DigitalWnd.RecalcTUVFontSizeEnable();
    InitializeDataSource(m_u32DataWndCnt);
}

// Fetches the titles and units again before asking for a redraw; with the flag alone, the still
// picture would be rebuilt from the old copies after a change of language or unit.
void CZarnelNMEA2KDataView::vSetRedrawStaticPart()
{
    char s[64];
    for (U32 i = 0; i < m_u32DataWndCnt && i < 16; ++i) {
        if (bSlotName(i, s))
            vCopy32(s_TitleArray[i], s);
        if (bSlotUnit(i, s))
            vCopy32(s_UnitArray[i], s);
    }
    m_DigitalWnd.RecalcTUVFontSizeEnable();
    bNeedDrawStaticPart = TRUE;
}

// Draws one slot's title and unit into the still picture in fonts fitted to share the line. The
// caller must have checked that the screen bitmap exists.
BOOLEAN CZarnelNMEA2KDataView::bSetupSrcFixBuf(U32 slot)
{
    if (slot >= 16)
        return FALSE;
    BITMAP* pStatic = CDigitalWnd::pScreenBitmap;
    U32 tf = 0, uf = 0;
    m_DigitalWnd.CalcFontSize(slot, s_TitleArray[slot], s_UnitArray[slot], &tf, &uf);
    m_DigitalWnd.DrawTitle(pStatic, s_TitleArray[slot], slot, tf);
    m_DigitalWnd.DrawUnit(pStatic, s_UnitArray[slot], slot, uf);
    // A slot without a unit, such as a plain count, gets no spacer.
    if (s_UnitArray[slot][0] != '\0')
        m_DigitalWnd.DrawUnitSpacer(pStatic, &ZZ_CZarnel_D_unitsspacer, nullptr, s_UnitArray[slot], slot, uf, 0);
    return TRUE;
}

void CZarnelNMEA2KDataView::Draw(BITMAP* pBitmap, int /*x*/, int /*y*/)
{
    BITMAP* pStatic = CDigitalWnd::pScreenBitmap;
    if (bNeedDrawStaticPart && pStatic != nullptr) {
        vPutImage32(pStatic, CZarnel_D_background, 0, 0);
        for (U32 i = 0; i < 16; ++i)
            bSetupSrcFixBuf(i);
        // Cleared only after the picture is drawn, so while there is no screen bitmap the flag
        // stays set and the next Draw tries again.
        bNeedDrawStaticPart = FALSE;
    }
    m_DigitalWnd.CopyBitmap(pBitmap, 800, 600);
    CNMEA2kData* pTable = CNMEA2kData::pGetInstance();
    for (U32 i = 0; i < 16; ++i) {
        const DATA_ID id = m_DataId[i];
        // The id test keeps the index inside the per-item arrays. A difference means the item's
        // value is now delivered in another unit, so the cached unit text is fetched again. The
        // rebuild step of this call has already passed, so the new label appears with the next
        // Draw.
        if (id > DI_NULL && id < DI_MAX && localUnit[id] != CNMEA2kData::m_CurrentUnit[id]) {
            char s[64];
            if (pTable->bGetUnit(id, s))
                vCopy32(s_UnitArray[i], s);
            localUnit[id] = CNMEA2kData::m_CurrentUnit[id];
            bNeedDrawStaticPart = TRUE;
        }
        vDrawSlotValue(pBitmap, i);
    }
}

// ---- Gauge view ----

CZarnelNMEA2KGaugeView::CZarnelNMEA2KGaugeView() : CView(VIEW_ID), CN2kPage(VIEW_ID, g_GaugeSlots, 13, 44, 13)
{
    vSetText(m_Text, s_gaugeText, 13, gCOLOR_pcolColorTable[32]);
    // Common settings of the four round gauges. Each entry of centres gives the slot and the
    // centre that replaces the 0, 0 here.
    const GaugeRow round = {340, 220, 16, 4, 16, 0, -1, 19, FALSE, 0, 0, 90, 120, 0, nullptr, true, 0, 0, 0, 123, 120, 300};
    const S32 centres[4][3] = {{1, 250, 132}, {2, 550, 132}, {4, 250, 293}, {5, 550, 293}};
    for (const auto& c : centres) {
        GaugeRow g = round;
        g.cx = c[1];
        g.cy = c[2];
        vSetGauge(m_Gauge, (U32)c[0], g);
    }
    // The compasses turn through a full 360 and have their own pointer images; the round gauges
    // have none and show their value by a fill.
    vSetGauge(m_Gauge, 6, {90, 360, 24, 3, 24, 0, -1, 19, TRUE, 250, 453, 90, 120, 15, &CZarnel_compassCOG, true, 0, 0, 0, 123, 120, 0});
    vSetGauge(m_Gauge, 7, {90, 360, 24, 3, 24, 0, -1, 19, TRUE, 550, 453, 90, 120, 15, &CZarnel_compassHDG, true, 0, 0, 0, 123, 120, 0});
    // Must follow the gauge rows: vSetGauge clears a row completely and would wipe a range set by
    // loading its source.
    InitializeDataSource(m_u32DataWndCnt);
    bNeedDrawStaticPart = TRUE;
}

// The gauge row takes the new item's range together with the slot's source, so that scale and
// value belong to the same item.
BOOLEAN CZarnelNMEA2KGaugeView::SetSource(DATA_ID id, U32 index)
{
    if (index > 12)
        return FALSE;
    m_DigitalGauge.SetSourceFromCSV(id, index);
    return CDataSource::SetSource(id, index);
}

// Paints the backgrounds from the bottom layer up, then the titles and units of the five lower
// boxes. The texts of slots 0 to 7 are left to Draw, which must put them on top of the moving
// parts.
void CZarnelNMEA2KGaugeView::DrawStaticPart()
{
    BITMAP* pStatic = CDigitalWnd::pScreenBitmap;
    if (pStatic == nullptr)
        return;
    vPutImage(pStatic, CZarnel_G_background, 0, 0);
    vPutImage32(pStatic, CZarnel_gauge_background, 118, 338);
    vPutImage32(pStatic, CZarnel_gauge_background, 118, 180);
    vPutImage32(pStatic, CZarnel_gauge_compass_background, 118, 22);
    vPutImage(pStatic, CZarnel_G_databox, 0, 0);
    for (U32 slot = 8; slot <= 12; ++slot) {
        char t[64] = "", u[64] = "";
        const bool bT = bSlotName(slot, t), bU = bSlotUnit(slot, u);
        U32 tf = 0, uf = 0;
        m_DigitalWnd.CalcFontSize(slot, t, u, &tf, &uf);
        if (bT)
            m_DigitalWnd.DrawTitle(pStatic, t, slot, tf);
        if (bU) {
            m_DigitalWnd.DrawUnit(pStatic, u, slot, uf);
            if (u[0] != '\0')
                m_DigitalWnd.DrawUnitSpacer(pStatic, &ZZ_CZarnel_D_unitsspacer, nullptr, u, slot, uf, 0);
        }
    }
}

void CZarnelNMEA2KGaugeView::Draw(BITMAP* pBitmap, int /*x*/, int /*y*/)
{
    if (bNeedDrawStaticPart) {
        bNeedDrawStaticPart = FALSE;
        DrawStaticPart();
    }
    m_DigitalWnd.CopyBitmap(pBitmap, 800, 600);
    float v = 0;
    // Marks and scale numbers are drawn even without a value, so an item that sends nothing shows
    // an empty gauge.
    for (U32 slot : {1u, 2u, 4u, 5u}) {
        if (bSlotValue(slot, &v))
            m_DigitalGauge.DrawDynamicFill(pBitmap, &CZarnel_sgaugefill, slot, v);
        m_DigitalGauge.DrawMark(pBitmap, slot);
        m_DigitalGauge.DrawText(pBitmap, slot);
    }
    // Without a value the compass is still drawn, at heading 0.
    for (U32 slot : {6u, 7u}) {
        if (!bSlotValue(slot, &v))
            v = 0;
        m_DigitalGauge.DrawFixedPointer(pBitmap, slot, v);
    }
    const COLOR col = gCOLOR_pcolColorTable[32];
    for (U32 slot : {0u, 3u}) {
        const GAUGEPROPERTY& g = m_Gauge[slot];
        if (bSlotValue(slot, &v)) {
            const float span = (float)(S32)((U32)g.range.s32MaxTrueValue - (U32)g.range.s32MinTrueValue);
            POINT pt = {slot == 0 ? 0 : 720, 152};
            // Scales the value into the visible part of the bar image: the minimum gives 0.053,
            // the middle 0.053 + 0.474 = 0.527 and the maximum 1.001.
            G_IMAGE32_PART_vPutNew(pBitmap, &CZarnel_G_barfill, &pt, 1.0f,
                                   fBar(0.053f + 0.948f * (v - (float)g.range.s32MinTrueValue) / span));
        }
        char labels[5][16];
        vBarLabels(slot, labels);
        for (U32 k = 0; k < 5; ++k) {
            // Half the measured width is taken off x, so each label is centred on x 30 or 770
            // whatever its length.
            const S32 w = (S32)G_TRUETYPE_u32GetWidth(labels[k], 15, 1);
            POINT pt = {(slot == 0 ? 30 : 770) - w / 2, (S32)(164 + 90 * k)};
            G_TRUETYPE_vPut(pBitmap, labels[k], &pt, col, 15, 1);
        }
    }
    // The overlay goes over the fills and pointers, and then the top 105 lines of the still
    // picture are copied back over it. Titles, units and values must come after both or they would
    // be covered.
    vPutImage32(pBitmap, ZZ_CZarnel_gauge_merge, 0, 0);
    m_DigitalWnd.CopyBitmap(pBitmap, 800, 105);
    char s[64];
    for (U32 slot = 0; slot < 13; ++slot) {
        if (slot == 0 || slot == 3) {
            if (bSlotName(slot, s)) {
                U32 f = m_Text[slot].u32tfont;
                // Steps the font number down until the name is at most 87 wide, then draws it one
                // lower still: a name that fits at 15 is drawn in 14. The loop ends at font 1 even
                // if the name is still too wide.
                while (f > 1 && G_TRUETYPE_u32GetWidth(s, f, 2) > 87)
                    --f;
                m_DigitalWnd.DrawTitle(pBitmap, s, slot, f - 1);
            }
            if (bSlotUnit(slot, s))
                m_DigitalWnd.DrawUnit(pBitmap, s, slot);
            continue;
        }
        // Slots 8 to 12 have their titles and units in the still picture, so only their values are
        // drawn on each call.
        if (slot < 8)
            vDrawGaugeSlotTexts(*this, pBitmap, slot, true, true);
        vDrawSlotValue(pBitmap, slot);
    }
}

// ---- Engine view ----

CZarnelNMEA2KEngineView::CZarnelNMEA2KEngineView() : CView(VIEW_ID), CN2kPage(VIEW_ID, g_EngineSlots, 9, 30, 9)
{
    vSetText(m_Text, s_engineText, 9, gCOLOR_pcolColorTable[32]);
    // Slots 2 and 3 show only a title, a unit and a number, with no dial.
    vUnitRange(m_Gauge, 2);
    vUnitRange(m_Gauge, 3);
    vSetGauge(m_Gauge, 4, {344.5f, 211, 16, 4, 16, 0, -1, 19, FALSE, 130, 549, 90, 118, 0, nullptr, true, 0, 0, 0, 123, 120, 271});
    vSetGauge(m_Gauge, 5, {90, 360, 24, 3, 24, 0, -1, 20, TRUE, 400, 478, 100, 136, 0, nullptr, true, 0, 0, 0, 142, 139, 0});
    vSetGauge(m_Gauge, 6, {344.5f, 211, 16, 4, 16, 0, -1, 19, FALSE, 670, 549, 90, 118, 0, nullptr, true, 0, 0, 0, 123, 120, 271});
    vSetGauge(m_Gauge, 7, {16, 148, 14, 2, 14, 0, -1, 28, FALSE, 400, 320, 234, 296, 0, &CZarnel_eng_port_Pointer, false, 7, 7, 0, 313, 311, 5});
    vSetGauge(m_Gauge, 8, {27, 127, 6, 1, 6, 0, -1, 0, TRUE, 400, 320, 0, 225, 0, &CZarnel_eng_star_Pointer, false, 7, 7, 0, 240, 240, 1.5f});
    InitializeDataSource(m_u32DataWndCnt);
    bNeedDrawStaticPart = TRUE;
}

BOOLEAN CZarnelNMEA2KEngineView::SetSource(DATA_ID id, U32 index)
{
    if (index > 8)
        return FALSE;
    // Slots 7 and 8 keep the fixed 0 to 7 scale from the constructor; the other rows take the
    // range of the new item.
    if (index < 7)
        m_DigitalGauge.SetSourceFromCSV(id, index);
    return CDataSource::SetSource(id, index);
}

// The answer is in bPct; the return value is TRUE for any id.
BOOLEAN CZarnelNMEA2KEngineView::bIsDataTypePercent(DATA_ID id, BOOLEAN& bPct)
{
    bPct = bPercent(id) ? TRUE : FALSE;
    return TRUE;
}

void CZarnelNMEA2KEngineView::DrawStaticPart()
{
    if (CDigitalWnd::pScreenBitmap == nullptr)
        return;
    vPutImage(CDigitalWnd::pScreenBitmap, CZarnel_eng_background, 0, 0);
    vDrawTachometerScale(*this);
}

void CZarnelNMEA2KEngineView::Draw(BITMAP* pBitmap, int /*x*/, int /*y*/)
{
    if (bNeedDrawStaticPart) {
        bNeedDrawStaticPart = FALSE;
        DrawStaticPart();
    }
    m_DigitalWnd.CopyBitmap(pBitmap, 800, 600);
    float v = 0;
    if (bSlotValue(7, &v)) {
        // The speed comes in revolutions per minute and the scale counts thousands: 3500 becomes
        // 3.5, half of the 0 to 7 range.
        m_DigitalGauge.DrawDynamicFill(pBitmap, &CZarnel_eng_portfill, 7, v * 0.001f);
        m_DigitalGauge.DrawOnlyFloatPointer(pBitmap, &CZarnel_eng_port_Pointer, 7, v * 0.001f);
    }
    if (bSlotValue(8, &v)) {
        m_DigitalGauge.DrawDynamicFill(pBitmap, &CZarnel_eng_starfill, 7, v * 0.001f);
        m_DigitalGauge.DrawOnlyFloatPointer(pBitmap, &CZarnel_eng_star_Pointer, 7, v * 0.001f);
    }
    for (U32 slot : {4u, 6u}) {
        if (bSlotValue(slot, &v))
            m_DigitalGauge.DrawDynamicFill(pBitmap, &CZarnel_ENGgaugefill, slot, v);
        m_DigitalGauge.DrawText(pBitmap, slot);
    }
    m_DigitalGauge.DrawFixedPointer(pBitmap, 5, bSlotValue(5, &v) ? v : 0.0f);
    vDrawEngineBarFill(pBitmap, 0, &CZarnel_eng_Lbgfill, 4, 305);
    vDrawEngineBarFill(pBitmap, 1, &CZarnel_eng_Rbgfill, 590, 305);
    // Laid over the fills and needles, so the bar labels, engine digits, warning lights and texts
    // have to follow it.
    vPutImage32(pBitmap, ZZ_CZarnel_2eng_merge, 0, 0);
    vDrawEngineBarScales(*this, pBitmap);
    m_DigitalWnd.DrawText(pBitmap, "1", 28);
    m_DigitalWnd.DrawText(pBitmap, "2", 29);
    // Subtracting the height puts the lower edge of both lights at y 394 whatever the size of the
    // image.
    const S32 h = CZarnel_eng_cel.s32Height;
    // The two lights use the same image at different x positions. They read their items directly,
    // so they work whatever the slots are set to show.
    if (bRaw1(DI_CHECK_ENGINE))
        vPutImage32(pBitmap, CZarnel_eng_cel, 353, 394 - h);
    if (bRaw1(DI_ENGINE_OVER_TEMPERATORE))
        vPutImage32(pBitmap, CZarnel_eng_cel, 414, 394 - h);
    m_DigitalWnd.DrawTitle(pBitmap, txtTach[nCurrentLanguage()], 7, m_Text[7].u32tfont);
    for (U32 slot = 0; slot < 9; ++slot) {
        if (slot < 2) {
            vDrawFittedPair(*this, pBitmap, slot);
            continue;
        }
        // The tachometer's title was drawn above from txtTach, so slots 7 and 8 skip theirs, and
        // slot 8 also skips its unit because it would land on that of slot 7.
        vDrawGaugeSlotTexts(*this, pBitmap, slot, slot <= 6, slot != 8);
        vDrawSlotValue(pBitmap, slot);
    }
}

// ---- One-engine view ----

CZarnelNMEA2KOneEngineView::CZarnelNMEA2KOneEngineView()
    : CView(VIEW_ID), CN2kPage(VIEW_ID, g_OneEngineSlots, 8, 28, 8)
{
    vSetText(m_Text, s_oneEngineText, 8, gCOLOR_pcolColorTable[32]);
    // Includes the bar slots 0 and 1, whose fill divides by the span; loading a source afterwards
    // can replace this range.
    for (U32 r = 0; r < 4; ++r)
        vUnitRange(m_Gauge, r);
    vSetGauge(m_Gauge, 4, {344.6f, 211, 16, 4, 16, 0, -1, 19, FALSE, 130, 549, 90, 123, 0, nullptr, true, 0, 0, 0, 123, 120, 271});
    vSetGauge(m_Gauge, 5, {90, 360, 24, 3, 24, 0, -1, 20, TRUE, 400, 478, 106, 145, 0, nullptr, true, 0, 0, 0, 142, 139, 0});
    vSetGauge(m_Gauge, 6, {344.6f, 211, 16, 4, 16, 0, -1, 19, FALSE, 670, 549, 90, 123, 0, nullptr, true, 0, 0, 0, 123, 120, 271});
    vSetGauge(m_Gauge, 7, {16, 148, 14, 2, 14, 0, -1, 25, FALSE, 397, 317, 250, 280, 0, &CZarnel_1eng_Pointer, false, 7, 7, 0, 313, 311, 1.5f});
    // The one-engine bars' right scale sits one pixel further left.
    m_StaticText[6].u32tx = 756;
    InitializeDataSource(m_u32DataWndCnt);
    bNeedDrawStaticPart = TRUE;
    m_DigitalWnd.RecalcTUVFontSizeEnable();
}

BOOLEAN CZarnelNMEA2KOneEngineView::SetSource(DATA_ID id, U32 index)
{
    if (index > 7)
        return FALSE;
    // Slot 7 is the tachometer and keeps its fixed scale in thousands.
    if (index < 7)
        m_DigitalGauge.SetSourceFromCSV(id, index);
    return CDataSource::SetSource(id, index);
}

void CZarnelNMEA2KOneEngineView::DrawStaticPart()
{
    if (CDigitalWnd::pScreenBitmap == nullptr)
        return;
    vPutImage(CDigitalWnd::pScreenBitmap, CZarnel_eng_background, 0, 0);
    vDrawTachometerScale(*this);
}

void CZarnelNMEA2KOneEngineView::Draw(BITMAP* pBitmap, int /*x*/, int /*y*/)
{
    if (bNeedDrawStaticPart) {
        bNeedDrawStaticPart = FALSE;
        DrawStaticPart();
    }
    m_DigitalWnd.CopyBitmap(pBitmap, 800, 600);
    float v = 0;
    if (bSlotValue(7, &v)) {
        m_DigitalGauge.DrawDynamicFill(pBitmap, &CZarnel_eng_1engfill, 7, v * 0.001f);
        m_DigitalGauge.DrawOnlyFloatPointer(pBitmap, &CZarnel_1eng_Pointer, 7, v * 0.001f);
    }
    for (U32 slot : {4u, 6u}) {
        if (bSlotValue(slot, &v))
            m_DigitalGauge.DrawDynamicFill(pBitmap, &CZarnel_ENGgaugefill, slot, v);
        m_DigitalGauge.DrawText(pBitmap, slot);
    }
    m_DigitalGauge.DrawFixedPointer(pBitmap, 5, bSlotValue(5, &v) ? v : 0.0f);
    vDrawEngineBarFill(pBitmap, 0, &CZarnel_eng_Lbgfill, 4, 305);
    vDrawEngineBarFill(pBitmap, 1, &CZarnel_eng_Rbgfill, 590, 305);
    vDrawEngineBarScales(*this, pBitmap);
    vPutImage32(pBitmap, ZZ_CZarnel_1eng_merge, 0, 0);
    // Centres the light in a band 65 high that starts at y 322: an image 45 high would be drawn at
    // 332.
    if (bRaw1(DI_CHECK_ENGINE))
        vPutImage32(pBitmap, CZarnel_eng_cel, 490, 322 + (65 - CZarnel_eng_cel.s32Height) / 2);
    m_DigitalWnd.DrawTitle(pBitmap, txtTach[nCurrentLanguage()], 7, m_Text[7].u32tfont);
    for (U32 slot = 0; slot < 8; ++slot) {
        if (slot < 2) {
            vDrawFittedPair(*this, pBitmap, slot);
            continue;
        }
        // Slot 7 already has its title from txtTach. Its unit is drawn here, as there is no second
        // engine slot to share it with.
        vDrawGaugeSlotTexts(*this, pBitmap, slot, slot != 7, true);
        vDrawSlotValue(pBitmap, slot);
    }
}


