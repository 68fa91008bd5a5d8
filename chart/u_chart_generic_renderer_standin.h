// The glue's record of its own lake-chart calls, for the tests: lines of
// text "create-path <path>", "render <w>x<h>" and "abort". Safe from any
// thread.
#pragma once

#include <string>
#include <vector>

void CL_STANDIN_vNote(const std::string& sCall);
std::vector<std::string> CL_STANDIN_vCalls(void);
void CL_STANDIN_vForget(void);
