// Pages laid out in the pilot-book pane at a 50 % split (page width 398,
// left margin 14, right margin 34: usable width 350, right limit 364, 38
// characters of 9 pixels a line), and the toolkit's set-up.
#include "pilot_book/tests/pb_testing.h"

#include "pilot_book/pb_file.h"

#include <string>

using pbt::Page;

namespace {

// Loads pages through pbt::Page, which lays them out into tables of display elements, links,
// comments and images, and checks those tables against pixel positions worked out by hand. The
// layout tests flatten the display elements into Placed records, so whole pages compare with one
// equality. The link and search tests then walk the tables through current_info, which keeps the
// active link, comment and highlights between calls; their steps therefore depend on the order
// they run in. The last tests set up and shut down the toolkit, whose state is shared, and reuse
// one page record across loads.
struct Placed {
    int x, bottom, width;
    std::string text;
    // Compares position, width and text together; the vector comparisons below rest on it.
    bool operator==(const Placed&) const = default;
};

// Lets GoogleTest print a mismatch as readable positions instead of raw bytes. It is found through
// the namespace of Placed, so the two have to stay together.
std::ostream& operator<<(std::ostream& os, const Placed& p)
{
    return os << "{" << p.x << ", " << p.bottom << ", " << p.width << ", \"" << p.text << "\"}";
}

std::vector<Placed> placed(Page& p)
{
    std::vector<Placed> out;
    for (int i = 0; i < p.di().num_display_elements; ++i) {
        const DISPLAY_ELEMENT& de = p.di().display_elements[i];
        // Images get a fixed marker in place of text, which also keeps them from being dropped
        // with the elements of empty text.
        out.push_back({de.origin.px, de.origin.py, de.dimension.pw,
                       ht_isImageElement(de.dformat) ? std::string("<img>") : p.text(i)});
    }
    return out;
}

} // namespace

// Widths follow from 9 pixels a character: 38 characters take 342 of the 350 usable pixels and a
// 39th would need 351. The step of 18 rows is the 15-row character cell plus 3 rows of line space.
TEST(PageLayout, LinesInTheHalfPane)
{
    // Line n (from 0) has its bottom row at 5 + 15 + n * 18.
    struct Case {
        const char* name;
        std::string page;
        std::vector<Placed> expected;
    };
    const std::string w38(38, 'w'), w60(60, 'x');
    const Case cases[] = {
        {"38 characters fill a line", "<body>" + w38 + "</body>", {{14, 20, 342, w38}}},
        {"a longer word is cut after 37", "<body>" + w60 + "</body>",
         {{14, 20, 333, w60.substr(0, 37)}, {14, 38, 207, w60.substr(37)}}},
        {"broken at the last space that fits", "<body>abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi</body>",
         {{14, 20, 261, "abcdefghi abcdefghi abcdefghi"}, {14, 38, 171, "abcdefghi abcdefghi"}}},
        {"a word that does not fit moves down", "<body>" + std::string(30, 'a') + "<b> bbbbbbbbbbbb</b></body>",
         {{14, 20, 270, std::string(30, 'a')}, {284, 20, 0, ""}, {14, 38, 108, "bbbbbbbbbbbb"}}},
        {"a centred line moves by half the room", "<body><center><img width=100 height=10></center></body>",
         {{139, 5 + 3 + 10, 100, "<img>"}}},
        {"right alignment moves by all of it", "<body><p align=right>abc</p></body>", {{337, 20, 27, "abc"}}},
        {"a preformatted line goes to the right edge", "<body><pre>abc\n</pre></body>", {{337, 20, 27, "abc"}}},
        {"an image without size is 32 x 32", "<body>a<img>b</body>",
         {{14, 37, 9, "a"}, {23, 37, 32, "<img>"}, {55, 37, 9, "b"}}},
        {"an image wider than the line sits alone", "<body>a<img width=400 height=20>b</body>",
         {{14, 20, 9, "a"}, {14, 43, 400, "<img>"}, {14, 61, 9, "b"}}},
        {"an empty line is as high as the last text", "<body>a<br><br>b</body>", {{14, 20, 9, "a"}, {14, 56, 9, "b"}}},
    };
    for (const Case& c : cases) {
        Page p;
        EXPECT_EQ(p.load(c.page), HTK_OK) << c.name;
        std::vector<Placed> got = placed(p);
        // An element of no characters (a space dropped at a break) is not
        // part of the picture.
        std::erase_if(got, [](const Placed& e) { return e.text.empty(); });
        std::vector<Placed> want = c.expected;
        // The expected lists are filtered as well, because the case of the word that moves down
        // names such an empty element at x 284.
        std::erase_if(want, [](const Placed& e) { return e.text.empty(); });
        EXPECT_EQ(got, want) << c.name;
    }
    Page p;
    p.load("<body>a<img width=400 height=20>b</body>");
    // The image keeps its 400 pixels, so the page becomes 448 wide and exceeds the 398 of the
    // pane.
    EXPECT_EQ(p.di().page_details.max_width, 14 + 400 + 34);
    EXPECT_EQ(p.di().page_details.max_height, 61 + 3 + 5);
}

// The breaks a paragraph adds depend on what stands before it. After text and one BR it adds one;
// if the comment between them counted as text it would add two and push the paragraph down a line.
TEST(PageLayout, ACommentTakesNoRoom)
{
    // Each page lays out exactly as it does with its comment taken out.
    struct Case {
        const char* name;
        const char* withComment;
        const char* without;
    };
    const Case cases[] = {
        {"between a heading and a paragraph", "<body><h2>Berths</h2>\n<!--berths-->\n<p>Visitors berth</p></body>",
         "<body><h2>Berths</h2>\n<p>Visitors berth</p></body>"},
        {"between two paragraphs", "<body><p>one</p><!--c--><p>two</p></body>", "<body><p>one</p><p>two</p></body>"},
        {"after a line break, before a paragraph", "<body>t<br><!--c--><p>u</p></body>", "<body>t<br><p>u</p></body>"},
        {"at the top of a page", "<body><!--c--><p>u</p></body>", "<body><p>u</p></body>"},
        {"two comments in a row", "<body>t<!--a--><!--b--><p>u</p></body>", "<body>t<p>u</p></body>"},
    };
    for (const Case& c : cases) {
        Page with, without;
        ASSERT_EQ(with.load(c.withComment), HTK_OK) << c.name;
        ASSERT_EQ(without.load(c.without), HTK_OK) << c.name;
        std::vector<Placed> a = placed(with), b = placed(without);
        std::erase_if(a, [](const Placed& e) { return e.text.empty(); });
        std::erase_if(b, [](const Placed& e) { return e.text.empty(); });
        EXPECT_EQ(a, b) << c.name;
        // Catches extra room at the end of the page, where no element follows to show it.
        EXPECT_EQ(with.di().page_details.max_height, without.di().page_details.max_height) << c.name;
        // Proves the comment was recorded, so the equal layouts do not come from a page that lost
        // it.
        EXPECT_GE(with.di().num_comments, 1) << c.name;
    }
}

TEST(PageLayout, NothingPastTheTablesBounds)
{
    {
        // A window narrower than two characters still breaks every text,
        // one character a line, and the display table ends at its cap.
        std::string page = "<body>" + std::string(11950, 'x');
        // The text alone gives 11950 elements at one character each, and the images raise the
        // offer to 12050.
        for (int i = 0; i < 100; ++i) {
            page += "<img width=1 height=1>";
        }
        Page p;
        // The margins of 14 and 34 leave 10 pixels, room for one 9-pixel character. Reaching the
        // cap is not reported: the load still returns HTK_OK.
        EXPECT_EQ(p.load(page + "</body>", PIXELDIM{14 + 34 + 10, 400}), HTK_OK);
        EXPECT_EQ(p.di().num_display_elements, HTK_DISPLAY_ELEMENT_CAP);
    }
    {
        std::string page = "<body>";
        for (int i = 0; i < 610; ++i) {
            // One-digit targets keep the attribute pool from filling up first, so the link table
            // is the limit that is met.
            page += "<a href=" + std::to_string(i % 10) + ">l</a>";
        }
        Page p;
        // Unlike the display elements, a full link table is reported, yet the page is laid out and
        // its table can be read.
        EXPECT_EQ(p.load(page + "</body>"), HTK_TOO_MANY_LINKS);
        EXPECT_EQ(p.di().num_hyper_links, HTK_MAX_LINKS);
        // Text of the links past the table counts toward its last link.
        EXPECT_EQ(p.di().hyper_links[HTK_MAX_LINKS - 1].no_diselem, 11);
    }
    {
        std::string page = "<body>";
        for (int i = 0; i < 105; ++i) {
            // Text between the comments gives each a place of its own on the page. As with links,
            // the overflow is reported and the table stays filled to its end.
            page += "<!--c-->t";
        }
        Page p;
        EXPECT_EQ(p.load(page + "</body>"), HTK_TOO_MANY_COMMENTS);
        EXPECT_EQ(p.di().num_comments, HTK_MAX_COMMENTS);
    }
    {
        std::string page = "<body>";
        for (int i = 0; i < 130; ++i) {
            page += "<img width=2 height=2>";
        }
        Page p;
        EXPECT_EQ(p.load(page + "</body>"), HTK_OK);
        EXPECT_EQ(p.di().num_image_elements, HTK_MAX_IMAGES);
        // An image beyond the image table gets no display element either, so both counts stop at
        // the same number, and the load returns HTK_OK.
        EXPECT_EQ(p.di().num_display_elements, HTK_MAX_IMAGES);
    }
}

TEST(PageLinks, SteppedUpAndDown)
{
    Page p;
    ASSERT_EQ(p.load("<body><a href=1.pbp>one</a> <a href=2.pbp>two</a><br><a href=\"3.pbp#x\">three</a></body>"),
              HTK_OK);
    ASSERT_EQ(p.di().num_hyper_links, 3);
    HYPER_LINK_INFO info{};
    // The state expected after the call. A step that fails leaves both the active link and the
    // caller's info as they were, so its row repeats the target of the row before.
    struct Step {
        int mode;
        ERRORCODE result;
        int active;
        const char* target;
    };
    // With no link active (-1), up finds nothing and down goes to the first. Neither end wraps
    // round, while HTML_START and HTML_END jump from anywhere. The rows run in sequence, each
    // starting from the link the last one left active.
    const Step steps[] = {
        {HTML_UP, HTK_NO_PREV_LINK, -1, ""},       {HTML_DOWN, HTK_OK, 0, "1.pbp"},
        {HTML_DOWN, HTK_OK, 1, "2.pbp"},           {HTML_DOWN, HTK_OK, 2, "3.pbp#x"},
        {HTML_DOWN, HTK_NO_NEXT_LINK, 2, "3.pbp#x"}, {HTML_UP, HTK_OK, 1, "2.pbp"},
        {HTML_UP, HTK_OK, 0, "1.pbp"},             {HTML_UP, HTK_NO_PREV_LINK, 0, "1.pbp"},
        {HTML_END, HTK_OK, 2, "3.pbp#x"},          {HTML_START, HTK_OK, 0, "1.pbp"},
        {4, HTK_BAD_ARGUMENT, 0, "1.pbp"},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(htk_activateHyperLink(p.get(), s.mode, &info), s.result) << s.mode << " to " << s.active;
        EXPECT_EQ(p.get()->current_info.active_hlink_index, s.active);
        EXPECT_STREQ(reinterpret_cast<const char*>(info.hyper_link), s.target);
    }
    // The link's place: 3 pixels left of its text, the top row of its line.
    htk_activateHyperLink(p.get(), HTML_END, &info);
    EXPECT_EQ(info.pos.px, 14 - 3);
    // The third link stands on the second line, whose bottom row is 20 + 18 = 38.
    EXPECT_EQ(info.pos.py, 38 - 15);
    EXPECT_EQ(htk_deactivateHyperLink(p.get()), HTK_OK);
    EXPECT_EQ(p.get()->current_info.active_hlink_index, -1);

    Page none;
    none.load("<body>no links</body>");
    // An index left over from some other page: with no links to step through, the call resets it
    // to -1 and returns HTK_OK, not HTK_NO_NEXT_LINK.
    none.get()->current_info.active_hlink_index = 5;
    EXPECT_EQ(htk_activateHyperLink(none.get(), HTML_DOWN, &info), HTK_OK);
    EXPECT_EQ(none.get()->current_info.active_hlink_index, -1);
}

TEST(PageLinks, LinkUnderAWindowPosition)
{
    Page p;
    // "ab " then the link "cd" from x 41 to 59 on the first line (rows 5 to
    // 20); the window is 400 rows high, so page row r is window row 400 - r.
    ASSERT_EQ(p.load("<body>ab <a href=t.pbp>cd</a></body>"), HTK_OK);
    struct Case {
        int x, y;
        ERRORCODE result;
    };
    // All four edges belong to the link. Its columns run from 41 to 59, and its bottom row 20 is
    // window row 380, so its rows run from 380 to 395. One pixel further on any side misses, and a
    // negative coordinate is refused as an argument.
    const Case cases[] = {
        {41, 390, HTK_OK},              {59, 380, HTK_OK},             {60, 380, HTK_NO_LINK_AT_POS},
        {40, 380, HTK_NO_LINK_AT_POS},  {50, 380 + 15, HTK_OK},        {50, 380 + 16, HTK_NO_LINK_AT_POS},
        {50, 379, HTK_NO_LINK_AT_POS},  {-1, 380, HTK_BAD_ARGUMENT},
    };
    for (const Case& c : cases) {
        HYPER_LINK_INFO out{};
        const PIXELPOS pos{c.x, c.y};
        EXPECT_EQ(htk_getHyperLinkAtPos(p.get(), &pos, &out), c.result) << c.x << "," << c.y;
        if (c.result == HTK_OK) {
            EXPECT_STREQ(reinterpret_cast<const char*>(out.hyper_link), "t.pbp");
        }
    }
}

TEST(PageLinks, ALinkWhoseTargetNoLongerFitsTheAttributePoolIsLeftOut)
{
    // Eleven targets of 250 bytes fill 2750 of the 3000 bytes; the twelfth
    // does not fit, a short one after it does.
    std::string html = "<body>";
    for (int i = 0; i < 12; ++i) {
        // 250 bytes stay below the 256 an attribute value keeps, so the targets arrive uncut and
        // only the pool decides.
        html += "<a href=\"" + std::string(250, static_cast<char>('a' + i)) + "\">L" + std::to_string(i) + "</a> ";
    }
    html += "<a href=z.pbp>last</a></body>";
    Page p;
    ASSERT_EQ(p.load(html), HTK_OK) << "the page loads without the link";
    // Thirteen anchors give twelve links. The table closes up over the one left out, so "z.pbp"
    // follows the "k" target directly at index 11.
    ASSERT_EQ(p.di().num_hyper_links, 12);
    EXPECT_EQ(std::string(p.di().hyper_links[10].link, 1), "k");
    EXPECT_EQ(std::string(p.di().hyper_links[11].link, static_cast<size_t>(p.di().hyper_links[11].len)),
              "z.pbp");
    // Without this flag the loop would pass even if the text of the left-out link were missing
    // from the page.
    bool shown = false;
    for (int i = 0; i < p.di().num_display_elements; ++i) {
        const DISPLAY_ELEMENT& de = p.di().display_elements[i];
        if (p.text(i) == "L11") {
            shown = true;
            EXPECT_FALSE(ht_isHyperLink(de.dformat)) << "its text is plain text";
        } else if (p.text(i) == "L10" || p.text(i) == "last") {
            EXPECT_TRUE(ht_isHyperLink(de.dformat)) << p.text(i);
        }
    }
    EXPECT_TRUE(shown) << "the left-out link's text is on the page";
}

TEST(PageSearch, CommentsByTheirStart)
{
    Page p;
    ASSERT_EQ(p.load("<body>x<br><!-- Port 12 -->first<br><!--Port 1-->second</body>"), HTK_OK);
    ASSERT_EQ(p.di().num_comments, 2);
    PIXELPOS pos{};
    // Mode 0 searches from the top, 1 goes back and 2 goes on from the active comment. Leading
    // spaces and letter case are ignored and only the start has to match, so "port 1" finds " Port
    // 12 ".
    EXPECT_EQ(htk_getCommentPos(p.get(), 0, "port 1", &pos), HTK_OK);
    EXPECT_EQ(p.get()->current_info.active_comment_index, 0);
    EXPECT_EQ(pos.px, 14);
    EXPECT_EQ(pos.py, 38 - 15); // the top row of the line of "first"
    EXPECT_EQ(htk_getCommentPos(p.get(), 2, "port 1", &pos), HTK_OK);
    EXPECT_EQ(p.get()->current_info.active_comment_index, 1);
    // A failed search keeps the active comment at 1, and the next call goes back from there.
    EXPECT_EQ(htk_getCommentPos(p.get(), 2, "port 1", &pos), HTK_NO_NEXT_COMMENT);
    EXPECT_EQ(htk_getCommentPos(p.get(), 1, "PORT", &pos), HTK_OK);
    EXPECT_EQ(p.get()->current_info.active_comment_index, 0);
    // This is the same comment as in the first search, but going back gives the bottom row of its
    // line, 38, where mode 0 gave the top row, 23.
    EXPECT_EQ(pos.py, 38);
    EXPECT_EQ(htk_getCommentPos(p.get(), 1, "port", &pos), HTK_NO_PREV_COMMENT);
    // The whole search text has to be found in the comment, so one that runs on past "Port 12"
    // does not match.
    EXPECT_EQ(htk_getCommentPos(p.get(), 0, "port 123", &pos), HTK_NO_COMMENT);
    EXPECT_EQ(htk_getCommentPos(p.get(), 0, "Port 12 and more", &pos), HTK_NO_COMMENT);
    EXPECT_EQ(htk_getCommentPos(p.get(), 3, "port", &pos), HTK_BAD_ARGUMENT);
    EXPECT_EQ(htk_getCommentPos(p.get(), 0, nullptr, &pos), HTK_NULL_ARGUMENT);
}

TEST(PageSearch, TextAcrossElements)
{
    Page p;
    // "Keep " "Por" (bold) "t 1 and Port 2" on one line.
    ASSERT_EQ(p.load("<body>Keep <b>Por</b>t 1 and Port 2<br><img>Port 3</body>"), HTK_OK);
    PIXELPOS pos{};
    ASSERT_EQ(htk_searchString(p.get(), 0, "Port", &pos), HTK_OK);
    // A reference, so each check below sees the highlights of the latest search.
    const CURRENT_WORKING_INFO& cur = p.get()->current_info;
    // Bold splits the first "Port" into two elements. A match may run across them and gets one
    // highlight for each, with its own start and character count.
    ASSERT_EQ(cur.num_fill, 2);
    EXPECT_EQ(p.text(cur.hdetail[0].index).substr(cur.hdetail[0].start_pos, cur.hdetail[0].num_chars), "Por");
    EXPECT_EQ(p.text(cur.hdetail[1].index).substr(cur.hdetail[1].start_pos, cur.hdetail[1].num_chars), "t");
    EXPECT_EQ(pos.py, 20 - 15);

    ASSERT_EQ(htk_searchString(p.get(), 2, "Port", &pos), HTK_OK);
    ASSERT_EQ(cur.num_fill, 1);
    // "t 1 and " is 8 characters long. The search goes on behind the first hit, whose "t" lies in
    // the same element.
    EXPECT_EQ(cur.hdetail[0].start_pos, 8); // in "t 1 and Port 2"
    ASSERT_EQ(htk_searchString(p.get(), 2, "Port", &pos), HTK_OK);
    EXPECT_EQ(p.text(cur.hdetail[0].index), "Port 3");
    EXPECT_EQ(htk_searchString(p.get(), 2, "Port", &pos), HTK_NOT_FOUND);
    // A search without a hit also clears the highlights, so the walk back below first needs a new
    // search from the top to have a place to start from.
    EXPECT_EQ(cur.num_fill, 0);
    // Back again from the last hit.
    ASSERT_EQ(htk_searchString(p.get(), 0, "Port 3", &pos), HTK_OK);
    ASSERT_EQ(htk_searchString(p.get(), 1, "Port", &pos), HTK_OK);
    EXPECT_EQ(cur.hdetail[0].start_pos, 8);
    ASSERT_EQ(htk_searchString(p.get(), 1, "Port", &pos), HTK_OK);
    EXPECT_EQ(cur.num_fill, 2);
    EXPECT_EQ(htk_searchString(p.get(), 1, "Port", &pos), HTK_NOT_FOUND);
    // Exact characters only.
    EXPECT_EQ(htk_searchString(p.get(), 0, "port", &pos), HTK_NOT_FOUND);
    EXPECT_EQ(htk_searchString(p.get(), 3, "Port", &pos), HTK_BAD_ARGUMENT);
}

TEST(PageSearch, AMatchOverMoreElementsThanHighlightsIsNoMatch)
{
    std::string page = "<body>";
    std::string word;
    for (int i = 0; i < 21; ++i) {
        // Switching between bold and plain puts every letter in an element of its own, so a word
        // of n letters needs n highlights.
        page += (i % 2 != 0) ? "<b>a</b>" : "a";
        word += 'a';
    }
    Page p;
    ASSERT_EQ(p.load(page + "</body>"), HTK_OK);
    PIXELPOS pos{};
    EXPECT_EQ(htk_searchString(p.get(), 0, word.c_str(), &pos), HTK_NOT_FOUND);
    // Twenty letters use up all highlights and still match; with 21 the search reports no match at
    // all instead of marking a part.
    EXPECT_EQ(htk_searchString(p.get(), 0, word.substr(1).c_str(), &pos), HTK_OK);
    EXPECT_EQ(p.get()->current_info.num_fill, HTK_MAX_HIGHLIGHTS);
}

TEST(PageToolkit, SetUp)
{
    pbt::installPageFont();
    // Earlier tests may have left the toolkit started, and the check that a refused wrap mode does
    // not start it would then mean nothing.
    htk_shutdownToolKit();
    EXPECT_EQ(htk_initToolKit(2), HTK_BAD_ARGUMENT);
    EXPECT_EQ(ht_isHTMLStarted(), 0);
    EXPECT_EQ(htk_initToolKit(STRICT_WRAP), HTK_OK);
    EXPECT_EQ(ht_isHTMLStarted(), 1);
    // All 24 pairs of level and style have the same 9 x 15 cell with the installed font. The pixel
    // positions in the other tests rest on that.
    for (U32 level = 1; level <= 6; ++level) {
        for (U32 style : {0u, HT_BOLD, HT_ITALIC, HT_BOLD | HT_ITALIC}) {
            SINT w = 0, h = 0;
            EXPECT_EQ(htk_getFontWidth(level | style, &w, &h), HTK_OK);
            EXPECT_EQ(w, 9);
            EXPECT_EQ(h, 15);
        }
    }
    HTML_FONT_INFO info{};
    EXPECT_EQ(htk_getFont(&info, 5, 3), HTK_OK);
    EXPECT_EQ(info.slot, 2);
    EXPECT_EQ(htk_getFont(&info, 6, 0), HTK_BAD_ARGUMENT);
    EXPECT_EQ(htk_AddFontInfo(nullptr, 0, 0), HTK_NULL_ARGUMENT);
    // The wrap mode belongs to the toolkit, not to a page, so it is put back for tests that run
    // later in the same process.
    EXPECT_EQ(htk_initToolKit(STANDARD_WRAP), HTK_OK);

    htk_resetImageBuffer();
    // The total has to stay below 1024 x 2048. After 1024 x 2047 is taken, a single further row of
    // 1024 would reach that limit and is refused until the buffer is reset.
    EXPECT_EQ(htk_getImageMemory(1024, 2048), nullptr);
    EXPECT_NE(htk_getImageMemory(1024, 2047), nullptr);
    EXPECT_EQ(htk_getImageMemory(1024, 1), nullptr);
    htk_resetImageBuffer();
    EXPECT_NE(htk_getImageMemory(1024, 1), nullptr);
    htk_resetImageBuffer();
}

TEST(PageToolkit, PageRecordsAcrossLoads)
{
    Page p;
    ASSERT_EQ(p.load("<html><head><title>Harbour</title></head><body><a href=a>x</a><img src=s></body>"), HTK_OK);
    char* title = htk_getTitle(&p.get()->htcontext);
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title, "Harbour");
    // The title is handed over to the caller, who has to release it with HTMemory_free.
    HTMemory_free(title);
    // A second set-up releases the first page's lists; margins go back to
    // their defaults.
    EXPECT_EQ(htk_initHtml_Page_Info(p.get()), HTK_OK);
    EXPECT_EQ(p.get()->htcontext.tag_list.last_tag, 0);
    // The default left margin is 20, while loaded test pages start at 14, so a page set up again
    // does not keep the pane's margins.
    EXPECT_EQ(p.di().page_details.left_margin, 20);
    EXPECT_EQ(p.di().page_details.linespace, 3);
    EXPECT_EQ(htk_getTitle(&p.get()->htcontext), nullptr);
    // A missing page lays out as an empty page.
    const PIXELDIM dim{398, 400};
    // The load succeeds although the page is missing, so a caller can tell only from the empty
    // display table.
    EXPECT_EQ(htk_loadPage(&dim, "/mnt/mmc0/pb/none.pbp", p.get()), HTK_OK);
    EXPECT_EQ(p.di().num_display_elements, 0);
    const PIXELDIM bad{-1, 4};
    EXPECT_EQ(htk_loadPage(&bad, "/mnt/mmc0/pb/none.pbp", p.get()), HTK_BAD_ARGUMENT);
    EXPECT_EQ(htk_loadPage(nullptr, "/x", p.get()), HTK_NULL_ARGUMENT);
}
