// The lake-chart library calls the card glue makes, as lines of text:
// "create-path <path>", "render <w>x<h>" and "abort" (a render the glue's
// abort callback stopped). The chart tests link with the library's
// ClCreatePath and ClRenderChart wrapped (--wrap), so the record sees
// every call from any task. Safe from any thread.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> LAKE_CALLS_vCalls(void);
void LAKE_CALLS_vForget(void);
