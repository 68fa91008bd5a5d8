// Readout formatting: the rounding and unit-switching boundaries of each
// data type, the clock and calendar forms with the time-zone rule, the
// widths with small tenths, and the limits of the value field.
#include "ui/t_info.h"
#include "ui/tests/draw_fixture.h"
#include "ui/tests/info_upcalls.h"

#include "store/h_database.h"
#include "util/u_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>

namespace {

// Most cases define this key and read it back through the formatter. Its data type differs from
// case to case, so world() deletes it before each one.
constexpr FOURCHARID KEY = FCID("IXXX");

// Brings the database to a known start. The process-wide part runs on the first call alone, while
// the deletes below run on every call, so a test can call this once for each row of a table.
void world()
{
    // The initialiser of a function-local static runs once per process, so the time zone, the draw
    // world and the conversion tables are not set up again for each row.
    static const bool once = [] {
        setenv("TZ", "UTC", 1);
        // The C library takes up the new TZ value here. The clock and calendar texts expected
        // below are written for UTC and would shift with the machine's own zone.
        tzset();
        dtest::prepareWorld();
        U_CONVERT_vInitialiseConversionUtility();
        return true;
    }();
    (void)once;
    // Each case starts without the formats and units it does not set.
    for (FOURCHARID k : {FCID("SITF"), FCID("SIDF"), FCID("SIPF"), FCID("SLTZ"), FCID("SDST"), FCID("IMGV"),
                         FCID("SUSP"), FCID("SUDS"), FCID("SUHD"), FCID("YUDP"), KEY})
        H_DATABASE_vDeleteEntry(k);
}

// The parameter is an array of exactly five characters, four letters and the terminator, so a key
// literal of another length does not compile.
void setU32(const char (&key)[5], U32 v) { H_DATABASE_bUpdateValueU32(FCID(key), v, P_NORMAL); }
void setS32(const char (&key)[5], S32 v) { H_DATABASE_bUpdateValueS32(FCID(key), v, P_NORMAL); }
// Passes the data type together with the value, which setU32 and setS32 do not. The formatter
// picks the form of the readout by that type.
void defineFloat(DATA_TYPE type, float v)
{
    H_DATABASE_bUpdateEverythingFloat(KEY, v, P_NORMAL, type, nullptr, DB_TIMEOUT_NEVER);
}
void defineU32(DATA_TYPE type, U32 v) { H_DATABASE_bUpdateEverythingU32(KEY, v, P_NORMAL, type, nullptr, DB_TIMEOUT_NEVER); }

// The stored (internal) value that shows as at least `shown` in the unit:
// the boundary cases must land on the boundary, not a float step below it.
float internalAtLeast(double shown, DATA_TYPE type, UNIT_TYPE unit)
{
    // The narrowing to float may land just under the wanted value. For 9.95 knots that would give
    // "9.9" where the case expects "10".
    float f = (float)dConvertToInternal(shown, type, unit);
    // Steps one float at a time away from zero until the value converted back reaches the wanted
    // size. Both sides are compared by magnitude, so negative values work too. The loop ends only
    // if the conversion grows with its input. For 0 the condition is false at once.
    while (std::fabs(dConvertFromInternal(f, type, unit)) < std::fabs(shown))
        f = std::nextafter(f, f < 0 ? -INFINITY : INFINITY);
    return f;
}

// Holds copies as strings, because the buffer that show() formats into is gone when it returns.
struct Shown {
    std::string value;
    std::string units;
};

// Formats KEY with a width of 100 pixels and a field of 16 bytes, and checks the two things that
// hold for every row: the returned width is not negative and the text ends inside the field.
Shown show(DIGITS_FORMAT eFormat = LARGE_TENTHS)
{
    char sValue[20];
    // The fill leaves no zero byte in the buffer, so the terminator that memchr finds below must
    // have been written by the formatter.
    memset(sValue, '#', sizeof sValue);
    const char* pUnits = nullptr;
    BOOLEAN bValid = FALSE;
    const S32 n = T_INFO_nInfoStrings(sValue, &pUnits, &bValid, 100, KEY, dtest::blockFont(), dtest::blockFont(),
                                      dtest::blockFont(), eFormat, 0, 16, nullptr, nullptr);
    EXPECT_GE(n, 0);
    EXPECT_NE(memchr(sValue, '\0', 16), nullptr) << "the value must end inside its 16 bytes";
    // A std::string must not be built from a null pointer. The substitute text makes units that
    // were left unset fail the comparison with a readable message.
    return {sValue, pUnits != nullptr ? pUnits : "(null)"};
}

// One row of the readout table. The setup is stored as a function and not run while the table is
// built, since world() would delete whatever it had written by then.
struct Case {
    const char* name;
    std::function<void()> setup;
    DIGITS_FORMAT format;
    const char* value;
    const char* units;
};

TEST(InfoFormat, ReadoutsByDataType)
{
    // The inner lambda captures by value because it is called long after this one has returned and
    // its parameters are gone.
    const auto speed = [](double kn, UNIT_TYPE u) {
        return [=] {
            setU32("SUSP", u);
            defineFloat(D_SPEED, internalAtLeast(kn, D_SPEED, u));
        };
    };
    // The boundary search works on the magnitude and the sign is put back afterwards. So -10.0 is
    // the exact mirror of the 10.0 case, and its readout shows "10.0" without a sign.
    const auto distance = [](double v, UNIT_TYPE u) {
        return [=] {
            setU32("SUDS", u);
            defineFloat(D_DISTANCE, (v < 0 ? -1 : 1) * internalAtLeast(std::fabs(v), D_DISTANCE, u));
        };
    };
    const auto depth = [](double m) {
        return [=] {
            setU32("YUDP", U_METRES);
            defineFloat(D_DEPTH, internalAtLeast(m, D_DEPTH, U_METRES));
        };
    };
    // The cast turns -1 into the largest U32. The row for it expects dashes and not a huge time.
    const auto seconds = [](S32 s) { return [=] { defineU32(D_TIME, (U32)s); }; };
    // "SITF" 3 selects the 12-hour clock, so 13:05 reads "1:05". The 24-hour row sets 4 instead
    // and reads "13:05".
    const auto clock12 = [](U32 t) {
        return [=] {
            setU32("SITF", 3);
            defineU32(D_DATETIME, t);
        };
    };
    // Neighbouring rows stand on either side of a switch: 9.94 knots keeps its tenth and 9.95
    // becomes "10", while mph keeps tenths up to 99.95. Short distances change unit: 0.05 nm is
    // 92.6 m, shown as "93", or 303.8 ft, shown as "304". Heading 359.6 rounds to 360 and reads
    // "000". Fixed point 0x18000 is 98304 / 65536 = 1.50. The huge float keeps 15 digits, which
    // with the terminator fill the 16 bytes.
    const Case cases[] = {
        {"9.94 kn", speed(9.94, U_KNOTS), LARGE_TENTHS, "9.9", "kts"},
        {"9.95 kn", speed(9.95, U_KNOTS), LARGE_TENTHS, "10", "kts"},
        {"99.9 mph", speed(99.9, U_MPH), LARGE_TENTHS, "99.9", "mph"},
        {"99.95 mph", speed(99.95, U_MPH), LARGE_TENTHS, "100", "mph"},
        {"speed without tenths", speed(5.0, U_KNOTS), NO_TENTHS, "5", "kts"},
        {"0.05 nm in feet", distance(0.05, U_NAUT_MILES_FT), LARGE_TENTHS, "304", "ft"},
        {"0.1 nm", distance(0.1, U_NAUT_MILES_FT), LARGE_TENTHS, "0.10", "nm"},
        {"10 nm", distance(10.0, U_NAUT_MILES_FT), LARGE_TENTHS, "10.0", "nm"},
        {"100 nm", distance(100.0, U_NAUT_MILES_FT), LARGE_TENTHS, "100", "nm"},
        {"negative distance", distance(-10.0, U_NAUT_MILES_M), LARGE_TENTHS, "10.0", "nm"},
        {"0.05 nm in metres", distance(0.05, U_NAUT_MILES_M), LARGE_TENTHS, "93", "m"},
        {"0.5 km", distance(0.5, U_KM), LARGE_TENTHS, "500.00", "m"},
        {"1 km", distance(1.0, U_KM), LARGE_TENTHS, "1.00", "km"},
        {"0.05 sm", distance(0.05, U_STAT_MILES), LARGE_TENTHS, "264", "ft"},
        {"heading 359.6", [] { setU32("SUHD", U_DEG_TRUE); defineFloat(D_HEADING, 359.6f); }, LARGE_TENTHS, "000",
         "\xBA" "t"},
        {"heading 5", [] { setU32("SUHD", U_DEG_TRUE); defineFloat(D_HEADING, 5.0f); }, LARGE_TENTHS, "005",
         "\xBA" "t"},
        {"magnetic without variation", [] { setU32("SUHD", U_DEG_MAGNETIC); defineFloat(D_HEADING, 90.0f); },
         LARGE_TENTHS, "---", ""},
        {"magnetic", [] {
             setU32("SUHD", U_DEG_MAGNETIC);
             // The variation is subtracted from the stored heading: 5 - 10 = -5, which wraps to
             // 355. The row before sets the same magnetic unit without this key and expects
             // dashes.
             H_DATABASE_bUpdateEverythingFloat(FCID("IMGV"), 10.0f, P_NORMAL, D_FLOAT, nullptr, DB_TIMEOUT_NEVER);
             defineFloat(D_HEADING, 5.0f);
         }, LARGE_TENTHS, "355", "\xBA" "m"},
        {"depth 99.94 m", depth(99.94), LARGE_TENTHS, "99.9", "m"},
        {"depth 99.95 m", depth(99.95), LARGE_TENTHS, "100", "m"},
        {"depth 12.3 m without tenths", depth(12.3), NO_TENTHS, "12", "m"},
        {"depth 99.95 m without tenths", depth(99.95), NO_TENTHS, "100", "m"},
        {"time 59 s", seconds(59), LARGE_TENTHS, "0:59", ""},
        {"time 3599 s", seconds(3599), LARGE_TENTHS, "59:59", ""},
        {"time 3600 s", seconds(3600), LARGE_TENTHS, "1:00", ""},
        {"time -1 s", seconds(-1), LARGE_TENTHS, "---", ""},
        {"long time", [] { defineU32(D_LONG_TIME, 3725); }, LARGE_TENTHS, "01:02:05", ""},
        {"date-time 0", clock12(0), LARGE_TENTHS, "", ""},
        {"noon", clock12(12 * 3600), LARGE_TENTHS, "12:00", ""},
        {"midnight", clock12(86400), LARGE_TENTHS, "12:00", ""},
        {"13:05", clock12(13 * 3600 + 5 * 60), LARGE_TENTHS, "1:05", ""},
        {"13:05 in 24 hours", [] { setU32("SITF", 4); defineU32(D_DATETIME, 13 * 3600 + 5 * 60); }, LARGE_TENTHS,
         "13:05", ""},
        {"date-time without a format", [] { defineU32(D_DATETIME, 3600); }, LARGE_TENTHS, "---", ""},
        {"voltage", [] { defineFloat(D_VOLTAGE, 12.34f); }, LARGE_TENTHS, "12.3", "V"},
        {"voltage without tenths", [] { defineFloat(D_VOLTAGE, 12.34f); }, NO_TENTHS, "12", "V"},
        {"unknown", [] { defineU32(D_UNKNOWN, 42); }, LARGE_TENTHS, "42", ""},
        {"float", [] { defineFloat(D_FLOAT, 1.5f); }, LARGE_TENTHS, "1.50", ""},
        {"signed", [] { H_DATABASE_bUpdateEverythingS32(KEY, -7, P_NORMAL, D_SIGNED32, nullptr, DB_TIMEOUT_NEVER); },
         LARGE_TENTHS, "-7", ""},
        {"fixed point", [] { defineU32(D_FIXED_POINT, 0x18000); }, LARGE_TENTHS, "1.50", ""},
        {"unsigned 5", [] { defineU32(D_UNSIGNED32, 5); }, LARGE_TENTHS, "00000005", ""},
        {"a key of a key", [] { defineU32(D_FCID, 0xABCDEF01); }, LARGE_TENTHS, "abcdef01", ""},
        {"position without a format", [] { defineFloat(D_POSITION_LAT, 45.0f); }, LARGE_TENTHS, "---", ""},
        {"a huge float is cut inside its field", [] { defineFloat(D_FLOAT, 1e30f); }, LARGE_TENTHS,
         "100000001504746", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset has to come before the setup in each round. Otherwise the clock format set by
        // an earlier row would still be there for "date-time without a format", which expects
        // dashes.
        world();
        c.setup();
        const Shown s = show(c.format);
        EXPECT_EQ(s.value, c.value);
        EXPECT_EQ(s.units, c.units);
    }
}

// Output variables start with marker values, so a key that is not in the database must return 0
// and leave the caller's data as it was.
TEST(InfoFormat, MissingKeyTouchesNothing)
{
    world();
    char sValue[20] = "kept";
    const char* pUnits = "kept";
    BOOLEAN bValid = TRUE;
    // No text has a negative width, so -5 can only still be there if the call did not write a
    // width.
    S32 vw = -5, uw = -5;
    EXPECT_EQ(T_INFO_nInfoStrings(sValue, &pUnits, &bValid, 100, KEY, dtest::blockFont(), dtest::blockFont(),
                                  dtest::blockFont(), LARGE_TENTHS, 0, 16, &vw, &uw),
              0);
    EXPECT_STREQ(sValue, "kept");
    EXPECT_STREQ(pUnits, "kept");
    EXPECT_TRUE(bValid);
    EXPECT_EQ(vw, -5);

    char sUnits[20] = "";
    T_INFO_vGetData(KEY, &bValid, sValue, sUnits, dtest::blockFont(), dtest::blockFont(), 0);
    // Unlike T_INFO_nInfoStrings, this call does write for an absent key: the units become two
    // spaces.
    EXPECT_STREQ(sUnits, "  ");
    // An absent key measures 0 even though the minimum width passed is 50, so the minimum applies
    // only to a readout that exists.
    EXPECT_EQ(T_INFO_nMeasureInfoBox(50, KEY, dtest::blockFont(), dtest::blockFont(), IBS_WHITE_BAR, 0), 0);
}

// The block font: digits 10 wide, '.' (no glyph) 17, letters 10.
TEST(InfoFormat, WidthsAndMeasures)
{
    world();
    static const dtest::BlockFont other; // a second font, so that tenths differ from the value font
    setU32("SUSP", U_KNOTS);
    defineFloat(D_SPEED, internalAtLeast(1.2, D_SPEED, U_KNOTS)); // "1.2" with "kts"
    char sValue[20];
    const char* pUnits = nullptr;
    BOOLEAN bValid = FALSE;
    S32 vw = 0, uw = 0;
    // The width argument is 0 here and the number still comes out whole. The pixel limit cuts
    // names, as the waypoint cases further down show, but not this value.
    const S32 total = T_INFO_nInfoStrings(sValue, &pUnits, &bValid, 0, KEY, dtest::blockFont(), dtest::blockFont(),
                                          other.get(), SMALL_TENTHS, 0, 16, &vw, &uw);
    EXPECT_STREQ(sValue, "1.2");
    // "1.2" is measured glyph by glyph, 10 + 17 + 10 = 37, and "kts" is 3 * 10 = 30. The sum, 67,
    // is the base of the box widths below.
    EXPECT_EQ(vw, 10 + 17 + 10);
    EXPECT_EQ(uw, 30);
    EXPECT_EQ(total, vw + uw);
    EXPECT_TRUE(bValid);

    // Margins: 13 for the bordered styles, 1 for the others, never below the minimum.
    EXPECT_EQ(T_INFO_nMeasureInfoBox(0, KEY, dtest::blockFont(), dtest::blockFont(), IBS_GRAY_ROUNDED_BORDER, 0),
              67 + 13);
    EXPECT_EQ(T_INFO_nMeasureInfoBox(0, KEY, dtest::blockFont(), dtest::blockFont(), IBS_WHITE_BAR, 0), 67 + 1);
    // Text and margin need 67 + 1 = 68, which is less than the minimum of 120, so the minimum is
    // returned.
    EXPECT_EQ(T_INFO_nMeasureInfoBox(120, KEY, dtest::blockFont(), dtest::blockFont(), IBS_WHITE_BAR, 0), 120);
    // Without tenths 1.2 shortens to "1", so the box needs 10 for the digit, 30 for the units and
    // 1 for the margin.
    EXPECT_EQ(T_INFO_nMeasureDigitsInfoBox(0, KEY, dtest::blockFont(), dtest::blockFont(), dtest::blockFont(),
                                           NO_TENTHS, IBS_WHITE_BAR, 0),
              10 + 30 + 1);
}

// The texts that come from the navigation: a waypoint's name cut to the
// pixel width, a position, the trolling motor's navigation text.
TEST(InfoFormat, NeighbourTexts)
{
    world();
    info_test::NEIGHBOURS& n = info_test::fakes();
    // Clears the shared fakes first, so that just the three functions set below are filled in when
    // install() is called. The remove() at the end of the test is its counterpart.
    n = {};
    // Answers with the name for id 7 alone, so the expected texts also prove that the value stored
    // under KEY is passed on as the waypoint id.
    n.nav.pfnCopyWaypointName = [](U32 id, char* pcName, U32 u32Limit) {
        snprintf(pcName, u32Limit, "%s", id == 7 ? "ABCDEF" : "?");
    };
    // Prints its own arguments. "P6 45.5" therefore shows that both the format from "SIPF" and the
    // stored latitude arrived.
    n.nav.pfnFormatPosition = [](DATA_TYPE, double d, char* s, U32 fmt, U32) { sprintf(s, "P%u %.1f", fmt, d); };
    n.nav.pfnStevrinActiveStr = [](char* s, U32 size) { snprintf(s, size, "%s", "Spot-Lock active now, long"); };
    info_test::install();

    H_DATABASE_bUpdateEverythingU32(KEY, 7, P_NORMAL, D_WAYPOINT, nullptr, DB_TIMEOUT_NEVER);
    // Glyphs are 10 wide: 35 pixels hold three of them, since a fourth would need 40, and 60
    // pixels hold exactly six. A size of 4 gives four characters plus a terminator, so for names
    // the size counts characters and the buffer needs one byte more. A negative width gives an
    // empty text.
    const struct {
        S32 nWidth, nSize;
        const char* text;
    } names[] = {{35, 16, "ABC"}, {60, 16, "ABCDEF"}, {60, 4, "ABCD"}, {-1, 16, ""}};
    for (const auto& c : names) {
        char sValue[20];
        const char* pUnits = nullptr;
        T_INFO_nInfoStrings(sValue, &pUnits, nullptr, c.nWidth, KEY, dtest::blockFont(), dtest::blockFont(),
                            dtest::blockFont(), LARGE_TENTHS, 0, c.nSize, nullptr, nullptr);
        EXPECT_STREQ(sValue, c.text) << c.nWidth << " pixels, " << c.nSize << " characters";
    }

    defineFloat(D_POSITION_LAT, 45.5f);
    setU32("SIPF", 6);
    EXPECT_EQ(show().value, "P6 45.5");

    // The key is stored as a voltage of 1.0, yet the readout is the motor's text. For "IDWP" the
    // key decides, not the data type.
    H_DATABASE_bUpdateEverythingFloat(FCID("IDWP"), 1.0f, P_NORMAL, D_VOLTAGE, nullptr, DB_TIMEOUT_NEVER);
    char sValue[20];
    const char* pUnits = nullptr;
    T_INFO_nInfoStrings(sValue, &pUnits, nullptr, 0, FCID("IDWP"), dtest::blockFont(), dtest::blockFont(),
                        dtest::blockFont(), LARGE_TENTHS, 0, 16, nullptr, nullptr);
    // The 16-byte field holds 15 characters of the text and the terminator.
    EXPECT_STREQ(sValue, "Spot-Lock activ") << "16 characters of the text, cut inside the field";
    EXPECT_STREQ(pUnits, "");
    info_test::remove();
}

// One call yields both the time and the date, so each row expects the two together. The flags are
// arguments of the call, while the clock and date forms come from the database.
struct TimeCase {
    const char* name;
    std::function<void()> setup;
    time_t t;
    BOOLEAN bSeconds, bAmPm;
    const char* time;
    const char* date;
};

TEST(InfoFormat, StandAloneTimeAndDate)
{
    constexpr time_t MARCH_5_2016 = 1457136000; // 00:00:00 UTC
    // As the rows show, "SIDF" 0 gives month/day/year, 1 gives day.month.year and 2 gives
    // year.month.day.
    const auto fmt = [](U32 sitf, U32 sidf) {
        return [=] {
            setU32("SITF", sitf);
            setU32("SIDF", sidf);
        };
    };
    // bAmPm matters for the 12-hour clock only: the second row sets it and still reads "00:30:15".
    // A time of 0 gives two empty texts and not the first day of 1970, while the 1800 row with its
    // zone falls before 1970 and is shown.
    const TimeCase cases[] = {
        {"12-hour with seconds", fmt(3, 0), MARCH_5_2016 + 30 * 60 + 15, TRUE, TRUE, "12:30:15 AM", "03/05/16"},
        {"24-hour with seconds", fmt(4, 1), MARCH_5_2016 + 30 * 60 + 15, TRUE, TRUE, "00:30:15", "05.03.16"},
        {"afternoon, no AM/PM", fmt(3, 2), MARCH_5_2016 + 13 * 3600 + 5 * 60, FALSE, FALSE, "1:05", "16.03.05"},
        {"afternoon with PM", fmt(3, 2), MARCH_5_2016 + 13 * 3600 + 5 * 60, FALSE, TRUE, "1:05 PM", "16.03.05"},
        {"no formats", [] {}, MARCH_5_2016, FALSE, FALSE, "---", "---"},
        // Two-digit years are the year within its century, before 2000 as after.
        {"1999, month first", fmt(4, 0), 946684799, FALSE, FALSE, "23:59", "12/31/99"},
        {"1985, year first", fmt(4, 2), 482198400, FALSE, FALSE, "00:00", "85.04.13"},
        {"1969 by a time zone west of UTC", [] {
             setU32("SITF", 4);
             setU32("SIDF", 1);
             // The zone is in minutes. 1800 s is 00:30 on 1 January 1970, and 60 minutes less is
             // 23:30 on the last day of 1969, a negative local time.
             setS32("SLTZ", -60);
             setU32("SDST", 0);
         }, 1800, FALSE, FALSE, "23:30", "31.12.69"},
        {"2100", fmt(4, 1), 4102444800, FALSE, FALSE, "00:00", "01.01.00"},
        {"zero", fmt(4, 1), 0, TRUE, TRUE, "", ""},
        {"-300 minutes with daylight saving", [] {
             setU32("SITF", 4);
             setU32("SIDF", 1);
             setS32("SLTZ", -300);
             // Daylight saving adds an hour to the zone: 02:00 - 5 h + 1 h = 22:00 on the day
             // before.
             setU32("SDST", 1);
         }, MARCH_5_2016 + 2 * 3600, FALSE, FALSE, "22:00", "04.03.16"},
        {"time zone without daylight-saving key", [] {
             setU32("SITF", 4);
             setU32("SIDF", 1);
             // "SDST" is left out on purpose. Without it the zone is not applied at all, and the
             // time stays at 02:00 UTC.
             setS32("SLTZ", -300);
         }, MARCH_5_2016 + 2 * 3600, FALSE, FALSE, "02:00", "05.03.16"},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.name);
        world();
        c.setup();
        // Both buffers start with a text, so the empty strings expected for time 0 must have been
        // written by the call.
        char sTime[20] = "x", sDate[20] = "x";
        BOOLEAN bBlink = 7;
        T_INFO_vFormatTime(c.t, c.bSeconds, c.bAmPm, sTime, sDate, &bBlink);
        EXPECT_STREQ(sTime, c.time);
        EXPECT_STREQ(sDate, c.date);
        EXPECT_EQ(bBlink, T_INFO_bBlinkState());
        T_INFO_vFormatTimeAscii(c.t, c.bSeconds, c.bAmPm, nullptr, nullptr, nullptr, FALSE); // null texts are fine
    }
}

TEST(InfoFormat, StandAloneDistanceDepthAndTenths)
{
    world();
    char s[20];
    UNIT_TYPE u = U_NAUT_MILES_FT;
    // The distance goes in as metres, here 92.6. The unit is both input and output: the call
    // replaces the nautical-mile setting with the unit it really used, feet.
    T_INFO_vFormatDistance(0.05 * 1852.0, &u, s);
    EXPECT_STREQ(s, "304");
    EXPECT_EQ(u, U_FEET);
    u = U_KM;
    T_INFO_vFormatDistance(-1500.0, &u, s);
    EXPECT_STREQ(s, "1.50");
    EXPECT_EQ(u, U_KM);

    T_INFO_vFormatDepth(-12.34, U_METRES, s, FALSE);
    EXPECT_STREQ(s, "-12.3") << "a depth keeps its sign";
    // The last argument drops the tenths, so 12.34 reads "12".
    T_INFO_vFormatDepth(12.34, U_METRES, s, TRUE);
    EXPECT_STREQ(s, "12");

    char src[] = "12.3";
    char integer[20];
    char* pTenths = nullptr;
    // The last argument decides whether the decimal point stays with the integer part: "12." here
    // and "12" in the next call. The source is not rebuilt in between, so the split must leave it
    // usable.
    EXPECT_TRUE(T_INFO_pSplitTenths(src, integer, &pTenths, TRUE));
    EXPECT_STREQ(integer, "12.");
    EXPECT_STREQ(pTenths, "3");
    EXPECT_TRUE(T_INFO_pSplitTenths(src, integer, &pTenths, FALSE));
    EXPECT_STREQ(integer, "12");
    char whole[] = "12";
    EXPECT_FALSE(T_INFO_pSplitTenths(whole, integer, &pTenths, TRUE));
    // The pointer still held the tenths of the earlier call, so null proves that it was reset. The
    // integer part is filled in even when there is nothing to split.
    EXPECT_EQ(pTenths, nullptr);
    EXPECT_STREQ(integer, "12");
    // Without a place for the integer part the split is refused, although the source does have
    // tenths.
    EXPECT_FALSE(T_INFO_pSplitTenths(src, nullptr, &pTenths, TRUE));
}

} // namespace
