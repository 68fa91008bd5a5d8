// Chart readers over bytes in memory, for tests of the chart engine without
// the block cache: chart id n is the n-th image added since the last clear.
// A read beyond an image, or of an id without one, jumps to recoveryPoint()
// with the value 1, as the cache jumps to a task's recovery point.
#pragma once

#include "chart_sdk/engine/ch2types.h"

#include <csetjmp>
#include <vector>

namespace vt::chart {

// Points the engine's readers at the images.
void installMemoryReaders();
void clearImages();
SINT addImage(const std::vector<U8>& bytes);
jmp_buf& recoveryPoint();

// Runs fn with the recovery point armed: false when a read jumped. fn and
// what it calls must hold nothing that needs unwinding across a read.
template <class F>
bool completes(F& fn)
{
    if (setjmp(recoveryPoint()) != 0)
        return false;
    fn();
    return true;
}

} // namespace vt::chart
