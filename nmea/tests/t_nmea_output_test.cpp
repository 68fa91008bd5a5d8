// The NMEA 0183 output on a recorded UART 3: what each call sends with and
// without a fix, the four-step schedule, the navigation sentences and their
// caps, the zone fields, GGA's differential fields, the minutes' carry and
// the date of 1970, and the switches that send nothing.
#include "nmea/tests/nmea_fake_port.h"

#include "chart_sdk/geodesy/nv_conv.h"

#include <cmath>
#include <cstdlib>
#include <map>

namespace {

using namespace nmeaw;

// The key of a four-letter text.
FOURCHARID key(const char* pc)
{
    // FCID gets a terminated copy of the first four characters, so a caller must pass at least
    // four; anything after them is ignored.
    const char ac[5] = {pc[0], pc[1], pc[2], pc[3], '\0'};
    return FCID(ac);
}

constexpr U8 OUT_UART = 3;

// One sent sentence cut into its name and fields (the text between '$' and
// '*', split at commas).
struct Sent {
    std::string name;
    std::vector<std::string> fields;
    // The sentence from '$' through '*', without the checksum digits and line end, so a whole
    // empty form can be compared as one literal.
    std::string text;
};

std::vector<std::string> split(const std::string& s)
{
    std::vector<std::string> out;
    size_t pos = 0;
    // Empty fields are kept, including one after a trailing comma: "INDPT,," gives "INDPT", "" and
    // "". An empty string still gives one empty piece, so element 0 exists in the result.
    for (;;) {
        const size_t end = s.find(',', pos);
        out.push_back(s.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        if (end == std::string::npos)
            return out;
        pos = end + 1;
    }
}

void setU32(const char* k, U32 v, DATA_TYPE t = D_UNKNOWN)
{
    // Stored without a time-out, so a test can make as many calls as it likes before it changes
    // the value. The other three setters do the same.
    H_DATABASE_bUpdateEverythingU32(key(k), v, P_NORMAL, t, nullptr, DB_TIMEOUT_NEVER);
}
void setS32(const char* k, S32 v, DATA_TYPE t = D_UNKNOWN)
{
    H_DATABASE_bUpdateEverythingS32(key(k), v, P_NORMAL, t, nullptr, DB_TIMEOUT_NEVER);
}
void setF(const char* k, double v, DATA_TYPE t = D_UNKNOWN)
{
    // The store takes a float, so the double is narrowed here; the expected texts have few enough
    // decimals not to show it.
    H_DATABASE_bUpdateEverythingFloat(key(k), (float)v, P_NORMAL, t, nullptr, DB_TIMEOUT_NEVER);
}
void setB(const char* k, bool v)
{
    H_DATABASE_bUpdateEverythingBoolean(key(k), v ? TRUE : FALSE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

// The waypoints the navigation would name: 3 "HOME" at 49N 123W, 8 a name
// longer than a field holds at 10S 20E.
POINT waypointPoint(U32 id)
{
    // Any id other than 3 gets the second position, so 8 needs no case of its own.
    const POSITION pos = id == 3 ? POSITION{49.0, -123.0} : POSITION{-10.0, 20.0};
    POINT pt = {0, 0};
    nv_DegrToMeter(&pos, &pt);
    return pt;
}

const NMEA_NAV_CALLS* waypointCalls()
{
    // Static because the installed pointer is used long after this function returns. The braces
    // start the table zeroed, and the two lambdas capture nothing, so they convert to plain
    // function pointers.
    static NMEA_NAV_CALLS c{};
    // The id 0xFFFF stands for no waypoint and leaves the buffer untouched, so an empty name
    // depends on what the caller put there first. For other ids snprintf writes at most n - 1
    // characters and the terminator.
    c.pfnCopyWaypointName = [](U32 id, char* pc, U32 n) {
        if (id != 0xFFFF)
            snprintf(pc, n, "%s", id == 3 ? "HOME" : "AVERYLONGWAYPOINTNAME");
    };
    // As with the name, 0xFFFF writes nothing and the caller's point stays as it was.
    c.pfnCopyWaypointPoint = [](U32 id, POINT* p) {
        if (id != 0xFFFF)
            *p = waypointPoint(id);
    };
    return &c;
}

// Fixture that stores keys, runs one transmit per call() and hands back the recorded sentences as
// fields. Each call() moves the four-step schedule on by one, so a test must count its calls to
// know which sentences to expect; T_NMEA_vResetTransmit goes back to the first step.
class NmeaOutput : public NmeaFakePortWorld {
protected:
    void SetUp() override
    {
        // Pins local time to UTC so that the expected times and dates do not depend on the
        // machine; tzset makes the C library take up the new value.
        setenv("TZ", "UTC", 1);
        tzset();
        NmeaFakePortWorld::SetUp();
        // The schedule outlives a test, so it is put back to its first step before the first call.
        T_NMEA_vResetTransmit();
        T_NMEA_UPCALLS_vInstallNav(waypointCalls());
        // The output and its GPS sentences are on by default here; the navigation sentences stay
        // unset until navigation() turns them on.
        setB("SNOE", true);
        setB("SNGE", true);
    }
    void TearDown() override
    {
        // Takes the waypoint calls out again so that they do not stay installed for whatever runs
        // next.
        T_NMEA_UPCALLS_vInstallNav(nullptr);
        NmeaFakePortWorld::TearDown();
    }
    // The sentences of one call, their checksums checked.
    std::vector<Sent> call()
    {
        // Drops what earlier calls recorded, so the result holds the sentences of this one
        // transmit.
        port().clear();
        T_NMEA_vHandleTransmit();
        std::vector<Sent> out;
        for (const Piece& p : pieces(port().bytes(OUT_UART))) {
            EXPECT_TRUE(p.bSumsRight) << p.bytes;
            EXPECT_EQ(p.bytes.substr(p.bytes.size() - 2), "\r\n") << p.bytes;
            const size_t star = p.bytes.find('*');
            // Cuts away '$' and '*': in "$INDPT,,*" the star is at 8, so seven characters from 1
            // give "INDPT,,", which splits into the name and two empty fields.
            std::vector<std::string> f = split(p.bytes.substr(1, star - 1));
            // Copied before the erase, which shifts the first field into its place.
            const std::string name = f[0];
            f.erase(f.begin());
            out.push_back({name, f, p.bytes.substr(0, star + 1)});
        }
        return out;
    }
    // Position fields ddmm.mmmm or dddmm.mmmm against the expected text:
    // the unit keeps positions in whole Mercator metres, a few ten-thousandths
    // of a minute.
    static void expectPosition(const std::vector<std::string>& got, const std::vector<std::string>& want)
    {
        // A failed assertion leaves this helper but not the test that called it; it also keeps the
        // loop from reading past the shorter list.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            // Odd places hold the hemisphere letters, which must match exactly; even places hold
            // the numbers.
            if (i % 2 == 1) {
                EXPECT_EQ(got[i], want[i]);
                continue;
            }
            // The length check catches lost leading zeros or decimals, which the numeric
            // comparison would let through.
            EXPECT_EQ(got[i].size(), want[i].size()) << got[i];
            const double g = std::stod(got[i]);
            const double w = std::stod(want[i]);
            // Compares in whole minutes, since degrees and minutes share one number: 4916.45
            // becomes 49 * 60 + 16.45 = 2956.45. Thus 4859.9999 and 4900.0000 are 0.0001 apart,
            // not 40. The tolerance of 0.0006 minutes is about 1.1 m of latitude.
            EXPECT_NEAR(std::floor(g / 100) * 60 + std::fmod(g, 100), std::floor(w / 100) * 60 + std::fmod(w, 100),
                        0.0006)
                << got[i] << " for " << want[i];
        }
    }
    static std::vector<std::string> names(const std::vector<Sent>& v)
    {
        std::vector<std::string> n;
        for (const Sent& s : v)
            n.push_back(s.name);
        return n;
    }
    static Sent find(const std::vector<Sent>& v, const std::string& name)
    {
        // Returns the first sentence of that name. A missing one records a failure and gives an
        // empty Sent, so callers assert the field count before they index or slice.
        for (const Sent& s : v)
            if (s.name == name)
                return s;
        static const Sent none{};
        ADD_FAILURE() << name << " not sent";
        return none;
    }
    // A fix at 49 16.45 N 123 11.12 W, 2024-03-05 12:34:56, course 45,
    // 10 knots, variation 16.5 W.
    void fix(U32 u32Time = 1709642096u)
    {
        // South and west are negative, and the minutes are divided by 60 to give degrees.
        const POSITION pos = {49.0 + 16.45 / 60.0, -(123.0 + 11.12 / 60.0)};
        POINT pt = {0, 0};
        ASSERT_EQ(nv_DegrToMeter(&pos, &pt), NV_OK);
        setU32("IPFI", 1);
        setS32("ILAT", pt.y, D_POSITION_LAT_MM);
        setS32("ILON", pt.x, D_POSITION_LON_MM);
        // The default 1709642096 is 2024-03-05 12:34:56 UTC.
        setU32("IDTM", u32Time, D_DATETIME);
        setF("IHDG", 45.0, D_HEADING);
        setF("ISPD", dConvertToInternal(10.0, D_SPEED, U_KNOTS), D_SPEED);
        // Negative is west, sent as "16.5" and "W". A magnetic value is the true one minus this:
        // the course of 45.0 gives 61.5, and 123.4 true agrees with the 139.9 stored for "IHDM".
        setF("IMGV", -16.5);
        setF("IHDC", 123.4, D_HEADING);
        setF("IHDM", 139.9, D_HEADING);
        setS32("SLTZ", 0);
        setB("SDST", false);
    }
    // Call after fix(), which supplies the variation and time these sentences need. A positive
    // cross-track error in nautical miles comes out as 'L', a negative one as 'R'.
    void navigation(double dXteNM)
    {
        setB("SNNE", true);
        setU32("INIP", 1);
        // Origin 8 has the long name and destination 3 is "HOME", so a swap of the two would show
        // in the name and position fields.
        setU32("IOWP", 8, D_WAYPOINT);
        setU32("IDWP", 3, D_WAYPOINT);
        setF("ITRK", 270.0, D_HEADING);
        setF("IXTE", dConvertToInternal(dXteNM, D_DISTANCE, U_NAUT_MILES), D_DISTANCE);
        setF("IBRG", 268.5, D_HEADING);
        // Chosen above RMB's cap of 999.9, while BWR sends the full 1234.500.
        setF("IDTG", dConvertToInternal(1234.5, D_DISTANCE, U_NAUT_MILES), D_DISTANCE);
        setF("IDCV", dConvertToInternal(6.0, D_SPEED, U_KNOTS), D_SPEED);
        // The two arrival keys differ on purpose: APB shows them as separate fields, "V" then "A",
        // and RMB's last field is "A" although this one is 0.
        setU32("IACE", 0);
        setU32("IPPD", 1);
    }
};

TEST_F(NmeaOutput, WithoutAFixEachCallSendsDepthAndEmptyHeadingsAndTheStepsEmptyForms)
{
    using V = std::vector<std::string>;
    const std::vector<V> expected = {
        {"$INDPT,,*", "$INHDG,,,V,,V*", "$INHDT,,T*", "$INGLL,,,,,,V*", "$INVTG,,T,,M,,N,,K*", "$INMTW,,*"},
        {"$INDPT,,*", "$INHDG,,,V,,V*", "$INHDT,,T*", "$INRMC,,V,,,,,,,,,*"},
        {"$INDPT,,*", "$INHDG,,,V,,V*", "$INHDT,,T*", "$INGGA,,,,,,0,,,,,,,,*", "$INZDA,,,,,,*", "$INMTW,,*"},
        {"$INDPT,,*", "$INHDG,,,V,,V*", "$INHDT,,T*", "$INRMC,,V,,,,,,,,,*"},
    };
    // The second round shows that the schedule wraps from the fourth step to the first.
    for (int round = 0; round < 2; ++round)
        for (size_t step = 0; step < 4; ++step) {
            V texts;
            for (const Sent& s : call())
                texts.push_back(s.text);
            EXPECT_EQ(texts, expected[step]) << "step " << step;
        }
}

TEST_F(NmeaOutput, WithAFixTheFieldsAreTheKeysOnTheirSchedule)
{
    fix();
    setF("IDEP", dConvertToInternal(12.0, D_DEPTH, U_METRES), D_DEPTH);
    setF("YDPO", dConvertToInternal(0.5, D_DEPTH, U_METRES), D_DEPTH);
    setF("ITMP", dConvertToInternal(17.5, D_TEMPERATURE, U_CELSIUS), D_TEMPERATURE);
    std::map<std::string, int> count;
    std::vector<std::vector<Sent>> calls;
    // Eight calls are two full rounds, so a sentence sent in one step of four counts 2, in two
    // steps 4, and in each step 8.
    for (int i = 0; i < 8; ++i) {
        calls.push_back(call());
        for (const Sent& s : calls.back())
            ++count[s.name];
    }
    // Every second, every two, every four.
    EXPECT_EQ(count, (std::map<std::string, int>{{"INDPT", 8}, {"INHDG", 8}, {"INHDT", 8}, {"INMTW", 4}, {"INRMC", 4},
                                                 {"INGLL", 2}, {"INVTG", 2}, {"INGGA", 2}, {"INZDA", 2}}));
    EXPECT_EQ(names(calls[0]), (std::vector<std::string>{"INDPT", "INHDG", "INHDT", "INGLL", "INVTG", "INMTW"}));
    EXPECT_EQ(names(calls[2]), (std::vector<std::string>{"INDPT", "INHDG", "INHDT", "INGGA", "INZDA", "INMTW"}));

    // The first field is the depth less the stored offset, 12.0 - 0.5 = 11.5, and the offset
    // follows in its own field.
    EXPECT_EQ(find(calls[0], "INDPT").fields, (std::vector<std::string>{"11.5", "0.5"}));
    EXPECT_EQ(find(calls[0], "INHDG").fields, (std::vector<std::string>{"139.9", "", "", "16.5", "W"}))
        << "no deviation before a heading sensor reports one";
    EXPECT_EQ(find(calls[0], "INHDT").fields, (std::vector<std::string>{"123.4", "T"}));
    EXPECT_EQ(find(calls[0], "INMTW").fields, (std::vector<std::string>{"17.5", "C"}));
    const std::vector<std::string> position = {"4916.4500", "N", "12311.1200", "W"};
    const Sent rmc = find(calls[1], "INRMC");
    ASSERT_EQ(rmc.fields.size(), 11u);
    EXPECT_EQ(rmc.fields[0], "123456");
    EXPECT_EQ(rmc.fields[1], "A");
    // The position is checked apart from the rest because it needs the tolerance; the other fields
    // must match to the character.
    expectPosition(std::vector<std::string>(rmc.fields.begin() + 2, rmc.fields.begin() + 6), position);
    EXPECT_EQ(std::vector<std::string>(rmc.fields.begin() + 6, rmc.fields.end()),
              (std::vector<std::string>{"10.0", "45.0", "050324", "16.5", "W"}));
    const Sent gll = find(calls[0], "INGLL");
    ASSERT_EQ(gll.fields.size(), 6u);
    expectPosition(std::vector<std::string>(gll.fields.begin(), gll.fields.begin() + 4), position);
    EXPECT_EQ(gll.fields[4] + gll.fields[5], "123456A");
    const Sent vtg = find(calls[0], "INVTG");
    // 10 knots are 18.52 km/h, sent with one decimal as 18.5.
    EXPECT_EQ(vtg.fields, (std::vector<std::string>{"45.0", "T", "61.5", "M", "10.0", "N", "18.5", "K"}));
    const Sent zda = find(calls[2], "INZDA");
    EXPECT_EQ(zda.fields, (std::vector<std::string>{"123456", "05", "03", "2024", "00", "00"}));
    const Sent gga = find(calls[2], "INGGA");
    ASSERT_EQ(gga.fields.size(), 14u);
    EXPECT_EQ(gga.fields[5], "1");
    EXPECT_EQ(gga.fields[6], "") << "no satellites stored";
}

TEST_F(NmeaOutput, TheCrossTrackErrorIsCappedInRmbOnlyAndSidedByItsSign)
{
    fix();
    struct Case {
        double dXte;
        const char* apb;
        const char* rmb;
        char side;
    };
    // 12.5 lies above RMB's cap of 9.99 and -0.25 below it in size; the sign moves to the side
    // letter, so both fields are unsigned.
    for (const Case& c : {Case{12.5, "12.500", "9.990", 'L'}, Case{-0.25, "0.250", "0.250", 'R'}}) {
        SCOPED_TRACE(c.dXte);
        // The first pass leaves the schedule at its third step; without the reset the second pass
        // would find neither GLL nor VTG in step0.
        T_NMEA_vResetTransmit();
        navigation(c.dXte);
        const std::vector<Sent> step0 = call();
        const std::vector<Sent> step1 = call();
        EXPECT_EQ(names(step0), (std::vector<std::string>{"INDPT", "INHDG", "INHDT", "INAPB", "INBWR", "INGLL", "INVTG",
                                                          "INMTW"}));
        const Sent apb = find(step0, "INAPB");
        EXPECT_EQ(apb.fields, (std::vector<std::string>{"A", "A", c.apb, std::string(1, c.side), "N", "V", "A", "270.0",
                                                        "T", "HOME", "268.5", "T", "268.5", "T"}));
        // Not const, because the four position fields are checked with their tolerance and then
        // cut out, leaving 9 of the 13 for an exact comparison.
        Sent rmb = find(step1, "INRMB");
        // Origin cut to its field, the destination's position, the distance
        // capped at 999.9, arrival from the perpendicular passed.
        ASSERT_EQ(rmb.fields.size(), 13u);
        const std::vector<std::string> home = {"4900.0000", "N", "12300.0000", "W"};
        expectPosition(std::vector<std::string>(rmb.fields.begin() + 5, rmb.fields.begin() + 9), home);
        rmb.fields.erase(rmb.fields.begin() + 5, rmb.fields.begin() + 9);
        EXPECT_EQ(rmb.fields, (std::vector<std::string>{"A", c.rmb, std::string(1, c.side), "AVERYLONGWA", "HOME",
                                                        "999.900", "268.5", "6.0", "A"}));
        Sent bwr = find(step0, "INBWR");
        ASSERT_EQ(bwr.fields.size(), 12u);
        // BWR's position starts at field 1, after the time.
        expectPosition(std::vector<std::string>(bwr.fields.begin() + 1, bwr.fields.begin() + 5), home);
        bwr.fields.erase(bwr.fields.begin() + 1, bwr.fields.begin() + 5);
        // The magnetic bearing is 268.5 + 16.5 = 285.0.
        EXPECT_EQ(bwr.fields, (std::vector<std::string>{"123456", "268.5", "T", "285.0", "M", "1234.500", "N", "HOME"}));
    }
}

TEST_F(NmeaOutput, NoWaypointGivesEmptyNameAndPositionFields)
{
    fix();
    navigation(1.0);
    setU32("IOWP", 0xFFFF, D_WAYPOINT);
    setU32("IDWP", 0xFFFF, D_WAYPOINT);
    // RMB belongs to the second step, so the first call is made just to move the schedule on.
    call();
    const Sent rmb = find(call(), "INRMB");
    ASSERT_EQ(rmb.fields.size(), 13u);
    // Fields 3 and 4 are the two names and 5 to 8 the position.
    EXPECT_EQ(std::vector<std::string>(rmb.fields.begin() + 3, rmb.fields.begin() + 9),
              (std::vector<std::string>{"", "", "", "", "", ""}));
    // The distance comes from its own key, not from the waypoint's position, so it is still sent
    // and capped.
    EXPECT_EQ(rmb.fields[9], "999.900");
}

TEST_F(NmeaOutput, TheNavigationSwitchesDecideBetweenNoneEmptyAndFullForms)
{
    fix();
    navigation(1.0);
    // Navigation sentences on, nothing navigated: none at all.
    setU32("INIP", 0);
    EXPECT_EQ(names(call()), (std::vector<std::string>{"INDPT", "INHDG", "INHDT", "INGLL", "INVTG", "INMTW"}));
    EXPECT_EQ(names(call()), (std::vector<std::string>{"INDPT", "INHDG", "INHDT", "INRMC"}));
    // GPS sentences off while navigating: the navigation goes out empty.
    setU32("INIP", 1);
    setB("SNGE", false);
    std::vector<std::string> texts;
    // This is the third step: GGA, ZDA and both headings are gone, while depth and temperature
    // stay.
    for (const Sent& s : call())
        texts.push_back(s.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"$INDPT,,*", "$INAPB,A,V,,,,V,V,,,,,,,*", "$INBWR,,,,,,,,,,,,*",
                                               "$INMTW,,*"}));
    EXPECT_EQ(names(call()), (std::vector<std::string>{"INDPT", "INRMB"}));
    EXPECT_EQ(find(call(), "INDPT").text, "$INDPT,,*");
    // The output off: nothing, and the step still moves on.
    setB("SNOE", false);
    // This silent call uses up the second step. The next list has GGA and ZDA, which belong to the
    // third; had the step stood still, RMC and RMB would come instead.
    EXPECT_TRUE(call().empty());
    setB("SNOE", true);
    setB("SNGE", true);
    EXPECT_EQ(names(call()), (std::vector<std::string>{"INDPT", "INHDG", "INHDT", "INAPB", "INBWR", "INGGA", "INZDA",
                                                       "INMTW"}));
}

TEST_F(NmeaOutput, TheZoneFieldsCarryTheSignAndSummerTime)
{
    fix();
    struct Case {
        S32 zone;
        bool dst;
        const char* hours;
        const char* minutes;
    };
    // The zone is in minutes and summer time adds 60. So -330 gives -5 h 30, 60 gives 120 or "02",
    // and -60 gives 0, which has no sign. The sign stands on the hours, never on the minutes.
    for (const Case& c : {Case{-330, false, "-05", "30"}, Case{60, true, "02", "00"}, Case{-60, true, "00", "00"},
                          Case{345, false, "05", "45"}}) {
        SCOPED_TRACE(c.zone);
        setS32("SLTZ", c.zone);
        setB("SDST", c.dst);
        T_NMEA_vResetTransmit();
        // Two calls pass the first two steps, since ZDA goes out in the third.
        call();
        call();
        const Sent zda = find(call(), "INZDA");
        ASSERT_EQ(zda.fields.size(), 6u);
        EXPECT_EQ(zda.fields[4], c.hours);
        EXPECT_EQ(zda.fields[5], c.minutes);
    }
}

TEST_F(NmeaOutput, GgaCarriesTheDifferentialFieldsOnlyForADifferentialFix)
{
    fix();
    setU32("ISAN", 7);
    // 1.25 is exact in binary and lies halfway between two one-decimal values; the expected "1.2"
    // is the tie rounded to even.
    setF("IHDP", 1.25);
    setF("IALT", dConvertToInternal(42.0, D_DEPTH, U_METRES), D_DEPTH);
    // The differential age and station are stored for both passes, so the fix kind alone decides
    // whether they are sent.
    setF("IDGA", 3.0);
    setU32("IDGS", 17);
    for (U32 u32Fix : {1u, 2u}) {
        SCOPED_TRACE(u32Fix);
        setU32("IPFI", u32Fix);
        T_NMEA_vResetTransmit();
        call();
        call();
        const Sent gga = find(call(), "INGGA");
        // Skips the time and the position, leaving the nine fields from the fix quality on.
        const std::vector<std::string> tail(gga.fields.begin() + 5, gga.fields.end());
        if (u32Fix == 1)
            EXPECT_EQ(tail, (std::vector<std::string>{"1", "07", "1.2", "42.0", "M", "", "", "", ""}));
        else
            EXPECT_EQ(tail, (std::vector<std::string>{"2", "07", "1.2", "42.0", "M", "", "", "3.0", "0017"}));
    }
}

TEST_F(NmeaOutput, MinutesRoundedToSixtyCarryIntoTheDegrees)
{
    struct Case {
        double lat, lon;
        const char* text;
    };
    // At four decimals 59.99996 rounds to 60.0000, so the minutes become zero and the degrees go
    // up by one, in latitude and longitude alike. 59.99994 rounds to 59.9999 and must not carry. A
    // longitude of 0 counts as east.
    for (const Case& c : {Case{49.0 + 59.99996 / 60.0, -(122.0 + 59.99996 / 60.0), "5000.0000,N,12300.0000,W,"},
                          Case{-(9.0 + 59.99994 / 60.0), 0.0, "0959.9999,S,00000.0000,E,"},
                          Case{49.0 + 16.45 / 60.0, -(123.0 + 11.12 / 60.0), "4916.4500,N,12311.1200,W,"}}) {
        // Exactly the 25 characters of the longest form and the terminator.
        char ac[26];
        T_NMEA_vFormatOutPosition(c.lat, c.lon, ac, sizeof ac);
        EXPECT_STREQ(ac, c.text);
    }
}

TEST_F(NmeaOutput, TheDateOf1970KeepsItsTwoDigitYear)
{
    // Time 0 is a real time here, midnight on 1 January 1970, and must not be taken for a missing
    // one.
    fix(0);
    call();
    const Sent rmc = find(call(), "INRMC");
    ASSERT_EQ(rmc.fields.size(), 11u);
    EXPECT_EQ(rmc.fields[0], "000000");
    EXPECT_EQ(rmc.fields[8], "010170");
    const Sent zda = find(call(), "INZDA");
    EXPECT_EQ(zda.fields[1] + zda.fields[2] + zda.fields[3], "01011970");
    // 2100 and after: still two digits in RMC.
    fix(4107456000u); // 2100-02-28
    // Three calls have been made, so the schedule is put back and RMC again comes with the second
    // call.
    T_NMEA_vResetTransmit();
    call();
    EXPECT_EQ(find(call(), "INRMC").fields[8], "280200");
}

} // namespace
