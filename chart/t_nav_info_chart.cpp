// The vector chart's part of the chart object info page: the descriptions
// of the chart objects at a point and the sites around it.
#include "chart/t_nav_info.h"

void T_NAV_INFO_vAddChartInfo(POINT ptMM)
{
    (void)ptMM;
}
