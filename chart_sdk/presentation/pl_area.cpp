// Area presentation (see the header).
//
// A feature's style starts from the table row of its layer code (one border
// line and one fill at most), is changed by the rule of its layer code and
// class, and is finished by what is left: fill and border (2), border only
// (3), fill only (4) or nothing (1). Appended fills beyond the tenth are
// dropped: the first ten stay.
#include "chart_sdk/presentation/pl_area.h"

#include "chart_sdk/engine/ch2attr.h"
#include "chart_sdk/engine/ch2layer.h"
#include "chart_sdk/engine/ch2vect.h"
#include "chart_sdk/graphics/u_poly.h"
#include "chart_sdk/presentation/pl_classes.h"
#include "chart_sdk/presentation/pl_layer.h"
#include "chart_sdk/presentation/pl_rot.h"
#include "chart_sdk/presentation/pl_util.h"

#include <cstring>

namespace {

using namespace pl;

// Marks v as a direct colour, so one WL_COLOR field can hold either a small number such as 13 or a
// full value such as RGB(0x9F20).
constexpr WL_COLOR RGB(U32 v)
{
    return GR_DIRECT_COLOUR | v;
}

// Same leading fields as an entry of BorderData; AREA_vBorder supplies the fourth one as 0.
struct BorderRow {
    WL_COLOR colour;
    UCHAR type;
    UCHAR width;
};
struct FillRow {
    WL_COLOR colour;
    PTTRNTYPE type;
    PTTRNTABLENDX index;
};
// border and fill are row numbers in AREA_BORDERS and AREA_FILLS, so they must be tested for -1
// before use. style serves for skipping whole layers early; the style of a feature is worked out
// again in pl_ProcessAreaData.
struct DrawRow {
    SINT style;
    SINT border; // -1 none
    SINT fill;
};

// AREA_DRAW refers to these rows by position, so a new row belongs at the end; inserting one in
// the middle would shift the border of every later layer.
constexpr BorderRow AREA_BORDERS[20] = {
    {13, 0, 1}, {10, 4, 1}, {9, 255, 1}, {0, 4, 1}, {9, 4, 1}, {0, 2, 1}, {0, 2, 1}, {0, 4, 1}, {0, 4, 1}, {9, 4, 1},
    {0, 2, 1},  {13, 4, 1}, {13, 4, 1},  {13, 0, 1}, {0, 4, 1}, {0, 4, 1}, {9, 4, 1}, {0, 4, 1}, {13, 4, 1}, {0, 0, 1},
};

// Also addressed by position from AREA_DRAW, with the fields in the order AREA_vAppend takes them.
constexpr FillRow AREA_FILLS[17] = {
    {13, 5, 0},   {0, 1, 99},  {7, 1, 99},  {15, 1, 99}, {13, 1, 0},  {13, 1, 0},           {15, 1, 99},
    {3, 1, 99},   {8, 1, 0},   {13, 1, 99}, {13, 1, 0},  {8, 1, 99},  {8, 1, 99},           {8, 1, 99},
    {RGB(0x9F20), 1, 99}, {12, 1, 99}, {15, 1, 99},
};

// Rows 0-63 by layer code >> 2; a code is one byte, so no other row is met.
constexpr DrawRow AREA_DRAW[64] = {
    {1, -1, -1}, {1, -1, -1}, {3, 0, -1},  {2, 1, 0},   {1, -1, -1}, {4, -1, 1},  {3, 2, -1},  {1, -1, -1},
    {4, -1, 2},  {4, -1, 3},  {4, -1, 4},  {4, -1, 5},  {3, 3, -1},  {1, -1, -1}, {2, 19, 6},  {4, -1, 7},
    {4, -1, 8},  {4, -1, 9},  {4, -1, 10}, {1, -1, -1}, {3, 4, -1},  {3, 5, -1},  {1, -1, -1}, {3, 6, -1},
    {3, 7, -1},  {3, 8, -1},  {4, -1, 11}, {1, -1, -1}, {1, -1, -1}, {3, 9, -1},  {1, -1, -1}, {3, 10, -1},
    {3, 11, -1}, {4, -1, 12}, {4, -1, 13}, {1, -1, -1}, {3, 12, -1}, {3, 13, -1}, {1, -1, -1}, {2, 14, 16},
    {3, 15, -1}, {4, -1, 14}, {3, 16, -1}, {4, -1, 15}, {3, 17, -1}, {3, 18, -1}, {1, -1, -1}, {1, -1, -1},
    {1, -1, -1}, {1, -1, -1}, {1, -1, -1}, {1, -1, -1}, {1, -1, -1}, {1, -1, -1}, {1, -1, -1}, {1, -1, -1},
    {1, -1, -1}, {1, -1, -1}, {1, -1, -1}, {1, -1, -1}, {1, -1, -1}, {1, -1, -1}, {1, -1, -1}, {1, -1, -1},
};

// Code 38 falls on draw row 38 >> 2 = 9, which has no border and uses fill row 3, so its table
// colour is 15.
constexpr UCHAR DEPTH_LAYER = 38;

// Adds a fill on top of those already listed. The order counts, because AREA_eFill paints from
// entry 0 upwards and later patterns cover earlier ones. A full list is no error: the call does
// nothing and the caller isn't told.
void AREA_vAppend(AREA_LAYER_DATA* d, WL_COLOR colour, PTTRNTYPE type, PTTRNTABLENDX index)
{
    if (d->NumOfAreas >= PL_MAX_STYLES)
        return;
    d->AreaData[d->NumOfAreas++] = {colour, type, index};
}

// Replaces the fills instead of adding to them: the count goes to zero first, so the fill from the
// table row is lost. Use AREA_vAppend where that fill must stay underneath.
void AREA_vFills(AREA_LAYER_DATA* d, std::initializer_list<AREA_DATA> fills)
{
    d->NumOfAreas = 0;
    for (const AREA_DATA& a : fills)
        AREA_vAppend(d, a.AreaColor, a.AreaPttrnType, a.AreaPttrnNdx);
}

// Overwrites entry 0 and sets the count to one, so a second call replaces the first border rather
// than adding another.
void AREA_vBorder(AREA_LAYER_DATA* d, WL_COLOR colour, UCHAR type, UCHAR width)
{
    d->NumOfLines = 1;
    d->BorderData[0] = {colour, type, width, 0};
}

// True when the list is exactly one value out of `ones`, or exactly the two
// values of `pair` in either order.
bool AREA_bOneOf(const PL_LIST_VALUES& l, std::initializer_list<UCHAR> ones, std::initializer_list<UCHAR> pair = {})
{
    // A single value is checked against `ones` only, so a value that occurs just in `pair` does
    // not match on its own.
    if (l.n == 1) {
        for (UCHAR v : ones)
            if (l.v[0] == v)
                return true;
        return false;
    }
    // With the pair {2, 12}, both 2,12 and 12,2 match, while 2,2 does not. Without a pair, a
    // two-value list fails, as do empty lists and lists of three or more.
    if (l.n == 2 && pair.size() == 2) {
        const UCHAR a = *pair.begin();
        const UCHAR b = *(pair.begin() + 1);
        return (l.v[0] == a && l.v[1] == b) || (l.v[0] == b && l.v[1] == a);
    }
    return false;
}

// Safety shading of one depth-layer feature: its fill colour, or the table
// colour when the fill is to be dropped.
ERRORCODE AREA_eSafetyColour(const PL_AREA_STYLE_INPUT* in, WL_COLOR tableColour, WL_COLOR* out)
{
    const SLONG L = in->slLimitLower;
    const SLONG U = in->slLimitUpper;
    // CH2_NO_DEPTH or anything above it stands for a missing limit.
    const bool hasL = L < CH2_NO_DEPTH;
    const bool hasU = U < CH2_NO_DEPTH;
    // Tested before the contour setting, so an area whose upper limit is zero or less gets colour
    // 2 even when safety shading is off.
    if (U <= 0) {
        *out = 2;
        return PL_OK;
    }
    // A contour of 0 turns the shading off. Handing back the table colour makes the depth case in
    // pl_ProcessAreaData drop the fill.
    if (in->ucSafetyContour == 0) {
        *out = tableColour;
        return PL_OK;
    }
    if (!hasL) {
        *out = 6;
        return PL_OK;
    }
    // The conversion works in place on this local copy, so the contour in the input stays as it
    // was for the next feature.
    SINT s = in->ucSafetyContour;
    const ERRORCODE e = pl_ConvertDepthValue(&s, in->ucUnitOfMeasure, in->DepthUnit);
    if (e != PL_OK)
        return e;
    // The limits are compared with ten times the converted contour, and the product is formed in
    // 64 bits so that it can't overflow. With a converted contour of 5 the limit is 50: limits 50
    // to 100 give the table colour, 20 to 50 give 14, 20 to 40 give 6.
    const S64 limit = 10 * (S64)s;
    // The order of the tests matters: a lower limit of 0 gives 6 before the upper limit is looked
    // at, so 0 to 100 against a limit of 50 is 6 and not 14.
    if (L >= limit)
        *out = tableColour;
    else if (L == 0 || !hasU)
        *out = 6;
    else if (U >= limit)
        *out = 14;
    else
        *out = 6;
    return PL_OK;
}

// Compares a text resource with two spellings, over its full length. Mixed case doesn't match, and
// a null context or a failed lookup counts as no match rather than as an error.
bool AREA_bTextIs(const RESOURCECONTEXT2* rc, ULONG id, const char* upper, const char* lower)
{
    if (rc == nullptr)
        return false;
    char text[64];
    // Goes in as the size of the buffer and is used afterwards as the length of the text, so the
    // comparison needs no terminator in `text`.
    UINT16 length = sizeof text;
    if (ch2_GetResourceText((unsigned)id, rc, text, &length) != CH2_OK)
        return false;
    for (const char* want : {upper, lower})
        if (strlen(want) == length && memcmp(text, want, length) == 0)
            return true;
    return false;
}

} // namespace

// Gives the fill colour of the table row, before any class rule. Code 62 falls on row 15 and fill
// row 7, so the result is 3. The low two bits of the code play no part. A row without fill gives
// 0, which is also a real colour in AREA_FILLS, so the result alone can't tell the two apart.
WL_COLOR plt_GetAreaLayerColor(UCHAR ucLayerCode)
{
    const DrawRow& r = AREA_DRAW[ucLayerCode >> 2];
    return r.fill >= 0 ? AREA_FILLS[r.fill].colour : 0;
}

// A JRSDTN of 2 swaps the table style for a crossed border without fill. For other values, or when
// j keeps its -1, the table style stays.
ERRORCODE pl_ProcessFeatureAdmare(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, AREA_LAYER_DATA* psData)
{
    SINT j = -1;
    const ERRORCODE e = plu_eEnum(psMap, psFeature, JRSDTN, &j);
    if (j == 2) {
        psData->NumOfAreas = 0;
        AREA_vBorder(psData, 0, PL_LINE_CROSS, 1);
    }
    return e;
}

// Appends one pattern for each listed value it knows, in list order, on top of the fills already
// there: 7 then 1 adds (9, 5, 5) and then (13, 5, 3). Unknown values add nothing and a repeated
// value adds its pattern again.
ERRORCODE pl_ProcessRestrnAttr(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, AREA_LAYER_DATA* psData)
{
    PL_LIST_VALUES l;
    const ERRORCODE e = plu_eList(psMap, psFeature, RESTRN, &l, true);
    for (SINT i = 0; i < l.n; ++i) {
        switch (l.v[i]) {
        case 1:
            AREA_vAppend(psData, 13, 5, 3);
            break;
        case 3:
            AREA_vAppend(psData, 13, 5, 6);
            break;
        case 7:
            AREA_vAppend(psData, 9, 5, 5);
            break;
        case 11:
            AREA_vAppend(psData, 13, 5, 4);
            break;
        default:
            break;
        }
    }
    return e;
}

// Works as pl_ProcessRestrnAttr does, but on CATACH. It runs after that method, so its patterns
// lie on top and are the first to be lost when the list is full.
ERRORCODE pl_ProcessAnchorageObj(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, AREA_LAYER_DATA* psData)
{
    PL_LIST_VALUES l;
    const ERRORCODE e = plu_eList(psMap, psFeature, CATACH, &l, true);
    for (SINT i = 0; i < l.n; ++i) {
        switch (l.v[i]) {
        case 1:
            AREA_vAppend(psData, 13, 5, 0);
            break;
        case 4:
            AREA_vAppend(psData, 13, 5, 7);
            break;
        case 5:
            AREA_vAppend(psData, 13, 5, 1);
            break;
        case 6:
            AREA_vAppend(psData, 13, 5, 2);
            break;
        default:
            break;
        }
    }
    return e;
}

// Appends CATMPA patterns after those of pl_ProcessRestrnAttr; the depth of the list is shared
// between both.
ERRORCODE pl_ProcessMilitaryObj(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, AREA_LAYER_DATA* psData)
{
    PL_LIST_VALUES l;
    const ERRORCODE e = plu_eList(psMap, psFeature, CATMPA, &l, true);
    for (SINT i = 0; i < l.n; ++i) {
        switch (l.v[i]) {
        case 3:
            AREA_vAppend(psData, 13, 5, 11);
            break;
        case 4:
            AREA_vAppend(psData, 13, 5, 7);
            break;
        case 5:
            AREA_vAppend(psData, 13, 5, 8);
            break;
        default:
            break;
        }
    }
    return e;
}

// Adds the RESTRN patterns first and the CATREA patterns above them. A hard error in the first
// step ends the work; a softer status from it is replaced by the status of the second step.
ERRORCODE pl_ProcessResareFeature(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, AREA_LAYER_DATA* psData)
{
    ERRORCODE e = pl_ProcessRestrnAttr(psMap, psFeature, psData);
    if (CH2_IsHardError(e))
        return e;
    PL_LIST_VALUES l;
    e = plu_eList(psMap, psFeature, CATREA, &l, true);
    for (SINT i = 0; i < l.n; ++i) {
        switch (l.v[i]) {
        // These six values share one pattern, so a feature listing two of them gets it twice and
        // uses up two places.
        case 4:
        case 5:
        case 6:
        case 7:
        case 22:
        case 23:
            AREA_vAppend(psData, 13, 5, 9);
            break;
        case 14:
            AREA_vAppend(psData, 13, 5, 8);
            break;
        case 9:
            AREA_vAppend(psData, 13, 5, 7);
            break;
        default:
            break;
        }
    }
    return e;
}

// A CATBUA of 11 leaves one solid fill and no border; other values keep the table style.
ERRORCODE pl_ProcessFeatureBuaare(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, AREA_LAYER_DATA* psData)
{
    SINT c = -1;
    const ERRORCODE e = plu_eEnum(psMap, psFeature, CATBUA, &c);
    if (c == 11) {
        psData->NumOfLines = 0;
        AREA_vFills(psData, {{10, 1, PL_SOLID_FILL}});
    }
    return e;
}

// Layer code 50 starts with a border only. A CATFIF of 2 sets both a border and a fill, which
// turns the final style into fill and border.
ERRORCODE pl_ProcessFeatureFshfac(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, AREA_LAYER_DATA* psData)
{
    SINT c = -1;
    const ERRORCODE e = plu_eEnum(psMap, psFeature, CATFIF, &c);
    if (c == 2) {
        AREA_vBorder(psData, 0, 4, 1);
        AREA_vFills(psData, {{0, 3, 0}});
    }
    return e;
}

// The table row of code 58 has a border and a fill. For status 5 both go, and a solid fill with a
// pattern painted over it takes their place.
ERRORCODE pl_ProcessFeatureLakare(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, AREA_LAYER_DATA* psData)
{
    SINT s = -1;
    const ERRORCODE e = plu_eFirstOfList(psMap, psFeature, STATUS, &s);
    if (s == 5) {
        psData->NumOfLines = 0;
        AREA_vFills(psData, {{RGB(0x001F), 1, PL_SOLID_FILL}, {15, 5, 12}});
    }
    return e;
}

// The CATLND list must match as a whole: 2, 12 or both together count, but 2 with 8 matches no
// branch and keeps the table fill. In the fill lists the solid colour stands first, since it would
// hide patterns drawn before it.
ERRORCODE pl_ProcessFeatureLndrgn(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, AREA_LAYER_DATA* psData)
{
    PL_LIST_VALUES l;
    ERRORCODE e = plu_eList(psMap, psFeature, CATLND, &l, false);
    if (CH2_IsHardError(e))
        return e;
    if (AREA_bOneOf(l, {2, 12}, {2, 12})) {
        AREA_vFills(psData, {{RGB(0x07FF), 1, PL_SOLID_FILL}, {RGB(0x8430), 5, 13}, {RGB(0x001F), 5, 14}});
    } else if (AREA_bOneOf(l, {8})) {
        AREA_vFills(psData, {{RGB(0x07FF), 1, PL_SOLID_FILL},
                             {RGB(0x8400), 5, 15},
                             {RGB(0x8410), 5, 16},
                             {RGB(0x001F), 5, 17}});
    } else if (AREA_bOneOf(l, {9})) {
        // Value 9 also needs the vegetation. A CATVEG other than 74 or 75 keeps the table fill,
        // and the status returned is then that of this second lookup.
        SINT veg = -1;
        e = plu_eFirstOfList(psMap, psFeature, CATVEG, &veg);
        if (veg == 74)
            AREA_vFills(psData, {{RGB(0xD7EE), 1, PL_SOLID_FILL},
                                 {RGB(0x0C66), 5, 21},
                                 {RGB(0xEFE6), 5, 22},
                                 {RGB(0x8400), 5, 23}});
        else if (veg == 75)
            AREA_vFills(psData, {{RGB(0xEFB8), 1, PL_SOLID_FILL}, {RGB(0x8198), 5, 24}, {RGB(0xAD02), 5, 25}});
    } else if (AREA_bOneOf(l, {11})) {
        psData->NumOfAreas = 0;
        AREA_vBorder(psData, RGB(0x2380), 0, 5);
        // Returns here because the code after the chain removes borders, and this is the one case
        // that consists of a border alone.
        return e;
    } else if (AREA_bOneOf(l, {18})) {
        AREA_vFills(psData, {{RGB(0xC618), 1, PL_SOLID_FILL}, {0, 5, 19}, {15, 5, 20}});
    } else if (AREA_bOneOf(l, {20})) {
        AREA_vFills(psData, {{RGB(0xDEE0), 1, PL_SOLID_FILL}, {RGB(0x8400), 5, 18}});
    } else if (AREA_bOneOf(l, {21})) {
        AREA_vFills(psData, {{15, 1, PL_SOLID_FILL}, {RGB(0xCE79), 4, 2}});
    }
    psData->NumOfLines = 0;
    return e;
}

// Matches the CATVEG list as a whole, as pl_ProcessFeatureLndrgn does with CATLND. Values 4, 6 and
// 20 share a style when alone, but of the pairs only 4 with 20 counts. A list that matches
// nothing, such as 1 with 4, keeps the table fill. The border is removed in every case.
ERRORCODE pl_ProcessFeatureVegatn(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, AREA_LAYER_DATA* psData)
{
    PL_LIST_VALUES l;
    const ERRORCODE e = plu_eList(psMap, psFeature, CATVEG, &l, false);
    if (AREA_bOneOf(l, {1, 2}, {1, 2}))
        AREA_vFills(psData, {{RGB(0xA7EE), 1, PL_SOLID_FILL}});
    else if (AREA_bOneOf(l, {4, 6, 20}, {4, 20}))
        AREA_vFills(psData, {{RGB(0xD7EE), 1, PL_SOLID_FILL}, {RGB(0x4E80), 5, 26}, {RGB(0x8400), 5, 27}});
    else if (AREA_bOneOf(l, {5, 14, 15}, {5, 15}))
        AREA_vFills(psData, {{RGB(0x65C0), 1, PL_SOLID_FILL}, {RGB(0x0400), 5, 28}, {RGB(0x8400), 5, 29}});
    else if (AREA_bOneOf(l, {7, 21}, {7, 21}))
        AREA_vFills(psData, {{15, 1, PL_SOLID_FILL}, {RGB(0x6DC8), 4, 0}});
    else if (AREA_bOneOf(l, {10}))
        AREA_vFills(psData, {{RGB(0xEF70), 1, PL_SOLID_FILL}, {RGB(0x7C10), 5, 30}, {RGB(0xEC70), 5, 31}});
    else if (AREA_bOneOf(l, {11}))
        AREA_vFills(psData, {{RGB(0x07FF), 1, PL_SOLID_FILL}, {RGB(0x8400), 5, 32}, {RGB(0x001F), 5, 33}});
    else if (AREA_bOneOf(l, {12}))
        AREA_vFills(psData, {{RGB(0x2380), 1, PL_SOLID_FILL}});
    psData->NumOfLines = 0;
    return e;
}

// Each NATSUR value handled here is tied to one of two display switches: 6 and 98 to the creek
// beds, 1, 4 and 9 to the nature of seabed. The switch decides whether the fills appear; the value
// decides the colour of the middle one.
ERRORCODE pl_ProcessFeatureSbdare(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, AREA_LAYER_DATA* psData)
{
    SINT n = -1;
    const ERRORCODE e = plu_eFirstOfList(psMap, psFeature, NATSUR, &n);
    const bool creek = pl_AreCreekBedsOn() != FALSE;
    const bool nature = pl_IsNatureOfSeabedOn() != FALSE;
    WL_COLOR second = 0;
    bool fill = false;
    if (n == 1) {
        fill = nature;
        second = 10;
    } else if (n == 4) {
        fill = nature;
        second = 11;
    } else if (n == 6 || n == 98) {
        fill = creek;
        second = 9;
    } else if (n == 9) {
        fill = nature;
        second = RGB(0x8400);
    } else {
        // The table's dotted outline, with the nature of seabed only.
        psData->NumOfAreas = 0;
        if (!nature)
            psData->NumOfLines = 0;
        return e;
    }
    // Handled values lose the outline even when their switch is off. With n = 6 and creek beds
    // off, neither line nor fill is left and the feature isn't drawn.
    psData->NumOfLines = 0;
    // The three fills go together: the first and third are the same for each value, and only
    // `second` varies.
    if (fill)
        AREA_vFills(psData, {{11, 1, 9}, {second, 1, 10}, {15, 1, 11}});
    else
        psData->NumOfAreas = 0;
    return e;
}

// Needs a CATOBS of 6 and an INFORM text that matches one of two phrases. If any step fails, the
// table style stays. A null psTexts also ends that way, because AREA_bTextIs then finds no match.
ERRORCODE pl_ProcessFeatureObstrn(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, AREA_LAYER_DATA* psData,
                                  const RESOURCECONTEXT2* psTexts)
{
    SINT c = -1;
    ERRORCODE e = plu_eEnum(psMap, psFeature, CATOBS, &c);
    if (c != 6)
        return e;
    ATTRIBUTEINFO2& a = plu_AttributeScratch();
    // The attribute type is checked before the value is read, since ulResourceId has a meaning
    // only for a resource attribute.
    if (!plu_bReadAttribute(psMap, psFeature, INFORM, &a, &e) || a.ucAttributeType != CH2_ATTR_TYPE_RESOURCE)
        return e;
    const ULONG id = a.uAttributeValue.ulResourceId;
    PTTRNTABLENDX index = 0;
    if (AREA_bTextIs(psTexts, id, "SUBMERGED TIMBER", "submerged timber"))
        index = 2;
    else if (AREA_bTextIs(psTexts, id, "FLOODED TIMBER", "flooded timber"))
        index = 1;
    else
        return e;
    AREA_vBorder(psData, 0, 2, 1);
    AREA_vFills(psData, {{0, 3, index}});
    return e;
}

// The table row of code 162 has a border only. A CATICE of 5 replaces it with a solid fill and a
// pattern above it, without a border.
ERRORCODE pl_ProcessFeatureIceare(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, AREA_LAYER_DATA* psData)
{
    SINT c = -1;
    const ERRORCODE e = plu_eEnum(psMap, psFeature, CATICE, &c);
    if (c == 5) {
        psData->NumOfLines = 0;
        AREA_vFills(psData, {{15, 1, PL_SOLID_FILL}, {RGB(0x155F), 4, 1}});
    }
    return e;
}

// Serves several classes of one layer. RAPIDS and DAMCON are styled by class alone, RIVERS only
// when its status is 5, with the same fills as a lake of that status. Other classes keep the table
// style.
ERRORCODE pl_ProcessFeatureRivers(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, AREA_LAYER_DATA* psData)
{
    const UCHAR cls = psFeature->sFeatureRecordInfo.ucS57Type;
    if (cls == RAPIDS) {
        psData->NumOfLines = 0;
        AREA_vFills(psData, {{RGB(0x001F), 1, PL_SOLID_FILL}, {0, 5, 12}});
        return PL_OK;
    }
    if (cls == DAMCON) {
        AREA_vBorder(psData, 0, 0, 1);
        AREA_vFills(psData, {{8, 1, PL_SOLID_FILL}});
        return PL_OK;
    }
    if (cls != RIVERS)
        return PL_OK;
    SINT s = -1;
    const ERRORCODE e = plu_eFirstOfList(psMap, psFeature, STATUS, &s);
    if (s == 5) {
        psData->NumOfLines = 0;
        AREA_vFills(psData, {{RGB(0x001F), 1, PL_SOLID_FILL}, {15, 5, 12}});
    }
    return e;
}

// Builds the complete style of one feature in psOut. The counts are reset first, so the caller can
// reuse one structure. The class rules change only the lines, the fills and their counts;
// DrawStyle is derived from the counts at the end. Only hard errors and a failed depth conversion
// are returned; softer statuses end as PL_OK. After an error psOut may be half changed.
ERRORCODE pl_ProcessAreaData(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, const PL_AREA_STYLE_INPUT* psIn,
                             AREA_LAYER_DATA* psOut)
{
    const UCHAR code = psIn->ucLayerCode;
    const DrawRow& row = AREA_DRAW[code >> 2];
    AREA_LAYER_DATA* d = psOut;
    d->NumOfLines = 0;
    d->NumOfAreas = 0;
    d->DrawStyle = row.style;
    if (row.border >= 0)
        AREA_vBorder(d, AREA_BORDERS[row.border].colour, AREA_BORDERS[row.border].type, AREA_BORDERS[row.border].width);
    if (row.fill >= 0)
        AREA_vAppend(d, AREA_FILLS[row.fill].colour, AREA_FILLS[row.fill].type, AREA_FILLS[row.fill].index);

    const UCHAR cls = psFeature->sFeatureRecordInfo.ucS57Type;
    ERRORCODE e = PL_OK;
    // Switches on the whole code although the table row ignores its low two bits: code 8 shares
    // row 2 with code 10 but has no rule here.
    switch (code) {
    case 10:
        if (cls == ADMARE)
            e = pl_ProcessFeatureAdmare(psMap, psFeature, d);
        break;
    case 14:
        // SPLARE replaces the table pattern before the restrictions are added. Other classes keep
        // it at the bottom and get the anchorage patterns as well.
        if (cls == SPLARE) {
            AREA_vFills(d, {{13, 5, 10}});
            e = pl_ProcessRestrnAttr(psMap, psFeature, d);
        } else {
            e = pl_ProcessRestrnAttr(psMap, psFeature, d);
            if (!CH2_IsHardError(e))
                e = pl_ProcessAnchorageObj(psMap, psFeature, d);
        }
        break;
    case 34:
        if (cls == BRIDGE) {
            AREA_vBorder(d, 0, 0, 1);
            AREA_vFills(d, {{plt_GetAreaLayerColor(62), 1, PL_SOLID_FILL}});
        } else if (cls == BUAARE) {
            e = pl_ProcessFeatureBuaare(psMap, psFeature, d);
        }
        break;
    case DEPTH_LAYER: {
        // This border is not drawn with the fill: pltr_DrawAreaLayer removes it and
        // pltr_DrawDrgArea draws it in a pass of its own.
        if (cls == DRGARE)
            AREA_vBorder(d, 0, 4, 1);
        const WL_COLOR table = d->NumOfAreas > 0 ? d->AreaData[0].AreaColor : 15;
        WL_COLOR colour = table;
        e = AREA_eSafetyColour(psIn, table, &colour);
        if (e != PL_OK)
            return e;
        if (d->NumOfAreas > 0) {
            d->AreaData[0].AreaColor = colour;
            // The table colour is the sign for no fill. A depth area at or beyond the safety limit
            // gets 15 back, equal to the table's 15, and loses its fill; a DRGARE still keeps its
            // border.
            if (colour == table)
                d->NumOfAreas = 0;
        }
        break;
    }
    case 50:
        if (cls == FSHFAC)
            e = pl_ProcessFeatureFshfac(psMap, psFeature, d);
        break;
    case 58:
        if (cls == LAKARE)
            e = pl_ProcessFeatureLakare(psMap, psFeature, d);
        break;
    case 62:
        if (cls == LNDRGN)
            e = pl_ProcessFeatureLndrgn(psMap, psFeature, d);
        break;
    case 82:
        d->NumOfAreas = 0;
        e = pl_ProcessRestrnAttr(psMap, psFeature, d);
        if (!CH2_IsHardError(e))
            e = pl_ProcessMilitaryObj(psMap, psFeature, d);
        break;
    case 86:
        // With the switch off, the outline from the table row stays as it is.
        if (cls == SBDARE && psIn->SeabedAreaOn != PL_TOGGLE_OFF)
            e = pl_ProcessFeatureSbdare(psMap, psFeature, d);
        break;
    case 94:
        if (cls == OBSTRN)
            e = pl_ProcessFeatureObstrn(psMap, psFeature, d, psIn->psTexts);
        break;
    case 106:
        if (cls == PONTON && d->NumOfAreas > 0)
            d->AreaData[0].AreaColor = plt_GetAreaLayerColor(62);
        break;
    case 118:
        if (cls == RESARE)
            e = pl_ProcessResareFeature(psMap, psFeature, d);
        break;
    case 150:
        if (cls == TSEZNE) {
            d->NumOfLines = 0;
            AREA_vFills(d, {{13, 1, 5}});
        }
        break;
    // Code 158 falls on row 39, whose fill has colour 15, so the fill goes and only the border is
    // left, whatever the class.
    case 158:
        if (d->NumOfAreas > 0 && d->AreaData[0].AreaColor == 15)
            d->NumOfAreas = 0;
        break;
    case 162:
        if (cls == ICEARE)
            e = pl_ProcessFeatureIceare(psMap, psFeature, d);
        break;
    case 166:
        if (cls == VEGATN)
            e = pl_ProcessFeatureVegatn(psMap, psFeature, d);
        break;
    case 174:
        e = pl_ProcessFeatureRivers(psMap, psFeature, d);
        break;
    default:
        break;
    }
    if (CH2_IsHardError(e))
        return e;

    // Derived from what is left, so a rule that empties a list needn't touch the style. A
    // border-only row that gained a pattern becomes fill and border here.
    if (d->NumOfLines > 0) {
        d->DrawStyle = d->NumOfAreas > 0 ? PL_AREA_FILL_AND_BORDER : PL_AREA_BORDER;
        // In night mode a border of colour 0 is drawn in 15. Fills keep their colours.
        if (psIn->DispMode == PL_DISPMODE_NIGHT)
            for (UCHAR i = 0; i < d->NumOfLines; ++i)
                if (d->BorderData[i].LineColor == 0)
                    d->BorderData[i].LineColor = 15;
    } else {
        d->DrawStyle = d->NumOfAreas > 0 ? PL_AREA_FILL : PL_AREA_NOTHING;
    }
    return PL_OK;
}

namespace {

// One pass over a feature's chunks: each chunk of at least `minPoints`
// points, rotated into bitmap pixels, goes to fn(points, count, hidden).
// Polls the checkpoint every 64th chunk of the layer.
template <class Fn>
ERRORCODE AREA_eChunks(PLTK_WINDOWINFO* w, const PLT_CONSTDBASE* c, MAPCONTEXT2* m, LAYERCONTEXT2* l,
                       FEATURECONTEXT2* f, SINT* chunks, SINT minPoints, Fn fn)
{
    // Static to keep the large buffers off the stack, one set per thread. They are reused by each
    // pass, so fn must not start another AREA_eChunks, nor keep the points after it returns.
    static thread_local VECTORCONTEXT2 v;
    static thread_local MAPDATA2 buf;
    static thread_local POINT pts[CH2_MAX_BUFFER_POINTS];
    static const DOUBLE noAngle = 0.0;
    const DOUBLE* angle = c->pRotateInfo != nullptr ? &c->pRotateInfo->AngleRad : &noAngle;
    v = VECTORCONTEXT2{};
    // Set before each pass, because a feature with fill and border is read twice and the first
    // pass leaves the state at the end of the record.
    l->usCurrentState = LAYERSTATE_RETRIVED_FEATURE2;
    do {
        const ERRORCODE e = ch2_GetVector(m, l, f, &v, &buf);
        if (CH2_IsHardError(e))
            return e;
        // The counter belongs to the caller and runs on across features, so many small features
        // reach a poll as surely as one large one. Chunks too short to use are counted too.
        if ((++*chunks & 63) == 0 && pl_bCheckpoint(w))
            return PL_STOPPED;
        // iCount counts coordinates, two to a point: 10 values make 5 points.
        const SINT n = buf.iCount / 2;
        // In a do-while loop `continue` goes on to the condition, so a short last chunk still ends
        // the loop.
        if (n < minPoints)
            continue;
        for (SINT i = 0; i < n; ++i)
            pts[i] = {buf.iBuf[2 * i], buf.iBuf[2 * i + 1]};
        ERRORCODE r = plr_RotateVectorialData(w, angle, pts, n, TRUE);
        if (r != PL_OK)
            return r;
        r = fn(pts, n, v.bIsHiddenLine != FALSE);
        if (r != PL_OK)
            return r;
    } while (l->usCurrentState != LAYERSTATE_ENDOF_RECORD2);
    return PL_OK;
}

// Draws each visible chunk once per border line. A single point is enough here, and hidden chunks
// are left out.
ERRORCODE AREA_eBorders(PLTK_WINDOWINFO* w, const PLT_CONSTDBASE* c, MAPCONTEXT2* m, LAYERCONTEXT2* l,
                        FEATURECONTEXT2* f, SINT* chunks, const AREA_LAYER_DATA& d)
{
    GR_CONTEXT* gc = w->ptrGC;
    return AREA_eChunks(w, c, m, l, f, chunks, 1, [&](const POINT* p, SINT n, bool hidden) -> ERRORCODE {
        if (hidden)
            return PL_OK;
        for (UCHAR i = 0; i < d.NumOfLines; ++i) {
            (void)plr_PrepareWLForDrawingLines(&d.BorderData[i], gc);
            // The result is kept until the drawing context has been reset, so a failed draw
            // doesn't leave the line settings behind.
            const ERRORCODE e = plur_DrawPoints(gc, p, n);
            (void)plu_ResetWL(gc);
            if (e != PL_OK)
                return e;
        }
        return PL_OK;
    });
}

// Collects the outline in the polygon filler, processes it once and then paints it once per fill.
// Hidden chunks are passed on as well, since the outline would have gaps without them. The feature
// joins the inverse mask only after all its fills are drawn.
ERRORCODE AREA_eFill(PLTK_WINDOWINFO* w, const PLT_CONSTDBASE* c, MAPCONTEXT2* m, LAYERCONTEXT2* l,
                     FEATURECONTEXT2* f, SINT* chunks, const AREA_LAYER_DATA& d)
{
    GL_POLYFILL* pf = c->pPolyFillDescr;
    GR_CONTEXT* gc = w->ptrGC;
    ERRORCODE e = gr_PolyFillStart(pf, nullptr, 1);
    if (GR_IsHardError(e))
        return e;
    e = AREA_eChunks(w, c, m, l, f, chunks, 2, [pf](const POINT* p, SINT n, bool) -> ERRORCODE {
        static thread_local SINT xy[2 * CH2_MAX_BUFFER_POINTS];
        for (SINT i = 0; i < n; ++i) {
            xy[2 * i] = p[i].x;
            xy[2 * i + 1] = p[i].y;
        }
        const ERRORCODE r = U_POLY_eClipSegment(pf, xy, n);
        // AREA_eChunks stops at anything but PL_OK, so softer statuses of the clipper are turned
        // into PL_OK to keep the outline going.
        return GR_IsHardError(r) ? r : PL_OK;
    });
    if (e != PL_OK)
        return e;
    e = gr_PolyFillProcess(pf, w->pCheckpointFunction);
    if (GR_IsHardError(e))
        return e;
    // Entry 0 is painted first, which is why the class rules list the solid colour before the
    // patterns.
    for (UCHAR i = 0; i < d.NumOfAreas; ++i) {
        const AREA_DATA& a = d.AreaData[i];
        (void)plu_PrepareWLForDrawing(gc, GR_MODE_REPLACE, 1, a.AreaColor, a.AreaPttrnType, a.AreaPttrnNdx);
        e = gr_PolyFillDraw(pf, gc, a.AreaColor, w->pCheckpointFunction);
        (void)plu_ResetWL(gc);
        if (GR_IsHardError(e))
            return e;
    }
    return gr_PolyFillAddToInverseMask(pf);
}

void AREA_vInput(const PLT_CONSTDBASE* c, const LAYERCONTEXT2* l, const RESOURCECONTEXT2* texts,
                 PL_AREA_STYLE_INPUT* in)
{
    *in = PL_AREA_STYLE_INPUT{};
    in->ucLayerCode = l->sLayerInformation.ucLayerCode;
    in->slLimitLower = CH2_NO_DEPTH;
    in->slLimitUpper = CH2_NO_DEPTH;
    // Only the depth layer passes on its limits and unit; for the others both limits stay at
    // CH2_NO_DEPTH, meaning none.
    if (in->ucLayerCode == DEPTH_LAYER) {
        in->slLimitLower = l->sLayerInformation.slLimitLower;
        in->slLimitUpper = l->sLayerInformation.slLimitUpper;
        in->ucUnitOfMeasure = l->ucUnitOfMeasure;
    }
    in->ucSafetyContour = c->ucSafetyContour;
    in->DepthUnit = c->DepthUnit;
    in->DispMode = c->DispMode;
    in->SeabedAreaOn = c->PortogueseSeabedAreaOn;
    in->psTexts = texts;
}

} // namespace

// Draws one layer feature by feature: read, filter by chart detail, style, fill, then border, so
// that the border lies above its own fill. Hard errors and a stop from the checkpoint end the
// layer. pbDrgAreaFound tells the caller whether a styled DRGARE was met, whose border is still to
// be drawn by pltr_DrawDrgArea.
ERRORCODE pltr_DrawAreaLayer(PLTK_WINDOWINFO* psWindow, const PLT_CONSTDBASE* psConst, MAPCONTEXT2* psMap,
                             LAYERCONTEXT2* psLayer, BOOL* pbDrgAreaFound, const RESOURCECONTEXT2* psTexts)
{
    const UCHAR code = psLayer->sLayerInformation.ucLayerCode;
    // Decided from the table row alone, before any feature is read. pbDrgAreaFound is left
    // untouched in this case.
    if (AREA_DRAW[code >> 2].style == PL_AREA_NOTHING)
        return PL_OK;
    *pbDrgAreaFound = FALSE;
    PL_AREA_STYLE_INPUT in;
    AREA_vInput(psConst, psLayer, psTexts, &in);
    static thread_local FEATURECONTEXT2 f;
    static thread_local AREA_LAYER_DATA d;
    const SINT filter = pl_FeatureFilter(psMap);
    SINT chunks = 0;
    for (;;) {
        ERRORCODE e = ch2_GetFeature(psMap, psLayer, &f, filter);
        if (e == CH2_NO_MORE_FEATURES)
            return PL_OK;
        if (CH2_IsHardError(e))
            return e;
        // A status that is neither success nor a hard error costs just this feature, not the
        // layer.
        if (e != CH2_OK)
            continue;
        if (psConst->ChartDetail != PL_DETAILED) {
            BOOL show = TRUE;
            e = pl_ProcessUserChartDetail(psMap, &f, code, psConst->ChartDetail, psWindow, &show);
            if (CH2_IsHardError(e))
                return e;
            if (!show)
                continue;
        }
        e = pl_ProcessAreaData(psMap, &f, &in, &d);
        if (CH2_IsHardError(e))
            return e;
        if (d.DrawStyle == PL_AREA_NOTHING)
            continue;
        if (f.sFeatureRecordInfo.ucS57Type == pl::DRGARE) {
            *pbDrgAreaFound = TRUE;
            // Dredged areas are only filled here. One that has lost its fill has nothing to draw
            // in this pass.
            d.NumOfLines = 0;
            if (d.DrawStyle == PL_AREA_BORDER)
                continue;
            d.DrawStyle = PL_AREA_FILL;
        }
        if (d.DrawStyle == PL_AREA_FILL_AND_BORDER || d.DrawStyle == PL_AREA_FILL) {
            e = AREA_eFill(psWindow, psConst, psMap, psLayer, &f, &chunks, d);
            if (e != PL_OK)
                return e;
        }
        if (d.DrawStyle == PL_AREA_FILL_AND_BORDER || d.DrawStyle == PL_AREA_BORDER) {
            e = AREA_eBorders(psWindow, psConst, psMap, psLayer, &f, &chunks, d);
            if (e != PL_OK)
                return e;
        }
        // Reading the chunks has moved the layer state to the end of the record; this puts it back
        // before the next ch2_GetFeature.
        psLayer->usCurrentState = LAYERSTATE_RETRIVED_FEATURE2;
        if (pl_bCheckpoint(psWindow))
            return PL_STOPPED;
    }
}

// Handles one layer per call and draws only the borders of its DRGARE features.
// CH2_NO_MORE_FEATURES means the layer is finished, PL_OK that it was passed over, and
// CH2_NO_MORE_LAYERS, with pbNoLayer set, that none is left. pbNoLayer is never cleared here, so
// the caller must do that beforehand.
ERRORCODE pltr_DrawDrgArea(PLTK_WINDOWINFO* psWindow, MAPCONTEXT2* psMap, const PLT_CONSTDBASE* psConst, SINT bFirst,
                           BOOL* pbNoLayer)
{
    static thread_local LAYERCONTEXT2 l;
    static thread_local FEATURECONTEXT2 f;
    static thread_local AREA_LAYER_DATA d;
    l = LAYERCONTEXT2{};
    ERRORCODE e = ch2_GetLayer(psMap, &l, bFirst == 1 ? 1 : 0);
    if (CH2_IsHardError(e))
        return e;
    if (e != CH2_OK) {
        *pbNoLayer = TRUE;
        return CH2_NO_MORE_LAYERS;
    }
    // Only codes whose low two bits are 2 go on: 38 is 36 + 2 and passes, 36 does not.
    if ((l.sLayerInformation.ucLayerCode & 3) != 2)
        return PL_OK;
    PL_AREA_STYLE_INPUT in;
    // No texts are needed: they are read for OBSTRN alone, and this loop styles nothing but
    // DRGARE.
    AREA_vInput(psConst, &l, nullptr, &in);
    const SINT filter = pl_FeatureFilter(psMap);
    SINT chunks = 0;
    for (;;) {
        e = ch2_GetFeature(psMap, &l, &f, filter);
        if (e == CH2_NO_MORE_FEATURES)
            return CH2_NO_MORE_FEATURES;
        if (CH2_IsHardError(e))
            return e;
        if (e != CH2_OK || f.sFeatureRecordInfo.ucS57Type != pl::DRGARE)
            continue;
        e = pl_ProcessAreaData(psMap, &f, &in, &d);
        if (CH2_IsHardError(e))
            return e;
        // The style is the full one, fill included, but only its lines matter here.
        if (d.NumOfLines == 0)
            continue;
        e = AREA_eBorders(psWindow, psConst, psMap, &l, &f, &chunks, d);
        if (e != PL_OK)
            return e;
        l.usCurrentState = LAYERSTATE_RETRIVED_FEATURE2;
    }
}
