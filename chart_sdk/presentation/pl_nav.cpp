// Navaids and lights (see the header).
#include "chart_sdk/presentation/pl_nav.h"

#include "chart_sdk/engine/ch2attr.h"
#include "chart_sdk/graphics/gr_bitmap.h"
#include "chart_sdk/graphics/gr_context.h"
#include "chart_sdk/graphics/gr_line.h"
#include "chart_sdk/presentation/pl_classes.h"
#include "chart_sdk/presentation/pl_util.h"

#include <cmath>

using namespace pl;

namespace {

constexpr DOUBLE RADIANS_PER_DEGREE = 0.017453292522222223;
constexpr DOUBLE PI = 3.14159265358979323846;
constexpr UCHAR STRUCTURE = BOYSPP; // the structure class a light on a buoy or beacon gets
// Class 0 is in none of the ranges or cases NAV_bOnStructure accepts.
constexpr UCHAR NO_STRUCTURE = 0;

// Colour lists, first colour first.
struct Colours {
    // Points into the navaid record, without a copy, so a Colours must not outlive that record.
    const ULONG* v;
    SINT n;
    // Exact match of length and order: red, green is not green, red, and a third colour makes both
    // fail.
    bool is(std::initializer_list<ULONG> want) const
    {
        if ((SINT)want.size() != n)
            return false;
        SINT i = 0;
        for (ULONG w : want)
            if (v[i++] != w)
                return false;
        return true;
    }
    ULONG first() const { return n > 0 ? v[0] : PL_NAV_NONE; }
};

// The count is brought into 0 to PL_NAV_LIST, so indexes below n stay inside the array whatever
// the record holds.
Colours NAV_colours(const NAVAID_DATA* d)
{
    return {d->ulColour, d->iNoInList < 0 ? 0 : d->iNoInList > PL_NAV_LIST ? PL_NAV_LIST : d->iNoInList};
}

GBITMAPINFO NAV_symbol(BMAPTYPE slot, SINT index, PL_PIVOT* hot)
{
    // The index must fit a byte; one outside 0 to 255 becomes PL_NO_SYMBOL instead of wrapping
    // round to some other symbol.
    const GBITMAPINFO b = {slot, (UCHAR)(index < 0 || index > 255 ? PL_NO_SYMBOL : index), 1, 1};
    *hot = pl_HotSpot(b, FALSE);
    return b;
}

GBITMAPINFO NAV_navaid(SINT index, PL_PIVOT* hot)
{
    return NAV_symbol(Icon_Table_Navaids_Slot, index, hot);
}

// Icon_Table_Navaids L at large scale, Icon_Table_SMNavaids S otherwise.
GBITMAPINFO NAV_byScale(bool large, SINT l, SINT s, PL_PIVOT* hot)
{
    return large ? NAV_symbol(Icon_Table_Navaids_Slot, l, hot) : NAV_symbol(Icon_Table_SMNavaids_Slot, s, hot);
}

GBITMAPINFO NAV_none(PL_PIVOT* hot)
{
    *hot = {0, 0};
    return {Icon_Table_Navaids_Slot, PL_NO_SYMBOL, 1, 1};
}

bool NAV_bLarge(const MAPCONTEXT2* m)
{
    return pl_bLargeScale(m, nullptr) != FALSE;
}

// Red and green schemes of lateral marks: 1 red, 2 green, 0 neither.
int NAV_lateralScheme(const Colours& c)
{
    // The first colour decides the scheme, but only for these exact lists. The result is also used
    // directly as a symbol index for beacons, so 1 and 2 cannot be renumbered freely.
    if (c.is({PL_RED}) || c.is({PL_RED, PL_GREEN}) || c.is({PL_RED, PL_GREEN, PL_RED}))
        return 1;
    if (c.is({PL_GREEN}) || c.is({PL_GREEN, PL_RED}) || c.is({PL_GREEN, PL_RED, PL_GREEN}))
        return 2;
    return 0;
}

SINT NAV_specialPurposeBeacon(const Colours& c)
{
    // Several colours, or none, give the general symbol 4.
    if (c.n != 1)
        return 4;
    switch (c.first()) {
    case PL_YELLOW: return 3;
    case PL_GREY: return 6;
    case PL_BROWN:
    case PL_ORANGE: return 5;
    default: return 4;
    }
}

// Chooses a symbol by class, with colours, shape or category where they matter. Some classes have
// a symbol for each scale, others one symbol for both. NAV_presentation2 also ends here for
// classes it has no rule for.
GBITMAPINFO NAV_presentation1(const MAPCONTEXT2* m, UCHAR cls, const NAVAID_DATA* d, PL_PIVOT* hot)
{
    const bool large = NAV_bLarge(m);
    const Colours c = NAV_colours(d);
    switch (cls) {
    case BCNCAR:
        return NAV_byScale(large, 4, 4, hot);
    case BCNISD:
        return c.n >= 3 && c.v[0] == PL_BLACK && c.v[1] == PL_RED && c.v[2] == PL_BLACK ? NAV_byScale(large, 13, 13, hot)
                                                                                       : NAV_byScale(large, 4, 4, hot);
    case BCNLAT: {
        const int scheme = NAV_lateralScheme(c);
        // A list with no colour or more than three gets the general beacon; one to three colours
        // that fit no scheme get no symbol at all.
        const bool plain = c.n == 0 || c.n > 3;
        // The two buoyage systems give red and green different symbols: red is 19 under system 1
        // and 21 under system 2, green is 22 and 20. These do not depend on the scale.
        if (d->ulMarsys == 1 || d->ulMarsys == 2) {
            if (scheme == 1)
                return NAV_navaid(d->ulMarsys == 1 ? 19 : 21, hot);
            if (scheme == 2)
                return NAV_navaid(d->ulMarsys == 1 ? 22 : 20, hot);
            return plain ? NAV_navaid(4, hot) : NAV_none(hot);
        }
        if (scheme != 0)
            return NAV_byScale(large, scheme, scheme, hot);
        return plain ? NAV_byScale(large, 4, 4, hot) : NAV_none(hot);
    }
    case BCNSAW:
        return c.n >= 2 && ((c.v[0] == PL_RED && c.v[1] == PL_WHITE) || (c.v[0] == PL_WHITE && c.v[1] == PL_RED))
                   ? NAV_byScale(large, 14, 14, hot)
                   : NAV_byScale(large, 4, 4, hot);
    case BCNSPP: {
        const SINT s = NAV_specialPurposeBeacon(c);
        return NAV_byScale(large, s, s, hot);
    }
    case BOYCAR:
        return NAV_byScale(large, 81, 77, hot);
    case BOYINB:
        return NAV_navaid(c.is({PL_RED}) ? 142 : c.is({PL_GREEN}) ? 143 : 141, hot);
    case BOYISD:
        return NAV_navaid(147, hot);
    case BOYLAT: {
        // 141 is the general buoy; only an exact list replaces it, so white, or red with white,
        // keeps it.
        SINT s = 141;
        if (c.is({PL_RED}))
            s = 142;
        else if (c.is({PL_RED, PL_GREEN}))
            s = 149;
        else if (c.is({PL_RED, PL_GREEN, PL_RED}))
            s = 145;
        else if (c.is({PL_GREEN}))
            s = 143;
        else if (c.is({PL_GREEN, PL_RED}))
            s = 150;
        else if (c.is({PL_GREEN, PL_RED, PL_GREEN}))
            s = 146;
        return NAV_navaid(s, hot);
    }
    case BOYSAW:
        return NAV_navaid(148, hot);
    case BOYSPP:
        if (c.is({PL_YELLOW}))
            return NAV_navaid(144, hot);
        // Here only the first two colours are compared, so red, green and any third colour still
        // gives 149.
        return NAV_navaid(c.n >= 2 && c.v[0] == PL_RED && c.v[1] == PL_GREEN ? 149 : 141, hot);
    case DAYMAR:
        return NAV_navaid(d->ulTopshp == 24 ? 154 : d->ulTopshp == 25 ? 155 : 153, hot);
    case FOGSIG:
        return NAV_navaid(156, hot);
    case LITFLT:
        return NAV_byScale(large, 157, 138, hot);
    case LITVES:
        return NAV_byScale(large, 158, 139, hot);
    case RADLNE:
        return NAV_none(hot);
    case RADRFL:
        return NAV_navaid(159, hot);
    case RADSTA:
        if (d->ulCatras == 1)
            return NAV_navaid(151, hot);
        if (d->ulCatras == 2)
            return NAV_navaid(160, hot);
        return NAV_symbol(Icon_Table_Point_Slot, 10, hot);
    case RDOSTA:
        return NAV_navaid(160, hot);
    case RETRFL:
        return NAV_navaid(162, hot);
    case RTPBCN:
        return NAV_navaid(161, hot);
    case TOPMAR:
        // A topmark shape without a case gets no symbol, not a general one.
        switch (d->ulTopshp) {
        case 4: return NAV_byScale(large, 170, 147, hot);
        case 10: return NAV_byScale(large, 168, 145, hot);
        case 11: return NAV_byScale(large, 167, 144, hot);
        case 13: return NAV_byScale(large, 165, 142, hot);
        case 14: return NAV_byScale(large, 166, 143, hot);
        default: return NAV_none(hot);
        }
    default:
        // The general point symbol for a class without a rule.
        return NAV_symbol(Icon_Table_Point_Slot, 17, hot);
    }
}

// Presentation 2: buoy families of Icon_Table_SMNavaids, each member 4
// places further on in Icon_Table_Navaids.
constexpr SINT FAMILY_CONICAL = 56, FAMILY_CAN = 33, FAMILY_SPHERICAL = 90, FAMILY_PILLAR = 73, FAMILY_SPAR = 107,
               FAMILY_BARREL = 20, FAMILY_SUPER = 124;
// Offsets from a family's first symbol, where offset 0 is the plain symbol: a red can is 33 + 1 =
// 34 in the small table and 38 in the large one. NAV_presentation2Beacon also uses the cardinal
// offsets directly as beacon symbols, so renumbering them would change both.
constexpr SINT M_RED = 1, M_GREEN = 2, M_YELLOW = 3, M_BLACK = 4, M_BROWN = 5, M_GREY = 6, M_RGR = 7, M_GRG = 8,
               M_NORTH = 9, M_SOUTH = 10, M_EAST = 11, M_WEST = 12, M_ISOLATED = 13, M_SAFE = 14, M_RG = 15,
               M_GR = 16;
// Negative because 0 already means the plain symbol of a family.
constexpr SINT NO_MEMBER = -1;

SINT NAV_family(ULONG boyshp)
{
    switch (boyshp) {
    case 1: return FAMILY_CONICAL;
    case 2: return FAMILY_CAN;
    case 3: return FAMILY_SPHERICAL;
    case 4: return FAMILY_PILLAR;
    case 6: return FAMILY_BARREL;
    case 7: return FAMILY_SUPER;
    default: return FAMILY_SPAR; // spar, ice buoys and other shapes
    }
}

bool NAV_bShortFamily(SINT family)
{
    // These two families have single-colour members only, offsets 1 to 6. In the barrel family,
    // offsets 7 to 12 are the mooring variants, so a larger member offset would pick one of those.
    return family == FAMILY_BARREL || family == FAMILY_SUPER;
}

SINT NAV_singleMember(ULONG colour)
{
    // Brown and orange share a symbol; a colour without one, such as white, yields NO_MEMBER.
    switch (colour) {
    case PL_RED: return M_RED;
    case PL_GREEN: return M_GREEN;
    case PL_YELLOW: return M_YELLOW;
    case PL_BLACK: return M_BLACK;
    case PL_BROWN:
    case PL_ORANGE: return M_BROWN;
    case PL_GREY: return M_GREY;
    default: return NO_MEMBER;
    }
}

// The member a colour list stands for, whatever the class.
SINT NAV_member(const Colours& c)
{
    if (c.n == 1)
        return NAV_singleMember(c.v[0]);
    if (c.is({PL_RED, PL_GREEN, PL_RED}))
        return M_RGR;
    if (c.is({PL_GREEN, PL_RED, PL_GREEN}))
        return M_GRG;
    // Order carries the meaning for the cardinal marks: black, yellow is north, while yellow,
    // black is south.
    if (c.is({PL_BLACK, PL_YELLOW}))
        return M_NORTH;
    if (c.is({PL_YELLOW, PL_BLACK}))
        return M_SOUTH;
    if (c.is({PL_BLACK, PL_YELLOW, PL_BLACK}))
        return M_EAST;
    if (c.is({PL_YELLOW, PL_BLACK, PL_YELLOW}))
        return M_WEST;
    if (c.is({PL_BLACK, PL_RED, PL_BLACK}))
        return M_ISOLATED;
    // Red and white are accepted in either order.
    if (c.is({PL_RED, PL_WHITE}) || c.is({PL_WHITE, PL_RED}))
        return M_SAFE;
    if (c.is({PL_RED, PL_GREEN}))
        return M_RG;
    if (c.is({PL_GREEN, PL_RED}))
        return M_GR;
    return NO_MEMBER;
}

bool NAV_bHasMember(SINT family, SINT member)
{
    // Every family has the plain symbol, so member 0 passes; NO_MEMBER does not.
    return member >= 0 && (!NAV_bShortFamily(family) || member <= M_GREY);
}

GBITMAPINFO NAV_buoy(bool large, SINT family, SINT member, PL_PIVOT* hot)
{
    // A member the family lacks falls back to the plain symbol. North on a pillar is 73 + 9 = 82,
    // or 86 at large scale; north on a barrel becomes 20, or 24.
    const SINT s = family + (NAV_bHasMember(family, member) ? member : 0);
    return NAV_byScale(large, s + 4, s, hot);
}

SINT NAV_cardinalMember(ULONG catcam)
{
    // The category runs north, east, south, west but the members run north, south, east, west, so
    // it cannot simply be added to M_NORTH.
    switch (catcam) {
    case 1: return M_NORTH;
    case 2: return M_EAST;
    case 3: return M_SOUTH;
    case 4: return M_WEST;
    default: return NO_MEMBER;
    }
}

bool NAV_bCardinal(SINT member)
{
    // Relies on the four cardinal members being consecutive, 9 to 12.
    return member >= M_NORTH && member <= M_WEST;
}

bool NAV_bBeacon(UCHAR cls)
{
    return cls >= BCNCAR && cls <= BCNSPP;
}

GBITMAPINFO NAV_presentation2Beacon(bool large, UCHAR cls, const NAVAID_DATA* d, PL_PIVOT* hot)
{
    const Colours c = NAV_colours(d);
    const SINT member = NAV_member(c);
    SINT s = 4;
    // Without colours the beacon's shape picks the symbol, whatever its class; with colours the
    // class does and the shape is ignored.
    if (c.n == 0) {
        switch (d->ulBcnshp) {
        case 1: s = 18; break;
        case 3: s = large ? 23 : 19; break;
        case 4: s = 17; break;
        case 6: s = large ? 152 : 137; break;
        default: s = 4; break;
        }
        return NAV_byScale(large, s, s, hot);
    }
    switch (cls) {
    case BCNCAR:
        // The member number is itself the symbol index here: north is symbol 9 in both tables.
        s = NAV_bCardinal(member) ? member : 4;
        break;
    case BCNISD:
        s = 13;
        break;
    case BCNLAT:
        // Only red and green lists count for a lateral beacon; a cardinal or other list gives the
        // general symbol 4.
        s = member == M_RED     ? 1
            : member == M_GREEN ? 2
            : member == M_RG    ? 15
            : member == M_GR    ? 16
            : member == M_RGR   ? 7
            : member == M_GRG   ? 8
                                : 4;
        break;
    case BCNSAW:
        s = 14;
        break;
    default:
        s = NAV_specialPurposeBeacon(c);
        break;
    }
    return NAV_byScale(large, s, s, hot);
}

GBITMAPINFO NAV_presentation2Topmark(bool large, const NAVAID_DATA* d, PL_PIVOT* hot)
{
    // Only the first colour is looked at; other colours than the ones tested take the shape's last
    // alternative.
    const ULONG c = d->iNoInList > 0 ? d->ulColour[0] : PL_NAV_NONE;
    SINT s = NO_MEMBER, l = NO_MEMBER;
    switch (d->ulTopshp) {
    case 1: s = c == PL_RED ? 153 : c == PL_GREEN ? 154 : 140; break;
    case 2: s = 141; break;
    case 3: s = c == PL_RED ? 155 : 146; break;
    case 4: s = 147; break;
    case 5: s = c == PL_RED ? 151 : c == PL_GREEN ? 152 : 148; break;
    case 6: s = 149; break;
    case 7: s = 150; break;
    case 10: s = 145; break;
    case 11: s = 144; break;
    case 13: s = 142; break;
    case 14: s = 143; break;
    default: return NAV_none(hot);
    }
    // In the large table each topmark lies 23 places further on: a red shape 1 is 153 small and
    // 176 large. This differs from the 4 places of the buoys.
    l = s + 23;
    return NAV_byScale(large, l, s, hot);
}

// Beacons are settled apart. For the other classes the shape gives the symbol family and the
// colours the member within it, and each case decides what happens when shape, colours and
// category do not fit together.
GBITMAPINFO NAV_presentation2(const MAPCONTEXT2* m, UCHAR cls, const NAVAID_DATA* d, PL_PIVOT* hot)
{
    const bool large = NAV_bLarge(m);
    if (NAV_bBeacon(cls))
        return NAV_presentation2Beacon(large, cls, d, hot);
    const Colours c = NAV_colours(d);
    const SINT family = NAV_family(d->ulBoyshp);
    const SINT member = NAV_member(c);
    switch (cls) {
    case BOYSPP:
        // Several colours give the plain spar, whatever the recorded shape.
        if (c.n > 1)
            return NAV_byScale(large, FAMILY_SPAR + 4, FAMILY_SPAR, hot);
        return NAV_buoy(large, family, c.n == 1 ? NAV_singleMember(c.v[0]) : 0, hot);
    case BOYLAT:
        if (member == M_RED || member == M_GREEN || member == M_RGR || member == M_GRG || member == M_RG ||
            member == M_GR) {
            if (NAV_bHasMember(family, member))
                return NAV_buoy(large, family, member, hot);
            return NAV_buoy(large, family, 0, hot);
        }
        // Without colours the buoy keeps its own shape; with colours that are not lateral it
        // becomes a plain conical one.
        return NAV_buoy(large, c.n == 0 ? family : FAMILY_CONICAL, 0, hot);
    case BOYCAR: {
        const SINT wanted = NAV_cardinalMember(d->ulCatcam);
        // The buoy keeps its own shape only when category and colours agree: category 1 with
        // black, yellow on a spar is 107 + 9 = 116 small, 120 large. With category 2 the colours
        // win and a north pillar is drawn, 82 small or 86 large.
        if (wanted != NO_MEMBER && wanted == member && NAV_bHasMember(family, member))
            return NAV_buoy(large, family, member, hot);
        if (c.n > 0 && NAV_bCardinal(member))
            return NAV_buoy(large, FAMILY_PILLAR, member, hot);
        return NAV_buoy(large, FAMILY_PILLAR, 0, hot);
    }
    case BOYISD:
    case BOYSAW: {
        // The class wins over the colours: when they disagree, or the family lacks the member, a
        // pillar with the member of the class is drawn. Only a buoy without colours gets the plain
        // symbol of its shape.
        const SINT wanted = cls == BOYISD ? M_ISOLATED : M_SAFE;
        if (c.n == 0)
            return NAV_buoy(large, family, 0, hot);
        if (member == wanted && NAV_bHasMember(family, member))
            return NAV_buoy(large, family, member, hot);
        return NAV_buoy(large, FAMILY_PILLAR, wanted, hot);
    }
    case BOYINB: {
        if (c.n == 0)
            return NAV_buoy(large, family, 0, hot);
        const SINT single = c.n == 1 ? NAV_singleMember(c.v[0]) : NO_MEMBER;
        // Mooring variants follow the family's plain members: red, green,
        // yellow, black, brown or orange, grey.
        SINT base = FAMILY_SUPER + 7;
        // The variants start right after the family's last member, which is offset 6 for the
        // barrel and 16 for the can.
        if (family == FAMILY_BARREL)
            base = FAMILY_BARREL + 7;
        else if (family == FAMILY_CAN)
            base = FAMILY_CAN + 17;
        // Shapes without mooring variants, and lists that are not one known colour, share one
        // symbol.
        if (single == NO_MEMBER || (family != FAMILY_BARREL && family != FAMILY_CAN && family != FAMILY_SUPER))
            return NAV_byScale(large, 134 + 4, 134, hot);
        // Members count from 1, so red is the first variant: 27 for a barrel and 50 for a can, and
        // 4 more in the large table.
        const SINT s = base + single - 1;
        return NAV_byScale(large, s + 4, s, hot);
    }
    case TOPMAR:
        return NAV_presentation2Topmark(large, d, hot);
    default:
        return NAV_presentation1(m, cls, d, hot);
    }
}

bool NAV_bOnStructure(UCHAR cls)
{
    // The ranges depend on the beacon and buoy classes being numbered without gaps. STRUCTURE must
    // be accepted here, as NAV_structureOf passes it on for a light on one of them.
    return (cls >= BCNCAR && cls <= BCNSPP) || (cls >= BOYCAR && cls <= BOYSPP) || cls == DAYMAR || cls == LITFLT ||
           cls == LITVES || cls == LNDMRK || cls == BUISGL || cls == PILPNT || cls == SLCONS || cls == BRIDGE ||
           cls == MORFAC || cls == OFSPLF;
}

// 0 white and other colours, 1 red, 2 green, 3 yellow.
SINT NAV_lightColour(ULONG c)
{
    // Used as an offset from symbol 10 and as a row of four-row tables, so the result must stay
    // within 0 to 3.
    return c == PL_RED ? 1 : c == PL_GREEN ? 2 : c == PL_YELLOW ? 3 : 0;
}

// Looks through the navaids of the group gathered so far, so a light is recognised as standing on
// a structure only if that structure came before it.
UCHAR NAV_structureOf(const NAVAID_GROUPDATA* g, PL_PRESENTATION presentation)
{
    for (SINT i = 0; i <= g->iIndex && i < PL_GROUP_MEMBERS; ++i) {
        const UCHAR cls = g->ucObjtype[i];
        if (presentation == PL_TOGGLE_INT && ((cls >= BCNCAR && cls <= BCNSPP) || (cls >= BOYCAR && cls <= BOYSPP)))
            return STRUCTURE;
        if (presentation == PL_TOGGLE_US && cls >= BOYINB && cls <= BOYSPP)
            return STRUCTURE;
    }
    return NO_STRUCTURE;
}

void NAV_vList(const PL_LIST_VALUES& l, ULONG* out, SINT* count)
{
    // Unused places are filled with PL_NAV_NONE, so readers may look at the first entry without
    // checking the count.
    for (SINT i = 0; i < PL_NAV_LIST; ++i)
        out[i] = i < l.n ? l.v[i] : PL_NAV_NONE;
    if (count != nullptr)
        *count = l.n < PL_NAV_LIST ? l.n : PL_NAV_LIST;
}

// A sector limit: present when read, or when the reader knows the
// attribute but not its value.
ERRORCODE NAV_eSector(const MAPCONTEXT2* m, FEATURECONTEXT2* f, int code, DOUBLE* out, bool* present)
{
    ATTRIBUTEINFO2& a = plu_AttributeScratch();
    const ERRORCODE e = ch2_GetSpecificAttribute(m, f, &a, code);
    if (CH2_IsHardError(e))
        return e;
    // A limit whose value is unknown counts as present but leaves *out at PL_NO_SECTOR;
    // NAV_eDrawSectors then draws a full circle for that light.
    if (e == CH2_OK && a.ucAttributeType == CH2_ATTR_TYPE_FLOAT) {
        *out = a.uAttributeValue.fFloat;
        *present = true;
    } else if (e == CH2_VALUE_UNKNOWN || e == CH2_VALUE_NOT_AVAILABLE) {
        *present = true;
    }
    return PL_OK;
}

// Reads stop at the first result other than PL_OK. Fields after that point hold nothing of their
// own, so the caller must test the result before using the records.
ERRORCODE NAV_eReadLight(const MAPCONTEXT2* m, FEATURECONTEXT2* f, PL_TOGGLE sectors, LIGHT_DATA* d, SECTOR_DATA* s)
{
    PL_LIST_VALUES l;
    ERRORCODE e = plu_eList(m, f, COLOUR, &l, true);
    NAV_vList(l, d->ulColour, nullptr);
    if (e == PL_OK)
        e = plu_eList(m, f, CATLIT, &l, true);
    NAV_vList(l, d->ulCatlit, nullptr);
    if (e == PL_OK)
        e = plu_eList(m, f, LITVIS, &l, true);
    NAV_vList(l, d->ulLitvis, nullptr);
    bool present = false;
    d->fValnmr = 0.0;
    if (e == PL_OK)
        e = plu_eFloat(m, f, VALNMR, &d->fValnmr, &present);
    // A light without a range gets 0.0, which places it among the minor lights.
    if (!present)
        d->fValnmr = 0.0;
    // Set before any read, because the limits are read only when sectors are wanted. With the
    // toggle off, the light looks like one without sectors and gets an ordinary light symbol.
    s->fSectr1 = PL_NO_SECTOR;
    s->fSectr2 = PL_NO_SECTOR;
    s->bIsSectorPresent = FALSE;
    if (e == PL_OK && sectors == PL_TOGGLE_ON) {
        // Shared by both reads: one limit is enough to make it a sector light.
        bool any = false;
        e = NAV_eSector(m, f, SECTR1, &s->fSectr1, &any);
        if (e == PL_OK)
            e = NAV_eSector(m, f, SECTR2, &s->fSectr2, &any);
        s->bIsSectorPresent = any ? TRUE : FALSE;
    }
    return e;
}

ERRORCODE NAV_eReadNavaid(const MAPCONTEXT2* m, FEATURECONTEXT2* f, NAVAID_DATA* d)
{
    PL_LIST_VALUES l;
    ERRORCODE e = plu_eList(m, f, COLOUR, &l, true);
    NAV_vList(l, d->ulColour, &d->iNoInList);
    struct Field {
        int code;
        ULONG* out;
    };
    const Field fields[] = {{CATRAS, &d->ulCatras}, {TOPSHP, &d->ulTopshp}, {MARSYS, &d->ulMarsys},
                            {BOYSHP, &d->ulBoyshp}, {BCNSHP, &d->ulBcnshp}, {CATCAM, &d->ulCatcam}};
    for (const Field& x : fields) {
        // Starts as PL_NAV_NONE, so the fields after a failed read still get a defined value.
        SINT v = (SINT)PL_NAV_NONE;
        if (e == PL_OK)
            e = plu_eEnum(m, f, x.code, &v, (SINT)PL_NAV_NONE);
        *x.out = (ULONG)v;
    }
    return e;
}

bool NAV_bIn(DOUBLE a, DOUBLE b, DOUBLE d)
{
    // True when d is not strictly inside the sector running clockwise from a to b; the limits
    // themselves also give true. For 30 to 90, 60 gives false and 100 gives true. With a > b the
    // sector passes through 0: for 350 to 10, 0 gives false and 180 gives true.
    return a > b ? (b <= d && d <= a) : (d <= a || d >= b);
}

DOUBLE NAV_span(DOUBLE a, DOUBLE b)
{
    // The clockwise width in degrees: 350 to 10 gives 10 - 350 + 360 = 20. Equal limits give 0,
    // not 360.
    return b - a + (a > b ? 360.0 : 0.0);
}

bool NAV_bBothSet(const SECTOR_DATA& s)
{
    return s.fSectr1 != PL_NO_SECTOR && s.fSectr2 != PL_NO_SECTOR;
}

// Draws the sectors of all lights of a group around the one point x, y. A light without a sector
// is passed over but still keeps its index, as light and sector records are paired by it.
ERRORCODE NAV_eDrawSectors(GR_CONTEXT* gc, const LIGHT_GROUPDATA* lights, SINT x, SINT y, DOUBLE rotation)
{
    for (SINT i = 0; i <= lights->iIndex && i < PL_GROUP_MEMBERS; ++i) {
        const SECTOR_DATA& s = lights->sSectorData[i];
        if (!s.bIsSectorPresent)
            continue;
        const LIGHT_DATA& d = lights->sLightData[i];
        // Only the first visibility entry and the first colour decide the arc's look.
        const ULONG vis = d.ulLitvis[0];
        if (vis == 3 || vis == 7 || vis == 8) {
            (void)plu_PrepareWLForDrawing(gc, GR_MODE_REPLACE, 1, 8, 0, 2);
        } else {
            // Indexed by colour code minus 1: code 3 takes 9, and a code outside 1 to 6 takes 13.
            static constexpr WL_COLOR BY_COLOUR[6] = {11, 13, 9, 10, 13, 11};
            const ULONG c = d.ulColour[0];
            (void)plu_PrepareWLForDrawing(gc, GR_MODE_REPLACE, 2, c >= 1 && c <= 6 ? BY_COLOUR[c - 1] : 13, 0, 0);
        }
        ERRORCODE e = PL_OK;
        // Equal limits, or a missing one, mean light all round, drawn as two half circles with the
        // pen set at the light before each.
        if (s.fSectr1 == s.fSectr2 || !NAV_bBothSet(s)) {
            (void)gr_SetAbsPenPos(gc, x, y);
            e = gr_DrawArc(gc, 0, 0, 0.0, PI, PL_SECTOR_CIRCLE);
            if (!GR_IsHardError(e)) {
                (void)gr_SetAbsPenPos(gc, x, y);
                e = gr_DrawArc(gc, 0, 0, PI, 2.0 * PI, PL_SECTOR_CIRCLE);
            }
        } else {
            // Limits are bearings as seen from seaward, so the light shines the opposite way, and
            // bearings and drawing angles run in opposite senses; hence the negated limit and the
            // -90. Limits 30 and 90 become -120 and -180 degrees before the rotation is added.
            const DOUBLE first = rotation + (-90.0 - s.fSectr1) * RADIANS_PER_DEGREE;
            const DOUBLE second = rotation + (-90.0 - s.fSectr2) * RADIANS_PER_DEGREE;
            (void)gr_SetAbsPenPos(gc, x, y);
            // Because the negation reverses the order, the arc runs from the second limit to the
            // first. It must come before the beams, which set a line style of their own.
            e = gr_DrawArc(gc, 0, 0, second, first, pl_SectorRadius(lights, i));
            if (!GR_IsHardError(e))
                e = plr_DrawOrientedBeam(gc, x, y, first);
            if (!GR_IsHardError(e))
                e = plr_DrawOrientedBeam(gc, x, y, second);
        }
        (void)plu_ResetWL(gc);
        (void)gr_ResetPattern(gc);
        // Tested only after line style and pattern are put back, so an error does not leave them
        // set in the context.
        if (GR_IsHardError(e))
            return e;
    }
    return PL_OK;
}

} // namespace

// Returns the smaller radius when sector i overlaps a wider sector of the group, so that the two
// arcs do not lie on each other. With sectors 40 to 60 and 30 to 90, the first has width 20
// against 60 and moves inward; the wider one keeps the outer arc.
SINT pl_SectorRadius(const LIGHT_GROUPDATA* psLights, SINT i)
{
    const SECTOR_DATA& me = psLights->sSectorData[i];
    const DOUBLE s1 = me.fSectr1, s2 = me.fSectr2;
    SINT radius = PL_SECTOR_ARC;
    for (SINT j = 0; j <= psLights->iIndex && j < PL_GROUP_MEMBERS; ++j) {
        const SECTOR_DATA& other = psLights->sSectorData[j];
        if (!NAV_bBothSet(other))
            continue;
        const DOUBLE t1 = other.fSectr1, t2 = other.fSectr2;
        // c1 and c2 say that both limits of this sector lie outside the other, c3 and c4 the same
        // the other way round. Both directions are needed: a sector that encloses another has its
        // own limits outside it and would otherwise pass as separate. Sectors that only touch, 30
        // to 90 and 90 to 150, count as separate.
        const bool c1 = NAV_bIn(t1, t2, s1);
        const bool c2 = NAV_bIn(t1, t2, s2);
        const bool c3 = s1 <= s2 ? (s1 >= t1 || s2 <= t1) : (s1 >= t1 && s2 <= t1);
        const bool c4 = s1 <= s2 ? (s1 >= t2 || s2 <= t2) : (s1 >= t2 && s2 <= t2);
        if (c1 && c2 && c3 && c4)
            continue;
        // Strictly narrower, so two equal sectors both stay on the outer arc, and comparing the
        // light with itself changes nothing.
        if (NAV_span(s1, s2) < NAV_span(t1, t2))
            radius = PL_SECTOR_INNER_ARC;
    }
    return radius;
}

// Draws one sector limit as a line that begins PL_BEAM_START away from the light. Offsets are cut
// to whole pixels. It replaces the current line style, so the caller has to set its own again
// before drawing anything else.
ERRORCODE plr_DrawOrientedBeam(GR_CONTEXT* gc, SINT x, SINT y, DOUBLE dAngle)
{
    const DOUBLE c = std::cos(dAngle), s = std::sin(dAngle);
    (void)plu_PrepareWLForDrawing(gc, GR_MODE_REPLACE, 1, 8, 0, 4);
    (void)gr_SetAbsPenPos(gc, x + (SINT)(c * PL_BEAM_START), y + (SINT)(s * PL_BEAM_START));
    const ERRORCODE e = gr_DrawRelLine(gc, (SINT)(c * PL_BEAM_LENGTH), (SINT)(s * PL_BEAM_LENGTH));
    (void)gr_SetPatternStatus(gc, FALSE);
    return GR_IsHardError(e) ? e : PL_OK;
}

void pl_ClearNavaidGroupData(NAVAID_GROUPDATA* psNavaids)
{
    for (SINT i = 0; i < PL_GROUP_MEMBERS; ++i) {
        // 255 is outside the class ranges NAV_structureOf tests.
        psNavaids->ucObjtype[i] = 255;
        NAVAID_DATA& d = psNavaids->sNavaidData[i];
        for (ULONG& c : d.ulColour)
            c = PL_NAV_NONE;
        d.ulCatras = d.ulTopshp = d.ulMarsys = d.ulBoyshp = d.ulBcnshp = d.ulCatcam = PL_NAV_NONE;
        d.iNoInList = 0;
    }
    psNavaids->bIsFloating = FALSE;
    // -1 marks an empty group: pl_DrawNavaids raises the index before it stores, so the first
    // member lands at 0. Both group records must be cleared this way before the first feature is
    // passed in.
    psNavaids->iIndex = -1;
}

void pl_ClearLightGroupData(LIGHT_GROUPDATA* psLights)
{
    for (SINT i = 0; i < PL_GROUP_MEMBERS; ++i) {
        LIGHT_DATA& d = psLights->sLightData[i];
        for (SINT k = 0; k < PL_NAV_LIST; ++k)
            d.ulColour[k] = d.ulCatlit[k] = d.ulLitvis[k] = PL_NAV_NONE;
        d.fValnmr = 0.0;
        psLights->sSectorData[i] = {PL_NO_SECTOR, PL_NO_SECTOR, FALSE};
    }
    psLights->iIndex = -1;
}

GBITMAPINFO pl_ProcessNavaidBitmaps(const MAPCONTEXT2* psMap, UCHAR ucClass, const NAVAID_DATA* psData,
                                    PL_PIVOT* psHotSpot, PL_PRESENTATION presentation)
{
    // Every presentation other than PL_TOGGLE_INT uses the first set of rules.
    if (presentation == PL_TOGGLE_INT)
        return NAV_presentation2(psMap, ucClass, psData, psHotSpot);
    return NAV_presentation1(psMap, ucClass, psData, psHotSpot);
}

GBITMAPINFO pl_DrawNavaidGroup(const MAPCONTEXT2* psMap, UCHAR ucClass, const NAVAID_DATA* psData,
                               PL_PIVOT* psHotSpot, PL_PRESENTATION presentation)
{
    return pl_ProcessNavaidBitmaps(psMap, ucClass, psData, psHotSpot, presentation);
}

GBITMAPINFO pl_ProcessLightBitmaps(const MAPCONTEXT2* psMap, UCHAR ucStructure, const LIGHT_DATA* psData,
                                   PL_PIVOT* psHotSpot, PL_PRESENTATION presentation, BOOL bPerspective)
{
    BOOL known = FALSE;
    // A perspective view uses the small symbols at any scale.
    const bool large = pl_bLargeScale(psMap, &known) != FALSE && !bPerspective;
    if (!known) {
        *psHotSpot = {0, 0};
        return {PL_NO_SYMBOL, PL_NO_SYMBOL, 1, 1};
    }
    // Only the first category of the light is considered.
    const ULONG k = psData->ulCatlit[0];
    const SINT colour = NAV_lightColour(psData->ulColour[0]);
    const bool onStructure = NAV_bOnStructure(ucStructure);
    const BMAPTYPE table = large ? Icon_Table_Lights_Slot : Icon_Table_Small_Lights_Slot;
    // For symbols whose hot spot is given here and not looked up by NAV_symbol.
    auto fixed = [psHotSpot](SINT index, PL_PIVOT hot) {
        *psHotSpot = hot;
        return GBITMAPINFO{Icon_Table_Lights_Slot, (UCHAR)index, 1, 1};
    };
    // Presentation 1 looks at the category first, presentation 2 at the
    // structure.
    if (presentation == PL_TOGGLE_INT && onStructure)
        return NAV_symbol(Icon_Table_Lights_Slot, 10 + colour, psHotSpot);
    if (presentation == PL_TOGGLE_US || presentation == PL_TOGGLE_INT) {
        if (k == 8 || k == 11)
            return fixed(0, {5, 11});
        if (k == 9)
            return fixed(9, {8, 12});
    }
    if (presentation == PL_TOGGLE_US && onStructure)
        return NAV_symbol(Icon_Table_Lights_Slot, 10 + colour, psHotSpot);
    // The large table has its coloured lights one place further on: red is 2 there and 1 in the
    // small table.
    if (presentation == PL_TOGGLE_US)
        return NAV_symbol(table, (large ? 1 : 0) + colour, psHotSpot);
    if (presentation == PL_TOGGLE_INT) {
        // (small, large) by colour: others, red, green, yellow.
        static constexpr SINT MINOR[4][2] = {{21, 25}, {22, 26}, {23, 19}, {24, 20}};
        static constexpr SINT MAJOR[4][2] = {{5, 13}, {6, 14}, {7, 15}, {8, 16}};
        // A range of exactly 15 is already major: a red light is then symbol 6, or 14 at large
        // scale, and below 15 it is 22 or 26.
        const auto& row = psData->fValnmr >= 15.0 ? MAJOR : MINOR;
        return NAV_symbol(Icon_Table_Small_Lights_Slot, row[colour][large ? 1 : 0], psHotSpot);
    }
    // Reached only by presentations other than the two above; colour and category play no part
    // here.
    if (bPerspective) {
        *psHotSpot = {1, 32};
        return {Icon_Table_Small_Lights_Slot, 0, 1, 1};
    }
    return NAV_symbol(table, 0, psHotSpot);
}

GBITMAPINFO pl_DrawLightGroup(const MAPCONTEXT2* psMap, UCHAR ucStructure, const LIGHT_DATA* psData,
                              PL_PIVOT* psHotSpot, PL_PRESENTATION presentation, BOOL bPerspective)
{
    return pl_ProcessLightBitmaps(psMap, ucStructure, psData, psHotSpot, presentation, bPerspective);
}

// Called once per feature of a group. Each call adds the feature to the group records and returns
// its own bitmap; the sectors are drawn only with the last feature, at that call's x and y, and
// then the records are cleared for the next group.
ERRORCODE pl_DrawNavaids(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, GR_CONTEXT* gc,
                         GBITMAPINFO* psBitmap, PL_PIVOT* psHotSpot, SINT x, SINT y, DOUBLE dRotationRad,
                         char* pcText, PL_TOGGLE lightSectors, PL_PRESENTATION presentation,
                         NAVAID_GROUPDATA* psNavaids, LIGHT_GROUPDATA* psLights, BOOL bPerspective)
{
    if (pcText != nullptr)
        pcText[0] = 0;
    *psBitmap = NAV_none(psHotSpot);
    const UCHAR cls = psFeature->sFeatureRecordInfo.ucS57Type;
    ERRORCODE e = PL_OK;
    if (cls == LIGHTS) {
        // A full group is dropped whole, so the next feature starts an empty one. Lights and
        // navaids are counted apart, each up to PL_GROUP_MEMBERS.
        if (psLights->iIndex + 1 >= PL_GROUP_MEMBERS) {
            pl_ClearNavaidGroupData(psNavaids);
            pl_ClearLightGroupData(psLights);
            return PL_BAD_ARGUMENT;
        }
        const SINT i = ++psLights->iIndex;
        e = NAV_eReadLight(psMap, psFeature, lightSectors, &psLights->sLightData[i], &psLights->sSectorData[i]);
        // The records are not cleared on this path; a caller that goes on after an error has to
        // clear them itself.
        if (e != PL_OK)
            return e;
        const UCHAR structure = NAV_structureOf(psNavaids, presentation);
        // A sector light gets a symbol for its position only, without regard to colour or
        // category; its colours show in the arcs.
        if (psLights->sSectorData[i].bIsSectorPresent) {
            if (presentation != PL_TOGGLE_INT)
                *psBitmap = NAV_symbol(Icon_Table_Point_Slot, 52, psHotSpot);
            else if (structure != NO_STRUCTURE)
                *psBitmap = NAV_symbol(Icon_Table_Point_Slot, 53, psHotSpot);
            else
                *psBitmap = NAV_symbol(Icon_Table_Small_Lights_Slot, NAV_bLarge(psMap) ? 12 : 4, psHotSpot);
        } else {
            *psBitmap = pl_ProcessLightBitmaps(psMap, structure, &psLights->sLightData[i], psHotSpot, presentation,
                                               bPerspective);
        }
    } else {
        if (psNavaids->iIndex + 1 >= PL_GROUP_MEMBERS) {
            pl_ClearNavaidGroupData(psNavaids);
            pl_ClearLightGroupData(psLights);
            return PL_BAD_ARGUMENT;
        }
        const SINT i = ++psNavaids->iIndex;
        // Stored for NAV_structureOf, which lights later in the group consult.
        psNavaids->ucObjtype[i] = cls;
        e = NAV_eReadNavaid(psMap, psFeature, &psNavaids->sNavaidData[i]);
        if (e != PL_OK)
            return e;
        *psBitmap = pl_ProcessNavaidBitmaps(psMap, cls, &psNavaids->sNavaidData[i], psHotSpot, presentation);
    }
    // The flag means more of the group follows. Sectors have to wait for the last member, as each
    // arc's radius depends on all the lights of the group.
    if (psFeature->sFeatureRecordInfo.bGroupFlag)
        return PL_OK;
    // Without a context the caller gets the bitmap alone and no sectors are drawn.
    if (gc != nullptr)
        e = NAV_eDrawSectors(gc, psLights, x, y, dRotationRad);
    // Cleared even when the drawing failed, so no member leaks into the next group.
    pl_ClearNavaidGroupData(psNavaids);
    pl_ClearLightGroupData(psLights);
    return e;
}
