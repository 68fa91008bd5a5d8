// What the platform set-up asks of the chart application, stood in until
// that subsystem is built (this file then goes): the image tile toolkit has
// nothing to initialise yet.
#pragma once

// Takes and releases the image tile toolkit lock (mutex 44); there is no
// toolkit yet.
void T_CHART_3D_vInitImageToolkit(void);
