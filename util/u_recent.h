#pragma once
// A record of the newest events: a stand-in that notes each call for a test
// to read afterwards keeps it with this, so that a unit running for days
// keeps a bounded record however often the call comes.
#include <cstddef>
#include <utility>
#include <vector>

// The record holds at most U_RECENT_KEPT entries; when full, its older half
// goes before the new entry is added.
constexpr size_t U_RECENT_KEPT = 4096;

template <typename T>
void U_RECENT_vAdd(std::vector<T>& record, T entry)
{
    if (record.size() >= U_RECENT_KEPT)
        record.erase(record.begin(), record.begin() + (std::ptrdiff_t)(U_RECENT_KEPT / 2));
    record.push_back(std::move(entry));
}
