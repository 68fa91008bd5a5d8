#pragma once
// Reads of the data store's keys by their four letters, as the chart's
// views and the 3D chart task make them: whether the key holds a value,
// and for a switch whether it is on.
#include "store/h_database.h"

namespace t_chart_keys {

inline bool bFetchS32(const char (&key)[5], S32* p)
{
    return H_DATABASE_bFetchS32(FCID(key), p, nullptr, nullptr) != FALSE;
}
inline bool bFetchFloat(const char (&key)[5], float* p)
{
    return H_DATABASE_bFetchFloat(FCID(key), p, nullptr, nullptr) != FALSE;
}
inline bool bOn(const char (&key)[5])
{
    U32 v = 0;
    return H_DATABASE_bFetchU32(FCID(key), &v, nullptr, nullptr) && v != 0;
}

} // namespace t_chart_keys
