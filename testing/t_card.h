// SD cards for tests: a card is a folder under ROOT/cards; inserting it in
// a slot makes what the kernel would show of it (the host's card entry
// under /sys/class/mmc_host with its block device, cid and type files) and
// then its device node ROOT/dev/mmcblkNp1, a link to the folder, whose
// appearance wakes the unit's card detection. Removing it takes the node
// and the entry away again. Slot 0 is host mmc0 (mmcblk0), slot 1 host mmc2
// (mmcblk2).
#pragma once

#include <string>

namespace vt {

// ROOT/cards/<name>, made when missing.
std::string makeCard(const std::string& root, const std::string& name);
// A write-protected card: its folder without write permission.
void protectCard(const std::string& folder, bool bProtected);
void insertCard(const std::string& root, int slot, const std::string& folder);
void removeCard(const std::string& root, int slot);
// While busy, the slot's mount point refuses to be unmounted (a file on
// the card open).
void setCardBusy(const std::string& root, int slot, bool bBusy);

} // namespace vt
