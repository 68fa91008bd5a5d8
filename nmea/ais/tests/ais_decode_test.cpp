// AIS message decoding: the conversion rules of each field, and agreement
// with an independent decoder over random sentences.
#include "nmea/ais/ais_manager.h"
#include "nmea/ais/aisreader.h"
#include "nmea/ais/tests/ais_test_payload.h"
#include "testing/t_proc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using ais_manager::AISManager;
using namespace aistest;

namespace {

// The record of one payload, as a fresh pool entry would get it.
aisTargetINFO decoded(const Payload& p)
{
    // The fill count goes on to Payload with the text, because a bit length that is no multiple of
    // six needs padding in its last character. Without it, the cut payloads below would seem to
    // carry a few bits more than they do.
    U32 u32Fill = 0;
    const std::string text = p.armour(&u32Fill);
    // The record starts zeroed, so a flag found set afterwards was set by this decode, and a field
    // the message type lacks compares as 0.
    aisTargetINFO r = {};
    AISMessage* m = AISReader::ReadAISBlob(AISReader::Payload(text.c_str(), (U32)text.size(), u32Fill));
    // ASSERT_NE works only in a function returning void. A failed read is therefore recorded here
    // and the zeroed record still goes back to the caller.
    EXPECT_NE(m, nullptr);
    if (m != nullptr) {
        EXPECT_EQ(AISManager::DecodeData(m, &r), AIS_OK);
    }
    AISMessage_vDelete(m);
    return r;
}

// One character per flag in index order, so the position of the first difference in a failed
// comparison is the index of the flag at fault.
std::string flags(const aisTargetINFO& r)
{
    std::string s;
    for (S32 f : r.validityFlag)
        s += f ? '1' : '0';
    return s;
}

// "1" at each named flag.
std::string only(std::initializer_list<enValFlagIndex> set)
{
    // The length has to equal the element count of validityFlag, since flags() walks that array
    // and the two strings are compared whole.
    std::string s(LAST_VALFLAG_INDEX, '0');
    for (enValFlagIndex e : set)
        s[e] = '1';
    return s;
}

TEST(AisDecode, NotAvailableValuesClearTheirFlagsOnly)
{
    Payload p = classA(366123456, 3);
    // Speed 1023, course 3600, heading 511 and second 60 are the not-available values. Status 7
    // and rate of turn 0 are real readings, so their flags have to stay set next to the cleared
    // ones.
    p.set(38, 4, 7).set(42, 8, 0).set(50, 10, 1023).set(116, 12, 3600).set(128, 9, 511).set(137, 6, 60);
    // Positions are in 1/600000 degree. Longitude 181 and latitude 91 lie one degree past the real
    // range and mean not available.
    p.set(61, 28, 181 * 600000).set(89, 27, 91 * 600000);
    const aisTargetINFO r = decoded(p);
    EXPECT_EQ(flags(r), only({MMSI_FLAG_INDEX, LASTMSG_FLAG_INDEX, NAVSTATUS_FLAG_INDEX, ROT_FLAG_INDEX,
                              POSACC_FLAG_INDEX}));
    EXPECT_EQ(r.MMSI, 366123456u);
    EXPECT_EQ(r.LastMsg, 3u);
    EXPECT_EQ(r.NavStatus, ENGAGED_IN_FISHING);
    EXPECT_EQ(r.PosAccuracy, LOWER_TEN_METERS);

    // Only one of the two position values not available is enough.
    p.set(61, 28, 10 * 600000);
    // Longitude is now a good 10 degrees while latitude is still 91. One flag covers the pair, so
    // it has to stay clear.
    EXPECT_FALSE(decoded(p).validityFlag[SHIPPOS_FLAG_INDEX]);
    // A position out of range is kept but not valid.
    p.set(89, 27, 95 * 600000);
    // 95 degrees is neither a possible latitude nor the not-available 91, so this takes the range
    // check and not the comparison with 91.
    const aisTargetINFO out = decoded(p);
    EXPECT_FALSE(out.validityFlag[SHIPPOS_FLAG_INDEX]);
    EXPECT_DOUBLE_EQ(out.Latitude, 95.0);
}

TEST(AisDecode, ScalesRatesOfTurnAndPositions)
{
    Payload a = classA(1).set(50, 10, 1022);
    EXPECT_DOUBLE_EQ(decoded(a).Sog, 102.2);
    Payload nine(168);
    // Type 9 gives its speed in whole knots: the raw 1022 that was 102.2 in a class A report is
    // 1022.0 here. Bits 38 to 49 hold the altitude, where class A has status and rate of turn.
    nine.set(0, 6, 9).set(8, 30, 2).set(38, 12, 150).set(50, 10, 1022).set(116, 12, 3601).set(128, 6, 59);
    const aisTargetINFO r9 = decoded(nine);
    EXPECT_DOUBLE_EQ(r9.Sog, 1022.0);
    EXPECT_TRUE(r9.validityFlag[SOG_FLAG_INDEX]);
    EXPECT_EQ(r9.Altitude, 150u);
    EXPECT_FALSE(r9.validityFlag[COG_FLAG_INDEX]) << "3600 is not available, and above it is no course";
    EXPECT_EQ(r9.TimeStamp_UTCsec, 59u);

    // For magnitudes up to 126 the expected value is the raw one times 708/127, so 10 gives 55.748
    // and 126 gives 702.425. A magnitude of 127 stands outside that scale and gives a fixed 5.0.
    struct Rot {
        S32 raw;
        double value;
        // TRUE for a rate of 0 as well, so Right alone does not say that the ship is turning.
        S32 right;
    };
    // A negative rate turns left by its magnitude; -128 is not available.
    for (const Rot& c : {Rot{127, 5.0, TRUE}, Rot{10, 55.748031496062992, TRUE}, Rot{0, 0.0, TRUE},
                         Rot{126, 702.42519685039372, TRUE}, Rot{-1, 5.5748031496062991, FALSE},
                         Rot{-10, 55.748031496062992, FALSE}, Rot{-126, 702.42519685039372, FALSE},
                         Rot{-127, 5.0, FALSE}}) {
        SCOPED_TRACE(c.raw);
        const aisTargetINFO r = decoded(classA(1).set(42, 8, c.raw));
        EXPECT_NEAR(r.Rot.Value, c.value, 1e-9);
        EXPECT_EQ(r.Rot.Right, c.right);
        EXPECT_TRUE(r.validityFlag[ROT_FLAG_INDEX]);
    }
    // -128 is one step below the lowest usable rate, -127, and is the only one of the tested rates
    // that clears the flag.
    EXPECT_FALSE(decoded(classA(1).set(42, 8, -128)).validityFlag[ROT_FLAG_INDEX]);

    struct Pos {
        S32 lat;
        S32 lon;
        double latitude;
        double longitude;
    };
    // A raw 0 is expected to come out as minus zero, for latitude and longitude alike. The third
    // case sits exactly on the limits, 54000000 / 600000 = 90 and -108000000 / 600000 = -180, and
    // is still valid.
    for (const Pos& c : {Pos{-300000, 0, -0.5, -0.0}, Pos{0, 1, -0.0, 1.0 / 600000}, Pos{54000000, -108000000, 90.0, -180.0},
                         Pos{30906000, 7345678, 51.51, 12.242796666666667}}) {
        SCOPED_TRACE(c.lat);
        const aisTargetINFO r = decoded(classA(1).set(89, 27, c.lat).set(61, 28, c.lon));
        EXPECT_NEAR(r.Latitude, c.latitude, 1e-12);
        EXPECT_NEAR(r.Longitude, c.longitude, 1e-12);
        // EXPECT_NEAR cannot tell -0.0 from 0.0, so the sign is compared by itself.
        EXPECT_EQ(std::signbit(r.Latitude), std::signbit(c.latitude));
        EXPECT_EQ(std::signbit(r.Longitude), std::signbit(c.longitude));
        EXPECT_TRUE(r.validityFlag[SHIPPOS_FLAG_INDEX]);
    }

    // Class B reads the same fields four bits earlier.
    Payload b(168);
    // Speed is at bit 46 instead of 50, accuracy at 56 instead of 60, longitude at 57 instead of
    // 61, and so on to the time stamp at 133 instead of 137.
    b.set(0, 6, 18).set(8, 30, 3).set(46, 10, 55).set(56, 1, 0).set(57, 28, -600000).set(85, 27, 600000);
    b.set(112, 12, 10).set(124, 9, 359).set(133, 6, 12);
    const aisTargetINFO r18 = decoded(b);
    EXPECT_DOUBLE_EQ(r18.Sog, 5.5);
    EXPECT_DOUBLE_EQ(r18.Longitude, -1.0);
    EXPECT_DOUBLE_EQ(r18.Latitude, 1.0);
    EXPECT_EQ(r18.TrueHeading, 359u);
    EXPECT_EQ(r18.PosAccuracy, GREATER_TEN_METERS);
    // Class B carries no navigational status and no rate of turn, so those two flags must be
    // absent although all other motion fields are good.
    EXPECT_EQ(flags(r18), only({MMSI_FLAG_INDEX, LASTMSG_FLAG_INDEX, SOG_FLAG_INDEX, COG_FLAG_INDEX,
                                POSACC_FLAG_INDEX, SHIPPOS_FLAG_INDEX, TRUEHEAD_FLAG_INDEX, UTCSEC_FLAG_INDEX}));
}

TEST(AisDecode, TextsTypesDimensionsAndEta)
{
    // Twenty characters fill the name field to its last bit, leaving no '@' to end the text.
    const aisTargetINFO full = decoded(type5(7, "ABCDEFGHIJKLMNOPQRST"));
    EXPECT_EQ(std::string((const char*)full.Name), "ABCDEFGHIJKLMNOPQRST");
    // With all 20 characters used, the terminating NUL has to come from the decoder, or reading
    // Name as a C string would run on.
    EXPECT_EQ(full.Name[20], 0);
    EXPECT_STREQ((const char*)full.CallSign, "CALL");
    EXPECT_STREQ((const char*)full.Destination, "HAMBURG");
    EXPECT_EQ(full.IMO, 9074729u);
    EXPECT_DOUBLE_EQ(full.Draught, 5.5);
    EXPECT_EQ(full.ShipDimension.DimBow_A, 100u);
    EXPECT_EQ(full.ShipDimension.DimStern_B, 20u);
    EXPECT_EQ(full.ShipDimension.DimPort_C, 10u);
    EXPECT_EQ(full.ShipDimension.DimStarboard_D, 5u);
    // The date reads as day, month and a year of 00, so 14 March is 140300. The time reads as
    // hour, minute and seconds of 00, so 12:30 is 123000.
    EXPECT_EQ(full.Eta.Date, 140300u);
    EXPECT_EQ(full.Eta.Time, 123000u);
    EXPECT_EQ(flags(full), only({MMSI_FLAG_INDEX, LASTMSG_FLAG_INDEX, NAME_FLAG_INDEX, SHIPTYPE_FLAG_INDEX,
                                 SHIPDIM_FLAG_INDEX, CALLSIGN_FLAG_INDEX, DEST_FLAG_INDEX, IMO_FLAG_INDEX,
                                 DRAUGHT_FLAG_INDEX, ETA_FLAG_INDEX}));

    const aisTargetINFO empty = decoded(type5(7, "@NAME"));
    // '@' ends a text wherever it stands. In first place it leaves an empty name, and an empty
    // name counts as not available.
    EXPECT_STREQ((const char*)empty.Name, "");
    EXPECT_FALSE(empty.validityFlag[NAME_FLAG_INDEX]);

    struct Eta {
        U32 month, day, hour, minute;
        U32 date, time;
        bool valid;
    };
    // Date and time are judged apart and either one makes the ETA valid. Day 14 of month 3 with
    // hour 24 and minute 60 keeps 140300 and time 0; month 0 drops the date but keeps 23:59. Month
    // 13 and hour 31 are out of range, so nothing is left.
    for (const Eta& e : {Eta{0, 0, 24, 60, 0, 0, false}, Eta{3, 14, 24, 60, 140300, 0, true},
                         Eta{0, 5, 23, 59, 0, 235900, true}, Eta{13, 1, 31, 63, 0, 0, false}}) {
        SCOPED_TRACE(e.month * 100 + e.day);
        Payload p = type5(7, "N");
        p.set(274, 4, e.month).set(278, 5, e.day).set(283, 5, e.hour).set(288, 6, e.minute);
        const aisTargetINFO r = decoded(p);
        EXPECT_EQ(r.Eta.Date, e.date);
        EXPECT_EQ(r.Eta.Time, e.time);
        EXPECT_EQ(r.validityFlag[ETA_FLAG_INDEX] != 0, e.valid);
    }
    // The four types sit on both sides of the valid range's edges: 0 and 100 are outside, 1 and 99
    // inside.
    for (const auto& [type, valid] : {std::pair<U32, bool>{0, false}, {100, false}, {99, true}, {1, true}}) {
        const aisTargetINFO r = decoded(type5(7, "N").set(232, 8, type));
        EXPECT_EQ(r.validityFlag[SHIPTYPE_FLAG_INDEX] != 0, valid) << type;
    }
    // A dimension needs a length and a width.
    EXPECT_FALSE(decoded(type5(7, "N").set(240, 30, 100u << 21)).validityFlag[SHIPDIM_FLAG_INDEX]);
    // Stern 1 and starboard 1 with bow and port 0: one non-zero part of the length and one of the
    // width are enough. The case before had a bow of 100 but no width at all.
    EXPECT_TRUE(decoded(type5(7, "N").set(240, 30, (1u << 12) | 1u)).validityFlag[SHIPDIM_FLAG_INDEX]);
}

TEST(AisDecode, Message24PartsAAndB)
{
    Payload a(168);
    // The two bits at 38 are the part number. In part A the name follows at bit 40 and ends at
    // 160, 20 characters of six bits.
    a.set(0, 6, 24).set(8, 30, 9).set(38, 2, 0).text(40, 20, "SAILOR");
    const aisTargetINFO ra = decoded(a);
    EXPECT_STREQ((const char*)ra.Name, "SAILOR");
    EXPECT_EQ(flags(ra), only({MMSI_FLAG_INDEX, LASTMSG_FLAG_INDEX, NAME_FLAG_INDEX}));

    Payload b(168);
    b.set(0, 6, 24).set(8, 30, 9).set(38, 2, 1).set(40, 8, 37).text(90, 7, "DB1234");
    // The 30 bits hold bow and stern in nine bits each, then port and starboard in six each: here
    // 5, 3, 2 and 2.
    b.set(132, 30, (5u << 21) | (3u << 12) | (2u << 6) | 2u);
    const aisTargetINFO rb = decoded(b);
    EXPECT_STREQ((const char*)rb.CallSign, "DB1234");
    EXPECT_EQ(rb.ShipType, 37u);
    EXPECT_EQ(rb.ShipDimension.DimBow_A, 5u);
    EXPECT_EQ(flags(rb), only({MMSI_FLAG_INDEX, LASTMSG_FLAG_INDEX, CALLSIGN_FLAG_INDEX, SHIPTYPE_FLAG_INDEX,
                               SHIPDIM_FLAG_INDEX}));

    // Parts 2 and 3 are read as part B: a merge leaves the name alone.
    for (U32 part : {2u, 3u}) {
        SCOPED_TRACE(part);
        Payload other(168);
        other.set(0, 6, 24).set(8, 30, 9).set(38, 2, part);
        const aisTargetINFO r = decoded(other);
        // Everything after the part number is zero. Read as part B that is ship type 0, an empty
        // call sign and no dimension, so only the two header flags remain.
        EXPECT_EQ(flags(r), only({MMSI_FLAG_INDEX, LASTMSG_FLAG_INDEX}));
        // The entry starts as a copy of the part A record and so has a name to lose. Merging as
        // part A would bring in the empty name of r and show up in the checks below.
        aisTargetINFO entry = ra;
        EXPECT_EQ(AISManager::UpdateData(24, part, &r, &entry), AIS_OK);
        EXPECT_TRUE(entry.validityFlag[NAME_FLAG_INDEX]);
        EXPECT_STREQ((const char*)entry.Name, "SAILOR");
        EXPECT_FALSE(entry.validityFlag[SHIPTYPE_FLAG_INDEX]);
    }
}

// A payload cut short carries the fields that lie wholly inside it; every
// other field of its type is not available, never read as zeros (a course
// of 0, a heading of 0, second 0).
TEST(AisDecode, AShortPayloadKeepsOnlyTheFieldsItCarriesWhole)
{
    constexpr U32 DIMENSION = (100u << 21) | (20u << 12) | (10u << 6) | 5u;
    // Each field of these payloads has an available value, so a flag missing after a cut can come
    // only from the length and not from a not-available value.
    Payload nine(168);
    nine.set(0, 6, 9).set(8, 30, 2).set(38, 12, 150).set(50, 10, 100).set(60, 1, 1).set(61, 28, 600000);
    nine.set(89, 27, 600000).set(116, 12, 900).set(128, 6, 59);
    Payload b18(168);
    b18.set(0, 6, 18).set(8, 30, 3).set(46, 10, 55).set(56, 1, 1).set(57, 28, 600000).set(85, 27, 600000);
    b18.set(112, 12, 10).set(124, 9, 359).set(133, 6, 12);
    // Name, ship type and dimension follow each other without a gap: 143 + 120 = 263, 263 + 8 =
    // 271, and 271 + 30 = 301 of the 312 bits.
    Payload b19(312);
    b19.set(0, 6, 19).set(8, 30, 4).set(46, 10, 55).set(56, 1, 1).set(57, 28, 600000).set(85, 27, 600000);
    b19.set(112, 12, 10).set(124, 9, 359).set(133, 6, 12).text(143, 20, "SAILOR").set(263, 8, 37);
    b19.set(271, 30, DIMENSION);
    Payload b24(168);
    b24.set(0, 6, 24).set(8, 30, 9).set(38, 2, 1).set(40, 8, 37).text(90, 7, "DB1234").set(132, 30, DIMENSION);
    const std::initializer_list<enValFlagIndex> head = {MMSI_FLAG_INDEX, LASTMSG_FLAG_INDEX};
    // Sender and message type lie in the first 38 bits and survive every cut in the table, so each
    // case lists only the flags beyond those two.
    auto with = [&](std::initializer_list<enValFlagIndex> more) {
        std::vector<enValFlagIndex> v(head);
        v.insert(v.end(), more);
        std::string s(LAST_VALFLAG_INDEX, '0');
        for (enValFlagIndex e : v)
            s[e] = '1';
        return s;
    };
    struct Case {
        const char* what;
        Payload payload;
        // The length the payload is cut to before it is armoured. A field counts when its offset
        // plus its width is no more than this.
        U32 bits;
        std::string flags;
    };
    // Several cuts sit one bit apart around a field's end. The class A time stamp ends at 137 + 6
    // = 143, so 143 keeps it and 142 loses it. Latitude ends at 89 + 27 = 116, so 115 clears the
    // flag of the whole position although the longitude is complete. The type 5 cut at 300 is past
    // the ETA's end at 294.
    const std::vector<Case> cases = {
        {"type 1 whole", classA(5), 168,
         with({NAVSTATUS_FLAG_INDEX, ROT_FLAG_INDEX, SOG_FLAG_INDEX, POSACC_FLAG_INDEX, SHIPPOS_FLAG_INDEX,
               COG_FLAG_INDEX, TRUEHEAD_FLAG_INDEX, UTCSEC_FLAG_INDEX})},
        {"type 1 to its time stamp", classA(5), 143,
         with({NAVSTATUS_FLAG_INDEX, ROT_FLAG_INDEX, SOG_FLAG_INDEX, POSACC_FLAG_INDEX, SHIPPOS_FLAG_INDEX,
               COG_FLAG_INDEX, TRUEHEAD_FLAG_INDEX, UTCSEC_FLAG_INDEX})},
        {"type 1 cut in its time stamp", classA(5), 142,
         with({NAVSTATUS_FLAG_INDEX, ROT_FLAG_INDEX, SOG_FLAG_INDEX, POSACC_FLAG_INDEX, SHIPPOS_FLAG_INDEX,
               COG_FLAG_INDEX, TRUEHEAD_FLAG_INDEX})},
        {"type 2 cut after its position", classA(5, 2), 116,
         with({NAVSTATUS_FLAG_INDEX, ROT_FLAG_INDEX, SOG_FLAG_INDEX, POSACC_FLAG_INDEX, SHIPPOS_FLAG_INDEX})},
        {"type 3 cut in its latitude", classA(5, 3), 115,
         with({NAVSTATUS_FLAG_INDEX, ROT_FLAG_INDEX, SOG_FLAG_INDEX, POSACC_FLAG_INDEX})},
        {"type 1 cut in its rate of turn", classA(5), 49, with({NAVSTATUS_FLAG_INDEX})},
        {"type 1 cut in its status", classA(5), 40, with({})},
        {"type 9 cut after its altitude", nine, 50, with({ALTITUDE_FLAG_INDEX})},
        {"type 9 cut in its time stamp", nine, 133,
         with({ALTITUDE_FLAG_INDEX, SOG_FLAG_INDEX, POSACC_FLAG_INDEX, SHIPPOS_FLAG_INDEX, COG_FLAG_INDEX})},
        {"type 18 cut in its course", b18, 120, with({SOG_FLAG_INDEX, POSACC_FLAG_INDEX, SHIPPOS_FLAG_INDEX})},
        {"type 18 cut in its heading", b18, 130,
         with({SOG_FLAG_INDEX, POSACC_FLAG_INDEX, SHIPPOS_FLAG_INDEX, COG_FLAG_INDEX})},
        {"type 19 cut before its dimension", b19, 271,
         with({SOG_FLAG_INDEX, POSACC_FLAG_INDEX, SHIPPOS_FLAG_INDEX, COG_FLAG_INDEX, TRUEHEAD_FLAG_INDEX,
               UTCSEC_FLAG_INDEX, NAME_FLAG_INDEX, SHIPTYPE_FLAG_INDEX})},
        {"type 5 cut before its dimension", type5(7, "NORDLICHT"), 240,
         with({IMO_FLAG_INDEX, CALLSIGN_FLAG_INDEX, NAME_FLAG_INDEX, SHIPTYPE_FLAG_INDEX})},
        {"type 5 cut in its draught", type5(7, "NORDLICHT"), 300,
         with({IMO_FLAG_INDEX, CALLSIGN_FLAG_INDEX, NAME_FLAG_INDEX, SHIPTYPE_FLAG_INDEX, SHIPDIM_FLAG_INDEX,
               ETA_FLAG_INDEX})},
        {"type 24 part B cut in its dimension", b24, 150, with({SHIPTYPE_FLAG_INDEX, CALLSIGN_FLAG_INDEX})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(flags(decoded(c.payload.cut(c.bits))), c.flags);
    }
    // A text ends at its last whole character.
    const aisTargetINFO cut = decoded(type5(7, "NORDLICHT").cut(112 + 6 * 4 + 3));
    // The name starts at bit 112. Four characters take 24 bits, and the three bits left over from
    // the fifth must not turn into a letter.
    EXPECT_STREQ((const char*)cut.Name, "NORD");
}

TEST(AisDecode, OtherTypesAndShortPayloadsMakeNoMessage)
{
    for (U32 type : {0u, 4u, 6u, 8u, 21u, 27u, 63u}) {
        // Apart from its type this is a complete class A payload, so the type alone is the reason
        // that no message comes back.
        Payload p = classA(1).set(0, 6, type);
        const std::string text = p.armour();
        EXPECT_EQ(AISReader::ReadAISBlob(AISReader::Payload(text.c_str(), (U32)text.size(), 0)), nullptr) << type;
    }
    // Exactly 40 bits make a message; the fields it does not carry whole
    // read as not available (fields no record keeps, as zero).
    const std::string text = classA(366000000).set(42, 8, 55).set(149, 19, 12345).armour();
    // Seven characters are 42 bits, less 2 fill bits makes 40. The temporary substring lives until
    // the end of this statement, which covers the whole read.
    AISMessage* m = AISReader::ReadAISBlob(AISReader::Payload(text.substr(0, 7).c_str(), 7, 2));
    ASSERT_NE(m, nullptr);
    // The message itself is read here and not the record, because the not-available values -128
    // and 3600 are visible only before DecodeData turns them into cleared flags.
    const auto* a = static_cast<AISClassAPositionReport*>(m);
    EXPECT_EQ(a->MMSI, 366000000);
    EXPECT_EQ(a->Rot, -128);
    EXPECT_EQ(a->Cog, 3600);
    // The sender's payload had 12345 in this field, and 55 in the rate of turn. Neither may reach
    // a message cut before them.
    EXPECT_EQ(a->CommState, 0);
    AISMessage_vDelete(m);
    EXPECT_EQ(AISReader::ReadAISBlob(AISReader::Payload(text.c_str(), 7, 3)), nullptr) << "39 bits";
    // Fill bits read as zero.
    const AIS_PAYLOAD ones = AISReader::Payload("www", 3, 4);
    // 'w' is six one bits, so three of them give 18 ones. With the last four taken as fill,
    // 0x3FFFF becomes 0x3FFF0.
    EXPECT_EQ(AISReader::u32Field(ones, 0, 18), 0x3FFF0u);
}

// ---- Agreement with the independent decoder ----

struct Expected {
    // One entry for each sentence of the message, in the order they are fed to the decoder; a long
    // message needs more than one.
    std::vector<std::string> sentences;
    // Texts in the order of actualFields(), since the two lists are compared by index.
    std::vector<std::string> fields;
};

// Runs the script and parses its output by line prefix: "M " opens a message, "S " adds a sentence
// to it and "R " gives its tab-separated record. Sentences and records before the first "M " are
// ignored. A failed start gives an empty list, which the caller has to check.
std::vector<Expected> vectors(int seed, int sentences)
{
    const std::string script = vt::sourcePath("nmea/ais/tests/ais_vectors.py");
    const std::string cmd = "/usr/bin/python3 " + script + " " + std::to_string(seed) + " " + std::to_string(sentences);
    // popen starts a shell, so it usually succeeds even when the interpreter or script is missing;
    // the output is then just empty. The deleter closes the pipe on every way out.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    std::vector<Expected> out;
    if (!pipe)
        return out;
    // The output is collected whole before it is split, because a block from fread can end in the
    // middle of a line.
    std::string all;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe.get())) > 0)
        all.append(buf, n);
    std::istringstream in(all);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("M ", 0) == 0) {
            out.emplace_back();
        } else if (line.rfind("S ", 0) == 0 && !out.empty()) {
            // getline has removed the line feed, and the sentence gets back the CR LF that ends it
            // on the wire.
            out.back().sentences.push_back(line.substr(2) + "\r\n");
        } else if (line.rfind("R ", 0) == 0 && !out.empty()) {
            std::istringstream fields(line.substr(2));
            std::string f;
            while (std::getline(fields, f, '\t'))
                out.back().fields.push_back(f);
            // getline gives no last empty field after a closing tab, so "a\tb\t" would yield two
            // fields instead of three and the count would not match.
            if (!line.empty() && line.back() == '\t')
                out.back().fields.push_back("");
        }
    }
    return out;
}

// The order here is tied to two other places: the fields of the script's "R " line and the index
// table in same(). A field added or moved has to change in all three.
std::vector<std::string> actualFields(const aisTargetINFO& r)
{
    char acNum[64];
    const auto d = [&](double v) {
        // 17 significant digits bring a double back exactly, and minus zero prints as "-0", so its
        // sign reaches same().
        snprintf(acNum, sizeof acNum, "%.17g", v);
        return std::string(acNum);
    };
    const auto t = [](const U8* p) { return std::string((const char*)p); };
    return {std::to_string(r.MMSI), std::to_string(r.LastMsg), std::to_string(r.NavStatus), d(r.Rot.Value),
            std::to_string(r.Rot.Right), d(r.Sog), std::to_string(r.PosAccuracy), d(r.Latitude), d(r.Longitude),
            d(r.Cog), std::to_string(r.TrueHeading), std::to_string(r.TimeStamp_UTCsec), std::to_string(r.Altitude),
            t(r.Name), std::to_string(r.ShipType), std::to_string(r.ShipDimension.DimBow_A),
            std::to_string(r.ShipDimension.DimStern_B), std::to_string(r.ShipDimension.DimPort_C),
            std::to_string(r.ShipDimension.DimStarboard_D), std::to_string(r.IMO), t(r.CallSign),
            std::to_string(r.Eta.Date), std::to_string(r.Eta.Time), t(r.Destination), d(r.Draught), flags(r)};
}

// Doubles agree to 1e-9 with the same sign; every other field exactly.
bool same(size_t i, const std::string& want, const std::string& got)
{
    // True at the indexes of actualFields() that hold doubles: 3 rate of turn, 5 speed, 7
    // latitude, 8 longitude, 9 course and 24 draught.
    static const bool kDouble[] = {false, false, false, true,  false, true,  false, true,  true,
                                   true,  false, false, false, false, false, false, false, false,
                                   false, false, false, false, false, false, true,  false};
    if (i >= sizeof kDouble || !kDouble[i])
        return want == got;
    const double w = strtod(want.c_str(), nullptr);
    const double g = strtod(got.c_str(), nullptr);
    return std::fabs(w - g) <= 1e-9 && std::signbit(w) == std::signbit(g);
}

TEST(AisAgreement, RandomSentencesDecodeAsTheIndependentDecoderSays)
{
    const std::vector<Expected> all = vectors(20261212, 10000);
    size_t sentences = 0;
    for (const Expected& e : all)
        sentences += e.sentences.size();
    // With an empty list the loop below would run no check at all and the test would pass, so the
    // number of sentences is asserted first.
    ASSERT_GE(sentences, 10000u) << "the vector script did not run";
    // One manager serves all messages, while the pool is set up anew for each, so that each
    // message must leave exactly one target behind.
    AISManager manager;
    AISPOOL pool;
    U32 mismatches = 0;
    for (const Expected& e : all) {
        ais_InitStruct(&pool);
        const UT_TIMEOFS now = 77;
        U32 count = 0;
        U32 number = 0;
        // Every sentence must be accepted, including a part that does not yet complete its
        // message. The pool is looked at only after the last one.
        for (const std::string& s : e.sentences)
            ASSERT_EQ(ais_manager::DecodeVDM(manager, &pool, &count, &number, s.c_str(), &now), AIS_OK) << s;
        ASSERT_EQ(pool.NumOfTargets, 1u) << e.sentences[0];
        EXPECT_TRUE(pool.TargetStruct[0].aisInfo.validTarget);
        const std::vector<std::string> got = actualFields(pool.TargetStruct[0].aisInfo);
        // Equal sizes are asserted first because the loop indexes both lists with the same i.
        ASSERT_EQ(got.size(), e.fields.size()) << e.sentences[0];
        for (size_t i = 0; i < got.size(); ++i) {
            // The counter goes up only when the fields differ, thanks to the short circuit. All
            // differences are counted but only the first 20 are printed, so a systematic error
            // does not flood the log.
            if (!same(i, e.fields[i], got[i]) && ++mismatches <= 20)
                ADD_FAILURE() << e.sentences[0] << " field " << i << ": want " << e.fields[i] << ", got " << got[i];
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

} // namespace
