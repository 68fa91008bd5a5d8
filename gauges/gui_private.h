// The entry points' process-wide state, for the folder's own tests: a test
// starts from nothing and can see which unit changes ran.
#pragma once

#include "gauges/viewframe.h"

#include <vector>

// Deletes the pages, the manager and the tables and clears every flag.
void GAUGES_vResetForTests(void);
// The data types of the unit changes run since the last reset, in order.
const std::vector<U32>& GAUGES_unitChangesForTests(void);
// The CView part of a page by its layer (67 to 70), null when absent.
CView* GAUGES_pPage(U32 u32Layer);
