// Test-only: clears the library's process-wide state (heap, card-file
// layer, depth-colour settings) so that each test starts from scratch.
#pragma once

void ClTestReset(void);
