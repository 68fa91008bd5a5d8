// Screenshots on a card inserted the way the kernel shows it: the dump read
// back by libpng and checked by pngcheck, its thumbnail file byte by byte,
// the numbering, the capture list over both slots, the picture and
// thumbnail loads, and the deletions.
#include "media/t_mmc.h"
#include "media/t_mmc_recording.h"
#include "media/t_mmc_snapshot.h"
#include "media/t_mmc_thumblist.h"
#include "media/t_mmc_upcalls.h"

#include "graphics/color.h"
#include "graphics/g_bmp.h"
#include "graphics/g_buffers.h"
#include "graphics/g_pixel.h"
#include "graphics/u_fonts.h"
#include "kernel/h_memory.h"
#include "kernel/l_sema.h"
#include "platform/dd_sd.h"
#include "platform/u_mmc_buffered.h"
#include "sonar/review/t_view_review.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "testing/t_card.h"
#include "testing/t_root.h"
#include "ui/t_view.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string& root() { return vt::processRoot().path(); }
// Joins without adding a separator, so p has to start with a slash.
std::string at(const std::string& p) { return root() + p; }

// ---- What the card code asks of the navigation task ----

struct MarkLog {
    int plain = 0;
    std::vector<std::string> named;
    std::vector<U8> icons;
    // Chooses what the named mark reports: with false it answers "not valid" and leaves the
    // caller's position as it was.
    bool bFix = true;
};
// At file level because the callbacks below are lambdas without captures and can reach static data
// only; SetUp resets it for each test.
MarkLog s_marks;
// The coordinates differ in size and sign, so a swap or a lost sign shows in the thumbnail file's
// bytes.
constexpr POINT MARK_AT{-118420, 6533984};

const MMC_NAV_CALLS s_markCalls = {
    .pfnSnapshotMark = [] { ++s_marks.plain; },
    .pfnSnapshotNamedMark = [](const char* pcName, U8 u8Icon, POINT* pPosition, BOOLEAN* pbValid) {
        s_marks.named.push_back(pcName);
        s_marks.icons.push_back(u8Icon);
        *pbValid = s_marks.bFix;
        if (s_marks.bFix)
            *pPosition = MARK_AT;
    }};

// ---- Bytes ----

U32 be32(const std::string& s, size_t i)
{
    // Each char goes through U8 first. Where char is signed, a byte such as 0xFF would otherwise
    // widen to a negative number and fill the upper bits.
    return (U32)(U8)s[i] << 24 | (U32)(U8)s[i + 1] << 16 | (U32)(U8)s[i + 2] << 8 | (U8)s[i + 3];
}
U16 be16(const std::string& s, size_t i) { return (U16)((U8)s[i] << 8 | (U8)s[i + 1]); }
void put32(std::string& s, size_t i, U32 v)
{
    // Shifts by 24, 16, 8 and 0, so the highest byte lands at s[i]. The string must already reach
    // to i + 3, as nothing is appended.
    for (int k = 0; k < 4; ++k)
        s[i + k] = (char)(v >> (24 - 8 * k));
}

// A frame whose every pixel differs from its neighbours in all three
// fields, so that a row or column out of place shows.
COLOR pattern(U32 x, U32 y) { return (COLOR)((x * 7 + y * 1031 + (x ^ y) * 13) & 0xFFFF); }

// Filled through logical coordinates, where y 0 is the bottom row of the picture. The caller owns
// the bitmap and hands it back with G_BUFFERS_vFreeFullScreenBitmap.
BITMAP* testCard()
{
    BITMAP* p = G_BUFFERS_pCreateFullScreenBitmap();
    for (U32 y = 0; y < p->pixels_high_full_screen; ++y)
        for (U32 x = 0; x < p->pixels_wide_full_screen; ++x)
            *G_PIXEL_pcolLogical(p, (PIXEL)x, (PIXEL)y) = pattern(x, y);
    return p;
}

// libpng's reading of a file as 8-bit RGB rows, top first.
bool decodeWithLibpng(const std::string& path, std::vector<U8>* pRgb, U32* pw, U32* ph)
{
    png_image image{};
    // The simplified libpng interface checks this field, so it has to be set before the first
    // call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // The format comes after the header is read and before the size is taken, because
    // PNG_IMAGE_SIZE depends on it. An 800 x 600 picture needs 800 * 600 * 3 = 1440000 bytes.
    image.format = PNG_FORMAT_RGB;
    pRgb->resize(PNG_IMAGE_SIZE(image));
    *pw = image.width;
    *ph = image.height;
    // A row stride of 0 asks for rows packed without gaps, which the index arithmetic of the
    // callers relies on.
    return png_image_finish_read(&image, nullptr, pRgb->data(), 0, nullptr) != 0;
}

// True on exit status 0 alone, so a machine without pngcheck also gives false and fails the test.
bool pngcheckAccepts(const std::string& path)
{
    return std::system(("pngcheck -q '" + path + "' >/dev/null 2>&1").c_str()) == 0;
}

// The lengths of the file's IDAT chunks.
std::vector<U32> idatLengths(const std::string& png)
{
    std::vector<U32> out;
    // Starts behind the 8-byte signature. A chunk is length, type, n data bytes and CRC, 12 + n in
    // all: the 13 data bytes of IHDR at 8 put the next chunk at 33. Fewer than 12 bytes left end
    // the walk.
    for (size_t i = 8; i + 12 <= png.size();) {
        const U32 n = be32(png, i);
        if (png.compare(i + 4, 4, "IDAT") == 0)
            out.push_back(n);
        i += 12 + (size_t)n;
    }
    return out;
}

// An RGB PNG written by libpng with one filter for every row.
std::string writeWithLibpng(U32 w, U32 h, int filter, const std::vector<U8>& rgb)
{
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Output goes to the string instead of a file: libpng hands back the &out given here through
    // png_get_io_ptr, and the lambda appends what it gets.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep d, png_size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(d), n);
        },
        nullptr);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // A single filter flag makes libpng use that filter for the rows instead of choosing one per
    // row. It has to be set before the first row is written.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filter);
    png_write_info(png, info);
    // Rows are taken w * 3 bytes apart, so rgb must hold at least w * h * 3 bytes.
    for (U32 r = 0; r < h; ++r)
        png_write_row(png, const_cast<U8*>(&rgb[(size_t)r * w * 3]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// 8-bit RGB of the pattern, top row first, with every value used.
std::vector<U8> rgbPattern(U32 w, U32 h)
{
    std::vector<U8> rgb((size_t)w * h * 3);
    // Computed from the index alone, so two calls with the same size give the same picture.
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = (U8)(i * 2654435761u >> 13);
    return rgb;
}

// Keeps the top 5, 6 and 5 bits of red, green and blue by cutting, not rounding: FF 80 08 gives
// F800 + 0400 + 0001 = FC01.
COLOR rgb565(const U8* p) { return (COLOR)((p[0] & 0xF8) << 8 | (p[1] & 0xFC) << 3 | p[2] >> 3); }

std::string messageText()
{
    char ac[80] = "";
    T_MMC_vMessageText(ac, sizeof ac);
    return ac;
}

U32 sfid()
{
    U32 u = 0;
    H_DATABASE_bFetchU32(FCID("SFID"), &u, nullptr, nullptr);
    return u;
}

// The mail is zeroed so that fields a test does not set are 0 or null. MAIL must begin with the
// part GENERIC_MESSAGE describes, or the command lands in the wrong place. Once handed to
// T_MMC_vHandleMail the mail is no longer the test's, which is why no test frees one.
template <typename MAIL> MAIL* newMail(CMD_ID cmd)
{
    auto* p = static_cast<MAIL*>(H_MEMORY_pvMalloc(sizeof(MAIL)));
    memset(static_cast<void*>(p), 0, sizeof(MAIL));
    reinterpret_cast<GENERIC_MESSAGE*>(p)->Cmd = cmd;
    return p;
}

// The copy includes the terminator. It travels in a mail's pcName and, like the mail itself, is
// not freed by the test that sends it.
char* heapText(const std::string& s)
{
    char* p = static_cast<char*>(H_MEMORY_pvMalloc((U32)s.size() + 1));
    memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

void drainViewMailbox()
{
    while (MSGHEADER* p = L_MBOX_Receive(VIEW_MAILBOX))
        H_MEMORY_vDumpMail(reinterpret_cast<RTOSMSG*>(p));
}

// Takes both cards out and then turns the mount points back into empty directories, whether they
// were links or folders before. The error_code overloads keep a path that is not there from
// throwing.
void emptySlots()
{
    std::error_code ec;
    for (int s = 0; s < 2; ++s)
        vt::removeCard(root(), s);
    DD_SD_vInit();
    for (const char* m : {"/mnt/mmc0", "/mnt/mmc1"}) {
        // A link is removed as a link, so the folder it points to is not emptied through it.
        if (fs::is_symlink(at(m), ec))
            fs::remove(at(m), ec);
        fs::remove_all(at(m), ec);
        fs::create_directories(at(m), ec);
    }
    fs::remove_all(at("/cards"), ec);
}

class Screenshots : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A static initialiser runs once per process, so the test root and the font set are
        // prepared a single time for the whole run.
        static const bool ready = [] {
            vt::processRoot();
            U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
            return true;
        }();
        (void)ready;
        // Clears numbers such as SFID that an earlier test stored; the entries the card code needs
        // are then put in again.
        H_DATABASE_vInit();
        H_DATABASE_bUpdateEverythingU32(FCID("TVUE"), VIEW_MAILBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateValueU32(FCID("CCST"), STATE_NORMAL_RUN, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID("INIP"), 0, P_NORMAL);
        // The slots are emptied before T_MMC_vInit, so that the card code starts without a card
        // and a test's insert is a real change.
        emptySlots();
        s_marks = MarkLog{};
        T_MMC_UPCALLS_vInstallNav(&s_markCalls);
        U_MMC_vSetStreamCalls(nullptr);
        T_MMC_vInit();
        // Discards what the setup may have posted, so a test starts with an empty mailbox.
        drainViewMailbox();
    }
    void TearDown() override
    {
        // The replaced stream and navigation calls are taken out first, so the clean-up below does
        // not run through a test's own functions.
        U_MMC_vSetStreamCalls(nullptr);
        T_MMC_UPCALLS_vInstallNav(nullptr);
        emptySlots();
        T_MMC_vResetCards();
        // The capture list outlives the test, so it is marked stale; otherwise the next test could
        // be shown entries of a card that is gone.
        T_MMC_vSetThumbNailListValid(FALSE);
        drainViewMailbox();
        H_DATABASE_vInit();
        L_SEMA_SetPending(SEMA_TIMER_MMC);
    }

    // A card with the given folders in slot nSlot, scanned in.
    static std::string insert(int nSlot, const std::string& name, const std::vector<std::string>& folders)
    {
        const std::string folder = vt::makeCard(root(), name);
        // Made before the card goes in, so the scan finds them. A nested name such as
        // RECORD/R00001 creates both levels.
        for (const std::string& f : folders)
            fs::create_directories(folder + "/" + f);
        vt::insertCard(root(), nSlot, folder);
        // The timer handler is called directly to have the new card noticed, as no card task is
        // running to do it.
        T_MMC_vHandleTimer();
        return folder;
    }

    static void dump(BITMAP* pFrame)
    {
        // Cleared first, so that a later successful wait proves this dump released the bitmap. The
        // frame itself stays with the caller, who frees it afterwards.
        L_SEMA_SetPending(SEMA_VIEW_RELEASE_BITMAP);
        auto* pMail = newMail<MSG_SCREEN_DUMP>(CMD_ID_SCREEN_DUMP);
        pMail->pBitmap = pFrame;
        T_MMC_vHandleMail(&pMail->header);
    }
};

// ---- The screen dump ----

TEST_F(Screenshots, ADumpIsAPngOfTheFrameTopRowFirstWithAThumbnailOfEveryFourthPixelBottomRowFirst)
{
    // No folder is asked for, so the SNAPSHOT folder the files are read from below has to be made
    // by the dump.
    const std::string card = insert(0, "dump", {});
    // Times 100 this is about 1234.5, which the file must hold as 1235; plain truncation would
    // give 1234.
    H_DATABASE_bUpdateValueFloat(FCID("IDEP"), 12.345f, P_NORMAL);
    // Four different bytes, so that a wrong byte order in the file shows.
    H_DATABASE_bUpdateValueU32(FCID("IDTM"), 0x12345678, P_NORMAL);
    BITMAP* pFrame = testCard();
    dump(pFrame);

    EXPECT_EQ(L_SEMA_WaitTicks(SEMA_VIEW_RELEASE_BITMAP, 1), 0) << "the view task gets its bitmap back";
    EXPECT_EQ(messageText(), "Successfully saved S00001.PNG");
    EXPECT_EQ(sfid(), 1u);
    ASSERT_EQ(s_marks.named, std::vector<std::string>{"S00001"});
    EXPECT_EQ(s_marks.icons[0], WAYPOINT_SNAPSHOT_ICON);
    // A high-water mark above 0 shows that the compressor took its memory from the pool, and the
    // next line that it stayed within it.
    EXPECT_GT(T_MMC_nCompressPoolHighWater(), 0u);
    EXPECT_LE(T_MMC_nCompressPoolHighWater(), T_MMC_nCompressPoolBytes());

    const std::string pngPath = card + "/SNAPSHOT/S00001.PNG";
    EXPECT_TRUE(pngcheckAccepts(pngPath));
    const std::string png = vt::readFile(pngPath);
    const std::vector<U32> idats = idatLengths(png);
    ASSERT_FALSE(idats.empty());
    for (U32 n : idats)
        EXPECT_LE(n, SNAPSHOT_IDAT_BYTES);
    std::vector<U8> rgb;
    U32 w = 0, h = 0;
    ASSERT_TRUE(decodeWithLibpng(pngPath, &rgb, &w, &h));
    ASSERT_EQ(w, 800u);
    ASSERT_EQ(h, 600u);
    // Differences are counted and checked once; an expectation per pixel could print 480000
    // failures.
    size_t wrong = 0;
    for (U32 r = 0; r < 600; ++r)
        for (U32 x = 0; x < 800; ++x) {
            // PNG rows run from the top and logical y from the bottom, so row 0 is compared with y
            // 599.
            const COLOR c = pattern(x, 599 - r);
            const U8* p = &rgb[((size_t)r * 800 + x) * 3];
            // The 5- and 6-bit fields are shifted up and the low bits stay 0. Full red, 31, is
            // therefore expected as 248 and not 255.
            wrong += p[0] != (U8)((c >> 11) << 3) || p[1] != (U8)(((c >> 5) & 0x3F) << 2) || p[2] != (U8)((c & 0x1F) << 3);
        }
    EXPECT_EQ(wrong, 0u);

    const std::string dat = vt::readFile(card + "/SNAPSHOT/S00001.DAT");
    // A 32-byte header and 200 x 150 pixels of two bytes: 32 + 60000 = 60032.
    ASSERT_EQ(dat.size(), 60032u);
    // The length is given because the text contains zero bytes, at the first of which a plain
    // literal would end.
    EXPECT_EQ(dat.substr(0, 4), std::string("\0\1\0\0", 4)) << "version 0, waypoint valid";
    EXPECT_EQ(dat.substr(4, 2), std::string("\0\0", 2)) << "status and icon 0";
    EXPECT_EQ(be16(dat, 6), 1235) << "depth x 100, rounded";
    EXPECT_EQ(be32(dat, 8), 0x12345678u);
    EXPECT_EQ((S32)be32(dat, 12), MARK_AT.x);
    EXPECT_EQ((S32)be32(dat, 16), MARK_AT.y);
    // The name field is 12 bytes, so the ten characters are followed by two zeros.
    EXPECT_EQ(dat.substr(20, 12), std::string("S00001.PNG\0\0", 12));
    wrong = 0;
    // Row t of the thumbnail is logical row 4t, which puts the bottom row first, unlike in the
    // PNG. The last pixel (199, 149) comes from (796, 596).
    for (U32 t = 0; t < 150; ++t)
        for (U32 x = 0; x < 200; ++x)
            wrong += be16(dat, 32 + 2 * ((size_t)t * 200 + x)) != pattern(4 * x, 4 * t);
    EXPECT_EQ(wrong, 0u);
    G_BUFFERS_vFreeFullScreenBitmap(pFrame);
}

// The search starts at SFID plus one, with 99999 followed by 1, and steps over a number if an
// entry's name begins with that prefix in either case. With 4 stored, S00005X blocks 5 and
// S00006.BMP blocks 6, so the dump becomes S00007. The number used is stored back.
TEST_F(Screenshots, NumbersComeFromSfidSkipTakenPrefixesWithoutRegardToCaseAndWrapToOne)
{
    struct Case {
        const char* what;
        bool bStored;
        U32 u32Sfid;
        std::vector<std::string> present;
        const char* expected;
    } cases[] = {
        {"first ever", false, 0, {}, "S00001"},
        {"after 99999", true, 99999, {}, "S00001"},
        {"after 99999, 1 taken", true, 99999, {"S00001.PNG"}, "S00002"},
        {"a lower-case file takes its number", true, 4, {"s00005.png"}, "S00006"},
        {"any entry with the prefix", true, 4, {"S00005X", "S00006.BMP"}, "S00007"},
    };
    BITMAP* pFrame = testCard();
    const std::string card = insert(0, "numbers", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder is built anew, since files from the case before would count as taken numbers.
        fs::remove_all(card + "/SNAPSHOT");
        fs::create_directories(card + "/SNAPSHOT");
        for (const std::string& f : c.present)
            vt::writeFile(card + "/SNAPSHOT/" + f, "x");
        // A dump stores its number in SFID, so it has to be cleared for the case that expects no
        // stored number.
        H_DATABASE_vInit();
        if (c.bStored)
            H_DATABASE_bUpdateValueU32(FCID("SFID"), c.u32Sfid, P_NORMAL);
        dump(pFrame);
        EXPECT_TRUE(fs::exists(card + "/SNAPSHOT/" + c.expected + ".PNG"));
        EXPECT_TRUE(fs::exists(card + "/SNAPSHOT/" + c.expected + ".DAT"));
        // Skips the leading S, so "S00007" is compared as 7.
        EXPECT_EQ(sfid(), (U32)atoi(c.expected + 1));
        for (const std::string& f : c.present)
            EXPECT_EQ(vt::readFile(card + "/SNAPSHOT/" + f), "x") << "nothing stored is touched";
    }
    G_BUFFERS_vFreeFullScreenBitmap(pFrame);
}

// Without a card there is no picture for a mark to name, so the plain mark is asked for once and
// the named one not at all. The view task's bitmap must come back here too, or the task would go
// on waiting for it.
TEST_F(Screenshots, WithoutAWritableCardThereIsAMessageAndAPlainWaypoint)
{
    BITMAP* pFrame = testCard();
    dump(pFrame);
    EXPECT_EQ(messageText(), "No writable MMC/SD card found");
    EXPECT_EQ(s_marks.plain, 1);
    EXPECT_TRUE(s_marks.named.empty());
    EXPECT_EQ(L_SEMA_WaitTicks(SEMA_VIEW_RELEASE_BITMAP, 1), 0);
    G_BUFFERS_vFreeFullScreenBitmap(pFrame);
}

// Bytes that may still be written before the failure starts. It is at file level because the write
// function below is a lambda without captures.
size_t s_nWriteBudget = 0;
TEST_F(Screenshots, AWriteFailingPartWayRemovesBothFilesAndSaysSo)
{
    const std::string card = insert(0, "full", {"IMAGES"});
    // 0 makes the first write fail; the two larger budgets let some data through, so that files
    // already begun have to be removed.
    for (size_t budget : {(size_t)0, (size_t)16384, (size_t)200000}) {
        SCOPED_TRACE(budget);
        s_nWriteBudget = budget;
        static const U_MMC_STREAM_CALLS failing = {
            nullptr, [](const void* p, size_t n, FILE* f) -> size_t {
                // A write larger than what is left fails as a whole and leaves the budget
                // untouched, so a smaller one after it may still succeed.
                if (n > s_nWriteBudget)
                    return 0;
                s_nWriteBudget -= n;
                return fwrite(p, 1, n, f);
            }};
        U_MMC_vSetStreamCalls(&failing);
        BITMAP* pFrame = testCard();
        dump(pFrame);
        // The plain calls return before anything else touches the card, in particular before the
        // next round.
        U_MMC_vSetStreamCalls(nullptr);
        G_BUFFERS_vFreeFullScreenBitmap(pFrame);
        EXPECT_EQ(T_MMC_eMessageStatus(), FAILURE);
        // rfind with position 0 tests for a prefix. The last digit is left out, because the number
        // may differ from round to round.
        EXPECT_EQ(messageText().rfind("Failure Saving S0000", 0), 0u) << messageText();
        EXPECT_TRUE(fs::is_empty(card + "/IMAGES")) << "the existing IMAGES folder was used, and left empty";
        EXPECT_EQ(L_SEMA_WaitTicks(SEMA_VIEW_RELEASE_BITMAP, 1), 0);
    }
}

// ---- The capture list ----

std::string thumbnailFile(bool bValid, U32 u32DateTime, POINT pt, size_t nBytes = 60032)
{
    // Lays the file out as on the card, big-endian, with the valid flag at byte 1 and the pixels
    // from byte 32. nBytes must be at least 20 for the fields set here.
    std::string s(nBytes, '\0');
    s[1] = bValid ? 1 : 0;
    put32(s, 8, u32DateTime);
    put32(s, 12, (U32)pt.x);
    put32(s, 16, (U32)pt.y);
    // A pixel holds the low 16 bits of its own file offset: the first is 0x0020, the last of a
    // whole file 60030. A load that is shifted or cut short can be told from the value it finds.
    for (size_t i = 32; i + 1 < nBytes; i += 2) {
        s[i] = (char)(i >> 8);
        s[i + 1] = (char)i;
    }
    return s;
}

std::string recordingFile(bool bValid, U32 u32DateTime)
{
    SONAR_RECORD_THUMB_HEADER h{};
    h.u8Version = SONAR_RECORD_VERSION;
    h.bWaypointValid = bValid;
    h.RecordingStartWaypoint.u32DateTime = u32DateTime;
    U8 bytes[SONAR_RECORD_HEADER_BYTES];
    // Encoded by the card code's own function, so the byte layout of the header is not repeated
    // here.
    T_MMC_vEncodeRecordHeader(&h, bytes);
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::vector<std::string> walkForward()
{
    std::vector<std::string> out;
    char name[THUMBNAIL_NAME_BYTES] = "";
    // Places count from 1, so starting at 0 makes the first step land on the first entry.
    U32 pos = 0;
    while (T_MMC_eFindNextThumbNail(name, &pos) != THUMBNAIL_NONE) {
        out.push_back(name);
        // With an empty name the next search goes on from pos; a name left in place would be
        // looked up instead.
        name[0] = '\0';
    }
    return out;
}

// Two cards with six listed entries, five images and one recording. They cover a tie in date
// (S00002 and A00009 at 3000), entries without a valid waypoint on both cards, and files such as
// NOTES.TXT that must not be listed.
class CaptureList : public Screenshots {
protected:
    std::string c0, c1;
    void SetUp() override
    {
        Screenshots::SetUp();
        c0 = insert(0, "list0", {"SNAPSHOT", "IMAGES", "RECORD/R00001"});
        c1 = insert(1, "list1", {"SNAPSHOT"});
        vt::writeFile(c0 + "/SNAPSHOT/S00001.DAT", thumbnailFile(true, 1000, {10, 20}));
        vt::writeFile(c0 + "/SNAPSHOT/S00001.PNG", "png");
        vt::writeFile(c0 + "/SNAPSHOT/S00002.DAT", thumbnailFile(true, 3000, {30, 40}));
        vt::writeFile(c0 + "/SNAPSHOT/S00002.BMP", "bmp");
        // The date 9999 is the highest here, but the waypoint is not valid, so the entry must
        // count as undated and not lead the list.
        vt::writeFile(c0 + "/IMAGES/S00007.DAT", thumbnailFile(false, 9999, {}));
        vt::writeFile(c0 + "/RECORD/R00001.DAT", recordingFile(true, 2000));
        vt::writeFile(c0 + "/RECORD/R00001/B000.SON", "son");
        vt::writeFile(c0 + "/RECORD/R00001/B000.IDX", "idx");
        vt::writeFile(c0 + "/SNAPSHOT/NOTES.TXT", "not listed");
        vt::writeFile(c1 + "/SNAPSHOT/S00003.DAT", thumbnailFile(false, 0, {}));
        vt::writeFile(c1 + "/SNAPSHOT/A00009.DAT", thumbnailFile(true, 3000, {30, 40}));
        // The files were written after insert had the card scanned, so a list built by then would
        // lack them.
        T_MMC_vSetThumbNailListValid(FALSE);
    }
};

TEST_F(CaptureList, DatedEntriesComeNewestFirstThenUndatedByNameOverBothSlots)
{
    EXPECT_EQ(walkForward(), (std::vector<std::string>{
                                 "mmc1/SNAPSHOT/A00009.DAT", // 3000, found after the one below
                                 "mmc0/SNAPSHOT/S00002.DAT", // 3000
                                 "mmc0/RECORD/R00001.DAT",   // 2000
                                 "mmc0/SNAPSHOT/S00001.DAT", // 1000
                                 "mmc1/SNAPSHOT/S00003.DAT", // undated, by name
                                 "mmc0/IMAGES/S00007.DAT",
                             }));
    // Counts the .DAT entries; pictures, beam files and NOTES.TXT add nothing.
    EXPECT_EQ(T_MMC_u32ThumbNailsInList(), 6u);
}

// Name and place are both input and output of a find. A name that is given wins over the place:
// S00099.DAT is not listed, so the result is none although place 5 has a successor. With an empty
// name the place decides, and 2 leads to 3.
TEST_F(CaptureList, TheFindsStepByNameOrPlaceAndSayNoneAtTheEnds)
{
    struct Case {
        const char* what;
        THUMBNAIL_TYPE (*find)(char*, U32*);
        const char* from; // name, or "" for the place below
        U32 u32Place;
        THUMBNAIL_TYPE eExpected;
        const char* expectedName;
        // At the ends the finds differ: a plain "previous" from the first entry keeps place 1,
        // while "next" after the last and the previous image of the first set it to 0.
        U32 u32ExpectedPlace;
    } cases[] = {
        {"first", T_MMC_eFindFirstThumbNail, "", 0, THUMBNAIL_IMAGE_TYPE, "mmc1/SNAPSHOT/A00009.DAT", 1},
        {"last", T_MMC_eFindLastThumbNail, "", 0, THUMBNAIL_IMAGE_TYPE, "mmc0/IMAGES/S00007.DAT", 6},
        {"next by name", T_MMC_eFindNextThumbNail, "mmc0/SNAPSHOT/S00002.DAT", 0, THUMBNAIL_RECORDING_TYPE,
         "mmc0/RECORD/R00001.DAT", 3},
        {"next by place", T_MMC_eFindNextThumbNail, "", 2, THUMBNAIL_RECORDING_TYPE, "mmc0/RECORD/R00001.DAT", 3},
        {"next after the last", T_MMC_eFindNextThumbNail, "mmc0/IMAGES/S00007.DAT", 6, THUMBNAIL_NONE, "None", 0},
        {"next of a name not listed", T_MMC_eFindNextThumbNail, "mmc0/SNAPSHOT/S00099.DAT", 5, THUMBNAIL_NONE,
         "None", 0},
        {"previous", T_MMC_eFindPreviousThumbNail, "mmc0/SNAPSHOT/S00001.DAT", 0, THUMBNAIL_RECORDING_TYPE,
         "mmc0/RECORD/R00001.DAT", 3},
        {"previous of the first keeps the place", T_MMC_eFindPreviousThumbNail, "", 1, THUMBNAIL_NONE, "None", 1},
        {"next image skips the recording", T_MMC_eFindNextThumbNailImage, "mmc0/SNAPSHOT/S00002.DAT", 0,
         THUMBNAIL_IMAGE_TYPE, "mmc0/SNAPSHOT/S00001.DAT", 4},
        {"previous image skips the recording", T_MMC_eFindPreviousThumbNailImage, "", 4, THUMBNAIL_IMAGE_TYPE,
         "mmc0/SNAPSHOT/S00002.DAT", 2},
        {"previous image of the first", T_MMC_eFindPreviousThumbNailImage, "", 1, THUMBNAIL_NONE, "None", 0},
        {"first image", T_MMC_eFindFirstThumbNailImage, "", 0, THUMBNAIL_IMAGE_TYPE, "mmc1/SNAPSHOT/A00009.DAT", 1},
        {"last image", T_MMC_eFindLastThumbNailImage, "", 0, THUMBNAIL_IMAGE_TYPE, "mmc0/IMAGES/S00007.DAT", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Full size even for an empty start name, because the find writes its result into this
        // buffer.
        char name[THUMBNAIL_NAME_BYTES];
        snprintf(name, sizeof name, "%s", c.from);
        U32 place = c.u32Place;
        EXPECT_EQ(c.find(name, &place), c.eExpected);
        EXPECT_STREQ(name, c.expectedName);
        EXPECT_EQ(place, c.u32ExpectedPlace);
    }
}

// The latest entry is the one that carries the number in SFID or SFSR, not the one with the newest
// date: S00001 at place 4 is found although S00002 and A00009 are dated later.
TEST_F(CaptureList, TheLatestIsTheEntryOfTheStoredNumberAndAnEmptyListHasNoEnds)
{
    H_DATABASE_bUpdateValueU32(FCID("SFID"), 1, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID("SFSR"), 1, P_NORMAL);
    char name[THUMBNAIL_NAME_BYTES] = "";
    U32 place = 0;
    EXPECT_EQ(T_MMC_eFindLatestThumbnail(THUMBNAIL_IMAGE_TYPE, name, &place), THUMBNAIL_IMAGE_TYPE);
    EXPECT_STREQ(name, "mmc0/SNAPSHOT/S00001.DAT");
    EXPECT_EQ(place, 4u);
    EXPECT_EQ(T_MMC_eFindLatestThumbnail(THUMBNAIL_RECORDING_TYPE, name, &place), THUMBNAIL_RECORDING_TYPE);
    EXPECT_STREQ(name, "mmc0/RECORD/R00001.DAT");
    EXPECT_EQ(T_MMC_eFindLatestThumbnail(THUMBNAIL_NONE, name, &place), THUMBNAIL_NONE);

    emptySlots();
    // Lets the card code notice that both slots are empty before the list is built again.
    T_MMC_vHandleTimer();
    T_MMC_vSetThumbNailListValid(FALSE);
    EXPECT_EQ(T_MMC_eFindFirstThumbNail(name, &place), THUMBNAIL_NONE);
    EXPECT_EQ(T_MMC_eFindLastThumbNail(name, &place), THUMBNAIL_NONE);
    EXPECT_EQ(T_MMC_u32ThumbNailsInList(), 0u);
}

TEST_F(CaptureList, DeletionsRemoveTheirFilesAndLeaveTheOtherKind)
{
    // Sends the name the way a delete request arrives; the two DELETE_ALL values go through the
    // same field in place of a path.
    auto remove = [](const char* pcName) {
        auto* pMail = newMail<MSG_DELETE_IMAGE>(CMD_ID_DELETE_IMAGE);
        snprintf(pMail->sName, sizeof pMail->sName, "%s", pcName);
        T_MMC_vHandleMail(&pMail->header);
    };
    remove("mmc0/SNAPSHOT/S00002.DAT");
    // The request names the .DAT, but the message names the picture that went with it, here a
    // .BMP.
    EXPECT_EQ(messageText(), "Successfully deleted S00002.BMP");
    EXPECT_FALSE(fs::exists(c0 + "/SNAPSHOT/S00002.DAT"));
    EXPECT_FALSE(fs::exists(c0 + "/SNAPSHOT/S00002.BMP"));
    EXPECT_EQ(T_MMC_u32ThumbNailsInList(), 5u);

    remove(DELETE_ALL_RECORDINGS);
    EXPECT_EQ(messageText(), "Successfully deleted all recordings");
    EXPECT_FALSE(fs::exists(c0 + "/RECORD/R00001.DAT"));
    EXPECT_FALSE(fs::exists(c0 + "/RECORD/R00001"));
    // Six entries less one image and one recording leave four, in the same order as before.
    EXPECT_EQ(walkForward(), (std::vector<std::string>{"mmc1/SNAPSHOT/A00009.DAT", "mmc0/SNAPSHOT/S00001.DAT",
                                                       "mmc1/SNAPSHOT/S00003.DAT", "mmc0/IMAGES/S00007.DAT"}));
    EXPECT_TRUE(fs::exists(c0 + "/SNAPSHOT/S00001.PNG"));

    remove(DELETE_ALL_IMAGES);
    // The images went from both cards and from IMAGES as well as SNAPSHOT, since the list covers
    // all of these.
    EXPECT_EQ(T_MMC_u32ThumbNailsInList(), 0u);
    EXPECT_FALSE(fs::exists(c0 + "/SNAPSHOT/S00001.PNG"));
    EXPECT_EQ(vt::readFile(c0 + "/SNAPSHOT/NOTES.TXT"), "not listed");
}

TEST_F(CaptureList, TheChartFindsASnapshotByItsExactPosition)
{
    const POINT here{10, 20};
    THUMBNAIL_HEADER_TYPE* p = T_MMC_pFindThumbNailInListByLocation(&here);
    // Asserted because p is used below. It points to an entry of the list, so the test does not
    // free it.
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->sName, "mmc0/SNAPSHOT/S00001.DAT");
    ASSERT_NE(p->snapshot, nullptr);
    EXPECT_EQ(p->snapshot->Header.Image_Waypoint.u32DateTime, 1000u);
    EXPECT_FALSE(p->bWrongSizeThumbnail);
    const POINT near{10, 21};
    EXPECT_EQ(T_MMC_pFindThumbNailInListByLocation(&near), nullptr);
    // The entries without a waypoint have 0, 0 in their files, which must not be taken for a real
    // position.
    const POINT undated{0, 0};
    EXPECT_EQ(T_MMC_pFindThumbNailInListByLocation(&undated), nullptr) << "no waypoint, no position";
}

// ---- Loading pictures and thumbnails ----

class Loads : public Screenshots {
protected:
    std::string card;
    BITMAP* pBitmap = nullptr;
    // Equal to the default request number of load(), so a load counts as current unless a test
    // passes another number.
    std::atomic<U32> latest{7};
    void SetUp() override
    {
        Screenshots::SetUp();
        card = insert(0, "loads", {"SNAPSHOT"});
        pBitmap = G_BUFFERS_pCreateFullScreenBitmap();
        // A known colour to start from, so that a test can tell an untouched bitmap from a written
        // one.
        G_BMP_vSet(pBitmap, 0x1234);
    }
    void TearDown() override
    {
        // Freed before the base class resets the card code and the database.
        G_BUFFERS_vFreeFullScreenBitmap(pBitmap);
        Screenshots::TearDown();
    }
    SAVE_STATUS load(const std::string& name, U32 u32Request = 7)
    {
        auto* pMail = newMail<MSG_LOAD_BMP>(CMD_ID_LOAD_BMP);
        pMail->pBitmap = pBitmap;
        pMail->pcName = heapText(name);
        pMail->u32RequestId = u32Request;
        // The mail carries the address of the newest number, not a copy. The member outlives the
        // call, because the mail is handled before load() returns.
        pMail->pu32LatestRequestId = &latest;
        T_MMC_vHandleMail(&pMail->header);
        return T_MMC_eMessageStatus();
    }
    size_t pixelsNot(COLOR c) const
    {
        size_t n = 0;
        for (U32 y = 0; y < 600; ++y)
            for (U32 x = 0; x < 800; ++x)
                n += *G_PIXEL_pcolLogical(pBitmap, (PIXEL)x, (PIXEL)y) != c;
        return n;
    }
    // Pixels of the bitmap that differ from the RGB rows (top first).
    size_t mismatches(const std::vector<U8>& rgb) const
    {
        size_t n = 0;
        for (U32 r = 0; r < 600; ++r)
            for (U32 x = 0; x < 800; ++x)
                n += *G_PIXEL_pcolLogical(pBitmap, (PIXEL)x, (PIXEL)(599 - r)) != rgb565(&rgb[((size_t)r * 800 + x) * 3]);
        return n;
    }
};

TEST_F(Loads, RowsWrittenWithEachFilterLoadExactly)
{
    const std::vector<U8> rgb = rgbPattern(800, 600);
    for (int filter : {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH}) {
        SCOPED_TRACE(filter);
        vt::writeFile(card + "/SNAPSHOT/S00001.PNG", writeWithLibpng(800, 600, filter, rgb));
        // Overwrites the picture of the round before. All rounds use the same pixels, so without
        // this a load that did nothing would still match.
        G_BMP_vSet(pBitmap, 0x1234);
        EXPECT_EQ(load("mmc0/SNAPSHOT/S00001.PNG"), SUCCESS);
        EXPECT_EQ(mismatches(rgb), 0u);
    }
}

TEST_F(Loads, ABadPictureIsRefusedCountedAndLeavesColour34)
{
    const std::vector<U8> rgb = rgbPattern(800, 600);
    const std::string good = writeWithLibpng(800, 600, PNG_FILTER_PAETH, rgb);
    // The type follows the four-byte length, so stepping back 4 gives the start of the chunk.
    const size_t firstIdat = good.find("IDAT") - 4;
    std::string badCrc = good;
    badCrc[firstIdat + 8 + be32(good, firstIdat)] ^= 1; // the chunk's CRC, its data intact
    // Keeps the length field, the type and the first 1000 data bytes, so the file ends inside the
    // chunk.
    std::string shortData = good.substr(0, firstIdat + 8 + 1000);
    // One more row of image data than the header says, in a valid stream.
    std::vector<U8> tallRgb = rgbPattern(800, 601);
    std::string tall = writeWithLibpng(800, 601, PNG_FILTER_NONE, tallRgb);
    // The height is at byte 20: signature 8, length 4, type 4, width 4. The image data still holds
    // 601 rows.
    put32(tall, 20, 600);
    // The CRC at byte 29 covers the type and the 13 header bytes, 17 from byte 12. Without a new
    // one the file would be refused for its CRC and the extra row not be tested.
    put32(tall, 29, (U32)crc32(0, reinterpret_cast<const Bytef*>(tall.data() + 12), 17));
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"640 x 480", writeWithLibpng(640, 480, PNG_FILTER_NONE, rgbPattern(640, 480))},
        {"a bad chunk CRC", badCrc},
        {"image data cut short", shortData},
        {"image data overrunning 600 rows", tall},
        {"not a PNG", std::string(5000, 'x')},
        {"empty", ""},
    };
    const COLOR empty = COLOR_colorRead(&gCOLOR_pcolColorTable[34]);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vt::writeFile(card + "/SNAPSHOT/S00001.PNG", c.file);
        const U32 before = T_MMC_u32RefusedPictures();
        // The case before left the bitmap in the expected colour, so it is repainted to show that
        // this refusal fills it again.
        G_BMP_vSet(pBitmap, 0x1234);
        EXPECT_EQ(load("mmc0/SNAPSHOT/S00001.PNG"), FAILURE);
        EXPECT_EQ(pixelsNot(empty), 0u);
        EXPECT_EQ(T_MMC_u32RefusedPictures(), before + 1);
        EXPECT_EQ(vt::readFile(card + "/SNAPSHOT/S00001.PNG"), c.file) << "the file stays as it was";
    }
}

TEST_F(Loads, AnOutdatedRequestLeavesTheBitmapAloneAndAnOldBmpIsReadBottomRowFirst)
{
    vt::writeFile(card + "/SNAPSHOT/S00001.PNG", writeWithLibpng(800, 600, PNG_FILTER_NONE, rgbPattern(800, 600)));
    // Request 6 is not the latest, 7, so the load is passed over. That counts as success, not as a
    // failure.
    EXPECT_EQ(load("mmc0/SNAPSHOT/S00001.PNG", 6), SUCCESS);
    EXPECT_EQ(pixelsNot(0x1234), 0u);

    const U32 w = pBitmap->pixels_wide_full_screen, h = pBitmap->pixels_high_full_screen;
    // BMP rows are padded to a multiple of four bytes; 800 * 3 = 2400 already is one, so there is
    // no padding at this width.
    const size_t stride = ((size_t)w * 3 + 3) & ~(size_t)3;
    std::string bmp(54 + stride * h, '\0');
    for (U32 y = 0; y < h; ++y)
        for (U32 x = 0; x < w; ++x) {
            // Row y of the file is logical row y, bottom first, with the bytes of a pixel in the
            // order blue, green, red.
            const size_t i = 54 + y * stride + (size_t)x * 3;
            bmp[i] = (char)(x * 8);     // blue
            bmp[i + 1] = (char)(y * 4); // green
            bmp[i + 2] = (char)(x + y); // red
        }
    vt::writeFile(card + "/SNAPSHOT/S00002.BMP", bmp);
    // The name asked for ends in .PNG, but the card has S00002 as a .BMP, which is read in its
    // place.
    EXPECT_EQ(load("mmc0/SNAPSHOT/S00002.PNG"), SUCCESS);
    for (const POINT& p : {POINT{0, 0}, POINT{5, 1}, POINT{799, 599}, POINT{123, 456}}) {
        const U8 bgr[3] = {(U8)(p.x * 8), (U8)(p.y * 4), (U8)(p.x + p.y)};
        // Turns blue, green, red into the order rgb565 takes. At (123, 456) the bytes are 216, 32
        // and 67, which give 4000 + 0100 + 001B = 411B.
        const U8 rgbBytes[3] = {bgr[2], bgr[1], bgr[0]};
        EXPECT_EQ(*G_PIXEL_pcolLogical(pBitmap, p.x, p.y), rgb565(rgbBytes)) << p.x << "," << p.y;
    }
    // One byte less than the full pixel data is enough for a refusal.
    vt::writeFile(card + "/SNAPSHOT/S00003.BMP", bmp.substr(0, bmp.size() - 1));
    EXPECT_EQ(load("mmc0/SNAPSHOT/S00003.PNG"), FAILURE);
}

// A file of the wrong length is still read as far as it goes, and the flag tells the caller. One
// byte too many sets the flag as well, though the picture is complete.
TEST_F(Loads, AThumbnailIsReadInTheUnitsByteOrderAndAShortOneIsMarkedWrongSize)
{
    static THUMBNAIL_DATA_FILE data;
    struct Case {
        const char* what;
        size_t nBytes; // 0: no file
        bool bWrongSize;
    } cases[] = {{"whole", 60032, false}, {"short", 60000, true}, {"long", 60033, true}, {"missing", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(card + "/SNAPSHOT/S00001.DAT");
        if (c.nBytes != 0)
            vt::writeFile(card + "/SNAPSHOT/S00001.DAT", thumbnailFile(true, 0xA1B2C3D4, {-5, 7}, c.nBytes));
        // Filled with a pattern that is not zero, so a part the load neither reads nor clears
        // would show.
        memset(static_cast<void*>(&data), 0x5A, sizeof data);
        THUMBNAIL_HEADER_TYPE slot{};
        slot.snapshot = &data;
        auto* pMail = newMail<MSG_LOAD_THUMBNAIL>(CMD_ID_LOAD_THUMBNAIL);
        pMail->pcName = heapText("mmc0/SNAPSHOT/S00001.DAT");
        pMail->psSlot = &slot;
        T_MMC_vHandleMail(&pMail->header);
        EXPECT_EQ(slot.bWrongSizeThumbnail != FALSE, c.bWrongSize);
        // The short file still contains the whole 32-byte header, so just the missing file gives
        // empty header fields.
        const bool bHeader = c.nBytes != 0;
        EXPECT_EQ(data.Header.WaypointValid != FALSE, bHeader);
        EXPECT_EQ(data.Header.Image_Waypoint.u32DateTime, bHeader ? 0xA1B2C3D4u : 0u);
        EXPECT_EQ(data.Header.Image_Waypoint.pt.x, bHeader ? -5 : 0);
        EXPECT_EQ(data.ImageData[0], bHeader ? 0x0020 : 0);
        EXPECT_EQ(data.ImageData[14983], c.nBytes >= 60000 ? (COLOR)(32 + 2 * 14983) : 0);
        // The last pixel sits at bytes 60030 and 60031. The 60000-byte file does not reach it, so
        // it must be 0 and not the 0x5A5A put there before the load.
        EXPECT_EQ(data.ImageData[29999], c.nBytes >= 60032 ? (COLOR)(32 + 2 * 29999) : 0) << "nothing unread is left";
    }
}

} // namespace
