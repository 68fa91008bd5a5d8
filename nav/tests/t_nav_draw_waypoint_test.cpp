// Waypoints on panes: which waypoints are drawn and with which symbol, the
// name shortened to the declutter room, the proximity list, casting rings,
// the target's range rings and the grid with their labels, the cursor
// waypoint, the proximity flag's layouts and text, and a picture of them
// all together.
#include "nav/core/t_nav_route_private.h"
#include "nav/tests/nav_pane.h"

#include "graphics/g_box.h"
#include "graphics/g_circle.h"
#include "graphics/g_string.h"
#include "nav/core/t_nav_scale_bar.h"
#include "nav/data/t_nav_twr_declutter.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "sonar/history/t_n_history_ppi.h"
#include "sonar/history/t_n_history_ppi_private.h"

#include <string>
#include <vector>

using namespace pane;

namespace {

// Identities the tests share. PEER sets bit 12 above the number 7, giving 4103, and the symbol
// test expects the remote icons for it where OWN gets the ordinary ones.
constexpr U16 OWN = 5;
constexpr U16 OWN_2 = 6;
constexpr U16 PEER = (1 << 12) | 7;

// A waypoint's label: beside its icon, centred on the pixel, in the small
// font.
Name labelOf(const char* text, POINT px, const ICON* icon, COLOR colour)
{
    // Bitmap y grows upwards, so the anchor lies below the icon's middle: a 20 pixel wide icon at
    // (400, 300) puts it at (411, 293). The unsigned width is cast before the sum so that a pixel
    // left of the pane stays negative.
    return {text, {px.x + (S32)G_ICON_u32GetWidth(icon) / 2 + 1, px.y - 7}, std_11x14_font_def_ptr.load(), colour};
}

// The cursor waypoint's name: a pixel further out and lower, in the large
// font.
Name cursorNameOf(const char* text, POINT px, const ICON* icon, COLOR colour)
{
    // For the same 20 pixel icon at (400, 300) this gives (412, 292), the anchor the chart and
    // radar test further down writes out as plain numbers.
    return {text, {px.x + (S32)G_ICON_u32GetWidth(icon) / 2 + 2, px.y - 8}, std_16x17_font_def_ptr.load(), colour};
}

// The icon as the waypoint painter centres it on a pixel.
POINT iconCorner(const ICON* icon, POINT px)
{
    // The extra pixel is added across but not upwards: a 20 pixel wide icon at x = 400 covers 391
    // to 410. The expected pictures are compared pixel by pixel, so this rounding has to stay the
    // painter's own.
    return {px.x + 1 - (S32)G_ICON_u32GetWidth(icon) / 2, px.y - (S32)G_ICON_u32GetHeight(icon) / 2};
}

// A scale label boxed the way the ring and grid labels are: the picture a
// label of that text must leave at that pixel.
struct Label {
    // The box's lower left corner. The w below is the width of the text, and the filled box is one
    // column wider than that.
    POINT box;
    U32 w;
};
Label drawLabel(gt::TestBitmap& bmp, POINT at, const char* text)
{
    const FONT_DEF* font = std_11x14_font_def_ptr.load();
    const U32 w = G_STRING_u32GetWidth(font, (const BYTE*)text);
    // A text 15 pixels wide at x = 400 is halved to 7, so its box starts at 394 and fills 16
    // columns, up to 409. Upwards it runs from 3 pixels below the point to 12 above it. The box
    // has to be filled before the text is put, or it would cover the letters.
    POINT box = {at.x + 1 - (S32)(w / 2), at.y - 3};
    G_BOX_vDrawFilled(bmp, entry(100), &box, w + 1, 16);
    POINT anchor = {box.x + 1, box.y + 1};
    G_STRING_vPut(bmp, entry(33), &anchor, font, (const BYTE*)text);
    return {box, w};
}

// Differences between two pictures inside a label's box.
int labelDifferences(const Pane& p, const gt::TestBitmap& expected, const Label& l)
{
    // The comparison stays inside the box because the expected picture holds labels alone, while
    // rings or grid lines run through the rest of the pane. The loops visit the w + 1 columns and
    // 16 rows that drawLabel filled, so a line painted across a label counts as a difference.
    int n = 0;
    for (int y = l.box.y; y < l.box.y + 16; ++y)
        for (int x = l.box.x; x <= l.box.x + (int)l.w; ++x)
            n += p.at(x, y) != expected.at(x, y);
    return n;
}

// --- Which waypoints, which symbols ---------------------------------------------------

TEST_F(Painters, OnlyWaypointStatusesOneToThreeAreDrawnWithTheirNameColour)
{
    struct Case {
        U8 status;
        bool drawn;
        COLOR colour;
    };
    // Status 0 is a free slot and 16 a group record, as the cursor waypoint's cases call them; 17
    // and 63 try further values above 3. Among the drawn ones only status 2 has a name colour of
    // its own.
    const Case cases[] = {
        {0, false, 0},        {16, false, 0},       {17, false, 0},       {63, false, 0},
        {1, true, entry(101)}, {2, true, entry(102)}, {3, true, entry(101)},
    };
    for (const Case& c : cases) {
        Pane p;
        WAYPOINT& w = place(OWN, p.mm(0, 0), "MARK", c.status);
        // The last two arguments say that this is a chart and not radar, and that a waypoint
        // marked as a duplicate is to be skipped. NAV_DECLUTTER_NONE keeps the name from being
        // shortened.
        T_NAV_vRenderWaypoint(OWN, &w, &p.nvi, NAV_DECLUTTER_NONE, FALSE, TRUE);
        if (!c.drawn) {
            EXPECT_TRUE(p.drawn().empty()) << (int)c.status; // no name either
            continue;
        }
        // The default icon is 20 pixels wide, so the name starts half of that plus one to the
        // right of the centre.
        EXPECT_TRUE(showsAlone(p, Name{"MARK", {400 + 10 + 1, 300 - 7}, labelFont(), c.colour})) << (int)c.status;
    }
}

TEST_F(Painters, TheSymbolFollowsDeclutterOwnershipTheRouteStartAndTheManOverboardIcon)
{
    struct Case {
        const char* what;
        bool declutter;
        S32 room;
        U8 icon;
        U16 id;
        bool routeStart;
        const ICON* symbol;
        bool named;
    };
    // The rows differ in few inputs, so that each shows one rule. The first and the last share
    // everything but the route: being its first point replaces the decluttered symbol with the
    // start symbol, yet the name stays hidden.
    const Case cases[] = {
        {"own, decluttered", true, NAV_DECLUTTER_OVERLAP, 5, OWN, false, &Waypoint_dctr_icon, false},
        {"shared, decluttered", true, NAV_DECLUTTER_OVERLAP, 5, PEER, false, &Waypoint_dctr_remote_icon, false},
        {"man overboard stays whole but loses its name", true, NAV_DECLUTTER_OVERLAP, 30, OWN, false,
         g_NAV_Icons_Large[30], false},
        {"declutter off keeps the icon and the name", false, NAV_DECLUTTER_OVERLAP, 5, OWN, false,
         g_NAV_Icons_Large[5], true},
        {"room for the label", true, NAV_DECLUTTER_NONE, 5, PEER, false, g_NAV_Icons_Remote[5], true},
        {"an icon number past the table shows the first icon", false, NAV_DECLUTTER_NONE, 200, OWN, false,
         g_NAV_Icons_Large[0], true},
        {"the first point of the route being navigated", true, NAV_DECLUTTER_OVERLAP, 5, OWN, true,
         &WaypointStart_icon, false},
    };
    for (const Case& c : cases) {
        Pane p(POINT{0, EXACT_Y}, PX_PER_M_1, 13); // no casting rings at 13
        setU32("SNWD", c.declutter ? 1 : 0);
        // The route is a global that outlives a case, so it is emptied each time; otherwise the
        // start symbol could carry over into a later row.
        s_tNavRoute.CurrentRoute = ROUTE{};
        if (c.routeStart) {
            // The route gets a second point so that it has somewhere to lead. Only the identity in
            // the first place matters to the symbol expected here.
            s_tNavRoute.CurrentRoute.nCount = 2;
            s_tNavRoute.CurrentRoute.anWaypoint[0] = c.id;
            s_tNavRoute.CurrentRoute.anWaypoint[1] = OWN_2;
        }
        // One pixel per metre and a centre at (400, 300) turn 30 m east and 40 m south into pixel
        // (430, 260).
        WAYPOINT& w = place(c.id, p.mm(30, -40), "ROCK", 1, c.icon);
        T_NAV_vRenderWaypoint(c.id, &w, &p.nvi, c.room, FALSE, TRUE);

        gt::TestBitmap expected(800, 600, BACKGROUND);
        POINT corner = iconCorner(c.symbol, {430, 260});
        G_ICON_vPut(expected, c.symbol, &corner);
        const Name name = labelOf("ROCK", {430, 260}, c.symbol, entry(101));
        if (c.named) {
            POINT anchor = name.anchor;
            G_STRING_vPut(expected, name.colour, &anchor, name.font, (const BYTE*)"ROCK");
        }
        // The sets hold pixel positions and no colours. Equal sets prove that nothing else was
        // drawn, a hidden name included; the name's colour needs the separate check below.
        EXPECT_EQ(p.drawn(), expected.drawn()) << c.what;
        if (c.named) {
            EXPECT_TRUE(shows(p, name)) << c.what;
        }
    }
}

TEST_F(Painters, AWaypointWithATwinOrOffThePaneIsNotDrawn)
{
    Pane p;
    // Two waypoints at one position. The hashing has to run before the scan, and it is the second
    // one, OWN_2, that ends up marked as the duplicate.
    WAYPOINT& a = place(OWN, p.mm(0, 0));
    place(OWN_2, p.mm(0, 0));
    T_NAV_TWR_vHashWaypoints(); // recounts the bank the scan walks
    T_NAV_TWR_vDuplicateWaypointsScan();
    ASSERT_TRUE(T_NAV_TWR_bIsDuplicateWaypoint(OWN_2));
    WAYPOINT& twin = *T_NAV_pGetWaypoint(OWN_2);
    T_NAV_vRenderWaypoint(OWN_2, &twin, &p.nvi, NAV_DECLUTTER_NONE, FALSE, TRUE);
    EXPECT_TRUE(p.drawn().empty());
    // The same waypoint with the last argument FALSE is drawn, so the empty pane before came from
    // the duplicate mark and not from the waypoint's position or status.
    T_NAV_vRenderWaypoint(OWN_2, &twin, &p.nvi, NAV_DECLUTTER_NONE, FALSE, FALSE);
    EXPECT_FALSE(p.drawn().empty());

    Pane q;
    a.pt = q.mm(800, 0); // the box's edge, 800 pixels out
    T_NAV_vRenderWaypoint(OWN, &a, &q.nvi, NAV_DECLUTTER_NONE, FALSE, TRUE);
    EXPECT_TRUE(q.drawn().empty());
}

// --- Names ----------------------------------------------------------------------------

TEST_F(Painters, ANameIsShortenedToTheRoomItsDeclutterEntryLeaves)
{
    const char* name = "Tilt Lift Fr";
    // The rooms in the table are worked out from these three widths. If a font or the icon
    // changes, the test stops here and does not fail row by row with puzzling texts.
    ASSERT_EQ(width(name), 90u);
    ASSERT_EQ(width("..."), 15u);
    ASSERT_EQ(G_ICON_u32GetWidth(g_NAV_Icons_Large[0]), 20u);
    struct Case {
        bool declutter;
        S32 room; // metres, one pixel each
        const char* shown; // null: no name
    };
    // The whole name needs 20 + 90 = 110 pixels and may fill them exactly. A shortened one must
    // stay under its limit: a room of 60 leaves 60 - 20 - 15 = 25, and the 22 pixels of "Til" fit,
    // but 57 leaves just 22 and the name drops to "Ti". For the same reason 36 still shows the
    // dots and 35 does not.
    const Case cases[] = {
        {true, 40, "..."},            // nothing of the name fits before the dots
        {true, 60, "Til..."},         // 22 of the 25 pixels left
        {true, 57, "Ti..."},          // "Til" would fill the 22 pixels left exactly
        {true, 109, "Tilt Lift ..."}, // 70 of 74
        {true, 110, name},            // icon and name fit exactly
        {true, 36, "..."},
        {true, 35, nullptr},          // not even the icon and the dots
        {true, 20, nullptr},
        {true, 0, name},              // no room given: the whole name
        {true, NAV_DECLUTTER_NONE, name},
        {true, NAV_DECLUTTER_OVERLAP, nullptr},
        {false, 40, name},
        {false, NAV_DECLUTTER_OVERLAP, name},
    };
    for (const Case& c : cases) {
        Pane p(POINT{0, EXACT_Y}, PX_PER_M_1, 13);
        setU32("SNWD", c.declutter);
        WAYPOINT& w = place(OWN, p.mm(0, 0), name);
        T_NAV_vRenderWaypoint(OWN, &w, &p.nvi, c.room, FALSE, TRUE);
        const Name label = labelOf(c.shown ? c.shown : "", {400, 300}, g_NAV_Icons_Large[0], entry(101));
        if (c.shown == nullptr) {
            // The waypoint's symbol may still be on the pane, so an empty pane can't be asked for.
            // Only the line where the name would stand is searched, for ink in the name's colour.
            EXPECT_TRUE(inkIn(p, label.colour, lineOf(p, label)).empty()) << c.room;
        } else {
            EXPECT_TRUE(showsAlone(p, label)) << c.room;
        }
    }
}

TEST_F(Painters, ATwelveLetterNameIsDrawnWholeAndTheRecordKeepsIt)
{
    Pane p;
    // Twelve letters fill the name field to its last character, which leaves no place in it for a
    // terminator. A painter that ended the string inside the record would lose the L.
    WAYPOINT& w = place(OWN, p.mm(0, 0), "ABCDEFGHIJKL");
    T_NAV_vRenderWaypoint(OWN, &w, &p.nvi, NAV_DECLUTTER_NONE, FALSE, TRUE);
    EXPECT_TRUE(showsAlone(p, labelOf("ABCDEFGHIJKL", {400, 300}, g_NAV_Icons_Large[0], entry(101))));
    setU32("ICWP", OWN);
    Pane q;
    T_NAV_vRenderCursorWaypoint(&q.nvi, FALSE);
    EXPECT_TRUE(showsAlone(q, cursorNameOf("ABCDEFGHIJKL", {400, 300}, g_NAV_Icons_Large[0], entry(101))));
    // The length is given explicitly because a full name field need not end in a zero; reading it
    // as a C string could run on into the next field.
    EXPECT_EQ(std::string(w.sName, WAYPOINT_NAME_CHARS), "ABCDEFGHIJKL");
}

// --- Proximity list -----------------------------------------------------------------------

TEST_F(Painters, TheProximityListTakesWaypointsAtCloseScalesAndSlowSpeedsUpToItsSize)
{
    struct Case {
        bool flags;
        S32 scale;
        std::optional<float> speed;
        bool listed;
    };
    // Both limits are inclusive: scale 16 and speed 15.0 are listed, scale 17 and speed 15.5 are
    // not. A missing speed counts as a reason to leave the waypoint out, unlike a speed of zero.
    const Case cases[] = {
        {true, 16, 15.0f, true},  {true, 8, 0.0f, true},     {true, 17, 1.0f, false},
        {true, 16, 15.5f, false}, {true, 16, std::nullopt, false}, {false, 10, 1.0f, false},
    };
    for (const Case& c : cases) {
        // Starting from an empty database makes the missing speed really missing; the value from
        // the row before would otherwise still be there.
        H_DATABASE_vInit();
        setU32("SNWP", c.flags);
        if (c.speed)
            setFloat("ISPD", *c.speed);
        Pane p(POINT{0, EXACT_Y}, PX_PER_M_1, c.scale);
        // The list is shared state that drawing only adds to, so a count of 0 or 1 means something
        // only after clearing it.
        T_NAV_vClearProximityList();
        WAYPOINT& w = place(PEER, p.mm(0, 0));
        T_NAV_vRenderWaypoint(PEER, &w, &p.nvi, NAV_DECLUTTER_NONE, FALSE, TRUE);
        EXPECT_EQ(T_NAV_u32ProximityCount(), c.listed ? 1u : 0u) << c.scale;
        if (c.listed) {
            EXPECT_EQ((U16)T_NAV_nProximityId(0), PEER);
        }
    }

    // Own waypoints and three peer banks can qualify far more than the
    // list holds in one frame: the rest go without a flag.
    setU32("SNWP", 1);
    setFloat("ISPD", 0.0f);
    Pane p(POINT{0, EXACT_Y}, PX_PER_M_1, 10);
    WAYPOINT& w = place(OWN, p.mm(0, 0));
    T_NAV_vClearProximityList();
    // This leaves exactly one place free. The filler -1 differs from OWN, so the check of the last
    // entry shows that the painter itself took that place.
    for (U32 i = 0; i + 1 < NAV_PROXIMITY_IDS; ++i)
        T_NAV_vListProximityWaypoint(-1);
    T_NAV_vRenderWaypoint(OWN, &w, &p.nvi, NAV_DECLUTTER_NONE, FALSE, TRUE);
    EXPECT_EQ(T_NAV_u32ProximityCount(), NAV_PROXIMITY_IDS);
    EXPECT_EQ(T_NAV_nProximityId(NAV_PROXIMITY_IDS - 1), OWN);
    // The list is now full, and drawing once more must leave the count alone and not write past
    // the end.
    T_NAV_vRenderWaypoint(OWN, &w, &p.nvi, NAV_DECLUTTER_NONE, FALSE, TRUE);
    EXPECT_EQ(T_NAV_u32ProximityCount(), NAV_PROXIMITY_IDS);
}

// --- Casting rings --------------------------------------------------------------------

TEST_F(Painters, CastingRingsHaveTheDiameterOfTwiceTheSettingAtScale12AndCloser)
{
    // 16 pixels per metre where a ground metre is a Mercator metre: 20 m of
    // ground are 320 pixels.
    const S32 n = 16 * PX_PER_M_1;
    // Half of each divisor is added before its shift, 512 before 10 bits and 0x80000 before 20, so
    // both steps round to the nearest. The first shift and the factor 1024 cancel but for that
    // rounding, which leaves 16 pixels times 20 m.
    const S32 groundPixels = (S32)(((((S64)n * 20 + 512) >> 10) * 1024 + 0x80000) >> 20);
    ASSERT_EQ(groundPixels, 320);
    struct Case {
        const char* what;
        S32 scale;
        std::optional<float> setting;
        S32 diameter; // 0: nothing
    };
    // The first two rows use the same pixels per metre and expect the same 320 pixels: the scale
    // number decides only whether rings appear, never their size. The setting acts as a radius, so
    // 10 m gives a circle 20 m across.
    const Case cases[] = {
        {"10 m at scale 12", 12, 10.0f, groundPixels},
        {"10 m at scale 8", 8, 10.0f, groundPixels},
        {"scale 13", 13, 10.0f, 0},
        {"off", 12, 0.0f, 0},
        {"no setting", 12, std::nullopt, 0},
        {"a negative setting", 12, -5.0f, 0},
    };
    for (const Case& c : cases) {
        H_DATABASE_vInit();
        setU32("SUDS", U_KM);
        if (c.setting)
            setFloat("SNCR", *c.setting);
        Pane p(POINT{0, EXACT_Y}, n, c.scale);
        POINT centre = {400, 300};
        T_NAV_vDrawCastingRings(&p.nvi, &centre);
        gt::TestBitmap expected(800, 600, BACKGROUND);
        if (c.diameter > 0) {
            // The ring is two circles whose diameters differ by one pixel, 320 and 321 here, which
            // thickens the line. Leaving either out would change the set of drawn pixels.
            G_CIRCLE_vDraw(expected, entry(39), &centre, c.diameter);
            G_CIRCLE_vDraw(expected, entry(39), &centre, c.diameter + 1);
        }
        EXPECT_EQ(p.drawn(), expected.drawn()) << c.what;
    }
}

// --- Target rings ---------------------------------------------------------------------------

TEST_F(Painters, TheTargetHasThreeRingsLabelledBelowTheWaypointInTheScaleBarsUnits)
{
    struct Case {
        const char* what;
        U32 units;
        // The step from one ring to the next. Ten metres are 80 pixels at 8 per metre; 20 feet are
        // 6.096 m, or 48.8 pixels, for which the table holds 48.
        S32 pixelsPerRing; // at 8 pixels per metre
        const char* labels[3];
    };
    const Case cases[] = {
        {"kilometres at scale 9", U_KM, 80, {"10m", "20m", "30m"}},
        {"nautical miles with feet at scale 9", U_NAUT_MILES_FT, 48, {"20ft", "40ft", "60ft"}},
    };
    for (const Case& c : cases) {
        setU32("SUDS", c.units);
        setU32("ITWP", OWN);
        Pane p(POINT{0, EXACT_Y}, 8 * PX_PER_M_1, 9); // above 0xFFFF: the rings are rescaled
        place(OWN, p.mm(0, 0));
        T_NAV_vRenderWaypointTarget(&p.nvi, FALSE);

        gt::TestBitmap expected(800, 600, BACKGROUND);
        for (int k = 1; k <= 3; ++k) {
            const S32 r = k * c.pixelsPerRing;
            // The rings are sampled to the right of and above the waypoint, because below it the
            // label's box covers the line. The pixel three further out has to be background, which
            // bounds the thickness of the ring.
            EXPECT_EQ(p.at(400 + r, 300), RINGS) << c.what << " ring " << k;
            EXPECT_EQ(p.at(400, 300 + r), RINGS) << c.what << " ring " << k;
            EXPECT_EQ(p.at(400 + r + 3, 300), BACKGROUND) << c.what << " ring " << k;
            // Each label is centred on the lowest point of its ring, so the first one in
            // kilometres sits at (400, 220).
            const Label l = drawLabel(expected, {400, 300 - r}, c.labels[k - 1]);
            EXPECT_EQ(labelDifferences(p, expected, l), 0) << c.what << " label " << c.labels[k - 1];
        }
        // The drawing context is shared with whatever is painted next, so the tool and the line
        // width have to be back at their usual values when the painter returns.
        EXPECT_EQ(p.nvi.GrContext.DrTool, STD_PEN);
        EXPECT_EQ(p.nvi.GrContext.PixelSize, 1);
    }
}

TEST_F(Painters, TargetRingsNeedATargetAndLabelOnlyNearTheBitmap)
{
    struct Case {
        const char* what;
        std::optional<U32> target;
        U8 status;
        S32 south; // metres south of the centre, 8 pixels each
        bool rings;
        bool labels;
    };
    const Case cases[] = {
        {"no target key", std::nullopt, 1, 0, false, false},
        {"no target", 0xFFFF, 1, 0, false, false},
        {"a free slot", OWN, 0, 0, false, false},
        {"a target on the pane", OWN, 1, 0, true, true},
        // The waypoint 44 pixels above the bottom edge: the first label
        // would sit 36 pixels below the bitmap, more than the 32 allowed,
        // the others lower still; the rings reach up into the pane.
        {"a target at the bottom edge", OWN, 1, 32, true, false},
    };
    for (const Case& c : cases) {
        H_DATABASE_vInit();
        setU32("SUDS", U_KM);
        if (c.target)
            setU32("ITWP", *c.target);
        Pane p(POINT{0, EXACT_Y}, 8 * PX_PER_M_1, 9);
        // The waypoint is placed in every row, also where no target is set, so an empty pane can
        // only come from the setting or from the status 0 of a free slot.
        place(OWN, p.mm(0, -c.south), "T", c.status);
        T_NAV_vRenderWaypointTarget(&p.nvi, FALSE);
        EXPECT_EQ(p.count(RINGS) > 0, c.rings) << c.what;
        gt::TestBitmap labels(800, 600, BACKGROUND);
        if (c.labels)
            for (int k = 1; k <= 3; ++k)
                drawLabel(labels, {400, 300 - 80 * k}, (std::to_string(10 * k) + "m").c_str());
        // Label boxes are counted by their fill colour. Where no labels are expected the second
        // picture is blank and the count must be 0; elsewhere the three boxes must add up to the
        // same number of pixels.
        EXPECT_EQ(p.count(entry(100)), labels.count(entry(100))) << c.what;
    }
}

// --- Grid ------------------------------------------------------------------------------------

TEST_F(Painters, AGridTurnedByFortyFiveDegreesHasSevenLinesEachWaySixSpacingsLong)
{
    setU32("IGWP", OWN);
    setFloat("SNGA", 45.0f);
    Pane p(POINT{0, EXACT_Y}, 2 * PX_PER_M_1, 11); // 25 m spacing, 50 pixels
    place(OWN, p.mm(0, 0));
    T_NAV_vRenderWaypointGrid(&p.nvi, FALSE);

    GP_ROTCONTEXT rc;
    gr_ResetRotationContext(&rc);
    gr_SetRotationAngle(&rc, 45.0);
    // Takes a point in the grid's own axes, in metres from its waypoint, turns it by the grid's
    // angle and returns its pixel. The rotation reads and writes the same point, so m holds the
    // turned position afterwards.
    const auto px = [&](S32 x, S32 y) {
        POINT m = {x, y};
        U_NAV_vRotatePoint(&rc, &m, &m);
        return p.pixelOf(p.mm(m.x, m.y));
    };
    const S32 s = 25;
    // Lines lie at -75, -50 and so on up to 75 m. The probes at 40 m fall between the crossings at
    // 25 and 50, so that the other family can't supply the pixel. Those at 79 m lie 4 m, or 8
    // pixels, beyond the ends.
    for (S32 i = -3; i <= 3; ++i) {
        // Both families between their crossings, and clear just beyond
        // both ends.
        EXPECT_EQ(p.at(px(-40, i * s)), RINGS) << "line y = " << i;
        EXPECT_EQ(p.at(px(40, i * s)), RINGS) << "line y = " << i;
        EXPECT_EQ(p.at(px(i * s, -40)), RINGS) << "line x = " << i;
        EXPECT_EQ(p.at(px(i * s, 40)), RINGS) << "line x = " << i;
        EXPECT_EQ(p.at(px(-3 * s - 4, i * s)), BACKGROUND) << "beyond line y = " << i;
        EXPECT_EQ(p.at(px(3 * s + 4, i * s)), BACKGROUND) << "beyond line y = " << i;
        EXPECT_EQ(p.at(px(i * s, -3 * s - 4)), BACKGROUND) << "beyond line x = " << i;
        EXPECT_EQ(p.at(px(i * s, 3 * s + 4)), BACKGROUND) << "beyond line x = " << i;
    }
    // Labels on the south half of the turned centre line only.
    gt::TestBitmap expected(800, 600, BACKGROUND);
    const char* texts[] = {"25m", "50m", "75m"};
    for (int k = 1; k <= 3; ++k) {
        const Label l = drawLabel(expected, px(0, -k * s), texts[k - 1]);
        EXPECT_EQ(labelDifferences(p, expected, l), 0) << texts[k - 1];
    }
    // Matching totals of the box colour show that there are no labels besides these three, such as
    // on the other half of the centre line.
    EXPECT_EQ(p.count(entry(100)), expected.count(entry(100)));
    EXPECT_EQ(p.nvi.GrContext.DrTool, STD_PEN);
}

TEST_F(Painters, AGridNeedsItsWaypointAndItsAngle)
{
    // Each round spoils one condition: no grid waypoint key at first, then the value 0xFFFF in it,
    // then no angle. The waypoint itself is there in all three, so only the setting can explain
    // the empty pane.
    for (int k = 0; k < 3; ++k) {
        H_DATABASE_vInit();
        setU32("SUDS", U_KM);
        if (k != 0)
            setU32("IGWP", k == 1 ? 0xFFFF : OWN);
        if (k != 2)
            setFloat("SNGA", 10.0f);
        Pane p(POINT{0, EXACT_Y}, 2 * PX_PER_M_1, 11);
        place(OWN, p.mm(0, 0));
        T_NAV_vRenderWaypointGrid(&p.nvi, FALSE);
        EXPECT_TRUE(p.drawn().empty()) << k;
    }
}

// --- Cursor waypoint -------------------------------------------------------------------------

TEST_F(Painters, TheCursorWaypointHasItsNameBoxedInTheLargeFontOnChartsOnly)
{
    struct Case {
        const char* what;
        U8 status;
        BOOLEAN radar;
        COLOR colour;
        bool box;
    };
    // The radar row uses a temporary waypoint on purpose: its own name colour, entry 102, gives
    // way to entry 35, and the box is left out.
    const Case cases[] = {
        {"permanent on a chart", 1, FALSE, entry(101), true},
        {"temporary on a chart", 2, FALSE, entry(102), true},
        {"man overboard on a chart", 3, FALSE, entry(101), true},
        {"on radar", 2, TRUE, entry(35), false},
    };
    for (const Case& c : cases) {
        setU32("ICWP", OWN);
        Pane p(POINT{0, EXACT_Y}, PX_PER_M_1, 13);
        place(OWN, p.mm(0, 0), "CURSOR", c.status);
        T_NAV_vRenderCursorWaypoint(&p.nvi, c.radar);
        EXPECT_TRUE(showsAlone(p, Name{"CURSOR", {412, 292}, cursorFont(), c.colour})) << c.what;
        const S32 w = (S32)width("CURSOR", cursorFont());
        // The first column after the text still belongs to the box and the next one does not, so
        // the box reaches exactly one pixel past the name on the right.
        EXPECT_EQ(p.at(412 + w, 292) == entry(100), c.box) << c.what;
        EXPECT_EQ(p.at(412 + w + 1, 292), BACKGROUND) << c.what;
    }
}

TEST_F(Painters, TheCursorWaypointNeedsAWaypointOfItsOwnOnThePane)
{
    struct Case {
        const char* what;
        std::optional<U32> cursor;
        U16 id;
        U8 status;
        S32 east;
    };
    const Case cases[] = {
        {"no key", std::nullopt, OWN, 1, 0},
        {"no cursor waypoint", 0xFFFF, OWN, 1, 0},
        {"a free slot", OWN, OWN, 0, 0},
        {"a group record", OWN, OWN, 16, 0},
        {"off the pane", OWN, OWN, 1, 800},
        {"the second of two at one place", OWN_2, OWN_2, 1, 0},
    };
    for (const Case& c : cases) {
        H_DATABASE_vInit();
        // Duplicate marks are kept in tables that are cleared separately from the database.
        // Without this a mark could outlast the case that made it.
        T_NAV_TWR_vClearTables();
        if (c.cursor)
            setU32("ICWP", *c.cursor);
        Pane p(POINT{0, EXACT_Y}, PX_PER_M_1, 13);
        place(OWN, p.mm(c.east, 0), "A", c.status);
        // Only the last row places a second waypoint, on the same spot as the first. The cursor
        // then points at the one that the scan marks.
        if (c.id == OWN_2) {
            place(OWN_2, p.mm(c.east, 0), "A", c.status);
            T_NAV_TWR_vHashWaypoints();
            T_NAV_TWR_vDuplicateWaypointsScan();
        }
        T_NAV_vRenderCursorWaypoint(&p.nvi, FALSE);
        EXPECT_TRUE(p.drawn().empty()) << c.what; // no name either
    }
}

TEST_F(Painters, InA360ViewTheCursorWaypointMarksTheSweepAndLabelsYieldToIt)
{
    setU32("CVEW", 57);
    setU32("ICWP", OWN);
    setU32("SMSC", 2);
    Pane p(POINT{0, EXACT_Y}, PX_PER_M_1, 13);
    WAYPOINT& w = place(OWN, p.mm(10, 20), "SWEEP");
    // A position that can't be the mark's, so the two checks after the call pass only if the
    // painter has stored the new pixel.
    t_n_history::s_tPPI.ptCursorWaypoint = POINT{-1, -1};
    T_NAV_vRenderCursorWaypoint(&p.nvi, TRUE);
    EXPECT_EQ(t_n_history::s_tPPI.ptCursorWaypoint.x, 410) << "the 360 picture is told where the mark is";
    EXPECT_EQ(t_n_history::s_tPPI.ptCursorWaypoint.y, 320);
    gt::TestBitmap cursor(800, 600, BACKGROUND);
    POINT corner = {410 - 19, 320 - 19};
    G_ICON_vPut(cursor, &Cursor_icon, &corner);
    // Its left half: the name covers part of the right.
    for (const gt::Pixel& px : cursor.drawn()) {
        if (px.first < 410) {
            EXPECT_EQ(p.at(px.first, px.second), cursor.at(px.first, px.second)) << px.first << "," << px.second;
        }
    }
    // Over the mark, in the second sweep scheme's colour.
    EXPECT_TRUE(shows(p, cursorNameOf("SWEEP", {410, 320}, g_NAV_Icons_Large[0], entry(101))));

    // The waypoint painter leaves the name to the cursor waypoint there:
    // its icon alone.
    Pane q(POINT{0, EXACT_Y}, PX_PER_M_1, 13);
    // OWN is still the cursor waypoint and the view is unchanged, so the ordinary painter must
    // leave out the name that would otherwise appear twice. The radar argument is TRUE here.
    T_NAV_vRenderWaypoint(OWN, &w, &q.nvi, NAV_DECLUTTER_NONE, TRUE, TRUE);
    gt::TestBitmap icon(800, 600, BACKGROUND);
    corner = iconCorner(g_NAV_Icons_Large[0], {410, 320});
    G_ICON_vPut(icon, g_NAV_Icons_Large[0], &corner);
    EXPECT_EQ(q.drawn(), icon.drawn());
    // Changing the view alone brings the small label back. It is in entry 35 although SMSC is
    // still 2, while the cursor waypoint's name used entry 101.
    setU32("CVEW", CHART_VIEW_PRIORITY);
    Pane r(POINT{0, EXACT_Y}, PX_PER_M_1, 13);
    T_NAV_vRenderWaypoint(OWN, &w, &r.nvi, NAV_DECLUTTER_NONE, TRUE, TRUE);
    EXPECT_TRUE(showsAlone(r, labelOf("SWEEP", {410, 320}, g_NAV_Icons_Large[0], entry(35))));
}

// --- Proximity flag ------------------------------------------------------------------------------

TEST_F(Painters, TheFlagTextFollowsTheDistanceUnit)
{
    struct Case {
        std::optional<U32> units;
        float metres;
        const char* text;
    };
    // Short distances are whole numbers padded to three places, hence the two blanks before 5;
    // longer ones have two decimals. With statute miles 304 m are 997 feet, while 305 m are just
    // over 1000 and become 305 / 1609.344 = 0.19 miles. A missing unit setting gives kilometres,
    // and U_METRES shows kilometres even for 20 m.
    const Case cases[] = {
        {U_KM, 999.0f, "999m"},
        {U_KM, 1000.0f, "1.00km"},
        {U_KM, 5.0f, "  5m"},
        {U_KM, 12345.0f, "12.35km"},
        {U_NAUT_MILES_M, 999.0f, "999m"},
        {U_NAUT_MILES_M, 1852.0f, "1.00nm"},
        {U_NAUT_MILES_FT, 264.0f, "866ft"},  // below 1000 by its own factor
        {U_NAUT_MILES_FT, 265.0f, "0.14nm"},
        {U_STAT_MILES, 304.0f, "997ft"},
        {U_STAT_MILES, 305.0f, "0.19sm"},
        {U_STAT_MILES, 1609.344f, "1.00sm"},
        {std::nullopt, 1500.0f, "1.50km"},
        {U_METRES, 20.0f, "0.02km"},
    };
    for (const Case& c : cases) {
        H_DATABASE_vInit();
        if (c.units)
            setU32("SUDS", *c.units);
        char text[32];
        T_NAV_vFormatProximityDistance(c.metres, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.metres;
    }
}

TEST_F(Painters, TheFlagOpensLeftNearTheRightEdgeAndHangsDownNearTheTop)
{
    struct Case {
        const char* what;
        POINT at;
        bool cursor;
        S32 clipTop;
        bool drawn, left, down;
    };
    // The flag normally rises to the right of its point. The two rows at (400, 540) differ only in
    // the cursor setting, which makes the flag hang down there. In the last row it fits neither in
    // the 30 pixels up to the clip edge nor in the 20 down to the bottom.
    const Case cases[] = {
        {"in the open", {400, 300}, false, 599, true, false, false},
        {"near the right edge", {790, 300}, false, 599, true, true, false},
        {"near the top", {400, 590}, false, 599, true, false, true},
        {"in the top right corner", {790, 590}, false, 599, true, true, true},
        {"under the cursor's readout", {400, 540}, true, 599, true, false, true},
        {"the same place without the cursor", {400, 540}, false, 599, true, false, false},
        {"no room above or below", {400, 20}, false, 50, false, false, false},
    };
    for (const Case& c : cases) {
        H_DATABASE_vInit();
        setU32("SUDS", U_KM);
        setBool("ICAC", c.cursor);
        Pane p;
        p.bitmap().setClip(0, 0, 799, c.clipTop);
        POINT at = c.at;
        T_NAV_vDrawProximityFlag(&p.nvi, &at, 123.0f);
        const gt::PixelSet drawn = p.drawn();
        if (!c.drawn) {
            EXPECT_TRUE(drawn.empty()) << c.what;
            continue;
        }
        ASSERT_FALSE(drawn.empty()) << c.what;
        // The extremes start outside the 800 by 600 pane, so the first drawn pixel replaces them.
        int minX = 800, maxX = -1, minY = 600, maxY = -1;
        for (const gt::Pixel& px : drawn) {
            minX = std::min(minX, px.first);
            maxX = std::max(maxX, px.first);
            minY = std::min(minY, px.second);
            maxY = std::max(maxY, px.second);
        }
        // The flag's outermost pixel on its pointer's side has to lie on the waypoint: the largest
        // x when it opens left, the smallest otherwise. Since y grows upwards, a hanging flag has
        // its largest y there.
        EXPECT_EQ(c.left ? maxX : minX, c.at.x) << c.what;
        EXPECT_EQ(c.down ? maxY : minY, c.at.y) << c.what;
        // The pointer's tip is the waypoint pixel.
        EXPECT_NE(p.at(c.at), BACKGROUND) << c.what;
    }
}

TEST_F(Painters, TheFlagTextIsBlueUnderTheSecondPalette)
{
    // Both directions are tested: entry 40 has to appear with palette 2 and be wholly absent with
    // palette 0.
    for (U32 palette : {0u, 2u}) {
        H_DATABASE_vInit();
        setU32("SUDS", U_KM);
        setU32("SPAL", palette);
        Pane p;
        POINT at = {300, 200};
        T_NAV_vDrawProximityFlag(&p.nvi, &at, 42.0f);
        EXPECT_EQ(p.count(entry(40)) > 0, palette == 2) << palette;
    }
}

// --- Picture --------------------------------------------------------------------------------

TEST_F(Painters, WaypointsRingsGridAndFlagsLookRight)
{
    setU32("SUDS", U_KM);
    setFloat("SNCR", 10.0f);
    setU32("SNWD", 1);
    setU32("ITWP", 1);
    setU32("IGWP", 2);
    setFloat("SNGA", 30.0f);
    // At 4 pixels per metre waypoint 1 lands on (200, 400) and waypoint 3 on (780, 540), close to
    // the right edge. Scale 10 is also near enough for the casting rings, whose 10 m are 40 pixels
    // here.
    Pane p(POINT{0, EXACT_Y}, 4 * PX_PER_M_1, 10); // 4 pixels per metre, 15 m spacing
    // Each with the icon its name calls for: anchor, weed, reef, stump.
    place(1, p.mm(-50, 25), "Harbour", WP_STATUS_PERMANENT, 6);
    place(2, p.mm(45, -30), "Weed Bed", WP_STATUS_TEMPORARY, 12);
    place(PEER, p.mm(-70, -50), "Shared Reef", WP_STATUS_PERMANENT, 57);
    place(3, p.mm(95, 60), "MOB 0312", WP_STATUS_MOB, NAV_MOB_ICON);
    place(4, p.mm(-20, 55), "Stump Field 2", WP_STATUS_PERMANENT, 64);

    // Later painting covers earlier, so the order is part of the picture: target rings and grid at
    // the bottom, then the waypoints, then the flags.
    T_NAV_vRenderWaypointTarget(&p.nvi, FALSE);
    T_NAV_vRenderWaypointGrid(&p.nvi, FALSE);
    // The rooms are in metres, so 160 and 200 are 640 and 800 pixels here. Waypoint 3 has none,
    // which as a man overboard costs it the name but not the icon.
    const std::pair<U16, S32> drawn[] = {{1, NAV_DECLUTTER_NONE}, {2, NAV_DECLUTTER_NONE}, {PEER, 160},
                                         {3, NAV_DECLUTTER_OVERLAP}, {4, 200}};
    for (const auto& [id, room] : drawn)
        T_NAV_vRenderWaypoint(id, T_NAV_pGetWaypoint(id), &p.nvi, room, FALSE, TRUE);
    POINT flagA = p.pixelOf(T_NAV_pGetWaypoint(4)->pt);
    // One flag is below a kilometre and one above, so the picture holds both forms of the distance
    // text.
    T_NAV_vDrawProximityFlag(&p.nvi, &flagA, 56.0f);
    POINT flagB = p.pixelOf(T_NAV_pGetWaypoint(3)->pt);
    T_NAV_vDrawProximityFlag(&p.nvi, &flagB, 1234.0f);
    expectGolden(p.bitmap(), "nav_waypoints");
}

} // namespace
