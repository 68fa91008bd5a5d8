// The 3D chart view's layer callback (see the header).
#include "chart/t_chart_3d_task.h"

#include "chart/t_chart_highway.h"
#include "store/h_database.h"

void T_CHART_3D_vDrawVuruzave(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec)
{
    T_CHART_vDrawHighwayView(pBitmap, psWindowSpec);
    H_DATABASE_bUpdateValueU32(FCID("IBP3"), 0, P_NORMAL);
}
