// A group manager that records what the navigation asks of it, installed
// for one scope: "setup", "shutdown", "reset <priority>", "browse",
// "refresh", "hide-status", "visible <index>", "highlight <id>",
// "edit-close", "edit-reset <priority>", "edit-waypoint <id>",
// "edit-route <slot>", "edit-rumbrel <slot> <from the manager>",
// "rumbrel-info <slot> <from the manager>", "icon-dialog", "group <key>"
// (a change handed over). Safe from
// any thread.
#pragma once

#include "nav/data/t_nav_upcalls.h"
#include "nav/manager/t_nav_group_actions.h"
#include "store/database_msg.h"

#include <mutex>
#include <string>
#include <vector>

namespace navt {

// Stands in for the group manager by installing a table of function pointers, most of whose filled
// entries append a line of text to one shared log. The table's lambdas capture nothing, so they
// reach that log through static members, and an object carries no state of its own: its lifetime
// only marks how long the table is installed. Tests read the log with calls() and can empty it
// with forget() between steps. Keep one recorder alive at a time, because destroying either of two
// uninstalls the table for both.
class ManagerRecorder {
public:
    ManagerRecorder()
    {
        // Cleared before the table goes in, so entries of an earlier recorder are dropped but a
        // call arriving right after the installation is kept.
        forget();
        T_NAV_UPCALLS_vInstallManager(&table());
    }
    ~ManagerRecorder() { T_NAV_UPCALLS_vInstallManager(nullptr); }
    ManagerRecorder(const ManagerRecorder&) = delete;
    ManagerRecorder& operator=(const ManagerRecorder&) = delete;

    // Returns a copy made under the lock, so the caller can walk it while other threads go on
    // recording. The log outlives the recorder and stays readable until the next forget() or
    // construction.
    static std::vector<std::string> calls()
    {
        std::lock_guard<std::mutex> g(lock());
        return log();
    }
    static void forget()
    {
        std::lock_guard<std::mutex> g(lock());
        log().clear();
    }

private:
    static std::mutex& lock()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& log()
    {
        static std::vector<std::string> v;
        return v;
    }
    // The text is built by the caller before the lock is taken; only the append runs under it.
    static void record(std::string s)
    {
        std::lock_guard<std::mutex> g(lock());
        log().push_back(std::move(s));
    }
    static const NAV_MANAGER_CALLS& table()
    {
        // Static, so the installed address stays valid whatever happens to the recorder object.
        // Designated initializers must follow the member order of NAV_MANAGER_CALLS.
        static const NAV_MANAGER_CALLS t = {
            .pfnSetup = [] { record("setup"); },
            .pfnShutdown = [] { record("shutdown"); },
            .pfnReset = [](U32 p) { record("reset " + std::to_string(p)); },
            .pfnReturnToBrowseState = [] { record("browse"); },
            .pfnRefreshDirectory = [] { record("refresh"); },
            .pfnIsOpen = [] { return (BOOLEAN)FALSE; },
            .pfnNote = nullptr,
            .pfnNoteTick = nullptr,
            .pfnCheckWaypointInVisibleGroup = [] { record("hide-status"); },
            .pfnIsWaypointInVisibleGroup = nullptr,
            .pfnSetWaypointVisible = [](U32 i) { record("visible " + std::to_string(i)); },
            .pfnSetCurrentHighlight = [](U16 id) { record("highlight " + std::to_string(id)); },
            .pfnHandleKeys = nullptr,
            .pfnWaypointSettingsSetup = nullptr,
            .pfnEditHandleKeys = nullptr,
            .pfnEditResetState = [] { record("edit-close"); },
            .pfnEditReset = [](U32 p) { record("edit-reset " + std::to_string(p)); },
            .pfnAisTargetListSetup = nullptr,
            .pfnAisLimitsSetup = nullptr,
            .pfnSelectWaypointSetup = nullptr,
            .pfnSelectLakeListSetup = nullptr,
            .pfnSelectTWRPointSetup = nullptr,
            .pfnEditWaypointSetup = [](U16 id) {
                record("edit-waypoint " + std::to_string(id));
                return (BOOLEAN)TRUE;
            },
            .pfnEditRouteSetup = [](U16 s) {
                record("edit-route " + std::to_string(s));
                return (BOOLEAN)FALSE;
            },
            .pfnEditRumbrelSetup = [](U32 s, BOOLEAN b) {
                // The flag is normalised to 0 or 1: slot 4 with any nonzero b gives "edit-rumbrel
                // 4 1".
                record("edit-rumbrel " + std::to_string(s) + " " + std::to_string(b ? 1 : 0));
            },
            .pfnRumbrelInfoSetup = [](U32 s, BOOLEAN b) {
                record("rumbrel-info " + std::to_string(s) + " " + std::to_string(b ? 1 : 0));
            },
            .pfnSelectIconForMark = [] { record("icon-dialog"); },
            .pfnDefaultRouteName = nullptr,
            .pfnHandleNewData = [](const MESSAGE_NEW_DATA* m) {
                // A null message is logged with key 0, giving "group " followed by four NUL
                // characters. Otherwise the key's four bytes are copied in memory order.
                const FOURCHARID k = m != nullptr ? m->FourCharId : 0;
                record("group " + std::string(reinterpret_cast<const char*>(&k), 4));
            },
            .pfnCurrentTrackAppearanceSetup = [] { record("track-appearance"); },
            .pfnTrackDefaultsSetup = [] { record("track-defaults"); },
            .pfnCopyContentForAddLink = nullptr,
            .pfnExportSelectedDataItems = T_NAV_GROUP_vExportSelectedDataItems};
        return t;
    }
};

} // namespace navt
