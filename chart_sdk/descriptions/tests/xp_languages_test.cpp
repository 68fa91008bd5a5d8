// The French, Spanish, German and Italian phrase constructors, byte for
// byte in ISO 8859-1, and the switch of language between two sentences.
#include "chart_sdk/descriptions/tests/xp_sentence_fixture.h"
#include "chart_sdk/descriptions/xp_phrase.h"
#include "chart_sdk/descriptions/xp_s57cd.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace xpt;

constexpr UINT16 BCNLAT = 7, BOYCAR = 11, BOYLAT = 14, DAYMAR = 40, FOGSIG = 56, LIGHTS = 71, TOPMAR = 143;
constexpr UINT16 BCNSHP = 1, BOYSHP = 2, CATCAM = 11, CATFOG = 26, COLOUR = 72, LITCHR = 101, SIGPER = 128,
                 TOPSHP = 135, VALNMR = 142;
constexpr UCHAR white = 1, black = 2, red = 3, green = 4;

// The ISO 8859-1 bytes of a UTF-8 text (Latin-1 letters only).
std::string latin1(const std::string& utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = (unsigned char)utf8[i];
        // Latin-1 letters above 0x7F take two bytes in UTF-8, the second holding the low six bits:
        // for é, C3 A9, (0x03 << 6) | 0x29 gives 0xE9. A character beyond U+00FF would not fit the
        // single byte written.
        if (c >= 0xC0 && i + 1 < utf8.size()) {
            out += (char)(((c & 0x1F) << 6) | ((unsigned char)utf8[++i] & 0x3F));
            continue;
        }
        out += (char)c;
    }
    return out;
}

// The slot picks which phrase the constructor builds, and the feature supplies the attributes that
// phrase uses.
struct CASE {
    int slot;
    FEATURE feature;
    const char* text; // UTF-8
};

// A feature gives its class, whether another object of its group follows, and its attributes in
// reading order. This light has both a period and a range, so it shows what each slot leaves out:
// slot 3 prints the 4 seconds and the 12.5 miles, slot 6 neither.
const FEATURE whiteFlashing = {LIGHTS, false,
                               {enumValue(LITCHR, 2), listValue(COLOUR, {white}), floatValue(SIGPER, 4),
                                floatValue(VALNMR, 12.5)}};
const FEATURE greenFixed = {LIGHTS, false, {enumValue(LITCHR, 1), listValue(COLOUR, {green}), floatValue(VALNMR, 3)}};
const FEATURE flashingPeriod = {LIGHTS, false, {enumValue(LITCHR, 2), floatValue(SIGPER, 2.5)}};
const FEATURE redWhiteCan = {BOYLAT, false, {enumValue(BOYSHP, 2), listValue(COLOUR, {red, white})}};
const FEATURE siren = {FOGSIG, false, {enumValue(CATFOG, 3)}};
const FEATURE blackCone = {TOPMAR, false, {listValue(COLOUR, {black}), enumValue(TOPSHP, 1)}};
const FEATURE north = {BOYCAR, false, {enumValue(CATCAM, 1)}};

// Each test gets its own Sentences, which selects English when built and again when destroyed, so
// a language set in one test does not reach the next.
class PhraseConstructors : public ::testing::Test {
protected:
    void expectAll(S32 language, const std::vector<CASE>& cases)
    {
        xp_SetLanguage(language);
        for (const CASE& c : cases) {
            // load() refills the one list that s owns, so info describes this case only until the
            // next load. With a single feature loaded, its descriptor is entry 0.
            const XP_OBJSLIST_INFO& info = s.load({c.feature});
            char ac[XP_TEXT_SIZE] = {};
            xp_PhraseConstr(c.slot, &info.sObjDescr[0], ac);
            EXPECT_EQ(std::string(ac), latin1(c.text)) << "language " << language << " slot " << c.slot;
        }
    }
    Sentences s;
};

// Colours follow the noun and agree with it: verte after balise, vert after feu. They keep the
// order and repeats of the list, so red, white, red gives rouge-blanche-rouge. Slots 19 and 20 use
// no attributes, hence the empty features.
TEST_F(PhraseConstructors, French)
{
    expectAll(XP_FRENCH,
              {
                  {1, redWhiteCan, "bouée latérale (forme: cylindrique) rouge-blanche"},
                  {1, {BOYLAT, false, {listValue(COLOUR, {red, white, red})}}, "bouée latérale rouge-blanche-rouge"},
                  {1, {BOYLAT, false, {listValue(COLOUR, {red})}}, "bouée latérale rouge"},
                  {2, {BCNLAT, false, {enumValue(BCNSHP, 3), listValue(COLOUR, {green})}},
                   "balise latérale (forme: tourelle) verte"},
                  {3, whiteFlashing, "un feu à éclats blanc avec une période de 4 secondes et une portée de 12.5 milles"},
                  {6, whiteFlashing, "un feu à éclats blanc"},
                  {7, greenFixed, "un feu fixe vert avec une portée de 3 milles"},
                  {17, flashingPeriod, "un feu à éclats avec une période de 2.5 secondes"},
                  {18, {LIGHTS, false, {enumValue(LITCHR, 25)}}, "un feu scintillant et à éclats longs"},
                  // A fixed light's character is the last row of the colours.
                  {18, {LIGHTS, false, {enumValue(LITCHR, 1)}}, "un feu rose"},
                  {19, {}, "un feu fixe"},
                  {20, {}, "un feu"},
                  {9, siren, "un signal de brume à sirène"},
                  {10, blackCone, "Voyant noir; forme: cône, pointe en haut."},
                  {12, north, "bouée cardinale Nord"},
                  {12, {BOYCAR, false, {}}, "bouée cardinale"},
              });
    // expectAll leaves its language selected, so this lookup reads the French table.
    EXPECT_EQ(std::string(xp_GetLangString(3)), "feu");
}

// The nouns that take a colour here, boya, baliza, luz and marca, are all feminine, so the colours
// are too: roja, blanca, negra; verde has one form for both genders.
TEST_F(PhraseConstructors, Spanish)
{
    expectAll(XP_SPANISH,
              {
                  {1, redWhiteCan, "boya lateral (forma: cilíndrica) roja-blanca"},
                  {1, {BOYLAT, false, {listValue(COLOUR, {red, white, red})}}, "boya lateral roja-blanca-roja"},
                  {2, {BCNLAT, false, {enumValue(BCNSHP, 3), listValue(COLOUR, {green})}},
                   "baliza lateral (forma: torre) verde"},
                  {3, whiteFlashing, "una luz de destellos blanca con periodo de 4 segundos y alcance de 12.5 millas"},
                  {6, whiteFlashing, "una luz de destellos blanca"},
                  {7, greenFixed, "una luz fija verde con alcance de 3 millas"},
                  {17, flashingPeriod, "una luz de destellos con periodo de 2.5 segundos"},
                  {18, {LIGHTS, false, {enumValue(LITCHR, 25)}}, "una luz centelleante y con destellos largos"},
                  {19, {}, "una luz fija"},
                  {20, {}, "una luz"},
                  {9, siren, "tipo de señal de niebla de sirena"},
                  {10, blackCone, "marca de tope negra; forma: cono con punta hacia arriba."},
                  {12, north, "boya cardinal norte"},
              });
}

// Colours stand before the noun and their ending depends on the slot: 3 to 6 give the dative
// weissem, which fits after mit, while 7 and 8 give grünes. Slots 3 to 6 put one light through all
// four mixes of period and range. The comparison is byte for byte, so the space that ends slot 18
// counts.
TEST_F(PhraseConstructors, German)
{
    expectAll(XP_GERMAN, {
                             {3, whiteFlashing, "weissem Blitzfeuer alle 4 Sekunden sichtbar auf 12.5 Meilen"},
                             {4, whiteFlashing, "weissem Blitzfeuer alle 4 Sekunden"},
                             {5, whiteFlashing, "weissem Blitzfeuer sichtbar auf 12.5 Meilen"},
                             {6, whiteFlashing, "weissem Blitzfeuer"},
                             {7, greenFixed, "grünes Festfeuer sichtbar auf 3 Meilen"},
                             {8, greenFixed, "grünes Festfeuer"},
                             {17, flashingPeriod, "Blitzfeuer alle 2.5 Sekunden"},
                             {18, {LIGHTS, false, {enumValue(LITCHR, 2)}}, "Blitzfeuer "},
                             {14, {}, "mit"},
                             {15, {}, "mit"},
                             {1, redWhiteCan, "rote-weisse Lateralboje (Form: zylindrisch)"},
                             {9, siren, "einer Sirene als Nebelsignal"},
                             {12, north, "Nord KardinalBoje"},
                             {19, {}, "Festfeuer"},
                             {20, {}, "Feuer"},
                             {21, {}, "Nebelsignal"},
                         });
    EXPECT_EQ(std::string(xp_GetLangString(3)), "Feuer");
}

// The word di introduces whichever of period and range comes first: slot 3 has "di periodo 4
// secondi e portata", slot 5, without the period, "di portata". Colours agree with the noun, as in
// boa rossa but segnalamento rosso. Slots 14 and 15 differ here, con and e, where German has mit
// for both.
TEST_F(PhraseConstructors, Italian)
{
    expectAll(XP_ITALIAN,
              {
                  {3, whiteFlashing, "luce lampeggiante bianca di periodo 4 secondi e portata 12.5 miglia"},
                  {4, whiteFlashing, "luce lampeggiante bianca di periodo 4 secondi"},
                  {5, whiteFlashing, "luce lampeggiante bianca di portata 12.5 miglia"},
                  {6, whiteFlashing, "luce lampeggiante bianca"},
                  {7, greenFixed, "luce fissa verde di portata 3 miglia"},
                  {8, greenFixed, "luce fissa verde"},
                  {17, flashingPeriod, "luce lampeggiante di periodo 2.5 secondi"},
                  {18, {LIGHTS, false, {enumValue(LITCHR, 2)}}, "luce lampeggiante"},
                  {19, {}, "luce fissa"},
                  {20, {}, "luce"},
                  {1, redWhiteCan, "boa laterale (forma cilindrica) rossa-bianca"},
                  {10, blackCone, "Miraglio nero; forma: cono, punta in alto."},
                  {11, {DAYMAR, false, {listValue(COLOUR, {red})}}, "segnalamento diurno rosso"},
                  {12, north, "boa cardinale nord"},
                  {14, {}, "con"},
                  {15, {}, "e"},
              });
}

TEST_F(PhraseConstructors, SetLanguageBetweenTwoSentencesSwitchesEverySelection)
{
    const std::vector<FEATURE> group = {{BOYLAT, true, {listValue(COLOUR, {red})}},
                                        {LIGHTS, false, {enumValue(LITCHR, 2), listValue(COLOUR, {red})}}};
    // The group is loaded once and phrased four times, so the words have to be chosen when
    // sentence() runs, not at loading. The true flag on the buoy ties the light to it, giving one
    // sentence with a joining word such as ayant or mit.
    s.load(group);
    xp_SetLanguage(XP_FRENCH);
    EXPECT_EQ(s.sentence(), latin1("Bouée latérale rouge ayant un feu à éclats rouge."));
    EXPECT_EQ(xp_pfPhraseConstr(), &Fre_PhraseConstr);
    xp_SetLanguage(XP_GERMAN);
    // The same colour takes two forms in one sentence: Rote for the buoy that opens it, rotem for
    // the light after mit.
    EXPECT_EQ(s.sentence(), latin1("Rote Lateralboje mit rotem Blitzfeuer."));
    EXPECT_EQ(xp_pfPhraseConstr(), &Ger_PhraseConstr);
    EXPECT_EQ(std::string(xp_GetLangSystemTextResourcesString(3)), "Unbekannt");
    // Attribute codes count from 1 and table rows from 0, so code 1 reads row 0.
    EXPECT_EQ(std::string(xp_GetLangAttributeString(1)), std::string(xp_GermanAttributeTable[0]));
    xp_SetLanguage(XP_ITALIAN);
    EXPECT_EQ(s.sentence(), latin1("Boa laterale rossa con luce lampeggiante rossa."));
    xp_SetLanguage(XP_SPANISH);
    // Read before the first Spanish sentence, so the table must follow xp_SetLanguage itself and
    // not the phrasing.
    EXPECT_EQ(std::string(xp_GetLangSystemTextResourcesString(3)), "Desconocido");
    EXPECT_EQ(s.sentence(), latin1("Boya lateral roja habiente una luz de destellos roja."));
}

// Value names and attribute labels read in the chosen language, through the
// lookups the detailed description uses: none left in English.
TEST_F(PhraseConstructors, ValueNamesAndLabelsReadInTheChosenLanguage)
{
    constexpr UINT16 CATLIT = 35, NATSUR = 108, VERDAT = 149;
    // No feature is loaded, since these lookups need only the language and the codes. Because 0
    // marks a label row, an enum value of 0 cannot be listed here.
    struct {
        S32 language;
        UINT16 code;
        UCHAR value; // 0: the attribute's label
        const char* text; // UTF-8
    } const cases[] = {
        {XP_FRENCH, BOYSHP, 2, "Cylindrique (plate)"},
        {XP_FRENCH, LITCHR, 2, "À éclats"},
        {XP_FRENCH, NATSUR, 4, "Sable"},
        {XP_FRENCH, BCNSHP, 0, "Forme de la balise"},
        {XP_SPANISH, CATLIT, 4, "Luz de enfilación"},
        {XP_SPANISH, VERDAT, 3, "Nivel medio del mar"},
        {XP_SPANISH, LITCHR, 0, "Característica de la luz"},
        {XP_GERMAN, TOPSHP, 1, "Kegel, Spitze oben"},
        {XP_GERMAN, LITCHR, 4, "Funkelfeuer"},
        {XP_GERMAN, CATLIT, 0, "Art des Feuers"},
        {XP_ITALIAN, BOYSHP, 1, "Conica"},
        {XP_ITALIAN, NATSUR, 1, "Fango"},
        {XP_ITALIAN, CATFOG, 0, "Categoria di segnale da nebbia"},
    };
    for (const auto& c : cases) {
        xp_SetLanguage(c.language);
        // The label lookup is given the code in eight bits, so a code above 255 would wrap to
        // another attribute.
        const char* t = c.value == 0 ? xp_GetExtendS57AttributeEncodingText((UCHAR)c.code)
                                     : xp_ch2_GetAttributeEnumText(c.code, c.value);
        // Ends the test on a null, since building a std::string from one is undefined; the
        // remaining rows are then not run.
        ASSERT_NE(t, nullptr) << c.language << " " << c.code << " " << (int)c.value;
        EXPECT_EQ(std::string(t), latin1(c.text)) << c.language << " " << c.code << " " << (int)c.value;
    }
}

} // namespace
