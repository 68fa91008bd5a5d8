// A pilot-book page of about 12000 characters of text (paragraphs, links,
// a heading, a comment) parsed and laid out by the page toolkit, beside
// the HTML parser reading the same file into its own tree alone.
#include "chart_sdk/graphics/fnt_fonts.h"
#include "chart_sdk/graphics/gr_context.h"
#include "pilot_book/htk_page.h"

#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>

#include <cstdio>
#include <cstdlib>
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

} // namespace

BENCHMARK_MAIN();
