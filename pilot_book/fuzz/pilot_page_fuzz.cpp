// Arbitrary bytes as a pilot-book page: parsed, laid out in the half pane,
// searched and drawn. Nothing may crash or leak, and every table stays
// within its bound.
#include "chart_sdk/graphics/fnt_fonts.h"
#include "chart_sdk/graphics/gr_context.h"
#include "pilot_book/htk_page.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Runs each input through one page's whole life: the bytes are written to a temporary file, loaded
// and laid out as a page, checked against the table bounds, then searched, hit-tested and drawn.
// One Setup is built on the first call and shared by the later ones, so fonts, palette, toolkit,
// frame buffer and temporary directory are made once, while the page object is initialised again
// for each input. The buffer's 199 * 200 words hold 398 x 200 pixels of 16 bits, two to a word. A
// broken bound ends the process through check.
struct Setup {
    FONT font{};
    U16 palette[256] = {};
    std::string path;
    std::unique_ptr<HTML_PAGE_INFO> page = std::make_unique<HTML_PAGE_INFO>();
    std::vector<U32> words = std::vector<U32>(199 * 200, 0);
    GR_CONTEXT gc{};
    Setup()
    {
        fnt_INIT_Orvane09x15(&font);
        gr_AddFont(&font, 2);
        for (int i = 0; i < 256; ++i) {
            // Multiplying by 257 spreads the index over 16 bits: 1 becomes 0x0101 and 255 becomes
            // 0xFFFF.
            palette[i] = static_cast<U16>(i * 257);
        }
        gr_SetColorPalette(palette);
        gr_InitGC(&gc, PIXELDIM{398, 200}, reinterpret_cast<VSCREENPTR>(words.data()));
        htk_initToolKit(STANDARD_WRAP);
        // mkdtemp writes the final name over the X's, so this has to be a writable array.
        char dir[] = "/tmp/pilot_page_fuzz.XXXXXX";
        if (mkdtemp(dir) == nullptr) {
            std::abort();
        }
        path = std::string(dir) + "/page.pbp";
    }
    ~Setup()
    {
        // The file goes first, because rmdir removes only an empty directory.
        std::remove(path.c_str());
        rmdir(path.substr(0, path.rfind('/')).c_str());
    }
};

// Aborts in all build types, unlike assert, so that a broken bound counts as a crash.
void check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup s;
    // Opening with "wb" truncates, so nothing of a longer earlier input is left behind.
    FILE* f = std::fopen(s.path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    HTML_PAGE_INFO* page = s.page.get();
    htk_initHtml_Page_Info(page);
    htk_setLMargin(&page->displayinfo.page_details, 14);
    htk_setRMargin(&page->displayinfo.page_details, 34);
    htk_setFgColor(page, 1);
    htk_setHyperLinkColor(page, 2);
    htk_setHighlightBgColor(page, 3);
    const PIXELDIM dim{398, 200};
    htk_loadPage(&dim, s.path.c_str(), page);

    const HT_CONTEXT& ctx = page->htcontext;
    const HTML_DISPLAY_INFO& di = page->displayinfo;
    check(ctx.tag_list.last_tag >= 0 && ctx.tag_list.last_tag <= HT_MAX_TAGS);
    // Strictly below the size: the pools refuse an addition that would fill the last byte.
    check(ctx.text_data.current_pos < HT_TEXT_POOL && ctx.attrib_data.current_pos < HT_ATTRIB_POOL);
    check(ctx.format_stack.top >= 0 && ctx.format_stack.top <= HT_FORMAT_STACK);
    check(di.num_display_elements >= 0 && di.num_display_elements <= HTK_DISPLAY_ELEMENT_CAP);
    check(di.num_hyper_links <= HTK_MAX_LINKS && di.num_comments <= HTK_MAX_COMMENTS);
    check(di.num_image_elements <= HTK_MAX_IMAGES);
    for (int i = 0; i < di.num_display_elements; ++i) {
        const DISPLAY_ELEMENT& de = di.display_elements[i];
        check(de.limits.text != nullptr);
        // Preformatted lines carry a fixed format; the other elements must show a level that
        // setLevel keeps within 1 to 6.
        const int level = static_cast<int>(de.dformat & HT_LEVEL_MASK);
        check(de.dformat == HT_ENTRY_PRE_LINE || (level >= 1 && level <= 6));
    }

    HYPER_LINK_INFO info{};
    htk_activateHyperLink(page, HTML_DOWN, &info);
    PIXELPOS pos{};
    if (size > 2) {
        const std::string needle(reinterpret_cast<const char*>(data), 2);
        // c_str() would end at a NUL byte and search for a shorter text, so such a needle is
        // skipped.
        if (needle.find('\0') == std::string::npos) {
            htk_searchString(page, 0, needle.c_str(), &pos);
            htk_getCommentPos(page, 0, needle.c_str(), &pos);
        }
    }
    const PIXELPOS hit{20, 180};
    htk_getHyperLinkAtPos(page, &hit, &info);
    const PIXELPOS start{0, 0};
    htk_drawPage(page, &s.gc, &start, nullptr, 1);
    return 0;
}
