// The frame buffer, its page table and the display HAL over the stand-in
// device ROOT/dev/fb0.
#include "platform/tests/display_fixture.h"

#include "kernel/l_clock.h"
#include "platform/h_display.h"
#include "platform/omapfb.h"

#include <chrono>
#include <sys/stat.h>

using namespace display_test;

namespace {

class FrameBuffer : public Display {
protected:
    void SetUp() override
    {
        Display::SetUp();
        H_DISPLAY_vInitScreen(0);
        // 1 marks a successful bring-up; a refused device leaves 0. A fatal failure in SetUp makes
        // gtest skip the test body, so no test goes on to use pages that do not exist.
        ASSERT_EQ(frame_buffer_fd, 1);
    }
};

TEST_F(FrameBuffer, BringUpCreatesTheDeviceWithFourIdlePagesAndTheColourKey)
{
    struct stat st {};
    ASSERT_EQ(stat(fb0Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_size, (off_t)FBFILE_FILE_BYTES);
    EXPECT_EQ(states(), (std::vector{IDLE, IDLE, IDLE, IDLE}));
    EXPECT_EQ(H_DISPLAY_psbGetFrameBufferPointer(), nullptr) << "no frame shown yet";

    const FBFILE_HEADER h = fileHeader();
    EXPECT_EQ(h.u32YOffset, 0u);
    EXPECT_EQ(h.u8KeyType, OMAPFB_COLOR_KEY_VID_SRC);
    EXPECT_EQ(h.u32Key, 0x8401u);

    // A key of -1 switches colour keying off instead of setting a key value.
    omapfb_set_chromakey(&g_lcdSurface, -1);
    EXPECT_EQ(fileHeader().u8KeyType, OMAPFB_COLOR_KEY_DISABLED);
}

TEST_F(FrameBuffer, FourHandOutsThenNullUntilOneIsReturned)
{
    U32* got[4];
    for (int i = 0; i < 4; ++i) {
        got[i] = H_DISPLAY_pu32GetDisplayBuffer();
        ASSERT_NE(got[i], nullptr);
        // The pages lie back to back: 800 x 600 pixels of 2 bytes are 960000 bytes, so page 3
        // starts 2880000 bytes after page 0.
        EXPECT_EQ(reinterpret_cast<U8*>(got[i]) - reinterpret_cast<U8*>(got[0]), (ptrdiff_t)i * 960000);
    }
    EXPECT_EQ(H_DISPLAY_pu32GetDisplayBuffer(), nullptr);
    EXPECT_EQ(states(), (std::vector{HELD, HELD, HELD, HELD}));

    // A pointer that is no page start changes nothing.
    H_DISPLAY_vFreeDisplayBuffer(got[2] + 1);
    H_DISPLAY_vFreeDisplayBuffer(nullptr);
    EXPECT_EQ(H_DISPLAY_pu32GetDisplayBuffer(), nullptr);

    H_DISPLAY_vFreeDisplayBuffer(got[2]);
    // Returning a page twice is harmless: the second call finds it idle and leaves it so. The page
    // is then handed out once, not twice, as the two requests below show.
    H_DISPLAY_vFreeDisplayBuffer(got[2]);
    EXPECT_EQ(states(), (std::vector{HELD, HELD, IDLE, HELD}));
    EXPECT_EQ(H_DISPLAY_pu32GetDisplayBuffer(), got[2]);
    EXPECT_EQ(H_DISPLAY_pu32GetDisplayBuffer(), nullptr);
}

TEST_F(FrameBuffer, PresentingPansToThePageAndIdlesThePreviousOne)
{
    // Takes all four pages, so that every state change below comes from a return or a flip.
    for (int i = 0; i < 4; ++i)
        H_DISPLAY_pu32GetDisplayBuffer();
    const FBFILE_HEADER before = fileHeader();

    H_DISPLAY_vFreeDisplayBuffer(page(3));
    DD_LCD_vDisplayScreen(page(3)); // an idle page may be shown too
    FBFILE_HEADER h = fileHeader();
    EXPECT_EQ(h.u32YOffset, 1800u);
    EXPECT_EQ(h.u32PageOnDisplay, 3u);
    EXPECT_EQ(h.u32PanCount, before.u32PanCount + 1);
    EXPECT_EQ(h.u32VsyncCount, before.u32VsyncCount + 1);
    EXPECT_EQ(states(), (std::vector{HELD, HELD, HELD, ON}));
    EXPECT_EQ(DD_LCD_pu32GetFrameBufferPointer(), page(3));

    DD_LCD_vDisplayScreen(page(1));
    // The flip moves page 1 from HELD to ON and page 3 from ON to IDLE; the pages still held by
    // drawers are untouched.
    EXPECT_EQ(states(), (std::vector{HELD, ON, HELD, IDLE}));
    EXPECT_EQ(fileHeader().u32YOffset, 600u);

    // The page already on display: no flip.
    const U32 pans = fileHeader().u32PanCount;
    DD_LCD_vDisplayScreen(page(1));
    EXPECT_EQ(fileHeader().u32PanCount, pans);
    EXPECT_EQ(states(), (std::vector{HELD, ON, HELD, IDLE}));

    // With one page on display and three held, no frame can be composed.
    EXPECT_EQ(H_DISPLAY_pu32GetDisplayBuffer(), page(3));
    EXPECT_EQ(H_DISPLAY_pu32GetDisplayBuffer(), nullptr);
}

TEST_F(FrameBuffer, AScreenOfItsOwnIsCopiedOntoTheVisiblePageWithoutAFlip)
{
    // 240000 words of 32 bits hold the 480000 RGB565 pixels of one screen, two to a word. The
    // vector lies outside the device's pages, so it can be shown only by copying.
    std::vector<U32> own(240000);
    paintPattern(own.data(), 5);

    DD_LCD_vDisplayScreen(own.data()); // nothing on display yet: nowhere to copy
    EXPECT_EQ(countOther(page(0), 0), 0u);

    U32* p = H_DISPLAY_pu32GetDisplayBuffer();
    DD_LCD_vDisplayScreen(p);
    const U32 pans = fileHeader().u32PanCount;
    DD_LCD_vDisplayScreen(own.data());
    EXPECT_EQ(memcmp(p, own.data(), 960000), 0);
    EXPECT_EQ(fileHeader().u32PanCount, pans);
    EXPECT_EQ(states(), (std::vector{ON, IDLE, IDLE, IDLE}));
}

TEST_F(FrameBuffer, PagesAreTheDeviceFileThatOthersRead)
{
    U32* p = H_DISPLAY_pu32GetDisplayBuffer();
    paintPattern(p, 9);
    DD_LCD_vDisplayScreen(p);
    const std::string file = vt::readFile(fb0Path());
    ASSERT_EQ(file.size(), FBFILE_FILE_BYTES);
    // Page 0 begins at offset 0 of the file, so its pixels can be compared from the first byte.
    EXPECT_EQ(memcmp(file.data(), p, 960000), 0);
}

TEST_F(FrameBuffer, ClearBlackensThePagesNobodyDrawsInAndShowsPageZero)
{
    // Each page gets a pattern seeded with its own number, so a page that was wrongly cleared or
    // overwritten can be told from its neighbours.
    for (int i = 0; i < 4; ++i)
        paintPattern(H_DISPLAY_pu32GetDisplayBuffer(), (U16)i);
    DD_LCD_vDisplayScreen(page(2));
    H_DISPLAY_vFreeDisplayBuffer(page(0));

    // Pages 1 and 3 are held: a drawer may be composing in them right now.
    H_DISPLAY_vPowerDown();
    for (int i : {0, 2})
        EXPECT_EQ(countOther(page(i), 0x0000), 0u) << "page " << i;
    for (int i : {1, 3})
        EXPECT_EQ(pixels(page(i))[479999], patternAt(479999, (U16)i)) << "page " << i;
    // Page 0 was idle, so the clear could blacken it and flip to it; page 2, shown until then, was
    // blackened too and became idle.
    EXPECT_EQ(states(), (std::vector{ON, HELD, IDLE, HELD}));
    EXPECT_EQ(fileHeader().u32YOffset, 0u);

    // With page 0 held, the page on display turns black where it is.
    paint(page(0), 0x4321);
    H_DISPLAY_vFreeDisplayBuffer(page(1));
    DD_LCD_vDisplayScreen(page(1));
    // Pages 0 and 2 are both idle here, and the test needs page 0 itself to be held, hence the
    // fatal check on which one comes back.
    ASSERT_EQ(H_DISPLAY_pu32GetDisplayBuffer(), page(0));
    DD_LCD_vCLS();
    EXPECT_EQ(countOther(page(1), 0x0000), 0u);
    EXPECT_EQ(countOther(page(0), 0x4321), 0u);
    EXPECT_EQ(states(), (std::vector{HELD, ON, IDLE, HELD}));
    H_DISPLAY_vFreeDisplayBuffer(page(0));
    DD_LCD_vDisplayScreen(page(0));

    // Page 0 already on display just turns black.
    paint(page(0), 0x1234);
    const U32 pans = fileHeader().u32PanCount;
    DD_LCD_vCLS();
    EXPECT_EQ(countOther(page(0), 0x0000), 0u);
    EXPECT_EQ(fileHeader().u32PanCount, pans);
}

TEST_F(FrameBuffer, ClearAndCaptureDoNothingBeforeTheFirstFrame)
{
    paint(page(1), 0x1234);
    DD_LCD_vCLS();
    EXPECT_EQ(countOther(page(1), 0x1234), 0u);
    EXPECT_EQ(DD_LCD_pu32GetFrameBufferPointer(), nullptr);

    std::vector<U32> capture(240000, 0x55555555);
    DD_LCD_vScreenDump(capture.data());
    EXPECT_EQ(countOther(capture.data(), 0x5555), 0u);
}

TEST_F(FrameBuffer, CaptureKeepsTheKeyPixelsOfTheDump)
{
    // The 3D dump reads page 0 of the device; the page on display is page 1.
    U32* p0 = H_DISPLAY_pu32GetDisplayBuffer();
    U32* p1 = H_DISPLAY_pu32GetDisplayBuffer();
    paintPattern(p0, 100);
    paintPattern(p1, 200);
    // The first and last pixels, both sides of the first line break (799 and 800) and the middle
    // of the screen, to catch a copy that slips at an edge.
    const size_t keyAt[] = {0, 1, 799, 800, 240000, 479999};
    for (size_t i : keyAt)
        pixels(p1)[i] = DD_LCD_COLOR_KEY;
    // One below the key value 0x8401 set at bring-up: a near miss must be kept as an ordinary
    // pixel of the page.
    pixels(p1)[12] = 0x8400;
    DD_LCD_vDisplayScreen(p1);

    std::vector<U32> capture(240000, 0);
    H_DISPLAY_vScreenDump(reinterpret_cast<SCREEN_BUFFER*>(capture.data()));
    size_t fromDump = 0;
    for (size_t i = 0; i < DD_LCD_SCREEN_PIXELS; ++i) {
        const U16 got = pixels(capture.data())[i];
        if (pixels(p1)[i] == DD_LCD_COLOR_KEY) {
            EXPECT_EQ(got, patternAt(i, 100)) << i;
            ++fromDump;
        } else if (got != pixels(p1)[i]) {
            ADD_FAILURE() << "pixel " << i << " is " << got << ", the page has " << pixels(p1)[i];
            break;
        }
    }
    // Also shows that the pattern itself holds no key pixel, which would have raised the count
    // above the six placed here.
    EXPECT_EQ(fromDump, std::size(keyAt));
}

// The pan and the vertical-sync wait of a flip: interrupted requests are
// issued again; other failures are logged and the page counts as shown.
TEST_F(FrameBuffer, FlipRetriesInterruptedRequestsAndSurvivesFailingOnes)
{
    U32* p = H_DISPLAY_pu32GetDisplayBuffer();
    FBFILE_HEADER before = fileHeader();
    // Three interruptions before the pan and two before the wait, yet each counter rises by one:
    // the failed attempts are not counted and the retry stops at the first success.
    FBDEV_vFailRequests(FBIOPAN_DISPLAY, 3, EINTR);
    FBDEV_vFailRequests(FBIO_WAITFORVSYNC, 2, EINTR);
    DD_LCD_vDisplayScreen(p);
    FBFILE_HEADER h = fileHeader();
    EXPECT_EQ(h.u32PanCount, before.u32PanCount + 1);
    EXPECT_EQ(h.u32VsyncCount, before.u32VsyncCount + 1);

    U32* q = H_DISPLAY_pu32GetDisplayBuffer();
    before = h;
    FBDEV_vFailRequests(FBIOPAN_DISPLAY, 1, EIO);
    FBDEV_vFailRequests(FBIO_WAITFORVSYNC, 1, EIO);
    DD_LCD_vDisplayScreen(q);
    h = fileHeader();
    EXPECT_EQ(h.u32PanCount, before.u32PanCount);
    EXPECT_EQ(h.u32VsyncCount, before.u32VsyncCount);
    EXPECT_EQ(h.u32YOffset, 0u) << "the display did not move";
    // The page table moves on although the pan failed: page 1 is ON and page 0 idle, while the
    // device still scans out page 0.
    EXPECT_EQ(states(), (std::vector{IDLE, ON, IDLE, IDLE}));
}

TEST_F(FrameBuffer, FlipsKeepThePaceOfTheVerticalSync)
{
    FBDEV_vSetVsyncRate(60);
    // Two pages in turn, because showing the page already on display makes no flip and would not
    // wait for a sync.
    U32* p[2] = {H_DISPLAY_pu32GetDisplayBuffer(), H_DISPLAY_pu32GetDisplayBuffer()};
    const U32 syncs = fileHeader().u32VsyncCount;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i)
        DD_LCD_vDisplayScreen(p[i % 2]);
    // Three flips end on three different ticks, at least two periods apart.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(33333));
    EXPECT_EQ(fileHeader().u32VsyncCount, syncs + 3);
}

TEST_F(FrameBuffer, OnlyTheFixedGeometryCanBeSet)
{
    const struct fb_var_screeninfo before = g_lcdSurface.varInfo;
    // Formats the surface does not know end at once, before any request.
    FBDEV_vFailRequests(FBIOPUT_VSCREENINFO, 1, EIO);
    EXPECT_EQ(omapfb_setformat(&g_lcdSurface, 800, 600, OSAL_VIDEO_BGR24), -1);
    EXPECT_EQ(omapfb_setformat(&g_lcdSurface, 800, 600, OSAL_VIDEO_YUYV), -1);
    EXPECT_EQ(memcmp(&before, &g_lcdSurface.varInfo, sizeof before), 0);
    // A count of 0 takes back the armed failure; left in place, it could hit the valid request
    // below, which has to return 0.
    FBDEV_vFailRequests(FBIOPUT_VSCREENINFO, 0, 0);

    EXPECT_EQ(omapfb_setformat(&g_lcdSurface, 800, 600, OSAL_VIDEO_ARGB32), -1);
    EXPECT_EQ(omapfb_setformat(&g_lcdSurface, 640, 480, OSAL_VIDEO_RGB565), -1);
    EXPECT_EQ(omapfb_setformat(&g_lcdSurface, 800, 600, OSAL_VIDEO_RGB565), 0);
    EXPECT_EQ(g_lcdSurface.s.displaySize, 960000);
    // Four pages of 600 lines stacked in one virtual screen: 4 * 600 = 2400.
    EXPECT_EQ(g_lcdSurface.varInfo.yres_virtual, 2400u);
}

TEST_F(FrameBuffer, FillShowsTheNextPageInRotationAndLeavesThePageTableAlone)
{
    // The fill word carries two RGB565 pixels, so both halves hold the same colour. Fills go from
    // page 0 to page 1 on their own rotation, and every page stays idle in the table.
    omapfb_fillrgb(&g_lcdSurface, 0x12341234);
    EXPECT_EQ(countOther(page(0), 0x1234), 0u);
    EXPECT_EQ(fileHeader().u32YOffset, 0u);
    omapfb_fillrgb(&g_lcdSurface, 0xF800F800);
    EXPECT_EQ(countOther(page(1), 0xF800), 0u);
    EXPECT_EQ(fileHeader().u32YOffset, 600u);
    EXPECT_EQ(states(), (std::vector{IDLE, IDLE, IDLE, IDLE}));

    // A pan keeps the page: its y offset is not applied.
    omapfb_pan(&g_lcdSurface, 0, 1800);
    EXPECT_EQ(fileHeader().u32YOffset, 600u);
}

// Leaves the bring-up to each test, so that the device file can be prepared first or the display
// opened twice.
class NoFrameBuffer : public Display {};

TEST_F(NoFrameBuffer, AFileThatIsNoDeviceIsLeftAloneAndTheUnitRunsWithoutAPicture)
{
    ASSERT_TRUE(vt::writeFile(fb0Path(), "not a frame buffer"));
    H_DISPLAY_vInitScreen(0);
    EXPECT_EQ(frame_buffer_fd, 0);
    // With the device refused, the four entries stay at status 0 and no page can be handed out.
    EXPECT_EQ(states(), (std::vector<DISPLAY_BUFFER_STATUS>(4, (DISPLAY_BUFFER_STATUS)0)));
    EXPECT_EQ(H_DISPLAY_pu32GetDisplayBuffer(), nullptr);

    std::vector<U32> screen(240000, 0x12341234);
    DD_LCD_vDisplayScreen(screen.data());
    H_DISPLAY_vPowerDown();
    DD_LCD_vScreenDump(screen.data());
    // Neither the clear nor the capture wrote to the caller's buffer: a capture without a device
    // leaves it as it was.
    EXPECT_EQ(countOther(screen.data(), 0x1234), 0u);
    EXPECT_EQ(vt::readFile(fb0Path()), "not a frame buffer");
}

TEST_F(NoFrameBuffer, AnExistingDeviceKeepsItsPicture)
{
    H_DISPLAY_vInitScreen(0);
    for (int i = 0; i < 3; ++i)
        H_DISPLAY_pu32GetDisplayBuffer();
    paintPattern(page(2), 3);
    DD_LCD_vDisplayScreen(page(2));
    DD_LCD_vClose();

    // The unit starts again: the display shows what it showed until the first frame.
    H_DISPLAY_vInitScreen(0);
    EXPECT_EQ(fileHeader().u32YOffset, 0u) << "the open resets the scan-out to page 0";
    // The first and last pixels of page 2 stand for the whole page: opening the existing file
    // again must not clear it, even though the scan-out has moved to page 0.
    for (size_t i : {(size_t)0, (size_t)479999})
        EXPECT_EQ(pixels(page(2))[i], patternAt(i, 3));
}

} // namespace
