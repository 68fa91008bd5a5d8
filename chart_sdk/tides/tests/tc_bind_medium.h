// A port-services medium in the chart memory readers, opened as the chart
// set-up opens one, for tests of the station readers. Kept in a file of its
// own: the port-services records share names with the loaders' records.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <cstdint>

struct tag_BPTABLE;

namespace tc_test {

class PortServicesMedium {
public:
    PortServicesMedium();
    ~PortServicesMedium();
    // Writes a separate port-services file from the site and service texts
    // (the formats vondrel-portdata reads) and opens it; false with a
    // message when either text or the table is refused.
    bool open(const std::string& sites, const std::string& services, std::string* error);
    const tag_BPTABLE* table() const { return table_.get(); }
    // A copy of the opened table on pages that refuse writes: a query that
    // writes its table, even for a moment, ends the process there. Null
    // when the pages cannot be had.
    tag_BPTABLE* readOnlyCopy();
    // Runs fn with the readers' recovery point armed: false when a read
    // left the medium. fn holds nothing that needs unwinding.
    static bool reads(const std::function<void()>& fn);

private:
    std::unique_ptr<tag_BPTABLE> table_;
    void* pages_ = nullptr;
    size_t pageBytes_ = 0;
};

}  // namespace tc_test
