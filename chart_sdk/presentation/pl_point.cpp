// Point layers (see the header).
#include "chart_sdk/presentation/pl_point.h"

#include "chart_sdk/engine/ch2attr.h"
#include "chart_sdk/geodesy/ctk2rang.h"
#include "chart_sdk/graphics/gr_bitmap.h"
#include "chart_sdk/graphics/gr_context.h"
#include "chart_sdk/graphics/gr_line.h"
#include "chart_sdk/graphics/gr_text.h"
#include "chart_sdk/presentation/pl_classes.h"
#include "chart_sdk/presentation/pl_layer.h"
#include "chart_sdk/presentation/pl_nav.h"
#include "chart_sdk/presentation/pl_rot.h"
#include "chart_sdk/presentation/pl_util.h"
#include "chart_sdk/presentation/spotsdg.h"

#include <cmath>
#include <cstring>

using namespace pl;

namespace {

// The default handed to the attribute readers. It lies outside every code range tested below, so
// an attribute that is not there falls through to the default symbol or to none.
constexpr SINT ABSENT = 255;
constexpr DOUBLE DEGREES_PER_RADIAN = 57.29577951308;
constexpr UCHAR TRANSPARENT_PIXEL = 7;
// The two inks swap roles with the display mode: 0 is used by day and 15 at night, except where an
// annotation symbol needs the opposite contrast.
constexpr WL_COLOR INK_DAY = 0;
constexpr WL_COLOR INK_NIGHT = 15;

// Rows of PointDrawData with a symbol, by layer code.
struct DrawRowSeed {
    // The codes listed are multiples of four. The table index is the code shifted right by two, so
    // two codes that differ only in their low two bits would share a row.
    UCHAR code;
    UCHAR symbol;
};
// Codes with a case of their own in plr_ProcessPointLayer (28, 32, 48, 64, 92, 104, 124, 128, 136,
// 148) do not take their symbol there from these rows. Changing such a row does not change what
// that function chooses.
constexpr DrawRowSeed POINT_ROWS[] = {
    {12, 0},  {16, 10}, {20, 2},   {28, 8},   {32, 9},   {48, 16},  {52, 10},  {60, 20},  {64, 21},  {68, 22},
    {72, 10}, {80, 18}, {84, 37},  {88, 17},  {92, 0},   {96, 32},  {104, 10}, {112, 10}, {124, 1},  {128, 38},
    {132, 10}, {136, 27}, {144, 49}, {148, 25}, {152, 10}, {160, 8}, {164, 10}, {168, 19}, {172, 12},
};

// Rows that no seed names stay zero, and ulDraw 0 means no symbol. A UCHAR code shifted right by
// two is at most 63, so rows 64 to 255 are out of reach of a layer code.
constexpr std::array<PL_POINT_DRAW_ROW, 256> POINT_vDrawTable()
{
    std::array<PL_POINT_DRAW_ROW, 256> rows{};
    // For example code 84 fills row 21 with symbol 37.
    for (const DrawRowSeed& s : POINT_ROWS)
        rows[s.code >> 2] = {1, s.symbol};
    return rows;
}

// Port-service symbols of catser 1..53.
constexpr UCHAR PSG_SYMBOL[53] = {14, 14, 1,  27, 27, 26, 22, 8,  8,  8,  8,  21, 8,  0,  17, 17, 17, 22,
                                  25, 25, 11, 1,  24, 24, 10, 1,  3,  3,  3,  3,  16, 5,  18, 4,  4,  2,
                                  6,  6,  7,  23, 23, 13, 12, 1,  15, 15, 15, 19, 28, 20, 9,  20, 8};

// Callers pass -1 for "no symbol". The range is tested on the SINT before the cast to UCHAR,
// because a larger index would otherwise wrap to some other symbol. The hot spot is looked up from
// the finished bitmap, so the two stay in step.
void POINT_vSet(GBITMAPINFO* b, PL_PIVOT* h, BMAPTYPE slot, SINT index, BOOL objInfo)
{
    *b = {slot, (UCHAR)(index < 0 || index > 255 ? PL_NO_SYMBOL : index), 1, 1};
    *h = pl_HotSpot(*b, objInfo);
}

// For symbols of the point slot only: this is the one slot whose hot spot depends on bObjectInfo,
// which is why the other callers of POINT_vSet can pass FALSE.
void POINT_vPoint(GBITMAPINFO* b, PL_PIVOT* h, SINT index, const PL_POINT_INPUT* in)
{
    POINT_vSet(b, h, Icon_Table_Point_Slot, index, in->bObjectInfo);
}

void POINT_vNone(GBITMAPINFO* b, PL_PIVOT* h)
{
    *b = {Icon_Table_Point_Slot, PL_NO_SYMBOL, 1, 1};
    *h = {0, 0};
}

// A text resource into the buffer; "" when there is none.
void POINT_vText(const RESOURCECONTEXT2* rc, ULONG id, char* text)
{
    // Terminated first, so that the early return leaves a valid empty string and no text from the
    // feature before.
    text[0] = 0;
    if (rc == nullptr || id == 0)
        return;
    // The buffer must hold PL_TEXT_BYTES bytes. One is kept back for the terminator, which is
    // written at the length the call hands back.
    UINT16 length = PL_TEXT_BYTES - 1;
    // Any status but CH2_OK, soft ones included, drops the text. The status is not passed on, so a
    // missing text does not stop the feature.
    if (ch2_GetResourceText((unsigned)id, rc, text, &length) != CH2_OK)
        length = 0;
    text[length] = 0;
}

bool POINT_bNight(const PL_POINT_INPUT* in)
{
    return in->DispMode == PL_DISPMODE_NIGHT;
}

// Icon_Table_WRO with the large index at large scale, Icon_Table_SmallWRO
// with the small one otherwise.
void POINT_vWro(GBITMAPINFO* b, PL_PIVOT* h, const PL_POINT_INPUT* in, SINT small, SINT large)
{
    if (in->bLargeScale)
        POINT_vSet(b, h, Icon_Table_WRO_Slot, large, FALSE);
    else
        POINT_vSet(b, h, Icon_Table_SmallWRO_Slot, small, FALSE);
}

} // namespace

const std::array<PL_POINT_DRAW_ROW, 256> PointDrawData = POINT_vDrawTable();

// Finds the table of the bitmap's slot and returns the pivot at its index. No symbol, an unknown
// slot and an index past the table all give {0, 0}, which puts the symbol's corner on the position
// itself.
PL_PIVOT pl_HotSpot(GBITMAPINFO bitmap, BOOL bObjectInfo)
{
    if (bitmap.ndx == PL_NO_SYMBOL)
        return {0, 0};
    for (const PL_SYMBOL_TABLE& t : plsym_Tables()) {
        if (t.ucSlot != bitmap.type)
            continue;
        if (bitmap.ndx >= t.iCount)
            return {0, 0};
        const PL_PIVOT* pivots = t.psPivots;
        // The object-info pivots are read under the bound checked against the normal table's
        // iCount, so both tables must cover the same indexes.
        if (bitmap.type == Icon_Table_Point_Slot && bObjectInfo)
            pivots = Pivot_Table_Point_ObjInfo;
        return pivots[bitmap.ndx];
    }
    return {0, 0};
}

// Makes the same slot and index tests as pl_HotSpot. POINT_eDraw relies on it to leave out bitmaps
// that no table holds.
BOOL pl_bHasSymbol(GBITMAPINFO bitmap)
{
    if (bitmap.ndx == PL_NO_SYMBOL)
        return FALSE;
    for (const PL_SYMBOL_TABLE& t : plsym_Tables())
        if (t.ucSlot == bitmap.type)
            return bitmap.ndx < t.iCount ? TRUE : FALSE;
    return FALSE;
}

// A view range up to and including 0.5 counts as large scale. If the range cannot be read the
// answer is FALSE, and only pbKnown, which may be null, tells that apart from a real small scale.
BOOL pl_bLargeScale(const MAPCONTEXT2* psMap, BOOL* pbKnown)
{
    double range = 0.0;
    const bool known = ctk2r_GetViewRange(psMap, &range) == NV_OK;
    if (pbKnown != nullptr)
        *pbKnown = known ? TRUE : FALSE;
    return known && range <= 0.5 ? TRUE : FALSE;
}

// Reads the name for both kinds of feature, then chooses the symbol. Only ANNOTA looks at the
// subcategory; other classes get symbol 10. Position, colour and font are settled later by
// POINT_ePlaceAnnotation, which needs the text and symbol set here.
ERRORCODE pl_DrawAnnotation(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, GBITMAPINFO* psBitmap,
                            PL_PIVOT* psHotSpot, const PL_POINT_INPUT* psIn, char* pcText)
{
    ULONG name = 0;
    ERRORCODE e = plu_eResourceId(psMap, psFeature, OBJNAM, &name);
    POINT_vText(psIn->psTexts, name, pcText);
    if (psFeature->sFeatureRecordInfo.ucS57Type != ANNOTA) {
        POINT_vPoint(psBitmap, psHotSpot, 10, psIn);
        return e;
    }
    SINT subcat = ABSENT;
    if (e == PL_OK)
        e = plu_eEnum(psMap, psFeature, SUBCAT, &subcat, ABSENT);
    // Indexed by subcategory less one: 1 gives 40, 2 gives 39, 3 gives 35 and 5 gives 6.
    // Subcategory 4 is in range but has no symbol, hence the extra test for a negative entry.
    static constexpr SINT BY_SUBCAT[5] = {40, 39, 35, -1, 6};
    if (psIn->ulAnnotationCategory == 208 && subcat >= 1 && subcat <= 5 && BY_SUBCAT[subcat - 1] >= 0)
        POINT_vPoint(psBitmap, psHotSpot, BY_SUBCAT[subcat - 1], psIn);
    else
        POINT_vNone(psBitmap, psHotSpot);
    return e;
}

// The symbol starts at -1, so an absent category or any presentation other than INT and US draws
// nothing. In INT, CTRPNT picks by category (2 gives 31) and has no symbol beyond 4, while the
// other classes get 8 whatever the category is.
ERRORCODE pl_DrawControlPoint(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, GBITMAPINFO* psBitmap,
                              PL_PIVOT* psHotSpot, const PL_POINT_INPUT* psIn)
{
    SINT cat = ABSENT;
    const ERRORCODE e = plu_eEnum(psMap, psFeature, CATCTR, &cat, ABSENT);
    SINT symbol = -1;
    if (cat != ABSENT) {
        if (psIn->Presentation == PL_TOGGLE_INT) {
            if (psFeature->sFeatureRecordInfo.ucS57Type == CTRPNT) {
                static constexpr SINT BY_CAT[4] = {45, 31, 17, 1};
                if (cat >= 1 && cat <= 4)
                    symbol = BY_CAT[cat - 1];
            } else {
                symbol = 8;
            }
        } else if (psIn->Presentation == PL_TOGGLE_US) {
            symbol = 8;
        }
    }
    POINT_vPoint(psBitmap, psHotSpot, symbol, psIn);
    return e;
}

// Reads four attributes, then lets the class decide which of them count. US uses one symbol for
// all classes, and a presentation that is neither US nor INT draws none, but the attributes are
// read first in each case, so the returned status does not depend on the presentation.
ERRORCODE pl_DrawLandmark(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, GBITMAPINFO* psBitmap,
                          PL_PIVOT* psHotSpot, const PL_POINT_INPUT* psIn)
{
    SINT functn = ABSENT, catlmk = ABSENT, catpra = ABSENT, catsil = ABSENT;
    ERRORCODE e = plu_eFirstOfList(psMap, psFeature, FUNCTN, &functn, ABSENT);
    // Each read runs only if the one before gave PL_OK. After a failure the rest keep ABSENT, a
    // symbol is still chosen from what is known, and the first bad status is returned.
    if (e == PL_OK)
        e = plu_eFirstOfList(psMap, psFeature, CATLMK, &catlmk, ABSENT);
    if (e == PL_OK)
        e = plu_eEnum(psMap, psFeature, CATPRA, &catpra, ABSENT);
    if (e == PL_OK)
        e = plu_eEnum(psMap, psFeature, CATSIL, &catsil, ABSENT);
    if (psIn->Presentation == PL_TOGGLE_US) {
        POINT_vPoint(psBitmap, psHotSpot, 21, psIn);
        return e;
    }
    if (psIn->Presentation != PL_TOGGLE_INT) {
        POINT_vNone(psBitmap, psHotSpot);
        return e;
    }
    const bool dwelling = functn == 20 || functn == 21;
    const bool worship = functn >= 29 && functn <= 31;
    // The general symbol, kept for classes the switch does not name.
    SINT symbol = 21;
    switch (psFeature->sFeatureRecordInfo.ucS57Type) {
    case BUISGL:
        symbol = dwelling ? 4 : (functn >= 22 && functn <= 25) ? 42 : (functn == 26 || functn == 27) ? 28
                              : functn == 35                       ? 43
                                                                   : 2;
        break;
    case FORSTC:
        symbol = 15;
        break;
    case LNDMRK:
        switch (catlmk) {
        // This symbol comes from the navaid slot with a hot spot of its own. It must return here,
        // since POINT_vPoint below would overwrite both with a point-slot symbol.
        case 1:
            *psBitmap = {Icon_Table_Navaids_Slot, 152, 1, 1};
            *psHotSpot = {8, 19};
            return e;
        case 2: symbol = 7; break;
        case 3: symbol = 5; break;
        case 4: symbol = 11; break;
        case 5: symbol = 14; break;
        case 6: symbol = 13; break;
        case 7: symbol = worship ? 29 : 30; break;
        case 9:
        case 10:
        case 12:
        case 13: symbol = 25; break;
        case 15: symbol = dwelling ? 4 : 21; break;
        // For example functn 20 gives 4, functn 30 gives 46 and anything else, absent included,
        // gives 47.
        case 17: symbol = dwelling ? 4 : worship ? 46 : 47; break;
        case 18: symbol = 51; break;
        case 19: symbol = 50; break;
        case 20: symbol = dwelling ? 4 : (functn == 26 || functn == 27) ? 28 : 21; break;
        default: symbol = 21; break;
        }
        break;
    case PRDARE:
        symbol = (catpra == 1 || catpra == 2) ? 24 : catpra == 5 ? 13 : catpra == 8 ? 43 : catpra == 9 ? 50 : 41;
        break;
    case SILTNK:
        symbol = catsil == 2 ? 44 : catsil == 3 ? 47 : catsil == 4 ? 48 : 43;
        break;
    default:
        break;
    }
    POINT_vPoint(psBitmap, psHotSpot, symbol, psIn);
    return e;
}

// Returns string literals of at most two characters, never null, so the result can be copied
// straight into the text buffer. Codes without an abbreviation give "", which later means that no
// text is printed.
const char* pl_ProcessNatureofSeabed(SINT iNatsur)
{
    switch (iNatsur) {
    case 1: return "M";
    case 2: return "Cy";
    case 3: return "Si";
    case 4: return "S";
    case 5: return "St";
    case 6: return "G";
    case 7: return "P";
    case 8: return "Cb";
    case 9:
    case 11:
    case 18: return "R";
    case 14: return "Co";
    case 17: return "Sh";
    default: return "";
    }
}

// Gives either a text or a symbol, not both. SBDARE prints the abbreviation of its first listed
// value only, so a list of 4 then 1 prints "S"; other classes with a list get symbol 37. WEDKLP
// prints "Wd" when the list is empty.
ERRORCODE pl_DrawNatureofSeabed(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, GBITMAPINFO* psBitmap,
                                PL_PIVOT* psHotSpot, const PL_POINT_INPUT* psIn, char* pcText)
{
    PL_LIST_VALUES natsur;
    const ERRORCODE e = plu_eList(psMap, psFeature, NATSUR, &natsur, true);
    const UCHAR cls = psFeature->sFeatureRecordInfo.ucS57Type;
    POINT_vNone(psBitmap, psHotSpot);
    pcText[0] = 0;
    if (natsur.n > 0) {
        if (cls == SBDARE)
            strcpy(pcText, pl_ProcessNatureofSeabed(natsur.v[0]));
        else
            POINT_vPoint(psBitmap, psHotSpot, 37, psIn);
    } else if (cls == WEDKLP) {
        strcpy(pcText, "Wd");
    }
    return e;
}

// Returns two indexes, one for each navaid table; the caller picks by scale. The pair 134 and 138
// is set first and stands whenever the category is not 7, or the shape or the colour is not in the
// tables.
void pl_ProcessPortsBitmaps(SINT iCatmor, SINT iBoyshp, SINT iColour, UCHAR* pucSmall, UCHAR* pucLarge)
{
    *pucSmall = 134;
    *pucLarge = 138;
    if (iCatmor != 7)
        return;
    static constexpr SINT COLOURS[6] = {2, 3, 4, 6, 7, 8};
    // (small, large) by shape: 6, 7, 2; by colour in the order above.
    static constexpr UCHAR PAIRS[3][6][2] = {
        {{30, 34}, {27, 31}, {28, 32}, {29, 33}, {32, 36}, {31, 35}},
        {{134, 138}, {131, 135}, {132, 136}, {133, 137}, {136, 140}, {135, 139}},
        {{53, 57}, {50, 54}, {51, 55}, {52, 56}, {55, 59}, {54, 58}},
    };
    // For example shape 2 takes row 2, and colour 3 is the second entry of COLOURS, so the pair is
    // 50 and 54.
    const int shape = iBoyshp == 6 ? 0 : iBoyshp == 7 ? 1 : iBoyshp == 2 ? 2 : -1;
    if (shape < 0)
        return;
    for (int c = 0; c < 6; ++c) {
        if (COLOURS[c] == iColour) {
            *pucSmall = PAIRS[shape][c][0];
            *pucLarge = PAIRS[shape][c][1];
        }
    }
}

// Only a MORFAC in the INT presentation uses shape and colour. Everything else takes a fixed point
// symbol, or none when the presentation is neither INT nor US.
ERRORCODE pl_DrawPorts(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, GBITMAPINFO* psBitmap,
                       PL_PIVOT* psHotSpot, const PL_POINT_INPUT* psIn)
{
    SINT catmor = ABSENT, boyshp = ABSENT, colour = ABSENT;
    ERRORCODE e = plu_eEnum(psMap, psFeature, CATMOR, &catmor, ABSENT);
    if (e == PL_OK)
        e = plu_eEnum(psMap, psFeature, BOYSHP, &boyshp, ABSENT);
    if (e == PL_OK)
        e = plu_eFirstOfList(psMap, psFeature, COLOUR, &colour, ABSENT);
    const bool mooring = psFeature->sFeatureRecordInfo.ucS57Type == MORFAC;
    if (psIn->Presentation == PL_TOGGLE_US) {
        POINT_vPoint(psBitmap, psHotSpot, mooring ? 26 : 10, psIn);
    } else if (psIn->Presentation != PL_TOGGLE_INT) {
        POINT_vNone(psBitmap, psHotSpot);
    } else if (!mooring) {
        POINT_vPoint(psBitmap, psHotSpot, 10, psIn);
    } else {
        UCHAR small = 0, large = 0;
        pl_ProcessPortsBitmaps(catmor, boyshp, colour, &small, &large);
        // The two indexes belong to different tables, so the slot and the index have to be
        // switched together.
        if (psIn->bLargeScale)
            POINT_vSet(psBitmap, psHotSpot, Icon_Table_Navaids_Slot, large, FALSE);
        else
            POINT_vSet(psBitmap, psHotSpot, Icon_Table_SMNavaids_Slot, small, FALSE);
    }
    return e;
}

// In each case the large index is the small one plus one. Night has its own symbols for levels 3
// and 5 only: level 5 gives 4 and 5 by day, 10 and 11 at night. An absent or other level takes 1
// and 2 in both modes.
void pl_ProcessRockBitmaps(SINT iWatlev, BOOL bNight, UCHAR* pucSmall, UCHAR* pucLarge)
{
    switch (iWatlev) {
    case 3:
        *pucSmall = bNight ? 9 : 2;
        *pucLarge = bNight ? 10 : 3;
        break;
    case 4:
        *pucSmall = 3;
        *pucLarge = 4;
        break;
    case 5:
        *pucSmall = bNight ? 10 : 4;
        *pucLarge = bNight ? 11 : 5;
        break;
    default:
        *pucSmall = 1;
        *pucLarge = 2;
        break;
    }
}

ERRORCODE pl_DrawRocks(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, GBITMAPINFO* psBitmap,
                       PL_PIVOT* psHotSpot, const PL_POINT_INPUT* psIn)
{
    SINT watlev = ABSENT;
    const ERRORCODE e = plu_eEnum(psMap, psFeature, WATLEV, &watlev, ABSENT);
    UCHAR small = 0, large = 0;
    pl_ProcessRockBitmaps(watlev, POINT_bNight(psIn) ? TRUE : FALSE, &small, &large);
    POINT_vWro(psBitmap, psHotSpot, psIn, small, large);
    return e;
}

// Only SLCONS reads an attribute, and of its categories only 12 has a symbol. The other classes
// get symbol 27 without a read, so they cannot fail here.
ERRORCODE pl_DrawShoreline(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, GBITMAPINFO* psBitmap,
                           PL_PIVOT* psHotSpot, const PL_POINT_INPUT* psIn)
{
    if (psFeature->sFeatureRecordInfo.ucS57Type != SLCONS) {
        POINT_vPoint(psBitmap, psHotSpot, 27, psIn);
        return PL_OK;
    }
    SINT cat = ABSENT;
    const ERRORCODE e = plu_eEnum(psMap, psFeature, CATSLC, &cat, ABSENT);
    POINT_vPoint(psBitmap, psHotSpot, cat == 12 ? 34 : -1, psIn);
    return e;
}

// Returns the index for the small table; pl_DrawWrecks adds one for the large table, so both
// tables have to keep that offset. Only category 2 has a night symbol, and an absent category
// gives 5.
UCHAR pl_ProcessWreckBitmaps(SINT iCatwrk, BOOL bNight)
{
    if (iCatwrk == 2)
        return bNight ? 11 : 6;
    return iCatwrk == 5 ? 7 : 5;
}

ERRORCODE pl_DrawWrecks(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, GBITMAPINFO* psBitmap,
                        PL_PIVOT* psHotSpot, const PL_POINT_INPUT* psIn)
{
    const UCHAR cls = psFeature->sFeatureRecordInfo.ucS57Type;
    // Takes the large table and a fixed hot spot at every scale, by day and by night, and so
    // bypasses POINT_vWro.
    if (cls == POIWRK) {
        *psBitmap = {Icon_Table_WRO_Slot, 6, 1, 1};
        *psHotSpot = {9, 14};
        return PL_OK;
    }
    if (cls != WRECKS) {
        POINT_vNone(psBitmap, psHotSpot);
        return PL_OK;
    }
    SINT cat = ABSENT;
    const ERRORCODE e = plu_eEnum(psMap, psFeature, CATWRK, &cat, ABSENT);
    const UCHAR small = pl_ProcessWreckBitmaps(cat, POINT_bNight(psIn) ? TRUE : FALSE);
    POINT_vWro(psBitmap, psHotSpot, psIn, small, small + 1);
    return e;
}

// The symbol comes from orientation and traffic code for RDOCAL and is fixed at 25 for the other
// classes. The channel text is read before the classes part, so both kinds can carry it.
ERRORCODE plr_DrawTrackRoute(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, GBITMAPINFO* psBitmap,
                             PL_PIVOT* psHotSpot, const PL_POINT_INPUT* psIn, char* pcText)
{
    DOUBLE orient = 0.0;
    bool hasOrient = false;
    SINT trafic = ABSENT;
    ULONG channel = 0;
    ERRORCODE e = plu_eFloat(psMap, psFeature, ORIENT, &orient, &hasOrient);
    if (e == PL_OK)
        e = plu_eEnum(psMap, psFeature, TRAFIC, &trafic, ABSENT);
    if (e == PL_OK)
        e = plu_eResourceId(psMap, psFeature, COMCHA, &channel);
    POINT_vText(psIn->psTexts, channel, pcText);
    // A missing orientation counts as north for RDOCAL: with traffic 3 it gives symbol 1.
    // hasOrient still records that it was missing.
    if (!hasOrient)
        orient = 0.0;
    SINT symbol = 0;
    if (psFeature->sFeatureRecordInfo.ucS57Type != RDOCAL) {
        POINT_vSet(psBitmap, psHotSpot, Icon_Table_TrackRoute_Slot, 25, FALSE);
        // With neither orientation nor traffic the symbol stays 25, but its hot spot from the
        // table is replaced. This has to follow POINT_vSet, which writes the hot spot too.
        if (!hasOrient && trafic == ABSENT)
            *psHotSpot = {7, 19};
        return e;
    }
    // Keeps the sector arithmetic inside its block of symbols. An orientation outside 0 to 360,
    // with 360 itself excluded, draws nothing for traffic 3 and 4.
    const bool inside = orient >= 0.0 && orient < 360.0;
    // Traffic 3 has sixteen symbols, 1 to 16, one for each 22.5 degrees: 45 gives 3. Traffic 4
    // folds opposite directions together and uses 17 to 24: 225 becomes 45 and gives 19. Any other
    // traffic code keeps symbol 0.
    if (trafic == 3)
        symbol = inside ? 1 + (SINT)(orient / 22.5) : -1;
    else if (trafic == 4)
        symbol = inside ? 17 + (SINT)(std::fmod(orient, 180.0) / 22.5) : -1;
    POINT_vSet(psBitmap, psHotSpot, Icon_Table_TrackRoute_Slot, symbol, FALSE);
    return e;
}

// Turns the orientation, less the chart's rotation, into one of sixteen symbols. Without an
// orientation the result is 0 and the rotation is ignored. For example orientation 100 and
// rotation 30 leave 70; (70 + 11.25) / 22.5 is 3.6, so symbol 3.
UCHAR pl_PanoramicSymbol(BOOL bHasOrient, DOUBLE dOrient, DOUBLE dRotationRad)
{
    DOUBLE b = 0.0;
    if (bHasOrient) {
        // The rotation is cut to whole degrees before it is subtracted, so a fraction of a degree
        // does not change the symbol.
        const SINT rotation = (SINT)(dRotationRad * DEGREES_PER_RADIAN);
        if (rotation > 180)
            dOrient += 360.0;
        b = dOrient - rotation;
        // Brings a negative difference back into the circle: orientation 10 and rotation 90 give
        // -80, which becomes 280.
        if (b < 0.0)
            b = 360.0 - std::fabs(b);
        if (b >= 360.0)
            b = b - std::floor(b / 360.0) * 360.0;
        if (b == 360.0)
            b = 0.0;
    }
    // Written as a negated test so that a NaN also returns 0 here and never reaches the cast
    // below.
    if (!(b >= 22.5))
        return 0;
    // The modulo closes the circle: 350 gives 361.25 / 22.5, cut to 16, which becomes symbol 0
    // again.
    return (UCHAR)(((unsigned)((b + 11.25) * 0.044444444444444446)) % 16);
}

ERRORCODE pl_DrawPP(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, GBITMAPINFO* psBitmap,
                    PL_PIVOT* psHotSpot, const PL_POINT_INPUT* psIn)
{
    if (psFeature->sFeatureRecordInfo.ucS57Type != PANPHO) {
        POINT_vNone(psBitmap, psHotSpot);
        return PL_OK;
    }
    DOUBLE orient = 0.0;
    bool has = false;
    const ERRORCODE e = plu_eFloat(psMap, psFeature, ORIENT, &orient, &has);
    POINT_vSet(psBitmap, psHotSpot, Icon_Table_Panoromic_Slot,
               pl_PanoramicSymbol(has ? TRUE : FALSE, orient, psIn->dRotationRad), FALSE);
    return e;
}

ERRORCODE pl_DrawPortServices(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, GBITMAPINFO* psBitmap,
                              PL_PIVOT* psHotSpot, const PL_POINT_INPUT*)
{
    if (psFeature->sFeatureRecordInfo.ucS57Type != PSGIIO) {
        POINT_vNone(psBitmap, psHotSpot);
        return PL_OK;
    }
    SINT cat = ABSENT;
    const ERRORCODE e = plu_eEnum(psMap, psFeature, CATSER, &cat, ABSENT);
    // The range test guards the array, which starts at category 1: category 4 reads entry 3 and
    // gives 27. An absent category or one above 53 gives no symbol.
    POINT_vSet(psBitmap, psHotSpot, Icon_Table_PSGII_Slot, (cat >= 1 && cat <= 53) ? PSG_SYMBOL[cat - 1] : -1,
               FALSE);
    return e;
}

// Codes 0 to 11 are row * 3 + column; the column moves the pen left by none, half or all of the
// width, the row moves it vertically. Code 4 at (100, 50) with width 20, height 12 and descender 2
// is column 1, row 1: (90, 43). A code outside the range leaves the pen on the point.
POINT pl_JustifiedPen(SINT x, SINT y, SINT iJustification, SINT iWidth, SINT iHeight, SINT iDescender)
{
    if (iJustification < 0 || iJustification > 11)
        return {x, y};
    const SINT column = iJustification % 3;
    const SINT row = iJustification / 3;
    const SINT px = column == 0 ? x : column == 1 ? x - iWidth / 2 : x - iWidth;
    const SINT py = row == 0   ? y - iHeight
                    : row == 1 ? y - iDescender - (iHeight - iDescender) / 2
                    : row == 2 ? y
                               : y - iDescender;
    return {px, py};
}

namespace {

// Placement of an annotation by its display control for the current zoom.
ERRORCODE POINT_ePlaceAnnotation(const MAPCONTEXT2* m, FEATURECONTEXT2* f, const PL_POINT_INPUT* in, POINT at,
                                 PL_POINT_SYMBOL* out)
{
    ATTRIBUTEINFO2& a = plu_AttributeScratch();
    ERRORCODE e = PL_OK;
    bool control = false;
    ATTRIBUTEDSPCNT2 dc{};
    if (plu_bReadAttribute(m, f, DSPCNT, &a, &e) && a.ucAttributeType == CH2_ATTR_TYPE_DISPLAY_CONTROL) {
        // Counts levels down from the feature's highest zoom level. Only a negative scaling shifts
        // the index: maximum 5, scaling -1 and zoom 3 give entry 1.
        const SINT scaling = m->sChartView.iScaling;
        const SINT index =
            f->sFeatureRecordInfo.cMaxZoomLevel + (scaling < 0 ? scaling : 0) - m->sChartView.iZoomLevel;
        const SINT n = a.uAttributeValue.sDisplayControl.iNoInDisplayControl;
        // The index is held against the count stated in the record and against the size of the
        // array, since the count alone need not fit the array. If it fails, the annotation is
        // treated as having no display control.
        if (index >= 0 && index < n && index < CH2_DISPLAY_CONTROL_LEVELS) {
            control = true;
            dc = a.uAttributeValue.sDisplayControl.sForZoomLevel[index];
        }
    }
    // Without a display control these zeros stand: no offset, justification 0 and the normal font.
    SINT align = 0, justification = 0, hidden = 0, b = 0, size = 0, rotation = 0, ox = 0, oy = 0;
    if (control)
        (void)ch2_DecodeAttributeDisplayControl(&dc, &align, &justification, &hidden, &b, &size, &rotation, &ox,
                                                &oy);
    const SINT length = (SINT)strlen(out->acText);
    // Each character moves the symbol three pixels to the right. With the position at 100, no
    // offset, hot spot 5 and four characters, x is 100 - (5 + 9 - 12) = 98. The text must
    // therefore be in place before this runs.
    out->sSymbolCorner = {at.x + ox - (out->sHotSpot.x + 9 - 3 * length), at.y + oy - out->sHotSpot.y};
    const UCHAR symbol = out->sBitmap.ndx;
    const bool night = POINT_bNight(in);
    // Text with symbol 10 or no symbol follows the display mode. With symbol 40 the inks are
    // reversed, and with other symbols the text keeps the day ink in both modes.
    if (symbol == 10 || symbol == PL_NO_SYMBOL)
        out->TextColour = night ? INK_NIGHT : INK_DAY;
    else if (symbol == 40)
        out->TextColour = night ? INK_DAY : INK_NIGHT;
    else
        out->TextColour = INK_DAY;
    // An annotation without a usable display control prints no text, even when it has one; its
    // symbol is still placed.
    out->bPrintText = (control && hidden == 0 && length > 0) ? TRUE : FALSE;
    out->iFont = size == 1 ? PL_POINT_LARGE_FONT : PL_POINT_FONT;
    // Must follow the choice of iFont, whose metrics it uses. The width is the font width times
    // the number of characters.
    out->sTextPen = pl_JustifiedPen(at.x + ox, at.y + oy, justification, gr_GetFontWidth(out->iFont) * length,
                                    gr_GetFontHeight(out->iFont), gr_GetFontDescender(out->iFont));
    return e;
}

} // namespace

// Sets the output to defaults, lets the layer code choose symbol and text, then works out the
// positions. It draws nothing itself except what pl_DrawNavaids is asked to do, so one feature can
// be queried through plr_GetPointData by the same rules that draw it.
ERRORCODE plr_ProcessPointLayer(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, const PL_POINT_INPUT* psIn,
                                POINT at, PL_POINT_SYMBOL* psOut)
{
    GBITMAPINFO* b = &psOut->sBitmap;
    PL_PIVOT* h = &psOut->sHotSpot;
    char* text = psOut->acText;
    // Has to come first: most cases never touch the text, and bPrintText is later derived from its
    // first character.
    text[0] = 0;
    POINT_vNone(b, h);
    psOut->TextColour = INK_DAY;
    psOut->iFont = PL_POINT_FONT;
    const UCHAR cls = psFeature->sFeatureRecordInfo.ucS57Type;
    const PL_PRESENTATION pres = psIn->Presentation;
    ERRORCODE e = PL_OK;
    switch (psIn->ucLayerCode) {
    case PL_ANNOTATION_LAYER:
        e = pl_DrawAnnotation(psMap, psFeature, b, h, psIn, text);
        break;
    case 28:
        e = pl_DrawControlPoint(psMap, psFeature, b, h, psIn);
        break;
    case 32:
        POINT_vPoint(b, h, pres == PL_TOGGLE_INT ? (cls == PYLONS ? 17 : 9) : pres == PL_TOGGLE_US ? 9 : -1, psIn);
        break;
    case 48:
        POINT_vPoint(b, h, pres == PL_TOGGLE_INT ? (cls == MARCUL ? 23 : 16) : pres == PL_TOGGLE_US ? 16 : -1,
                     psIn);
        break;
    case 64:
        e = pl_DrawLandmark(psMap, psFeature, b, h, psIn);
        break;
    case PL_SEABED_LAYER:
        e = pl_DrawNatureofSeabed(psMap, psFeature, b, h, psIn, text);
        break;
    case PL_NAVAID_LAYER: {
        // The feature is handled as a group of its own: both records are cleared on every call, no
        // drawing context is passed and sectors are off. pltr_DrawPointLayer does not use this
        // case, because it must carry its records from one feature to the next.
        static thread_local NAVAID_GROUPDATA navaids;
        static thread_local LIGHT_GROUPDATA lights;
        pl_ClearNavaidGroupData(&navaids);
        pl_ClearLightGroupData(&lights);
        e = pl_DrawNavaids(psMap, psFeature, nullptr, b, h, at.x, at.y, psIn->dRotationRad, text, PL_TOGGLE_OFF,
                           pres, &navaids, &lights, FALSE);
        break;
    }
    case 92:
        POINT_vWro(b, h, psIn, POINT_bNight(psIn) ? 8 : 0, POINT_bNight(psIn) ? 9 : 0);
        break;
    case 104:
        e = pl_DrawPorts(psMap, psFeature, b, h, psIn);
        break;
    case 124:
        e = pl_DrawRocks(psMap, psFeature, b, h, psIn);
        break;
    case 128: {
        SINT s = -1;
        if (pres == PL_TOGGLE_INT)
            s = cls == CGUSTA ? 3 : cls == PILBOP ? 33 : cls == RSCSTA ? 36 : (cls == SISTAT || cls == SISTAW) ? 38 : 17;
        else if (pres == PL_TOGGLE_US)
            s = cls == PILBOP ? 33 : 38;
        POINT_vPoint(b, h, s, psIn);
        break;
    }
    case 136:
        e = pl_DrawShoreline(psMap, psFeature, b, h, psIn);
        break;
    case 148:
        e = plr_DrawTrackRoute(psMap, psFeature, b, h, psIn, text);
        break;
    case 176:
        e = pl_DrawWrecks(psMap, psFeature, b, h, psIn);
        break;
    case 184:
        e = pl_DrawPP(psMap, psFeature, b, h, psIn);
        break;
    case 188:
        e = pl_DrawPortServices(psMap, psFeature, b, h, psIn);
        break;
    default: {
        // A row with ulDraw 0 passes -1, so a layer code unknown to both the switch and the table
        // draws nothing.
        const PL_POINT_DRAW_ROW& row = PointDrawData[psIn->ucLayerCode >> 2];
        POINT_vPoint(b, h, row.ulDraw == 1 ? row.ucSymbol : -1, psIn);
        break;
    }
    }
    // Only hard errors stop the feature. A soft status from a reader is dropped here, and the
    // symbol chosen with default values is used.
    if (CH2_IsHardError(e))
        return e;
    // Annotations leave here because their corner, colour, font and pen come from the display
    // control; the lines below would overwrite them. The status of that attribute read is returned
    // as it is.
    if (psIn->ucLayerCode == PL_ANNOTATION_LAYER)
        return POINT_ePlaceAnnotation(psMap, psFeature, psIn, at, psOut);
    // Puts the symbol's hot spot, not its corner, on the feature's position.
    psOut->sSymbolCorner = {at.x - h->x, at.y - h->y};
    psOut->bPrintText = text[0] != 0 ? TRUE : FALSE;
    psOut->sTextPen = at;
    if (psIn->ucLayerCode == PL_SEABED_LAYER)
        psOut->TextColour = POINT_bNight(psIn) ? INK_NIGHT : INK_DAY;
    return PL_OK;
}

namespace {

// Gathers what stays the same for all features of a layer. The drawing loop calls it once, so the
// scale test behind bLargeScale is not repeated for each feature. Without rotation info the angle
// is 0.
PL_POINT_INPUT POINT_input(const MAPCONTEXT2* m, const LAYERCONTEXT2* l, const PLT_CONSTDBASE* c,
                           const RESOURCECONTEXT2* texts, BOOL objectInfo)
{
    PL_POINT_INPUT in{};
    in.ucLayerCode = l->sLayerInformation.ucLayerCode;
    in.ulAnnotationCategory = l->sLayerInformation.ulAddressOfSpatialDataRecordOrCategoryOfAnnotation;
    in.Presentation = c->PresentationType;
    in.DispMode = c->DispMode;
    in.dRotationRad = c->pRotateInfo != nullptr ? c->pRotateInfo->AngleRad : 0.0;
    in.bLargeScale = pl_bLargeScale(m, nullptr);
    in.bObjectInfo = objectInfo;
    in.psTexts = texts;
    return in;
}

} // namespace

// Works out symbol and text for a single feature without the drawing loop; bObjectInfo selects the
// other set of pivots for point-slot symbols.
ERRORCODE plr_GetPointData(const MAPCONTEXT2* psMap, const LAYERCONTEXT2* psLayer, FEATURECONTEXT2* psFeature,
                           const PLT_CONSTDBASE* psConst, const RESOURCECONTEXT2* psTexts, BOOL bObjectInfo,
                           POINT at, PL_POINT_SYMBOL* psOut)
{
    const PL_POINT_INPUT in = POINT_input(psMap, psLayer, psConst, psTexts, bObjectInfo);
    return plr_ProcessPointLayer(psMap, psFeature, &in, at, psOut);
}

namespace {

// Symbol and text of one feature as the rules placed them.
ERRORCODE POINT_eDraw(GR_CONTEXT* gc, const PL_POINT_SYMBOL& s)
{
    if (pl_bHasSymbol(s.sBitmap)) {
        (void)gr_SetAbsPenPos(gc, s.sSymbolCorner.x, s.sSymbolCorner.y);
        const ERRORCODE e = gr_PrintBitmapWithType(gc, s.sBitmap.type, s.sBitmap.ndx);
        if (GR_IsHardError(e))
            return e;
    }
    if (s.bPrintText) {
        ERRORCODE e = gr_SetFontType(gc, s.iFont);
        if (!GR_IsHardError(e)) {
            (void)gr_SetColor(gc, s.TextColour);
            (void)gr_SetAbsPenPos(gc, s.sTextPen.x, s.sTextPen.y);
            e = gr_PrintString(gc, s.acText);
        }
        if (GR_IsHardError(e))
            return e;
    }
    return PL_OK;
}

} // namespace

// Reads the layer's features one by one, filters them, rotates their positions and draws them.
// Once the loop is entered, errors leave by break and not by return, so that the ink and the
// transparency flag are put back at the end.
ERRORCODE pltr_DrawPointLayer(PLTK_WINDOWINFO* psWindow, const PLT_CONSTDBASE* psConst, MAPCONTEXT2* psMap,
                              LAYERCONTEXT2* psLayer, RESOURCECONTEXT2* psResource)
{
    // Kept for the whole layer: a navaid group runs over several features.
    static thread_local FEATURECONTEXT2 f;
    static thread_local NAVAID_GROUPDATA navaids;
    static thread_local LIGHT_GROUPDATA lights;
    static thread_local PL_POINT_SYMBOL symbol;
    GR_CONTEXT* gc = psWindow->ptrGC;
    const UCHAR code = psLayer->sLayerInformation.ucLayerCode;
    const bool night = psConst->DispMode == PL_DISPMODE_NIGHT;
    if (code == PL_SOUNDINGS_LAYER || code == PL_ANNOTATION_LAYER || code == PL_SEABED_LAYER)
        (void)gr_SetColor(gc, night ? INK_NIGHT : INK_DAY);
    (void)gr_SetGMode(gc, GR_MODE_REPLACE);
    // Saved before gr_SetTranspAttr changes the transparency, and restored after the loop.
    const SINT transparent = gc->transpflag;
    (void)gr_SetTranspAttr(gc, 1, TRANSPARENT_PIXEL);
    // The records outlive the call. A layer that was stopped or failed in the middle of a group
    // would otherwise leave its members to this one.
    pl_ClearNavaidGroupData(&navaids);
    pl_ClearLightGroupData(&lights);

    const PL_POINT_INPUT in = POINT_input(psMap, psLayer, psConst, psResource, FALSE);
    const SINT chartUnit = sdg_ChartUnitIndex(psLayer->ucUnitOfMeasure);
    const SINT displayUnit = sdg_DisplayUnitIndex(psConst->DepthUnit);
    const SINT filter = pl_FeatureFilter(psMap);

    ERRORCODE result = PL_OK;
    for (U32 n = 1;; ++n) {
        ERRORCODE e = ch2_GetFeature(psMap, psLayer, &f, filter);
        if (e == CH2_NO_MORE_FEATURES)
            break;
        if (CH2_IsHardError(e)) {
            result = e;
            break;
        }
        // A soft status skips this feature alone. The loop still counts it in n.
        if (e != CH2_OK)
            continue;
        BOOL show = TRUE;
        // At full detail the per-feature filter is not asked, and only soundings can then be
        // switched off, as a whole layer.
        if (psConst->ChartDetail != PL_DETAILED) {
            e = pl_ProcessUserChartDetail(psMap, &f, code, psConst->ChartDetail, psWindow, &show);
            if (CH2_IsHardError(e)) {
                result = e;
                break;
            }
        } else if (code == PL_SOUNDINGS_LAYER) {
            show = psWindow->pltGroupOn[0];
        }
        if (show) {
            POINT at = {f.sFeatureRecordInfo.lxViewCoordinates, f.sFeatureRecordInfo.lyViewCoordinates};
            e = plr_RotatePointOnChartArea(psWindow, &at, TRUE, &at);
            if (e != PL_OK) {
                result = e;
                break;
            }
            // Soundings have no symbol: the value is converted to the display unit and printed as
            // digits. Passing -1 for the tenths tells the printer to leave them out.
            if (code == PL_SOUNDINGS_LAYER) {
                SINT whole = 0, tenths = 0;
                UCHAR flags = 0;
                (void)ConvertSpotSoundings(f.sFeatureRecordInfo.fValue, chartUnit, displayUnit, &whole, &tenths,
                                           &flags);
                (void)gr_SetColor(gc, night ? INK_NIGHT : INK_DAY);
                PrintSpotSoundings(psWindow, at.x, at.y, (flags & SDG_DRYING) ? TRUE : FALSE, whole,
                                   (flags & SDG_NO_TENTHS) ? -1 : tenths);
            } else {
                // Here the group records last from feature to feature and the real context is
                // passed, so the sectors can be drawn after a group's last member. The text is
                // cleared and bPrintText set to FALSE, so only the symbol is drawn by POINT_eDraw.
                if (code == PL_NAVAID_LAYER) {
                    symbol.acText[0] = 0;
                    e = pl_DrawNavaids(psMap, &f, gc, &symbol.sBitmap, &symbol.sHotSpot, at.x, at.y, in.dRotationRad,
                                       symbol.acText, psConst->LightSectorsOn, psConst->PresentationType, &navaids,
                                       &lights, FALSE);
                    symbol.sSymbolCorner = {at.x - symbol.sHotSpot.x, at.y - symbol.sHotSpot.y};
                    symbol.bPrintText = FALSE;
                } else {
                    e = plr_ProcessPointLayer(psMap, &f, &in, at, &symbol);
                }
                // From here any status but PL_OK ends the layer, whereas a soft status from
                // reading the feature only skipped it.
                if (e == PL_OK)
                    e = POINT_eDraw(gc, symbol);
                if (e != PL_OK) {
                    result = e;
                    break;
                }
            }
        }
        // Hidden features count too, so a long run of them cannot keep the loop from noticing a
        // stop. What is already drawn stays, and the caller gets PL_STOPPED.
        if (n % PL_CHECKPOINT_EVERY == 0 && pl_bCheckpoint(psWindow)) {
            result = PL_STOPPED;
            break;
        }
    }
    (void)gr_SetColor(gc, INK_DAY);
    gc->transpflag = transparent;
    return result;
}
