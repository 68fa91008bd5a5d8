/*
 * Builds a port-services file in memory from two texts, hands it to the chart memory readers and
 * reads it into a table that tests query. Construction installs the readers and clears their
 * images, open() adds an image and reads the table under the recovery point, and destruction
 * clears the images again. The images are shared, so a second medium would clear those of the
 * first.
 */
#include "chart_sdk/tides/tests/tc_bind_medium.h"

#include "chart_sdk/port_services/bp_table.h"
#include "testing/t_chart_memory.h"
#include "testing/t_portdata.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>

namespace tc_test {

PortServicesMedium::PortServicesMedium() : table_(std::make_unique<tag_BPTABLE>())
{
    vt::chart::installMemoryReaders();
    vt::chart::clearImages();
}

PortServicesMedium::~PortServicesMedium()
{
    if (pages_ != nullptr)
        munmap(pages_, pageBytes_);
    vt::chart::clearImages();
}

tag_BPTABLE* PortServicesMedium::readOnlyCopy()
{
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    // Rounds up to whole pages, the unit mprotect works in: 5000 bytes on 4096-byte pages take
    // 8192.
    const size_t bytes = (sizeof(tag_BPTABLE) + page - 1) / page * page;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    auto* t = new (p) tag_BPTABLE(*table_);
    if (mprotect(p, bytes, PROT_READ) != 0) {
        munmap(p, bytes);
        return nullptr;
    }
    // The earlier copy goes once the new one is ready, so pointers from a previous call die here.
    if (pages_ != nullptr)
        munmap(pages_, pageBytes_);
    pages_ = p;
    pageBytes_ = bytes;
    return t;
}

bool PortServicesMedium::open(const std::string& sites, const std::string& services, std::string* error)
{
    vt::portdata::Medium m;
    if (!vt::portdata::parse(sites, &m, error) || !vt::portdata::parseServices(services, &m, error))
        return false;
    const SINT id = vt::chart::addImage(vt::portdata::write(m, vt::portdata::Form::Separate));
    bp_ResetBPTable(table_.get());
    bp_SetBluePagesStatus(table_.get(), 3, 0);
    ERRORCODE e = 0;
    if (!reads([&] { e = bp_ReadBPTableAddr(table_.get(), id); }) || !BP_bOk(e)) {
        *error = "the port-services table was refused";
        return false;
    }
    return true;
}

bool PortServicesMedium::reads(const std::function<void()>& fn)
{
    auto run = [&] { fn(); };
    return vt::chart::completes(run);
}

}  // namespace tc_test
