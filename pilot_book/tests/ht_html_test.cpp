// The element list a page parses into: texts with their formats, breaks,
// anchors, images, the title and comments, and the bounds of its pools.
#include "pilot_book/tests/pb_testing.h"

#include "pilot_book/pb_file.h"

#include <string>

using pbt::Entry;

namespace {

// Feeds small HTML pages through pbt::parse and compares the flat list of entries that comes back,
// with order, format bits and text all having to match. Where image attributes, pool positions or
// text pointers matter, the tests read the parsed context itself, so those reads come after the
// parse that fills it. The last tests go below the page level: they check which URLs ht_parseFile
// refuses, and they drive the format stack directly through its push, pop and peek calls.
constexpr U32 L3 = HT_ALIGN_LEFT | 3u;
// A break carries neither level nor alignment, so it is expected as this value alone, whatever
// text surrounds it.
constexpr U32 BR = HT_ENTRY_BREAK;
// Marks the anchor's own entry, which holds the target as its text and is not displayed. The words
// inside the link follow as separate entries with HT_HYPERLINK alone.
constexpr U32 LINK = HT_NOT_DISPLAYED | HT_HYPERLINK;

} // namespace

// A paragraph start tops up the breaks before it to two: after text it adds two, after one BR it
// adds one, after two it adds none, and at the top of a page it adds none. Its end adds two, which
// is why a second paragraph straight after the first brings no more.
TEST(ElementList, SmallPages)
{
    struct Case {
        const char* name;
        const char* page;
        std::vector<Entry> list;
    };
    // BIG and SMALL step the level by one and their ends step it back, held within 1 to 6. In the
    // nested case three SMALL take 3 down to 1 and their ends lift it to 4; four BIG then stop at
    // 6 and their ends lower it to 2, so c is expected at 2 and not at 3.
    const Case cases[] = {
        {"control runs become one space", "<body>a\t\tb</body>", {{L3, "a b"}}},
        {"bare text gets no paragraph breaks", "a\t\tb", {{L3, "a b"}}},
        {"a single line feed is no text", "<body><b>x</b>\n<i>y</i></body>", {{L3 | HT_BOLD, "x"}, {L3 | HT_ITALIC, "y"}}},
        {"font size above 6 is 6", "<body><font size=9>x</font>y</body>", {{HT_ALIGN_LEFT | 6u, "x"}, {L3, "y"}}},
        {"font size below 1 is 1", "<body><font size=-4>x</font></body>", {{HT_ALIGN_LEFT | 1u, "x"}}},
        {"font size not a number keeps the level", "<body><big><font size=x>x</font></big></body>",
         {{HT_ALIGN_LEFT | 4u, "x"}}},
        {"font without size pushes nothing", "<body><font size=5><font color=red>a</font>b</font>c</body>",
         {{HT_ALIGN_LEFT | 5u, "a"}, {HT_ALIGN_LEFT | 5u, "b"}, {L3, "c"}}},
        {"heading between breaks", "<body><h1>x</h1>y</body>", {{BR, ""}, {HT_ALIGN_LEFT | 6u, "x"}, {BR, ""}, {L3, "y"}}},
        {"H6 is level 1", "<body><h6>x</h6></body>", {{BR, ""}, {HT_ALIGN_LEFT | 1u, "x"}, {BR, ""}}},
        {"P after two breaks adds none", "<body>t<br><br><p>u</p></body>",
         {{L3, "t"}, {BR, ""}, {BR, ""}, {L3, "u"}, {BR, ""}, {BR, ""}}},
        {"P after one break adds one", "<body>t<br><p>u</p></body>",
         {{L3, "t"}, {BR, ""}, {BR, ""}, {L3, "u"}, {BR, ""}, {BR, ""}}},
        {"P after text adds two", "<body>t<p>u</p></body>",
         {{L3, "t"}, {BR, ""}, {BR, ""}, {L3, "u"}, {BR, ""}, {BR, ""}}},
        {"P at the top of a page adds none", "<body><p>u</body>", {{L3, "u"}, {BR, ""}, {BR, ""}}},
        {"P alignment, reset at its end", "<body><p align=Right>r</p><p align=center>c</p>t</body>",
         {{HT_ALIGN_RIGHT | 3u, "r"}, {BR, ""}, {BR, ""}, {HT_ALIGN_CENTRE | 3u, "c"}, {BR, ""}, {BR, ""}, {L3, "t"}}},
        {"centre between breaks", "<body><center>c</center>t</body>",
         {{BR, ""}, {HT_ALIGN_CENTRE | 3u, "c"}, {BR, ""}, {L3, "t"}}},
        {"second title adds nothing",
         "<html><head><title>One</title><title>Two</title></head><body>x</body></html>",
         {{HT_ENTRY_TITLE, "One"}, {L3, "x"}}},
        {"anchor without href or name adds nothing", "<body><a>x</a></body>", {{L3, "x"}}},
        {"link anchor and its text", "<body><a href=\"2.pbp\">x</a>y</body>",
         {{L3 | LINK, "2.pbp"}, {L3 | HT_HYPERLINK, "x"}, {L3, "y"}}},
        {"bookmark anchor", "<body><a name=n1>x</a></body>",
         {{L3 | HT_NOT_DISPLAYED | HT_BOOKMARK, "n1"}, {L3 | HT_BOOKMARK, "x"}}},
        {"link without a target value", "<body><a href>x</a></body>",
         {{L3 | LINK, "FILE-NOT-FOUND.htm"}, {L3 | HT_HYPERLINK, "x"}}},
        {"styles on and off", "<body><u>u<strike>s</strike></u>n</body>",
         {{L3 | HT_UNDERLINE, "u"}, {L3 | HT_UNDERLINE | HT_STRIKE, "s"}, {L3, "n"}}},
        {"levels stay within 1 to 6",
         "<body><small><small><small>a</small></small></small><big><big><big><big>b</big></big></big></big>c</body>",
         {{HT_ALIGN_LEFT | 1u, "a"}, {HT_ALIGN_LEFT | 6u, "b"}, {HT_ALIGN_LEFT | 2u, "c"}}},
        {"known entities, unknown ones as & and name", "<body>a&amp;b &eacute; &zork; x &amp;y; &zork</body>",
         {{L3, "a&b \xE9 &zork x &y; &zork"}}},
        {"page bytes are Latin-1", "<body>caf\xE9</body>", {{L3, "caf\xE9"}}},
        {"preformatted lines", "<body><pre>one\n\n  two\n</pre></body>",
         {{HT_ENTRY_PRE_LINE, "one"}, {BR, ""}, {BR, ""}, {HT_ENTRY_PRE_LINE, "  two"}, {BR, ""}}},
        {"comment", "<body><!-- Port 12 -->x</body>", {{HT_ENTRY_COMMENT, " Port 12 "}, {L3, "x"}}},
        {"script text is not page text", "<body><script>var a;</script>x</body>", {{L3, "x"}}},
    };
    for (const Case& c : cases) {
        // A new context for each page, so that no result can depend on the page parsed before it.
        pbt::Context ctx;
        EXPECT_EQ(pbt::parse(ctx, c.page), c.list) << c.name;
    }
}

TEST(ElementList, ImageAttributes)
{
    struct Case {
        const char* tag;
        // A single given dimension serves for both sides, so width=40 alone reads as 40 x 40. With
        // no usable value both read -1.
        int width, height;
        // One bit for each attribute present in the tag, whatever its value: width=-5 sets the
        // width bit although the dimension reads -1.
        U32 mask;
        const char* src;
    };
    const Case cases[] = {
        {"<img width=40>", 40, 40, 1u << HT_IMG_WIDTH, nullptr},
        {"<img height=12>", 12, 12, 1u << HT_IMG_HEIGHT, nullptr},
        {"<img src=\"buoy.png\" width=40 height=20 alt=Buoy>", 40, 20,
         (1u << HT_IMG_SRC) | (1u << HT_IMG_WIDTH) | (1u << HT_IMG_HEIGHT) | (1u << HT_IMG_ALT), "buoy.png"},
        {"<img>", -1, -1, 0, nullptr},
        {"<img width=\"\">", -1, -1, 1u << HT_IMG_WIDTH, nullptr},
        {"<img width=-5>", -1, -1, 1u << HT_IMG_WIDTH, nullptr},
    };
    for (const Case& c : cases) {
        pbt::Context ctx;
        const std::vector<Entry> list = pbt::parse(ctx, std::string("<body>") + c.tag + "</body>");
        // Must stop the test on failure, because the next lines index the first entry.
        ASSERT_EQ(list.size(), 1u) << c.tag;
        EXPECT_EQ(list[0].format, L3 | HT_IMAGE) << c.tag;
        EXPECT_EQ(ctx.get()->tag_list.tag_data[0].tag_value.attrib_data.attributes, c.mask) << c.tag;
        // Starting from 0 shows that the getter itself writes the -1 expected for an image without
        // dimensions.
        int w = 0, h = 0;
        ht_getCurrentImageDim(ctx.get(), &w, &h);
        EXPECT_EQ(w, c.width) << c.tag;
        EXPECT_EQ(h, c.height) << c.tag;
        const char* src = ht_getCurrentImageSrcTxt(ctx.get());
        if (c.src == nullptr) {
            EXPECT_EQ(src, nullptr) << c.tag;
            // No source is told by a null pointer and a length of -1, so the length must not be
            // used before the pointer is checked.
            EXPECT_EQ(ht_getCurrentImageSrcTxtLen(ctx.get()), -1);
        } else {
            ASSERT_NE(src, nullptr);
            // The source is read by its length, not up to a terminator.
            EXPECT_EQ(std::string(src, static_cast<size_t>(ht_getCurrentImageSrcTxtLen(ctx.get()))), c.src);
        }
    }
    // A very long dimension value is read through a bounded copy.
    pbt::Context ctx;
    pbt::parse(ctx, "<body><img width=\"" + std::string(200, '9') + "\"></body>");
    int w = 0, h = 0;
    ht_getCurrentImageDim(ctx.get(), &w, &h);
    // Two hundred nines are far beyond the range of an int. The test leaves the resulting number
    // open and only rules out zero and a negative one.
    EXPECT_GT(w, 0);
}

TEST(ElementList, SameListWhateverTheBlockSize)
{
    std::string page = "<html><head><title>Pilot &amp; notes</title></head><body>\n";
    // Every round mixes tags, quoted attributes, a known and an unknown entity, a tab, a comment,
    // preformatted lines and a byte above 127, so that block ends can fall inside each kind.
    for (int i = 0; i < 12; ++i) {
        page += "<h2>Entry " + std::to_string(i) + "</h2><!-- port " + std::to_string(i) +
                " -->\n<p align=center>Keep the <b>red</b>\tbuoy&nbsp;to port &zork; and <a href=\"" +
                std::to_string(i) + ".pbp\">go on</a>.</p><pre>a  b\nc\n</pre><img src=x.png width=" +
                std::to_string(10 + i) + "><br>caf\xE9 text that runs on for a while to cross blocks\n";
    }
    page += "</body></html>";
    pbt::Context whole;
    const std::vector<Entry> expected = pbt::parse(whole, page, 512);
    // Keeps the comparison below from passing on two lists that are both nearly empty.
    ASSERT_GT(expected.size(), 100u);
    // Blocks of 1 byte split every tag, entity and comment at each possible place; 7 and 100 put
    // the ends at shifting places, since the reference was read in blocks of 512.
    for (unsigned block : {1u, 7u, 100u}) {
        pbt::Context c;
        EXPECT_EQ(pbt::parse(c, page, block), expected) << "blocks of " << block;
    }
}

TEST(ElementList, BoundsOfAPage)
{
    {
        // No entry past the list's end.
        pbt::Context ctx;
        std::string page = "<body>";
        for (int i = 0; i < 2600; ++i) {
            page += "<br>";
        }
        pbt::parse(ctx, page + "</body>");
        // last_tag is a count, so a full list has it equal to HT_MAX_TAGS, and the last valid
        // index is one less.
        EXPECT_EQ(ctx.get()->tag_list.last_tag, HT_MAX_TAGS);
    }
    {
        // Once the text pool is full no text entry is added, and none is
        // without its text.
        pbt::Context ctx;
        std::string page = "<body>";
        for (int i = 0; i < 40; ++i) {
            // Forty texts of 500 bytes offer 20000 bytes to the pool. The breaks between them keep
            // each text an entry of its own.
            page += std::string(500, static_cast<char>('a' + i % 26)) + "<br>";
        }
        const std::vector<Entry> list = pbt::parse(ctx, page + "</body>");
        int texts = 0;
        for (int i = 0; i < ctx.get()->tag_list.last_tag; ++i) {
            const HT_TAGDATA& e = ctx.get()->tag_list.tag_data[i];
            // Breaks go on being listed, so only entries with the plain text format are counted.
            if (e.tag_num == L3) {
                ++texts;
                EXPECT_NE(e.tag_value.text_data.value, nullptr);
            }
        }
        // A 24th text would bring the total to 12000, which is no longer below the limit.
        EXPECT_EQ(texts, 23); // 23 x 500 bytes fit below 12000
        EXPECT_LT(ctx.get()->text_data.current_pos, HT_TEXT_POOL);
    }
    {
        // An attribute value keeps at most 256 bytes.
        pbt::Context ctx;
        const std::vector<Entry> list =
            pbt::parse(ctx, "<body><a href=\"" + std::string(400, 'h') + "\">x</a></body>");
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list[0].text, std::string(256, 'h'));
    }
    {
        // Deeper nesting than the format stack holds still ends at level 3.
        pbt::Context ctx;
        std::string page = "<body>";
        // Sizes run 1 to 6 over and over, so the levels left on the stack differ from each other
        // and a wrong pop is likely to show in y.
        for (int i = 0; i < 90; ++i) {
            page += "<font size=" + std::to_string(1 + i % 6) + ">";
        }
        page += "x";
        // There are more ends than entries the stack could take; the surplus ones must leave the
        // starting level in place.
        for (int i = 0; i < 90; ++i) {
            page += "</font>";
        }
        const std::vector<Entry> list = pbt::parse(ctx, page + "y</body>");
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[1], (Entry{L3, "y"}));
    }
}

TEST(ElementList, UrlsThatCannotBeParsed)
{
    vt::processRoot(); // the unit root is read once, at the first path
    pbt::Context ctx;
    // The path is 13 + 236 + 4 = 253 characters with its extension, and the URL 260 with the file
    // scheme in front.
    const std::string name = "/mnt/mmc0/pb/" + std::string(256 - 20, 'n');
    EXPECT_EQ(ht_parseFile(("file://" + name + ".pbp").c_str(), ctx.get()), 0);
    EXPECT_EQ(ht_parseFile(nullptr, ctx.get()), 0);
    EXPECT_EQ(ht_parseFile("http://example.org/a.pbp", ctx.get()), 0);
    // A missing page parses into an empty list.
    EXPECT_EQ(ht_parseFile("file:///mnt/mmc0/pb/none.pbp", ctx.get()), 1);
    // The return value tells a refused URL (0) from an accepted one (1), not whether the page
    // exists. A missing page shows only in the empty list.
    EXPECT_EQ(ctx.get()->tag_list.last_tag, 0);
}

TEST(ElementList, FormatStackPopsTheEntryOfItsKind)
{
    FORMAT_STACK s{};
    ht_initFormatStack(&s);
    ht_formatStackPUSH(&s, 5, 30); // FONT
    ht_formatStackPUSH(&s, 6, 34); // H1
    int level = 0;
    // A FONT end removes the font entry below the heading; the level given
    // back is the top's.
    EXPECT_EQ(ht_formatStackPOP(&s, &level, 30), 1);
    EXPECT_EQ(level, 6);
    ht_formatStackPEEK(&s, &level);
    EXPECT_EQ(level, 6);
    // The heading was pushed with 34 and is removed by 35, so the two numbers count as one kind
    // here. What remains is the starting level 3.
    EXPECT_EQ(ht_formatStackPOP(&s, &level, 35), 1);
    ht_formatStackPEEK(&s, &level);
    EXPECT_EQ(level, 3);
    // Counts from 1 because the starting entry already takes one place, which leaves
    // HT_FORMAT_STACK - 1 pushes that succeed.
    for (int i = 1; i < HT_FORMAT_STACK; ++i) {
        EXPECT_EQ(ht_formatStackPUSH(&s, 2, 30), 1);
    }
    // A push on a full stack returns 0 and leaves top where it was.
    EXPECT_EQ(ht_formatStackPUSH(&s, 2, 30), 0);
    EXPECT_EQ(s.top, HT_FORMAT_STACK);
}
