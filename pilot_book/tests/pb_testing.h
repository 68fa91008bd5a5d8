// Shared helpers of the pilot-book tests: page files written under the
// process's unit root (read back through the card paths the unit uses),
// the 9 x 15 font in its slot, and the element list as plain records.
#pragma once

#include "chart_sdk/graphics/fnt_fonts.h"
#include "chart_sdk/graphics/gr_context.h"
#include "pilot_book/htk_page.h"
#include "testing/t_root.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pbt {

// Writes a page under ROOT/mnt/mmc0/pb/ and returns its unit path.
inline std::string writePage(const std::string& name, const std::string& content)
{
    const vt::TempRoot& root = vt::processRoot();
    vt::makeDirs(root.at("/mnt/mmc0/pb"));
    const std::string unitPath = "/mnt/mmc0/pb/" + name;
    EXPECT_TRUE(vt::writeFile(root.at(unitPath), content));
    return unitPath;
}

inline void installPageFont()
{
    static FONT font;
    fnt_INIT_Orvane09x15(&font);
    gr_AddFont(&font, 2);
}

// One entry of the element list: its format and its text (the target of an
// anchor, the title text, "" for entries without text).
struct Entry {
    U32 format;
    std::string text;
    bool operator==(const Entry&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Entry& e)
{
    return os << "{0x" << std::hex << e.format << std::dec << ", \"" << e.text << "\"}";
}

inline std::vector<Entry> entries(HT_CONTEXT* ctx)
{
    std::vector<Entry> out;
    if (ctx->tag_list.last_tag == 0) {
        return out;
    }
    ht_gotoFirstElement(ctx);
    do {
        const U32 f = ht_getCurrentElement(ctx);
        std::string text;
        const HT_TAGDATA& e = ctx->tag_list.tag_data[ctx->tag_list.current_tag];
        if (f == HT_ENTRY_TITLE) {
            const HT_VALUE& v = e.tag_value.attrib_data.attrib_values[0];
            text.assign(v.value, static_cast<size_t>(v.len));
        } else if (const char* t = ht_getCurrentElementText(ctx)) {
            text.assign(t, static_cast<size_t>(ht_getCurrentElementTextLen(ctx)));
        } else if (const char* h = ht_getCurrentElementHLink(ctx)) {
            text.assign(h, static_cast<size_t>(ht_getCurrentElementHLinkLen(ctx)));
        } else if (const char* b = ht_getCurrentElementBMark(ctx)) {
            text.assign(b, static_cast<size_t>(ht_getCurrentElementBmarkLen(ctx)));
        }
        out.push_back({f, text});
    } while (ht_gotoNextElement(ctx));
    ht_gotoFirstElement(ctx);
    return out;
}

// A page context in the heap, set up and released again.
struct Context {
    std::unique_ptr<HT_CONTEXT> ctx = std::make_unique<HT_CONTEXT>();
    Context() { ht_initHTContext(ctx.get()); }
    ~Context() { ht_resetHTContext(ctx.get()); }
    HT_CONTEXT* get() { return ctx.get(); }
};

// Parses page content written to a file, in blocks of the given size.
inline std::vector<Entry> parse(Context& c, const std::string& content, unsigned block = 512)
{
    const std::string path = writePage("parsed.pbp", content);
    EXPECT_EQ(ht_parseFileInBlocks(("file://" + path).c_str(), c.get(), block), 1);
    return entries(c.get());
}

// The page record of the pilot-book pane at a 50 % split: page width 398,
// margins left 14, right 34, top 5, bottom 5, line spacing 3.
struct Page {
    std::unique_ptr<HTML_PAGE_INFO> page = std::make_unique<HTML_PAGE_INFO>();
    Page()
    {
        installPageFont();
        htk_initToolKit(STANDARD_WRAP);
        htk_initHtml_Page_Info(page.get());
        PAGE_DETAILS* d = &page->displayinfo.page_details;
        htk_setLMargin(d, 14);
        htk_setRMargin(d, 34);
    }
    ~Page() { ht_resetHTContext(&page->htcontext); }
    HTML_PAGE_INFO* get() { return page.get(); }
    HTML_DISPLAY_INFO& di() { return page->displayinfo; }
    ERRORCODE load(const std::string& content, PIXELDIM dim = {398, 400})
    {
        return htk_loadPage(&dim, writePage("laid_out.pbp", content).c_str(), page.get());
    }
    // The display elements as (x, bottom row, width, text).
    std::string text(int i) const
    {
        const DISPLAY_ELEMENT& de = page->displayinfo.display_elements[i];
        return std::string(static_cast<const char*>(de.limits.text), static_cast<size_t>(de.limits.len));
    }
};

} // namespace pbt
