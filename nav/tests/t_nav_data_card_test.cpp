// The card folder: the export of the whole store, the import of a folder
// into a unit and the merge of what was read, the count notes, and bad
// files that must leave the stored items as they were.
#include "nav/core/t_nav_conf.h"
#include "nav/manager/t_nav_group_actions.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/manager/t_nav_group.h"
#include "nav/data/t_nav_upcalls.h"
#include "kernel/h_memory.h"
#include "nav/core/t_nav_data_card.h"
#include "nav/data/t_nav_group_init.h"
#include "nav/data/t_nav_group_link.h"
#include "nav/data/t_nav_group_search.h"
#include "nav/tests/nav_manager_recorder.h"
#include "nav/tests/nav_core_world.h"
#include "nav/tests/nav_group_util.h"
#include "testing/t_proc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace navg;
namespace fs = std::filesystem;

// The card code as the exports see it: the folder made on slot 0 while its
// mount point is there (sizes not checked).
char* fakeMakeDirectory(const char* const* ppcDirs, const U32*)
{
    const std::string card = navt::unitRoot().at("/mnt/mmc0");
    std::error_code ec;
    // A missing mount point counts as no card and gives null, which is how the test without a card
    // makes the export fail.
    if (ppcDirs == nullptr || ppcDirs[0] == nullptr || !fs::is_directory(card, ec))
        return nullptr;
    const std::string folder = card + "/" + ppcDirs[0];
    // An existing folder is no error here. Success is judged by whether the folder is there
    // afterwards, not by the error code.
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec))
        return nullptr;
    // The path must outlive this function, so it goes into an H_MEMORY block. The extra byte holds
    // the terminator, which memcpy copies along.
    char* p = static_cast<char*>(H_MEMORY_pvMalloc((U32)folder.size() + 1));
    memcpy(p, folder.c_str(), folder.size() + 1);
    return p;
}
const NAV_CARD_CALLS s_fakeCard = {fakeMakeDirectory, nullptr};

// Marks an empty link, the end of a chain of group bodies and a missing id or slot.
constexpr U16 NONE = 0xFFFF;

// A file that does not exist reads as an empty vector, so a caller that needs the file must check
// that it exists or is not empty.
std::vector<U8> readAll(const std::string& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<U8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeAll(const std::string& p, const std::vector<U8>& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

// A card-order record of a host-order body; an older waypoint version has
// the same body layout and only its header says so.
std::vector<U8> record(U8 kind, U8 version, U16 size, U16 index, const std::vector<U8>& body)
{
    // The buffer holds the header and then the body. The size field of the header is passed
    // separately, and callers give the full record size of the kind.
    std::vector<U8> r(NAV_DATA_HEADER_BYTES + body.size());
    NAV_DATA_STRUCTURE_HEADER h{kind, NAV_DATA_CURRENT_VERSION, size, index, 0};
    T_NAV_DATA_vEncodeHostHeader(&h, r.data());
    std::copy(body.begin(), body.end(), r.begin() + NAV_DATA_HEADER_BYTES);
    T_NAV_DATA_vHostToBigEndian(r.data(), (U32)r.size());
    // The version is written last, so that the header encoding and the byte swap both work on the
    // current version. It is a single byte, so the swap has no bearing on it.
    r[1] = version;
    return r;
}

// Tests of old cards pass version 2 here; the body is encoded the same way in either case.
std::vector<U8> waypointRecord(U16 index, const WAYPOINT& w, U8 version = NAV_DATA_CURRENT_VERSION)
{
    std::vector<U8> body(WAYPOINT_BYTES);
    T_NAV_RECORD_vEncodeWaypoint(&w, body.data());
    return record(NAV_DATA_WAYPOINT, version, (U16)NAV_DATA_WAYPOINT_RECORD_BYTES, index, body);
}

// Sends one press of the east cursor key to the confirmation dialog and returns whether the dialog
// took it. Callers press until it returns false, which moves to "Yes" and answers without their
// knowing how many presses that needs.
BOOLEAN pressEast()
{
    MSG_KEY_CHANGE m{};
    m.header.Cmd = CMD_ID_KEY_CHANGE;
    m.key = KEY_CURSOR;
    m.state = KEY_DOWN;
    m.count = 1;
    m.cursor = CURSOR_EAST;
    return T_NAV_CONF_bHandleKeys(&m);
}

// The route is encoded as it stands, without a check of its point count, which lets a test write a
// record that the import has to refuse.
std::vector<U8> routeRecord(U16 index, const ROUTE& r)
{
    std::vector<U8> body(ROUTE_BYTES);
    T_NAV_RECORD_vEncodeRoute(&r, body.data());
    return record(NAV_DATA_ROUTE, 3, (U16)NAV_DATA_ROUTE_RECORD_BYTES, index, body);
}

void append(std::vector<U8>& to, const std::vector<U8>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// Joins an empty group store to a card folder on disk. A test fills the store, exports it, and may
// then call freshUnit() to read the same folder into an empty unit.
class CardExchange : public GroupStore {
protected:
    U16 root = NONE;
    std::string card;   // ROOT/mnt/mmc0
    std::string folder; // its VONDREL

    // SetUp asks this before it builds the root group. A derived fixture that returns false gets a
    // store with no group records and root left at NONE.
    virtual bool withRoot() { return true; }

    void SetUp() override
    {
        GroupStore::SetUp();
        // The unit id as at power-up: a test before this one may have settled
        // or changed it, and the export leaves out the tracks of other ids.
        T_NAV_GROUP_DATA_vResetUnitID();
        if (withRoot())
            root = buildRoot();
        card = navt::unitRoot().at("/mnt/mmc0");
        folder = card + "/VONDREL";
        std::error_code ec;
        // Both mount points are removed, and then the one of slot 0 is made again as an empty
        // directory, because fakeMakeDirectory needs it to be there.
        fs::remove_all(navt::unitRoot().at("/mnt/mmc0"), ec);
        fs::remove_all(navt::unitRoot().at("/mnt/mmc1"), ec);
        fs::create_directories(card);
        T_NAV_UPCALLS_vInstallCard(&s_fakeCard);
        publishNeighbourMailboxes();
        // Drops any question left open, so that the first key press of a test cannot answer an old
        // one.
        T_NAV_CONF_vReset(0);
    }
    void TearDown() override
    {
        T_NAV_UPCALLS_vInstallCard(nullptr);
        T_NAV_CONF_vReset(0);
        // Reads off the remaining alarm mails, so that the next notes() does not report those of
        // this test.
        alarmMails();
        H_DATABASE_vDeleteEntry(FCID("TALR"));
        GroupStore::TearDown();
    }

    // A fresh unit: an empty store with its root group; the card stays.
    void freshUnit()
    {
        // Calls the base SetUp and not the one of this class, which would delete the card. The
        // steps it shares with that SetUp are repeated here. The TearDown at the end of the test
        // then undoes this second set-up.
        TearDown();
        GroupStore::SetUp();
        root = buildRoot();
        T_NAV_UPCALLS_vInstallCard(&s_fakeCard);
        publishNeighbourMailboxes();
        T_NAV_CONF_vReset(0);
    }

    std::vector<std::string> notes()
    {
        std::vector<std::string> out;
        // The alarm box also carries mails that are not new notes, so just the ones that set an
        // alarm are kept.
        for (const AlarmMail& m : alarmMails())
            if (m.cmd == CMD_ID_SET_ALARM)
                out.push_back(m.text);
        return out;
    }

    // Reading the notes empties them, so a second call sees only what came later. Without any note
    // it gives an empty string.
    std::string lastNote()
    {
        const auto n = notes();
        return n.empty() ? "" : n.back();
    }

    // As the card task and the user do it: the question, then "Yes".
    void import()
    {
        // This only puts the question; the key presses below give the answer and with it run the
        // import. The limit of 20 ends the loop should the dialog keep taking keys.
        T_NAV_DATA_vImportFromMMC(0);
        for (int i = 0; i < 20 && pressEast(); ++i) {
        }
    }

    // Collects what a group links to: from the header to its first body, then from body to body by
    // u16NextIndex, passing over empty entries. A group that cannot be read gives an empty list.
    std::vector<U16> links(U16 g)
    {
        std::vector<U16> out;
        GROUP_SLOT h{};
        if (!T_NAV_bReadGroupSlot(g, &h))
            return out;
        U16 cur = h.header.u16FirstBodyIndex;
        // The guard ends the walk after 100 bodies, so a chain that loops back on itself makes a
        // test fail and not hang.
        for (int guard = 0; cur != NONE && guard < 100; ++guard) {
            GROUP_SLOT b{};
            if (!T_NAV_bReadGroupSlot(cur, &b))
                break;
            for (U16 id : b.body.u16Item)
                if (id != NONE)
                    out.push_back(id);
            cur = b.body.u16NextIndex;
        }
        return out;
    }

    // Group headers and bodies lie in the same table under statuses of their own. Counting just
    // permanent and MOB entries keeps them out of the number.
    U32 usedWaypoints()
    {
        U32 n = 0;
        for (U32 s = 0; s < NAV_WAYPOINT_SLOTS; ++s) {
            const WAYPOINT* w = T_NAV_pGetWaypoint(s);
            n += w != nullptr && (w->u8Status == WP_STATUS_PERMANENT || w->u8Status == WP_STATUS_MOB);
        }
        return n;
    }
    // A route without points still counts when it carries a date, as the record of the full-table
    // test does.
    U32 usedRoutes()
    {
        U32 n = 0;
        for (U32 s = 0; s < NAV_ROUTE_SLOTS; ++s)
            n += T_NAV_pGetRoute(s)->nCount != 0 || T_NAV_pGetRoute(s)->u32DateTime != 0;
        return n;
    }
    U32 usedTracks()
    {
        U32 n = 0;
        for (U32 s = 0; s < NAV_TRACK_SLOTS; ++s)
            n += T_NAV_pGetTrackHeader(s)->u16Count != 0;
        return n;
    }
    U32 usedRumbrels()
    {
        U32 n = 0;
        for (U32 s = 0; s < NAV_RUMBREL_SLOTS; ++s)
            n += T_NAV_pGetRumbrelHeader(s)->nCount != 0;
        return n;
    }

    // A store of every kind: waypoints A (root) and B (group FISH), a route
    // A-B, track 7 and one trolling-motor track.
    struct Fixture {
        U16 a, b, fish, route;
    };
    Fixture fill()
    {
        Fixture f{};
        f.a = add(wp(WP_STATUS_PERMANENT, 100, 200, "ALPHA"));
        // The MOB status is chosen so that the round trip can show that a status other than
        // permanent survives.
        f.b = add(wp(WP_STATUS_MOB, 300, 400, "BRAVO"));
        EXPECT_TRUE(T_NAV_GROUP_DATA_bAddLink(root, f.a));
        GROUP_SLOT g = header("FISH", root, NONE);
        // A group is looked up by its name and date, so the tests build a header with the same 777
        // to find FISH again after an import.
        g.header.u32DateTime = 777;
        f.fish = T_NAV_GROUP_DATA_nNewGroup(&g.header);
        EXPECT_TRUE(T_NAV_GROUP_DATA_bAddLink(root, f.fish));
        // BRAVO is linked in FISH and not in the root, so it arrives in the right place only if
        // the import rebuilds the tree.
        EXPECT_TRUE(T_NAV_GROUP_DATA_bAddLink(f.fish, f.b));
        ROUTE r = route({f.a, f.b}, false, 5555, "LAKE RT");
        const S32 rs = T_NAV_nAddRoute(&r);
        EXPECT_GE(rs, 0);
        // An id carries its kind in the high bits and its slot in the low ones: 0x8800 for a
        // route, 0x8000 for a track, 0x4C00 for a trolling-motor track, 0xC000 for a group and
        // none for a waypoint. The route in slot 2 is 0x8802.
        f.route = (U16)(0x8800 | rs);
        EXPECT_TRUE(T_NAV_GROUP_DATA_bAddLink(root, f.route));
        auto t = track(40, "TRK");
        for (int i = 0; i < 7; ++i) // track 7 in the table
            EXPECT_GE(T_NAV_nAddTrack(track(3, ("PAD" + std::to_string(i)).c_str()).get(), 1000 + i, nullptr, FALSE),
                      0);
        // Seven short tracks hold slots 0 to 6, which pushes this one into slot 7. They are
        // deleted right after, so the export has one track left and names its file 007.QT.
        EXPECT_EQ(T_NAV_nAddTrack(t.get(), 4242, "TRK", FALSE), 7);
        for (int i = 0; i < 7; ++i)
            T_NAV_vDeleteTrack(i, FALSE);
        EXPECT_TRUE(T_NAV_GROUP_DATA_bAddLink(root, 0x8000 | 7));
        auto k = rumbrel(12, "TROLL");
        const U16 ks = T_NAV_u16RumbrelAdd(k.get());
        EXPECT_NE(ks, NONE);
        EXPECT_TRUE(T_NAV_GROUP_DATA_bAddLink(root, (U16)(0x4C00 | ks)));
        return f;
    }
};

// ---- Splitting and the count note ----

TEST(CardNoteSplit, PartsStopAtTheLimitAndKeepTheRest)
{
    // The last part keeps whatever was not split. With at most 2 parts "a#b#c" gives "a" and
    // "b#c". With maxChars 2 the mark at offset 1 splits and the one at offset 3 lies past the
    // limit.
    struct Case {
        const char* text;
        S32 maxChars, maxParts, parts;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"a#b#c", 255, 2, 2, {"a", "b#c"}},
        {"a#b#c", 255, 6, 3, {"a", "b", "c"}},
        {"a#b#c", 2, 6, 2, {"a", "b#c"}},
        {"a#b", 255, 1, 1, {"a#b"}},
        {"", 255, 4, 1, {""}},
        {"no marks", 255, 4, 1, {"no marks"}},
    };
    for (const Case& c : cases) {
        char buf[64];
        // The text is copied into a writable buffer because the split takes a char* and its parts
        // are plain pointers to text.
        snprintf(buf, sizeof buf, "%s", c.text);
        char* parts[8] = {};
        // This has to stop the test on a wrong count, since entries that were not filled are null
        // and the loop below reads them as text.
        ASSERT_EQ(T_NAV_DATA_nSplitString(buf, parts, c.maxChars, c.maxParts), c.parts) << c.text;
        for (S32 i = 0; i < c.parts; ++i)
            EXPECT_EQ(parts[i], c.want[i]) << c.text << " part " << i;
    }
}

TEST(CardNoteSplit, TheNoteNamesTheCountsOfItsCase)
{
    // The columns run waypoints, routes, groups, tracks, trolling-motor tracks, while the note
    // names tracks first. The text is compared to the last character: the note for a lack of room
    // starts with a space and hides the counts, even with 2 waypoints loaded.
    struct Case {
        U32 w, r, g, t, k;
        BOOLEAN full;
        std::string note;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, FALSE, "No new nav data found."},
        {0, 0, 0, 3, 0, FALSE, "Loaded 3 tracks."},
        {2, 1, 0, 0, 0, FALSE, "Loaded 0 tracks, 2 waypoints and 1 routes."},
        {2, 1, 4, 1, 0, FALSE, "Loaded 1 tracks, 2 waypoints 1 routes and 4 groups."},
        {2, 1, 0, 1, 5, FALSE, "Loaded 1 tracks, 2 waypoints, 1 routes and 5 rumbrels."},
        {2, 1, 4, 1, 5, FALSE, "Loaded 1 tracks, 2 waypoints, 1 routes, 4 groups and 5 rumbrels"},
        {2, 0, 0, 0, 0, TRUE, " Not enough memory to load all nav data."},
    };
    for (const Case& c : cases) {
        char note[256];
        T_NAV_DATA_vShowImportStatus(note, c.w, c.r, c.g, c.t, c.k, c.full);
        EXPECT_EQ(std::string(note), c.note);
    }
}

// ---- Export ----

TEST_F(CardExchange, AnEmptyStoreGivesEmptyFilesAndTheFolderIsEmptiedFirst)
{
    // The folder starts with a subfolder, two plain files and a hidden one. The export must clear
    // the plain files, whether they look like its own or not, and leave the other two alone.
    fs::create_directories(folder + "/SUB");
    writeAll(folder + "/OLD.TXT", {1, 2, 3});
    writeAll(folder + "/099.QT", {1});
    writeAll(folder + "/.hidden", {9});
    T_NAV_DATA_vExportAllTracksWaypointsRoutes();
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // A directory iterator promises no order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    // The root group's records are the store's only slots.
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "DATA.QIT", "DATA.QWR", "SUB"}));
    EXPECT_EQ(fs::file_size(folder + "/DATA.QIT"), 0u);
    // The root group is stored as waypoint records, so this file need not be empty; what counts is
    // that it holds whole records.
    EXPECT_EQ(fs::file_size(folder + "/DATA.QWR") % NAV_DATA_WAYPOINT_RECORD_BYTES, 0u);
    EXPECT_EQ(lastNote(), "Nav data successfully exported to MMC/SD card.");
}

TEST_F(CardExchange, WithoutAWritableCardTheExportFails)
{
    // Without the mount point fakeMakeDirectory returns null, and the export must report that and
    // not create the folder itself.
    fs::remove_all(card);
    T_NAV_DATA_vExportAllTracksWaypointsRoutes();
    EXPECT_EQ(lastNote(), "Export to MMC/SD card failed.");
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(CardExchange, ExportWritesTheTrackFileAndTheRecordsInCardOrder)
{
    fill();
    T_NAV_DATA_vExportAllTracksWaypointsRoutes();
    ASSERT_TRUE(fs::exists(folder + "/007.QT"));
    const auto qt = readAll(folder + "/007.QT");
    ASSERT_EQ(qt.size(), NAV_DATA_TRACK_RECORD_BYTES);
    // The eight header bytes are kind 1, version 3, a size of 0, index 7 as two big-endian bytes
    // and two zero bytes. The body starts at byte 8 with the point count.
    EXPECT_EQ(std::vector<U8>(qt.begin(), qt.begin() + 8), (std::vector<U8>{1, 3, 0, 0, 0, 7, 0, 0}));
    EXPECT_EQ(qt[8], 0) << "u16Count 40, big-endian";
    EXPECT_EQ(qt[9], 40);
    const auto qit = readAll(folder + "/DATA.QIT");
    ASSERT_EQ(qit.size(), NAV_DATA_RUMBREL_RECORD_BYTES);
    // Kind 4, version 1 and then the size 0x0C08, high byte first, which is 3080.
    EXPECT_EQ(std::vector<U8>(qit.begin(), qit.begin() + 4), (std::vector<U8>{4, 1, 0x0C, 0x08}));
    const auto qwr = readAll(folder + "/DATA.QWR");
    // Slots in slot order, then the route.
    ASSERT_GE(qwr.size(), NAV_DATA_ROUTE_RECORD_BYTES);
    // There is one route and routes come last, so its record is found by counting back from the
    // end of the file.
    const size_t routeAt = qwr.size() - NAV_DATA_ROUTE_RECORD_BYTES;
    EXPECT_EQ(qwr[routeAt], 3);
    EXPECT_EQ((qwr[routeAt + 2] << 8) | qwr[routeAt + 3], 136);
    // Waypoints and group records alike are written as kind 2 with the same length, so the walk
    // can go in equal steps.
    for (size_t at = 0; at < routeAt; at += NAV_DATA_WAYPOINT_RECORD_BYTES)
        EXPECT_EQ(qwr[at], 2) << at;
    EXPECT_EQ(lastNote(), "Nav data successfully exported to MMC/SD card.");
}

// ---- Export, then import ----

TEST_F(CardExchange, ARoundTripReproducesTheItemsAndTheTreeAndASecondImportAddsNothing)
{
    fill();
    T_NAV_DATA_vExportAllTracksWaypointsRoutes();
    // From here on the items exist only on the card, so whatever the checks below find came
    // through the import. The root is a new one too, and root now names it.
    freshUnit();
    import();
    EXPECT_EQ(lastNote(), "Loaded 1 tracks, 2 waypoints, 1 routes, 1 groups and 1 rumbrels");
    EXPECT_EQ(usedWaypoints(), 2u);
    EXPECT_EQ(usedRoutes(), 1u);
    EXPECT_EQ(usedTracks(), 1u);
    EXPECT_EQ(usedRumbrels(), 1u);
    GROUP_SLOT fish = header("FISH", root, NONE);
    fish.header.u32DateTime = 777;
    // Finds the group by the rebuilt name and date, because the slot it got on the new unit is not
    // fixed.
    const U16 g = T_NAV_u16FindInGroup(FIND_GROUPHEADER_IN_GROUP, &fish.header, root);
    ASSERT_NE(g, NONE);
    const auto inFish = links(g);
    ASSERT_EQ(inFish.size(), 1u);
    EXPECT_EQ(std::string(T_NAV_pGetWaypoint(inFish[0])->sName, 5), "BRAVO");
    EXPECT_EQ(T_NAV_pGetWaypoint(inFish[0])->u8Status, WP_STATUS_MOB);
    const ROUTE* r = nullptr;
    for (U32 s = 0; s < NAV_ROUTE_SLOTS && r == nullptr; ++s)
        if (T_NAV_pGetRoute(s)->nCount != 0)
            r = T_NAV_pGetRoute(s);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->nCount, 2u);
    // The route is checked through the names of its points. Its ids had to be changed to the slots
    // the waypoints got on this unit.
    EXPECT_EQ(std::string(T_NAV_pGetWaypoint(r->anWaypoint[0])->sName, 5), "ALPHA");
    EXPECT_EQ(std::string(T_NAV_pGetWaypoint(r->anWaypoint[1])->sName, 5), "BRAVO");
    U32 t = 0;
    while (T_NAV_pGetTrackHeader(t)->u16Count == 0)
        ++t;
    EXPECT_EQ(T_NAV_pGetTrackHeader(t)->u16Count, 40);
    EXPECT_EQ(std::string(T_NAV_pGetTrackHeader(t)->sName, 3), "TRK");

    import();
    // Each item on the card now has an equal on the unit, so nothing is counted, added or linked a
    // second time.
    EXPECT_EQ(lastNote(), "No new nav data found.");
    EXPECT_EQ(usedWaypoints(), 2u);
    EXPECT_EQ(usedRoutes(), 1u);
    EXPECT_EQ(usedTracks(), 1u);
    EXPECT_EQ(usedRumbrels(), 1u);
    EXPECT_EQ(links(g).size(), 1u);
}

TEST_F(CardExchange, TheQuestionRunsTheImportOnYes)
{
    fill();
    T_NAV_DATA_vExportAllTracksWaypointsRoutes();
    freshUnit();
    // Only the question appears here. The checks below show that nothing is read and no note is
    // shown before the answer.
    T_NAV_DATA_vImportFromMMC(0);
    EXPECT_EQ(usedWaypoints(), 0u) << "nothing before the answer";
    EXPECT_TRUE(notes().empty());
    // Emptied after the question, so that the counts below cover just what the answer causes.
    drain(VIEW_BOX);
    drain(KEYBOARD_BOX);
    for (int i = 0; i < 20 && pressEast(); ++i) {
    }
    EXPECT_EQ(usedWaypoints(), 2u);
    EXPECT_EQ(lastNote(), "Loaded 1 tracks, 2 waypoints, 1 routes, 1 groups and 1 rumbrels");
    EXPECT_FALSE(T_NAV_DATA_vGetMMCLoading());
    // The loading dialog came and went; the keys were taken and given back.
    int shown = 0, hidden = 0;
    // The box holds mails for other layers too, so both the command and the layer are compared.
    // One of each shows that the dialog does not stay on the screen.
    for (const auto& m : drain(VIEW_BOX)) {
        if (m.cmd == CMD_ID_REGISTER_LAYER && m.as<MSG_REGISTER_LAYER>().layer == NAV_DATA_LOAD_MESSAGE_LAYER)
            ++shown;
        if (m.cmd == CMD_ID_UNREGISTER_LAYER && m.as<MSG_UNREGISTER_LAYER>().layer == NAV_DATA_LOAD_MESSAGE_LAYER)
            ++hidden;
    }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(hidden, 1);
    bool taken = false, released = false;
    for (const auto& m : drain(KEYBOARD_BOX)) {
        // The mask taken and the mask released differ, so each mail is matched against its own
        // value: 0xFFEF lacks bit 4 and 0xFFFE lacks bit 0.
        taken = taken || (m.cmd == CMD_ID_REGISTER_FOR_KEYS && m.as<MSG_REGISTER_FOR_KEYS>().keys == 0xFFEFu);
        released = released || (m.cmd == CMD_ID_UNREGISTER_FOR_KEYS && m.as<MSG_UNREGISTER_FOR_KEYS>().keys == 0xFFFEu);
    }
    EXPECT_TRUE(taken);
    EXPECT_TRUE(released);
}

TEST(CardProgress, TheDotsCycleOnlyWhileAnImportRuns)
{
    // The loading state outlasts a test, so it is stopped first. While it is stopped, a call
    // returns the initial text and does not advance.
    T_NAV_DATA_vStopDisplayMMCLoading();
    EXPECT_EQ(T_NAV_DATA_vDisplayMMCLoading(), MMC_STRING_INITIAL);
    T_NAV_DATA_vStartDisplayMMCLoading();
    // The first call after the start already moves on to two dots; then come three, one, and so on
    // round.
    EXPECT_EQ(T_NAV_DATA_vDisplayMMCLoading(), MMC_STRING_TWO_DOT);
    EXPECT_EQ(T_NAV_DATA_vDisplayMMCLoading(), MMC_STRING_THREE_DOT);
    EXPECT_EQ(T_NAV_DATA_vDisplayMMCLoading(), MMC_STRING_ONE_DOT);
    EXPECT_TRUE(T_NAV_DATA_vGetMMCLoading());
    T_NAV_DATA_vStopDisplayMMCLoading();
    EXPECT_FALSE(T_NAV_DATA_vGetMMCLoading());
}

// A store without groups, so that every slot is known.
class CardWriter : public CardExchange {
protected:
    bool withRoot() override { return false; }
};

TEST_F(CardWriter, TheExportEqualsTheWritersFilesByteForByte)
{
    // The slots are asserted because the comparison files are made for exactly these: waypoints 0
    // and 1, route 0, track 7 and trolling-motor track 0. One item elsewhere would change the
    // record indexes.
    ASSERT_EQ(add(wp(WP_STATUS_PERMANENT, 100, 200, "ALPHA")), 0);
    ASSERT_EQ(add(wp(WP_STATUS_MOB, 300, 400, "BRAVO")), 1);
    ROUTE r = route({0, 1}, false, 5555, "LAKE RT");
    ASSERT_EQ(T_NAV_nAddRoute(&r), 0);
    for (int i = 0; i < 7; ++i)
        ASSERT_GE(T_NAV_nAddTrack(track(3).get(), 1, nullptr, FALSE), 0);
    auto t = track(40, "TRK");
    t->u16Reserved = 0xBEEF;
    ASSERT_EQ(T_NAV_nAddTrack(t.get(), 4242, "TRK", FALSE), 7);
    for (int i = 0; i < 7; ++i)
        T_NAV_vDeleteTrack(i, FALSE);
    auto k = rumbrel(12, "TROLL", 0x600D);
    // The fields get values that are easy to tell apart, padding included, so a field left out,
    // swapped wrongly or written at the wrong place shows as a differing byte.
    k->pad1 = 0xA5A5A5A5;
    k->u32Flags = 0x11223344;
    k->u32TotalLengthFt = 5280;
    k->u32DateTimeLastUsed = 0x6000001;
    k->u32Visible = 1;
    k->u32Style = 2;
    k->u32Color = 22;
    k->ptLowerLeft = {-300, -400};
    k->ptUpperRight = {300, 400};
    k->u64UID = 0x0123456789ABCDEFull;
    k->u32LastModifiedTimeNDate = 0x7777;
    k->u32DisplayedOnChart = 1;
    k->u32MMCToRumbrelId = 0x4C07;
    k->ptOriginPt = {-1, 1};
    k->u32PointsHash = 0xDEADBEEF;
    for (U32 i = 0; i < sizeof k->pad; ++i)
        k->pad[i] = (U8)i;
    ASSERT_EQ(T_NAV_u16RumbrelAdd(k.get()), 0);
    T_NAV_DATA_vExportAllTracksWaypointsRoutes();
    const std::string want = navt::unitRoot().at("/tmp/card-writer");
    // Old results are removed first, so that the comparison cannot pass on files from an earlier
    // run. The script then writes the expected files without using the export code.
    fs::remove_all(want);
    const vt::ProcResult p =
        vt::runProcess({"/usr/bin/python3", vt::sourcePath("nav/tests/nav_card_fixture.py"), "export", want});
    ASSERT_EQ(p.status, 0) << p.out << p.err;
    for (const char* name : {"DATA.QWR", "007.QT", "DATA.QIT"}) {
        const auto got = readAll(folder + "/" + name), expected = readAll(want + "/" + name);
        // A missing file reads as empty, and two empty files would compare equal, so this check
        // has to come first.
        ASSERT_FALSE(got.empty()) << name;
        ASSERT_EQ(got.size(), expected.size()) << name;
        // The size stands for "no difference found". The loop stops at the first byte that
        // differs, so the message can name it.
        size_t first = got.size();
        for (size_t i = 0; i < got.size() && first == got.size(); ++i)
            if (got[i] != expected[i])
                first = i;
        EXPECT_EQ(first, got.size()) << name << " differs first at byte " << first;
    }
}

// ---- The selection export ----

// The manager's card export confirmed with these items marked: the ids
// wait for the card task's read.
void confirmSelection(const std::vector<U16>& ids)
{
    // Fills the manager's state directly, giving each item the root as its parent. The ids and
    // their count must be in place before the export call below uses them.
    GROUP_MGR_STATE& s = *T_NAV_GROUP_pEditState();
    for (size_t i = 0; i < ids.size(); ++i) {
        s.s_u16SelectedIDs[i] = ids[i];
        s.s_u16SelectedIDParents[i] = T_NAV_GROUP_DATA_nGetRootGroup();
    }
    s.s_u16SelectedCount = (U16)ids.size();
    T_NAV_GROUP_vDoExportSelectedItems();
}

TEST_F(CardExchange, ASelectionHasItsOwnHomeRootAndLeavesAnotherUnitsTrackOut)
{
    const Fixture f = fill();
    // 0x8047 is slot 7 with the extra bit 0x40, which makes it another unit's track. The unit has
    // a track of its own in slot 7, so writing 007.QT would mean that the bit was ignored.
    confirmSelection({f.a, (U16)(0x8000 | 0x0040 | 7)});
    navt::ManagerRecorder manager;
    T_NAV_DATA_vExportSelectedTracksWaypointsRoutes();
    EXPECT_EQ(lastNote(), "Nav data successfully exported to MMC/SD card.");
    EXPECT_EQ(manager.calls(), std::vector<std::string>{"browse"});
    EXPECT_FALSE(fs::exists(folder + "/007.QT"));
    EXPECT_EQ(fs::file_size(folder + "/DATA.QIT"), 0u);
    const auto qwr = readAll(folder + "/DATA.QWR");
    ASSERT_GE(qwr.size(), NAV_DATA_WAYPOINT_RECORD_BYTES);
    // The first record must be the root of the selection. Byte 8 is the first after the header and
    // its low six bits hold the status; the name starts 16 bytes into the body.
    EXPECT_EQ(qwr[8] & 0x3F, WP_STATUS_GROUP_HEADER);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&qwr[8 + 16])), "Home");
    freshUnit();
    import();
    EXPECT_EQ(lastNote(), "Loaded 0 tracks, 1 waypoints and 0 routes.");
    EXPECT_EQ(usedTracks(), 0u);
}

TEST_F(CardExchange, ASelectionOfEveryKindReachesAFreshUnit)
{
    const Fixture f = fill();
    // The fixture does not return the slot of this track, so its id is picked from the links of
    // the root by its kind bits.
    U16 k = NONE;
    for (U16 id : links(root))
        if ((id & 0xFE00) == 0x4C00)
            k = id;
    // ALPHA is selected itself and is also a point of the route, and BRAVO comes with both the
    // route and FISH. This gives the duplicates that the import has to recognise.
    confirmSelection({f.route, f.a, f.fish, 0x8007, k});
    navt::ManagerRecorder manager;
    T_NAV_DATA_vExportSelectedTracksWaypointsRoutes();
    EXPECT_TRUE(fs::exists(folder + "/007.QT"));
    EXPECT_EQ(fs::file_size(folder + "/DATA.QIT"), NAV_DATA_RUMBREL_RECORD_BYTES);
    freshUnit();
    import();
    EXPECT_EQ(usedWaypoints(), 2u) << "the copies the selection holds twice are found, not added again";
    EXPECT_EQ(usedRoutes(), 1u);
    EXPECT_EQ(usedTracks(), 1u);
    EXPECT_EQ(usedRumbrels(), 1u);
    GROUP_SLOT fish = header("FISH", root, NONE);
    fish.header.u32DateTime = 777;
    const U16 g = T_NAV_u16FindInGroup(FIND_GROUPHEADER_IN_GROUP, &fish.header, root);
    ASSERT_NE(g, NONE);
    EXPECT_EQ(links(g).size(), 1u);
    import();
    EXPECT_EQ(lastNote(), "No new nav data found.");
}

// ---- Old cards and merge cases ----

TEST_F(CardExchange, AnOldCardImportsFlatWithTheNewPositionHoldIconAndSkipsAVersion1Track)
{
    fs::create_directories(folder);
    WAYPOINT hold = wp(WP_STATUS_PERMANENT, 5, 6, "SL HOLD");
    // Both waypoints carry icon 31. Only the one named as a position-hold point may turn to 71, so
    // CAMP shows that the icon alone does not decide.
    hold.u8Icon = 31;
    WAYPOINT other = wp(WP_STATUS_PERMANENT, 7, 8, "CAMP");
    other.u8Icon = 31;
    std::vector<U8> qwr;
    append(qwr, waypointRecord(3, hold, 2));
    append(qwr, waypointRecord(9, other, 2));
    ROUTE r = route({3, 4, 9}, false, 1234, "OLD RT"); // slot 4 is not on the card
    append(qwr, routeRecord(0, r));
    // The file names are in lower case here and in upper case in the other tests; the import has
    // to find both.
    writeAll(folder + "/data.qwr", qwr);
    // Apart from kind 1 and version 1 the record is all zeros. Its length is right for that
    // version, so it is the version that rules it out.
    std::vector<U8> v1(NAV_DATA_HEADER_BYTES + TRACK_V1_BYTES, 0);
    v1[0] = 1;
    v1[1] = 1;
    writeAll(folder + "/001.qt", v1);
    import();
    EXPECT_EQ(lastNote(), "Loaded 0 tracks, 2 waypoints and 1 routes.");
    const auto inRoot = links(root);
    U32 icons71 = 0, icons31 = 0;
    for (U16 id : inRoot) {
        // An id with both top bits clear is a waypoint. The test keeps route and group ids from
        // being used as waypoint slots.
        const WAYPOINT* w = (id & 0xC000) == 0 ? T_NAV_pGetWaypoint(id) : nullptr;
        if (w != nullptr) {
            icons71 += w->u8Icon == 71;
            icons31 += w->u8Icon == 31;
        }
    }
    EXPECT_EQ(icons71, 1u);
    EXPECT_EQ(icons31, 1u);
    EXPECT_EQ(usedTracks(), 0u) << "a version-1 track is passed over";
    const ROUTE* nr = nullptr;
    // The route is found by its date, since its slot on the unit need not be the one it had on the
    // card.
    for (U32 s = 0; s < NAV_ROUTE_SLOTS && nr == nullptr; ++s)
        if (T_NAV_pGetRoute(s)->u32DateTime == 1234)
            nr = T_NAV_pGetRoute(s);
    ASSERT_NE(nr, nullptr);
    EXPECT_EQ(nr->nCount, 2u) << "the point of the missing slot is dropped";
}

TEST_F(CardExchange, AnOlderUnitsCardFromTheWriterUpgradesItsTrackAndWaypoints)
{
    const vt::ProcResult p =
        vt::runProcess({"/usr/bin/python3", vt::sourcePath("nav/tests/nav_card_fixture.py"), "old-card", folder});
    ASSERT_EQ(p.status, 0) << p.out << p.err;
    import();
    EXPECT_EQ(lastNote(), "Loaded 1 tracks, 2 waypoints and 0 routes.");
    std::vector<U8> icons;
    for (U16 id : links(root))
        if ((id & 0xC000) == 0)
            icons.push_back(T_NAV_pGetWaypoint(id)->u8Icon);
    std::sort(icons.begin(), icons.end());
    EXPECT_EQ(icons, (std::vector<U8>{31, 71})) << "only the position-hold name gets the new icon";
    // This stops the test when no track was loaded, because the search below ends only on a slot
    // in use.
    ASSERT_EQ(usedTracks(), 1u) << "the version-1 track is passed over";
    U32 t = 0;
    while (T_NAV_pGetTrackHeader(t)->u16Count == 0)
        ++t;
    EXPECT_EQ(T_NAV_pGetTrackHeader(t)->u16Count, 30);
    EXPECT_EQ(std::string(T_NAV_pGetTrackHeader(t)->sName), "OLD TRACK");
}

TEST_F(CardExchange, AFlatImportAddsAWaypointHeldOutsideTheRootAgain)
{
    GROUP_SLOT g = header("OTHER", root, NONE);
    const U16 other = T_NAV_GROUP_DATA_nNewGroup(&g.header);
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(root, other));
    const WAYPOINT w = wp(WP_STATUS_PERMANENT, 11, 12, "DOCK");
    const U16 held = add(w);
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(other, held));
    fs::create_directories(folder);
    // The card holds a lone waypoint and no group records, so the import is flat and compares with
    // the root alone. DOCK sits in OTHER, is not found there and is added again, which makes two.
    writeAll(folder + "/DATA.QWR", waypointRecord(0, w));
    import();
    EXPECT_EQ(usedWaypoints(), 2u);
    EXPECT_EQ(lastNote(), "Loaded 0 tracks, 1 waypoints and 0 routes.");
}

TEST_F(CardExchange, AGroupedImportMergesAnEqualGroupAndLinksAWaypointHeldElsewhere)
{
    // Unit: FISH under the root (empty), DOCK in group OTHER.
    GROUP_SLOT fish = header("FISH", root, NONE);
    // The date equals that of the card's FISH below. Name and date together make the two groups
    // equal, so the import fills this one and creates no second.
    fish.header.u32DateTime = 5;
    const U16 unitFish = T_NAV_GROUP_DATA_nNewGroup(&fish.header);
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(root, unitFish));
    GROUP_SLOT og = header("OTHER", root, NONE);
    const U16 other = T_NAV_GROUP_DATA_nNewGroup(&og.header);
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(root, other));
    const WAYPOINT dock = wp(WP_STATUS_PERMANENT, 11, 12, "DOCK");
    const U16 held = add(dock);
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(other, held));
    const U32 before = usedWaypoints();

    // Card: root (0) -> body 1 {FISH 20}; FISH -> body 21 {DOCK 30}.
    auto slot = [](const GROUP_SLOT& s) {
        // A group record travels on the card in the shape of a waypoint, so it has to be converted
        // before waypointRecord can encode it.
        WAYPOINT w{};
        T_NAV_GROUP_vToWaypoint(&s, &w);
        return w;
    };
    // The arguments are name, parent and first body. The parent 0xC000 is the group in slot 0 and
    // the body 0xC015 is slot 21; the waypoint in that body is the bare slot 30.
    GROUP_SLOT cf = header("FISH", 0xC000, 0xC000 | 21);
    cf.header.u32DateTime = 5;
    std::vector<U8> qwr;
    append(qwr, waypointRecord(0, slot(header("Home", NONE, 0xC001))));
    append(qwr, waypointRecord(1, slot(body({0xC000 | 20})))); 
    append(qwr, waypointRecord(20, slot(cf)));
    append(qwr, waypointRecord(21, slot(body({30}))));
    append(qwr, waypointRecord(30, dock));
    fs::create_directories(folder);
    writeAll(folder + "/DATA.QWR", qwr);
    import();
    EXPECT_EQ(usedWaypoints(), before) << "DOCK is linked, not copied";
    const auto inFish = links(unitFish);
    ASSERT_EQ(inFish.size(), 1u);
    // The link must point at the very slot that OTHER uses, so one waypoint is now held by two
    // groups.
    EXPECT_EQ(inFish[0], held);
    EXPECT_EQ(lastNote(), "No new nav data found.") << "nothing was added";
}

TEST_F(CardExchange, ATrollingMotorTrackAlreadyOnTheUnitIsLinkedNotCounted)
{
    auto k = rumbrel(12, "TROLL");
    ASSERT_NE(T_NAV_u16RumbrelAdd(k.get()), NONE);
    T_NAV_DATA_vExportAllTracksWaypointsRoutes();
    // Without this file the card has no groups or waypoints left and just the trolling-motor track
    // is read. That track was never linked on the unit, so the link found below was made by the
    // import.
    fs::remove(folder + "/DATA.QWR");
    import();
    EXPECT_EQ(usedRumbrels(), 1u);
    EXPECT_EQ(lastNote(), "No new nav data found.");
    bool linked = false;
    for (U16 id : links(root))
        linked = linked || (id & 0xFE00) == 0x4C00;
    EXPECT_TRUE(linked);
}

TEST_F(CardExchange, AFolderWithOnlyRecordedTracksCountsTheNewOnes)
{
    auto k = rumbrel(12, "TROLL");
    auto k2 = rumbrel(20, "TROLL2", 9100);
    ASSERT_NE(T_NAV_u16RumbrelAdd(k.get()), NONE);
    ASSERT_NE(T_NAV_u16RumbrelAdd(k2.get()), NONE);
    T_NAV_DATA_vExportAllTracksWaypointsRoutes();
    fs::remove(folder + "/DATA.QWR");
    freshUnit();
    // One of the two tracks on the card is put on the new unit beforehand. The import must
    // recognise it and count just the other: two stored, one loaded.
    ASSERT_NE(T_NAV_u16RumbrelAdd(k.get()), NONE);
    import();
    EXPECT_EQ(usedRumbrels(), 2u);
    EXPECT_EQ(lastNote(), "Loaded 0 tracks, 0 waypoints, 0 routes and 1 rumbrels.");
}

TEST_F(CardExchange, FullTablesGiveTheOutOfRoomNoteAndChangeNothingStored)
{
    U32 stored = 0;
    const U16 w = add(wp(WP_STATUS_PERMANENT, 1, 1, "W"));
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(root, w));
    // One pass more than there are slots, so that the loop ends on a refused add once the table is
    // full. The dates differ, so no two routes are equal.
    for (U32 i = 0; i < NAV_ROUTE_SLOTS + 1; ++i) {
        ROUTE r = route({w}, false, 100 + i, ("R" + std::to_string(i)).c_str());
        const S32 slot = T_NAV_nAddRoute(&r);
        if (slot < 0 || slot >= (S32)NAV_ROUTE_SLOTS)
            break;
        // Linked, as every stored item is: the clean-up after a merge
        // sweeps what no group references.
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(root, (U16)(0x8800 | slot))) << "route " << i << " slot " << slot;
        ++stored;
    }
    ASSERT_EQ(T_NAV_u16FindAvailableRoute(FALSE), NONE) << "the shared part is full";
    std::vector<ROUTE> before;
    for (U32 i = 0; i < NAV_ROUTE_SLOTS; ++i)
        before.push_back(*T_NAV_pGetRoute(i));
    fs::create_directories(folder);
    // The new route has no points but carries a date, so it is a real item that needs a slot, and
    // none is free.
    writeAll(folder + "/DATA.QWR", routeRecord(3, route({}, false, 99999, "NEW RT")));
    import();
    EXPECT_EQ(lastNote(), " Not enough memory to load all nav data.");
    for (U32 i = 0; i < NAV_ROUTE_SLOTS; ++i)
        EXPECT_EQ(memcmp(&before[i], T_NAV_pGetRoute(i), sizeof(ROUTE)), 0) << i;
    // Guards against a run in which no route could be added and the comparison would prove
    // nothing.
    EXPECT_GT(stored, 0u);
}

// ---- Bad files ----

TEST_F(CardExchange, BadFilesAreRefusedAndTheStoreKeepsEveryItem)
{
    fill();
    const U32 w = usedWaypoints(), r = usedRoutes(), t = usedTracks(), k = usedRumbrels();
    const auto rootLinks = links(root);
    fs::create_directories(folder);
    // The counter is not reset between tests, so the check works with the difference.
    const U32 refusedBefore = T_NAV_DATA_u32GetRefusedCardRecords();
    std::vector<U8> qwr;
    // an unknown kind with a size, skipped in step; a waypoint behind it
    std::vector<U8> odd = {9, 1, 0, 12, 0, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD};
    // The size field says 12, which is the header of 8 and the 4 bytes after it. Stepping over
    // exactly that many lands the reader on NEWONE; a wrong step would lose it.
    append(qwr, odd);
    append(qwr, waypointRecord(5, wp(WP_STATUS_PERMANENT, 1, 2, "NEWONE")));
    // a route of 60 points, refused
    ROUTE big = route({}, false, 77, "BIG");
    // The count is set after the route is built, so the record claims 60 points while its length
    // stays that of a normal route. The reader can refuse it and still find the next record.
    big.nCount = 60;
    auto bigRec = routeRecord(1, big);
    append(qwr, bigRec);
    // a truncated waypoint
    auto cut = waypointRecord(6, wp(WP_STATUS_PERMANENT, 3, 4, "CUT"));
    // Just 12 of the body bytes are left behind the header. This record must be the last, since
    // nothing could be read in step after it.
    cut.resize(20);
    append(qwr, cut);
    writeAll(folder + "/DATA.QWR", qwr);
    // The header announces 0x0C08 bytes but 3 follow. The track file below likewise has a single
    // byte behind its header.
    writeAll(folder + "/DATA.QIT", {4, 1, 0x0C, 0x08, 0, 0, 0, 0, 1, 2, 3});
    writeAll(folder + "/002.QT", {1, 3, 0, 0, 0, 2, 0, 0, 5});
    import();
    EXPECT_GE(T_NAV_DATA_u32GetRefusedCardRecords() - refusedBefore, 3u);
    // The one good record lies between the unknown and the refused one, and it is still loaded.
    // The other three counts must not move at all.
    EXPECT_EQ(usedWaypoints(), w + 1);
    EXPECT_EQ(usedRoutes(), r);
    EXPECT_EQ(usedTracks(), t);
    EXPECT_EQ(usedRumbrels(), k);
    const auto after = links(root);
    // The root may gain a link to the new waypoint, so the check asks that each old link is still
    // there and not that the lists are equal.
    for (U16 id : rootLinks)
        EXPECT_NE(std::find(after.begin(), after.end(), id), after.end()) << id;
}

} // namespace
