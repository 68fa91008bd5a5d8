// A pilot-book page of about 12000 characters of text (paragraphs, links,
// a heading, a comment) parsed and laid out by the page toolkit, beside
// the HTML parser reading the same file into its own tree alone; and the
// same page drawn into the pilot-book pane once per scroll step, beside a
// plain copy of the 800 x 600 page bitmap.
#include "chart_sdk/graphics/fnt_fonts.h"
#include "chart_sdk/graphics/gr_context.h"
#include "graphics/color.h"
#include "graphics/g_icon.h"
#include "pilot_book/htk_page.h"
#include "pilot_book/t_html.h"
#include "store/h_database.h"

#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

std::string makePage()
{
    std::string s = "<html><head><title>Harbour notes</title></head><body>\n<h1>Approaches</h1>\n";
    size_t text = 0;
    for (int p = 0; text < 12000; ++p) {
        std::string para = "<p>Keep the red buoy to port and follow the leading line of the two white marks "
                           "until the breakwater light bears north; <a href=\"" +
                           std::to_string(p) + ".pbp\">entry " + std::to_string(p) +
                           "</a> has depths of four metres at low water.</p>\n<!-- port " + std::to_string(p) +
                           " -->\n";
        text += 150;
        s += para;
    }
    return s + "</body></html>\n";
}

struct PageFile {
    std::string path;
    PageFile()
    {
        char dir[] = "/tmp/pb_bench.XXXXXX";
        if (mkdtemp(dir) == nullptr) {
            std::abort();
        }
        path = std::string(dir) + "/page.pbp";
        FILE* f = std::fopen(path.c_str(), "wb");
        const std::string page = makePage();
        std::fwrite(page.data(), 1, page.size(), f);
        std::fclose(f);
    }
    ~PageFile()
    {
        std::remove(path.c_str());
        rmdir(path.substr(0, path.rfind('/')).c_str());
    }
};

const PageFile& pageFile()
{
    static PageFile f;
    return f;
}

void BM_ToolkitParseAndLayout(benchmark::State& state)
{
    static FONT font;
    fnt_INIT_Orvane09x15(&font);
    gr_AddFont(&font, 2);
    htk_initToolKit(STANDARD_WRAP);
    auto page = std::make_unique<HTML_PAGE_INFO>();
    const PIXELDIM dim{398, 500};
    for (auto _ : state) {
        htk_initHtml_Page_Info(page.get());
        benchmark::DoNotOptimize(htk_loadPage(&dim, pageFile().path.c_str(), page.get()));
    }
    htk_initHtml_Page_Info(page.get());
}
BENCHMARK(BM_ToolkitParseAndLayout);

void BM_ParserTreeAlone(benchmark::State& state)
{
    for (auto _ : state) {
        htmlDocPtr doc = htmlReadFile(pageFile().path.c_str(), "ISO-8859-1",
                                      HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
}
BENCHMARK(BM_ParserTreeAlone);

// The pane at a 50 % split: the laid-out page, title, scroll bar and
// buttons drawn off screen and the bitmaps exchanged, one line further down
// the page each time.
void BM_PaneDrawPerScrollStep(benchmark::State& state)
{
    static FONT font;
    fnt_INIT_Orvane09x15(&font);
    gr_AddFont(&font, 2);
    gr_SetColorPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_CHART_HIGH]);
    G_ICON_vSetIconPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_ICON]);
    H_DATABASE_vInit();
    H_DATABASE_bUpdateValueS32(FCID("SZCH"), 50, P_NORMAL);
    T_HTML_vInit();
    static std::vector<U32> buffers[2] = {std::vector<U32>(HTML_BITMAP_WORDS), std::vector<U32>(HTML_BITMAP_WORDS)};
    T_HTML_vInitBrowser(0, HTML_VIEW, SPLIT_RIGHT_WINDOW, FCID("SZCH"), HTML_DRAW_RESOURCE, buffers[0].data(),
                        buffers[1].data());
    T_HTML_vUpdateBrowserGraphicsContext(0);
    HTML_BROWSER_INFO* b = T_HTML_pBrowser();
    htk_loadPage(&b->GrContext.pixdim, pageFile().path.c_str(), b->pPageInfo);
    const PAGE_DETAILS& d = b->pPageInfo->displayinfo.page_details;
    const SINT range = d.max_height > d.winDim.ph ? d.max_height - d.winDim.ph : 1;
    for (auto _ : state) {
        b->StartPos.py = (b->StartPos.py + HTML_LINE_STEP) % range;
        T_HTML_vDrawPage(0);
    }
    state.counters["page_rows"] = d.max_height;
}
BENCHMARK(BM_PaneDrawPerScrollStep);

// The reference: one copy of the 960,000-byte page bitmap.
void BM_PageBitmapCopy(benchmark::State& state)
{
    static std::vector<U32> from(HTML_BITMAP_WORDS, 0x12345678u), to(HTML_BITMAP_WORDS);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), HTML_BITMAP_WORDS * sizeof(U32));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PageBitmapCopy);

} // namespace

BENCHMARK_MAIN();
