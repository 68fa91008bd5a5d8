// SD cards for tests (see the header).
#include "testing/t_card.h"

#include "testing/t_root.h"

#include <filesystem>
#include <unistd.h>

namespace vt {
namespace {

namespace fs = std::filesystem;

const char* const HOSTS[2] = {"mmc0", "mmc2"};
const char* const BLOCKS[2] = {"mmcblk0", "mmcblk2"};

// The slot indexes HOSTS and BLOCKS directly, so it must be 0 or 1. Slot 1 gives
// /sys/class/mmc_host/mmc2/mmc2:0001 below the root.
std::string hostEntry(const std::string& root, int slot)
{
    return root + "/sys/class/mmc_host/" + HOSTS[slot] + "/" + HOSTS[slot] + ":0001";
}

std::string node(const std::string& root, int slot) { return root + "/dev/" + BLOCKS[slot] + "p1"; }

} // namespace

std::string makeCard(const std::string& root, const std::string& name)
{
    const std::string folder = root + "/cards/" + name;
    makeDirs(folder);
    return folder;
}

// Lifting the protection adds write permission for owner, group and others alike, whatever the
// folder had before.
void protectCard(const std::string& folder, bool bProtected)
{
    std::error_code ec;
    fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    bProtected ? fs::perm_options::remove : fs::perm_options::add, ec);
}

void insertCard(const std::string& root, int slot, const std::string& folder)
{
    const std::string entry = hostEntry(root, slot);
    makeDirs(entry + "/block/" + BLOCKS[slot]);
    writeFile(entry + "/cid", "035344534430344780a1b2c3d400c9a5\n");
    writeFile(entry + "/type", "SD\n");
    makeDirs(root + "/dev");
    const std::string link = node(root, slot);
    // symlink() fails when the name exists, so a link left from an earlier card is taken away
    // first.
    unlink(link.c_str());
    if (symlink(folder.c_str(), link.c_str()) != 0)
        return;
}

void removeCard(const std::string& root, int slot)
{
    std::error_code ec;
    // The node is a link, and fs::remove takes away the link itself, so the card's folder and its
    // files stay for a later insertion. A slot that is already empty passes quietly, as ec takes
    // the errors.
    fs::remove(node(root, slot), ec);
    fs::remove_all(root + "/sys/class/mmc_host/" + HOSTS[slot], ec);
}

void setCardBusy(const std::string& root, int slot, bool bBusy)
{
    const std::string flag = root + "/mnt/mmc" + std::to_string(slot) + ".busy";
    if (bBusy)
        writeFile(flag, "");
    else
        unlink(flag.c_str());
}

} // namespace vt
