// Sonar view changes: a new view is laid out once, keys and cursor are
// re-evaluated on every "CVEW", the zoom keys stay with a zoom window that
// holds them, the cursor panes, and the heights the info strip leaves.
#include "sonar/tests/history_world.h"

namespace history_test {
namespace {

using namespace t_n_history;

// Both zoom keys go into one mask because the checks below look for them together, in a single
// mail.
constexpr U32 KEYS_ZOOM_MASK = KEY_ZOOM_IN | KEY_ZOOM_OUT;

void noStrip(LAYER_ID view) { strip(view, false); }

// The held marks are cleared first and the queued mails read afterwards, with the result dropped,
// so a later keyMails() reports what the test itself caused. Otherwise a registration from an
// earlier step could satisfy a check by accident.
void resetKeys()
{
    for (HISTORY_KEYS_HELD e : {KEYS_HELD_ZOOM, KEYS_HELD_CURSOR, KEYS_HELD_FV_ZOOM, KEYS_HELD_KV_ZOOM})
        vSetKeysHeld(e, FALSE);
    keyMails();
}

TEST(HistoryViewCheck, TheSameViewAgainKeepsTheLayoutButRedoesKeysAndCursor)
{
    worldWithWindows();
    keyboardStandIn();
    resetKeys();
    noStrip(49);
    setS32("CVEW", 49);
    // The layout has to fetch this limit by itself: window 0 must end up with 2.0 as its upper
    // metres.
    setFloat("SSUD", 2.0f);
    vHandleViewChange(49);
    EXPECT_EQ(s_tHistory.CurrentView, 49);
    EXPECT_EQ(s_tHistory.SonarViewInfo.Window[0].u32HistoryHeight, 600u);
    EXPECT_FLOAT_EQ(s_tHistory.SonarViewInfo.Window[0].fUpperDisplayedMetres, 2.0f);
    EXPECT_TRUE(s_tHistory.bRtsWindowUpdateable.load());
    EXPECT_TRUE(has(keyMails(), CMD_ID_REGISTER_FOR_KEYS, KEY_CURSOR));

    // Marks that a new layout would undo.
    s_tHistory.SonarViewInfo.Window[0].u32HistoryHeight = 123;
    s_tHistory.SonarViewInfo.Window[0].bTriggerTotalScreenUpdate = FALSE;
    // The mark is cleared so that the second call has a registration to make again; the new mail
    // then shows that the keys were re-evaluated.
    vSetKeysHeld(KEYS_HELD_CURSOR, FALSE);
    // The cursor is seeded as active in both places, the flag here and "ICAC" below, so finding
    // both cleared proves that the call did it.
    s_tHistory.bCursorActive = TRUE;
    setU32("ICAC", TRUE);
    vHandleViewChange(49);
    // A layout of view 49 without the strip writes 600 here, as the first call did, so the
    // surviving 123 shows that no layout ran.
    EXPECT_EQ(s_tHistory.SonarViewInfo.Window[0].u32HistoryHeight, 123u);
    EXPECT_FALSE(s_tHistory.SonarViewInfo.Window[0].bTriggerTotalScreenUpdate);
    EXPECT_TRUE(has(keyMails(), CMD_ID_REGISTER_FOR_KEYS, KEY_CURSOR));
    EXPECT_FALSE(s_tHistory.bCursorActive.load());
    EXPECT_EQ(u32("ICAC"), (U32)FALSE);
}

TEST(HistoryViewCheck, ANewViewIsLaidOutAndEveryWindowRedrawn)
{
    worldWithWindows();
    noStrip(41);
    setS32("CVEW", 41);
    setFloat("SSUD", 0.0f);
    L_MUTEX_LockWait(RES_S_INFO);
    // The stored view must differ from 41, or the call below would have no change to act on.
    s_tHistory.CurrentView = 49;
    s_tHistory.SonarViewInfo.unitsDepth = U_METRES;
    s_tHistory.SonarViewInfo.Window[0].fLowerDisplayedMetres = 10.0f;
    // View 41 puts beams in windows 0 and 1, but the redraw is expected of the beamless windows
    // too, so the flag is cleared in the whole array.
    for (SONAR_WINDOW& w : s_tHistory.SonarViewInfo.Window)
        w.bTriggerTotalScreenUpdate = FALSE;
    L_MUTEX_Unlock(RES_S_INFO);
    vVerifyAndUpdateWindowSettings(41);
    EXPECT_EQ(s_tHistory.CurrentView, 41);
    EXPECT_EQ(s_tHistory.SonarViewInfo.Window[1].Beam, 5);
    // The twin takes window 0's range.
    EXPECT_EQ(s_tHistory.SonarViewInfo.Window[1].u32LowerDigits, 10u);
    EXPECT_EQ(s_tHistory.SonarViewInfo.Window[1].u32LowerSample, s_tHistory.SonarViewInfo.Window[0].u32LowerSample);
    for (const SONAR_WINDOW& w : s_tHistory.SonarViewInfo.Window)
        EXPECT_TRUE(w.bTriggerTotalScreenUpdate);
    EXPECT_TRUE(s_tHistory.bForceResample.load());
}

TEST(HistoryKeys, TheZoomViewLeavesTheZoomKeysWithAZoomWindowThatHoldsThem)
{
    worldWithWindows();
    keyboardStandIn();
    resetKeys();
    setS32("CVEW", 50);
    vSetKeysHeld(KEYS_HELD_KV_ZOOM, TRUE);
    vCheckKeyRegistration(50, SPLIT_FULL_WINDOW);
    std::vector<KeyMail> mails = keyMails();
    EXPECT_FALSE(has(mails, CMD_ID_REGISTER_FOR_KEYS, KEYS_ZOOM_MASK));
    // The mark is set although no zoom mail went out: the zoom view counts as a holder while the
    // registration stays where it was.
    EXPECT_TRUE(bKeysHeld(KEYS_HELD_ZOOM));
    setS32("CVEW", 49);
    vCheckKeyRegistration(49, SPLIT_FULL_WINDOW);
    mails = keyMails();
    // Leaving the zoom view drops its own mark but must not unregister the keys, since the zoom
    // window still holds them and would go deaf.
    EXPECT_FALSE(has(mails, CMD_ID_UNREGISTER_FOR_KEYS, KEYS_ZOOM_MASK));
    EXPECT_FALSE(bKeysHeld(KEYS_HELD_ZOOM));

    // Without a zoom window holding them the zoom view takes and frees them.
    vSetKeysHeld(KEYS_HELD_KV_ZOOM, FALSE);
    // "CVEW" still reads 49 here, so the registration expected next follows the view passed as the
    // argument.
    vCheckKeyRegistration(50, SPLIT_FULL_WINDOW);
    EXPECT_TRUE(has(keyMails(), CMD_ID_REGISTER_FOR_KEYS, KEYS_ZOOM_MASK));
    vCheckKeyRegistration(49, SPLIT_FULL_WINDOW);
    EXPECT_TRUE(has(keyMails(), CMD_ID_UNREGISTER_FOR_KEYS, KEYS_ZOOM_MASK));
}

TEST(HistoryKeys, A360ViewTakesTheZoomAndInfoKeys)
{
    worldWithWindows();
    keyboardStandIn();
    resetKeys();
    setS32("CVEW", 56);
    vCheckKeyRegistration(56, SPLIT_FULL_WINDOW);
    // The mails are read once into a vector because two checks need the same batch.
    const std::vector<KeyMail> mails = keyMails();
    EXPECT_TRUE(has(mails, CMD_ID_REGISTER_FOR_KEYS, KEYS_ZOOM_MASK | KEY_INFO));
    EXPECT_TRUE(has(mails, CMD_ID_REGISTER_FOR_KEYS, KEY_CURSOR));
    EXPECT_TRUE(bKeysHeld(KEYS_HELD_ZOOM));
    // View 23 has no sonar windows, so the keys taken for view 56 have to be given back.
    setS32("CVEW", 23);
    vCheckKeyRegistration(23, SPLIT_FULL_WINDOW);
    const std::vector<KeyMail> after = keyMails();
    EXPECT_TRUE(has(after, CMD_ID_UNREGISTER_FOR_KEYS, KEY_INFO));
    EXPECT_TRUE(has(after, CMD_ID_UNREGISTER_FOR_KEYS, KEY_CURSOR));
}

TEST(HistoryKeys, CursorPanes)
{
    world();
    // This value matters to view 47: with 5 its full pane takes the cursor, with 3 further down it
    // does not.
    setU32("YST3", 5);
    const struct {
        LAYER_ID view;
        SPLIT_WINDOW_TYPE pane;
        bool cursor;
    } cases[] = {
        {39, SPLIT_FULL_WINDOW, true},  {42, SPLIT_RIGHT_WINDOW, true}, {47, SPLIT_FULL_WINDOW, true},
        {52, SPLIT_LEFT_WINDOW, true},  {52, SPLIT_RIGHT_WINDOW, true}, {52, SPLIT_FULL_WINDOW, false},
        {33, SPLIT_LEFT_WINDOW, true},  {35, SPLIT_RIGHT_WINDOW, false}, {60, SPLIT_LEFT_WINDOW, true},
        {58, SPLIT_RIGHT_WINDOW, true}, {58, SPLIT_LEFT_WINDOW, false}, {46, SPLIT_FULL_WINDOW, false},
        {53, SPLIT_FULL_WINDOW, false}, {23, SPLIT_LEFT_WINDOW, false},
    };
    // The result is compared with FALSE first, so that a true value other than 1 still matches the
    // table.
    for (const auto& c : cases)
        EXPECT_EQ(T_N_HISTORY_bIsMyCursorView(c.view, c.pane) != FALSE, c.cursor) << c.view << "/" << c.pane;
    setU32("YST3", 3);
    EXPECT_FALSE(T_N_HISTORY_bIsMyCursorView(47, SPLIT_FULL_WINDOW));
    // The current view and pane.
    setS32("CVEW", 58);
    setS32("CVAS", SPLIT_RIGHT_WINDOW);
    // The unknown view and pane stand for the current ones. In the table view 58 has the cursor in
    // its right pane but not in its left, so a true result needs both "CVEW" and "CVAS" to be
    // read.
    EXPECT_TRUE(T_N_HISTORY_bIsMyCursorView(UNKNOWN_VIEW, UNKNOWN_SPLIT));
}

// ---- Heights left by the info strip ----

void clearTriggers()
{
    for (SONAR_WINDOW& w : s_tHistory.SonarViewInfo.Window)
        w.bTriggerTotalScreenUpdate = FALSE;
}

TEST(HistoryHeights, TheStripOver41Shortens2DAndKeelviewTo495Rows)
{
    worldWithWindows();
    // The windows start at the full 600 rows, so a strip of 105 must leave 600 - 105 = 495.
    for (SONAR_WINDOW& w : s_tHistory.SonarViewInfo.Window)
        w.u32HistoryHeight = 600;
    clearTriggers();
    T_N_HISTORY_vReVerifyAndUpdateActiveSonarWindowSettings(41, SPLIT_LEFT_WINDOW, 105);
    EXPECT_EQ(s_tHistory.SonarViewInfo.Window[0].u32HistoryHeight, 495u);
    EXPECT_EQ(s_tHistory.SonarViewInfo.Window[1].u32HistoryHeight, 495u);
    // Window 4 carries no beam in view 41, yet a changed height asks for its redraw as well.
    EXPECT_TRUE(s_tHistory.SonarViewInfo.Window[4].bTriggerTotalScreenUpdate);
    // The same strip again changes nothing and redraws nothing.
    clearTriggers();
    T_N_HISTORY_vReVerifyAndUpdateActiveSonarWindowSettings(41, SPLIT_LEFT_WINDOW, 105);
    EXPECT_FALSE(s_tHistory.SonarViewInfo.Window[0].bTriggerTotalScreenUpdate);
}

TEST(HistoryHeights, EachViewFitsItsOwnWindows)
{
    worldWithWindows();
    // In the horizontal quad layout a 105-row strip leaves 495 rows, half of which is 247; window
    // 0 gets one row less, 246, and the lower two get three less, 244. In the vertical layout
    // windows 1 and 2 scroll sideways, so their column length does not depend on the strip and
    // stays at 600 here. The first row shows that a strip of 0 still fits the slanted panes to
    // 334.
    const struct {
        LAYER_ID view;
        SPLIT_WINDOW_TYPE pane;
        QUAD_LAYOUT quad;
        U32 y;
        U32 heights[SONAR_WINDOWS]; // 600: untouched
    } cases[] = {
        {46, SPLIT_FULL_WINDOW, QUAD_LAYOUT_3_PANE_SLANTED, 0, {334, 334, 334, 600, 600}},
        {46, SPLIT_FULL_WINDOW, QUAD_LAYOUT_3_PANE_SLANTED, 105, {229, 229, 229, 600, 600}},
        {46, SPLIT_FULL_WINDOW, QUAD_LAYOUT_HORIZONTAL, 105, {246, 244, 244, 600, 600}},
        {46, SPLIT_FULL_WINDOW, QUAD_LAYOUT_VERTICAL, 105, {246, 600, 600, 600, 600}},
        {42, SPLIT_LEFT_WINDOW, QUAD_LAYOUT_HORIZONTAL, 105, {247, 600, 600, 247, 600}},
        {42, SPLIT_RIGHT_WINDOW, QUAD_LAYOUT_HORIZONTAL, 105, {600, 600, 600, 600, 600}},
        {52, SPLIT_RIGHT_WINDOW, QUAD_LAYOUT_HORIZONTAL, 105, {600, 600, 600, 600, 600}},
        {52, SPLIT_LEFT_WINDOW, QUAD_LAYOUT_HORIZONTAL, 105, {495, 600, 600, 600, 600}},
        {49, SPLIT_FULL_WINDOW, QUAD_LAYOUT_HORIZONTAL, 105, {495, 600, 600, 600, 600}},
        {47, SPLIT_FULL_WINDOW, QUAD_LAYOUT_HORIZONTAL, 105, {600, 600, 600, 600, 600}},
    };
    for (const auto& c : cases) {
        // The heights are put back before each case, since a value left by the previous row could
        // pass for one the call had set.
        for (SONAR_WINDOW& w : s_tHistory.SonarViewInfo.Window)
            w.u32HistoryHeight = 600;
        s_tHistory.SonarViewInfo.eQuadLayout = c.quad;
        T_N_HISTORY_vReVerifyAndUpdateActiveSonarWindowSettings(c.view, c.pane, c.y);
        for (U32 i = 0; i < SONAR_WINDOWS; ++i)
            EXPECT_EQ(s_tHistory.SonarViewInfo.Window[i].u32HistoryHeight, c.heights[i])
                << "view " << c.view << " pane " << c.pane << " window " << i;
    }
}

} // namespace
} // namespace history_test
