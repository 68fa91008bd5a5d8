// Test-only reset of the library's process-wide state.
#include "lake_chart/cl_test_reset.h"

#include "lake_chart/chart.h"
#include "lake_chart/cl_malloc.h"
#include "lake_chart/depth_tiles.h"
#include "lake_chart/dorrim_to_quellmar_image.h"
#include "lake_chart/fs.h"
#include "lake_chart/label_pass.h"
#include "lake_chart/latlong_utm.h"
#include "lake_chart/palette.h"
#include "lake_chart/render_image.h"
#include "lake_chart/stevrin_contour.h"

// Delegates to the modules' own resets, since state such as the depth tiles' held files is
// file-local and out of reach here.
void ClTestReset(void)
{
    LabelPassTestReset();
    db_TestReset();
    ClMallocTestReset();
    PaletteTestReset();
    DorrimTestReset();
    UtmTestReset();
    ChartTestReset();
    // Nulls its file and buffered-tile pointers without closing or freeing them, so it counts on
    // the card-layer and heap resets above.
    DepthTilesTestReset();
    RenderImageTestReset();
    StevrinTestReset();
    StevrinHandlesTestReset();
}
