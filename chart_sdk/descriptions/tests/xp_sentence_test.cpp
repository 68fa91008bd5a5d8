// English sentences of object descriptions loaded from a scripted chart:
// the rule of each class and its fall-backs, the light table, the phrase
// constructors' pieces, the master/slave patterns, and texts that would
// not fit their buffers.
#include "chart_sdk/descriptions/tests/xp_sentence_fixture.h"
#include "chart_sdk/descriptions/xp_phrase.h"
#include "chart_sdk/descriptions/xp_s57cd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace xpt;

constexpr UINT16 BCNLAT = 7, BOYCAR = 11, BOYLAT = 14, BRIDGE = 17, CONVYR = 30, DEPARE = 41, DEPCNT = 42,
                 FOGSIG = 56, LIGHTS = 71, LNDMRK = 76, M_QUAL = 87, MORFAC = 94, OBSTRN = 96, RESARE = 120,
                 TOPMAR = 143, UWTROC = 154, WRECKS = 159, POIWRK = 213, PSGIIO = 214, PANPHO = 215;
constexpr UINT16 BCNSHP = 1, BOYSHP = 2, CATCAM = 11, CATCON = 16, CATFOG = 26, CATLMK = 36, CATMOR = 39,
                 CATOBS = 42, CATREA = 52, CATWRK = 70, COLOUR = 72, DRVAL1 = 82, DRVAL2 = 83, DUNITS = 84,
                 FUNCTN = 89, HORCLR = 92, LITCHR = 101, OBJNAM = 109, RESTRN = 120, SIGPER = 128, TOPSHP = 135,
                 VALDCO = 138, VALNMR = 142, VALSOU = 143, VERCLR = 146, WATLEV = 151, TELNUM = 221, ZIPCDE = 202,
                 CITYNM = 224;
constexpr UCHAR METRES = 2;
constexpr UCHAR white = 1, black = 2, red = 3, green = 4, yellow = 6;

std::string cls(UINT16 c) { return xp_ch2_GetS57CodeTextShortDescription(c); }

class EnglishSentences : public ::testing::Test {
protected:
    Sentences s;
};

TEST_F(EnglishSentences, EachSingleObjectRuleAndItsFallBack)
{
    const struct {
        FEATURE f;
        std::string text;
    } cases[] = {
        // The empty texts of the meta classes: the full stop alone.
        {{M_QUAL, false, {enumValue(50, 2)}}, "."},
        // Rule 36, and 215 named through the photo context.
        {{PANPHO, false, {nameValue(OBJNAM, KINGS)}}, cls(PANPHO) + " \"Kings\"."},
        {{200, false, {}}, cls(200) + "."},
        // Buoys and beacons need colours: else their class and name.
        {{BOYLAT, false, {}}, cls(BOYLAT) + "."},
        {{BOYLAT, false, {listValue(COLOUR, {}), nameValue(OBJNAM, KINGS)}}, cls(BOYLAT) + " \"Kings\"."},
        {{BOYLAT, false, {listValue(COLOUR, {green, white})}}, "Green-white lateral buoy."},
        {{BCNLAT, false, {listValue(COLOUR, {red}), enumValue(BCNSHP, 3), nameValue(OBJNAM, KINGS)}},
         "Red lateral beacon (beacon tower) \"Kings\"."},
        // A name already quoted gets no more quotes.
        {{BOYLAT, false, {listValue(COLOUR, {red}), nameValue(OBJNAM, QUOTED)}},
         "Red lateral buoy \"Quoted\" Rock."},
        {{BOYCAR, false, {enumValue(CATCAM, 1)}}, "North cardinal buoy."},
        {{BOYCAR, false, {listValue(COLOUR, {black, yellow})}}, cls(BOYCAR) + "."},
        // Fog signals with and without their kind.
        {{FOGSIG, false, {}}, "Fog signal."},
        {{FOGSIG, false, {enumValue(CATFOG, 3)}}, "A siren as fog signal."},
        // A topmark needs its shape and a colour.
        {{TOPMAR, false, {enumValue(TOPSHP, 1), listValue(COLOUR, {})}}, cls(TOPMAR) + "."},
        // (Its phrase ends with a full stop of its own, and the sentence's
        // follows.)
        {{TOPMAR, false, {enumValue(TOPSHP, 1), listValue(COLOUR, {red})}}, "Red topmark; shape: cone, point up.."},
        // Landmarks with and without their category.
        {{LNDMRK, false, {listValue(CATLMK, {17}), nameValue(OBJNAM, KINGS), listValue(FUNCTN, {30})}},
         "Tower \"Kings\" (television)."},
        {{LNDMRK, false, {nameValue(OBJNAM, KINGS)}}, cls(LNDMRK) + " \"Kings\"."},
        // A bridge's clearances; without the vertical one its class.
        {{BRIDGE, false, {floatValue(VERCLR, 12, METRES), floatValue(HORCLR, 20, METRES)}},
         cls(BRIDGE) + " (Vertical clearance:12 m, Horizontal clearance:20 m)."},
        {{BRIDGE, false, {floatValue(HORCLR, 20, METRES)}}, cls(BRIDGE) + "."},
        {{MORFAC, false, {enumValue(CATMOR, 3), nameValue(OBJNAM, KINGS)}}, "Bollard \"Kings\"."},
        // An obstruction without its category: class and name only.
        {{OBSTRN, false, {floatValue(VALSOU, 4, METRES), nameValue(OBJNAM, KINGS)}}, cls(OBSTRN) + " \"Kings\"."},
        {{WRECKS, false, {enumValue(CATWRK, 2), floatValue(VALSOU, 4.5, METRES), enumValue(WATLEV, 3)}},
         cls(WRECKS) + " (dangerous wreck, Value of sounding:4.50 m, always under water/submerged)."},
        {{DEPARE, false, {floatValue(DRVAL1, 5, METRES), floatValue(DRVAL2, 10, METRES), enumValue(DUNITS, 1)}},
         cls(DEPARE) + " (5-10 metres m)."},
        {{CONVYR, false, {enumValue(CATCON, 1)}}, cls(CONVYR) + " (aerial cableway (telepheric))."},
        {{RESARE, false, {listValue(RESTRN, {7}), listValue(CATREA, {9})}},
         cls(RESARE) + " (entry prohibited, military area)."},
        {{DEPCNT, false, {floatValue(VALDCO, 5, METRES)}}, cls(DEPCNT) + " (5 m)."},
        {{UWTROC, false, {enumValue(WATLEV, 4)}}, "Rocks (covers and uncovers)."},
        // The port-services line keeps its texts' capitals.
        {{PSGIIO, false, {nameValue(OBJNAM, KINGS), nameValue(TELNUM, KINGS), nameValue(CITYNM, QUOTED),
                          intValue(ZIPCDE, 4101)}},
         "Kings Kings - \"Quoted\" Rock 4101."},
    };
    for (const auto& c : cases) {
        s.load({c.f});
        ERRORCODE e = 0;
        EXPECT_EQ(s.sentence(0, &e), c.text) << "class " << c.f.cls;
        EXPECT_EQ(e, XP_OK);
    }
}

TEST_F(EnglishSentences, EachRowOfTheLightTable)
{
    const STEP flashing = enumValue(LITCHR, 2), fixed = enumValue(LITCHR, 1), colours = listValue(COLOUR, {white, red});
    const STEP period = floatValue(SIGPER, 5), range = floatValue(VALNMR, 12);
    const struct {
        std::vector<STEP> steps;
        const char* text;
    } cases[] = {
        {{colours, period, range}, "Light."},
        {{fixed, period, range}, "Fixed light."},
        {{fixed, colours, range}, "White-red fixed light with a range of 12 miles."},
        {{fixed, colours, period}, "White-red fixed light."},
        {{flashing, period, range}, "Flashing light with a period of 5 seconds."},
        {{flashing, range}, "Flashing light."},
        {{flashing, colours, period, range},
         "White-red flashing light with a period of 5 seconds and a range of 12 miles."},
        {{flashing, colours, period}, "White-red flashing light with a period of 5 seconds."},
        {{flashing, colours, range}, "White-red flashing light with a range of 12 miles."},
        {{flashing, colours}, "White-red flashing light."},
        // A colour list without colours: the class of the light.
        {{flashing, listValue(COLOUR, {})}, "Light."},
        // One decimal for a period with a fraction, none without.
        {{flashing, floatValue(SIGPER, 2.5)}, "Flashing light with a period of 2.5 seconds."},
        {{flashing, floatValue(SIGPER, 3.0)}, "Flashing light with a period of 3 seconds."},
    };
    for (const auto& c : cases) {
        s.load({{LIGHTS, false, c.steps}});
        EXPECT_EQ(s.sentence(), c.text);
    }
}

// A lateral buoy with colour, shape and name, and its slaves.
FEATURE buoy() { return {BOYLAT, true, {enumValue(BOYSHP, 2), listValue(COLOUR, {red}), nameValue(OBJNAM, KINGS)}}; }
FEATURE light(bool more)
{
    return {LIGHTS, more, {enumValue(LITCHR, 2), listValue(COLOUR, {red}), floatValue(SIGPER, 5), floatValue(VALNMR, 3)}};
}
FEATURE fog(bool more) { return {FOGSIG, more, {enumValue(CATFOG, 3)}}; }
FEATURE topmark(bool more) { return {TOPMAR, more, {listValue(COLOUR, {red}), enumValue(TOPSHP, 5)}}; }

TEST_F(EnglishSentences, MasterSlavePatterns)
{
    const std::string M = "Red lateral buoy (can, i.e.cylindrical shape) \"Kings\"";
    const std::string L = "red flashing light with a period of 5 seconds and a range of 3 miles";
    const std::string F = "a siren as fog signal";
    const std::string T = "Red topmark; shape: cylinder (can).";
    FEATURE lone = buoy();
    lone.more = false;
    const struct {
        std::vector<FEATURE> group;
        std::string text;
    } cases[] = {
        {{buoy(), light(true), fog(true), topmark(false)}, M + " having " + L + " and " + F + ". " + T},
        {{buoy(), light(true), topmark(false)}, M + " having " + L + ". " + T},
        {{buoy(), fog(true), topmark(false)}, M + " having " + F + ". " + T},
        {{buoy(), light(true), fog(false)}, M + " having " + L + " and " + F + "."},
        {{buoy(), light(false)}, M + " having " + L + "."},
        {{buoy(), fog(false)}, M + " having " + F + "."},
        {{buoy(), topmark(false)}, M + ". " + T},
        {{lone}, M + "."},
        {{buoy(), {POIWRK, false, {nameValue(OBJNAM, KINGS)}}}, M + ". " + cls(POIWRK) + " \"Kings\""},
        // A topmark without its shape is its class, with no full stop.
        {{buoy(), {TOPMAR, false, {listValue(COLOUR, {red})}}}, M + ". " + cls(TOPMAR)},
        // A light beside a point of interest matches no pattern: the
        // master's own sentence.
        {{buoy(), light(true), {POIWRK, false, {}}}, M + "."},
    };
    for (const auto& c : cases) {
        const XP_OBJSLIST_INFO& info = s.load(c.group);
        ASSERT_EQ(info.iMaxLines, 1);
        ASSERT_TRUE(info.sObjDescr[0].sMasterRelationInfo.isMaster);
        ERRORCODE e = 0;
        EXPECT_EQ(s.sentence(0, &e), c.text);
        EXPECT_EQ(e, XP_OK);
    }
}

TEST_F(EnglishSentences, AMasterWithNoMatchingRuleNeverReturnsTheBuffersOldText)
{
    s.load({buoy(), light(true), {POIWRK, false, {}}});
    EXPECT_EQ(s.sentence(), "Red lateral buoy (can, i.e.cylindrical shape) \"Kings\".");
}

// A phrase table whose lateral-buoy row has 60 characters.
const char* g_rows[XP_PHRASE_ROWS];

TEST_F(EnglishSentences, RowsAreCutTo50AndTextsTo1023)
{
    for (int i = 0; i < XP_PHRASE_ROWS; ++i)
        g_rows[i] = xp_EnglishTable[i];
    const std::string sixty(60, 'x');
    g_rows[131 - 1] = sixty.c_str();
    xp_SetLngTable(reinterpret_cast<const XP_PHRASE_TABLE*>(&g_rows));
    s.load({{BOYLAT, false, {listValue(COLOUR, {red})}}});
    EXPECT_EQ(s.sentence(), "Red " + std::string(50, 'x') + ".");
    xp_SetLanguage(XP_ENGLISH);

    // Names of 1100 characters: every sentence stops at 1023.
    for (const std::vector<FEATURE>& group :
         {std::vector<FEATURE>{{BOYLAT, false, {listValue(COLOUR, {red}), nameValue(OBJNAM, LONG_NAME)}}},
          std::vector<FEATURE>{{BOYLAT, true, {listValue(COLOUR, {red}), nameValue(OBJNAM, LONG_NAME)}},
                               {LIGHTS, true, {nameValue(OBJNAM, LONG_NAME)}}, fog(true),
                               {TOPMAR, false, {nameValue(OBJNAM, LONG_NAME)}}},
          std::vector<FEATURE>{{LNDMRK, false, {listValue(CATLMK, {17}), nameValue(OBJNAM, LONG_NAME)}}},
          std::vector<FEATURE>{{PSGIIO, false, {nameValue(OBJNAM, LONG_NAME), nameValue(TELNUM, LONG_NAME)}}}}) {
        s.load(group);
        const std::string text = s.sentence();
        EXPECT_EQ(text.size(), (size_t)XP_TEXT_SIZE - 1) << group[0].cls;
    }
}

TEST_F(EnglishSentences, AHugeMeasuredValueIsWrittenWithAllItsDigits)
{
    s.load({{WRECKS, false, {enumValue(CATWRK, 2), floatValue(VALSOU, 1e300, METRES)}}});
    const std::string text = s.sentence();
    EXPECT_EQ(text.rfind(cls(WRECKS) + " (dangerous wreck, Value of sounding:1", 0), 0u) << text;
    EXPECT_GT(text.size(), 300u);
    EXPECT_EQ(text.substr(text.size() - 4), " m).") << text;
}

TEST_F(EnglishSentences, ConstructorSlotsOnTheirOwn)
{
    const XP_OBJSLIST_INFO& info = s.load({{BOYLAT, false, {}}});
    char ac[XP_TEXT_SIZE] = "kept";
    // Slot 9 without a fog-signal kind leaves the buffer.
    xp_PhraseConstr(9, &info.sObjDescr[0], ac);
    EXPECT_STREQ(ac, "kept");
    xp_PhraseConstr(1, &info.sObjDescr[0], ac);
    EXPECT_STREQ(ac, "lateral buoy");
    const char* const joins[] = {"having", "and", "."};
    for (int slot = 14; slot <= 16; ++slot) {
        xp_PhraseConstr(slot, &info.sObjDescr[0], ac);
        EXPECT_STREQ(ac, joins[slot - 14]);
    }
}

} // namespace
