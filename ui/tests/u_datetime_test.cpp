// The date and time form worked key by key as its host task hands it the
// key mails of mailbox 62: its rows and fields, their wrapping, the
// confirmation, the clock set through the unit root's command runner, and
// the picture of the form with its confirmation.
#include "ui/u_datetime.h"

#include "ui/tests/draw_fixture.h"

#include "graphics/g_bmp.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "store/h_database.h"
#include "testing/t_root.h"
#include "ui/t_menu.h"
#include "ui/u_menu_client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Works the date and time form by passing key messages straight to its handler and checking what
// comes out: clicks, form state, mails and the clock command. SetUp() names this test's mailboxes
// as those of the view, keyboard and menu tasks, so drain() can collect what the form sends them.
// A test opens the form with U_DATETIME_vDateTimeSetup() before pressing keys; key() returns the
// clicks and form() a copy of the state. The form belongs to its module and not to the fixture, so
// opening it again is what gives each test zeroed fields.
constexpr MBOX VIEW_MBOX = 5;
constexpr MBOX KEYBOARD_MBOX = 10;
constexpr MBOX MENU_MBOX = 15;

// The two click semaphores as one value, so a step can be compared with GOOD, BAD or NONE. NONE is
// an answer in its own right: the form gives no click when a key closes it unchanged or comes
// after it has closed.
struct Clicks {
    bool good;
    bool bad;
    bool operator==(const Clicks&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Clicks& c)
{
    return os << (c.good ? "good" : "") << (c.bad ? "bad" : "") << (!c.good && !c.bad ? "none" : "");
}
constexpr Clicks GOOD = {true, false};
constexpr Clicks BAD = {false, true};
constexpr Clicks NONE = {false, false};

class DateTimeForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The root is shared by the whole process, so commands logged by an earlier test would
        // otherwise still be in the file.
        unlink(root_.at("/tmp/commands.log").c_str());
        // The clock command is written in UTC (date -u). With the zone fixed to UTC the digits
        // keyed in are the digits in the command, whatever the host's zone; tzset() makes the C
        // library take up the change.
        setenv("TZ", "UTC", 1);
        tzset();
        dtest::prepareWorld();
        publish("TVUE", VIEW_MBOX);
        publish("TKBD", KEYBOARD_MBOX);
        publish("TMNU", MENU_MBOX);
        // Mails left over from earlier tests or from the set-up would spoil the counts the tests
        // check.
        drain();
    }

    static void publish(const char* key, MBOX mbox)
    {
        // The first character goes into the lowest byte, so "TKBD" becomes 0x44424B54. The key
        // must have four characters, and the U8 casts keep a negative char from spreading its sign
        // into the upper bytes.
        const FOURCHARID fcid = (U32)(U8)key[0] | (U32)(U8)key[1] << 8 | (U32)(U8)key[2] << 16 | (U32)(U8)key[3] << 24;
        // Afresh: another test may have written it with a stronger priority.
        H_DATABASE_vDeleteEntry(fcid);
        H_DATABASE_bUpdateEverythingU32(fcid, (U32)mbox, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
    }

    // The mails sent to the view, keyboard and menu tasks since the last
    // call, in order.
    struct Mail {
        MBOX mbox;
        CMD_ID cmd;
        // What a to d and p hold depends on cmd, as drain() fills them; fields a command does not
        // use stay zero.
        S32 a = 0, b = 0, c = 0, d = 0;
        const void* p = nullptr;
    };
    // The mailboxes are emptied one after the other, view, keyboard, menu, so the result is in
    // sending order only within one mailbox. A test can therefore expect the layer mail first and
    // the key registrations after it.
    static std::vector<Mail> drain()
    {
        std::vector<Mail> out;
        for (MBOX mbox : {VIEW_MBOX, KEYBOARD_MBOX, MENU_MBOX}) {
            while (MSGHEADER* h = L_MBOX_Receive(mbox)) {
                Mail m{mbox, reinterpret_cast<GENERIC_MESSAGE*>(h)->Cmd};
                if (m.cmd == CMD_ID_REGISTER_LAYER) {
                    auto* r = reinterpret_cast<MSG_REGISTER_LAYER*>(h);
                    m.a = r->layer, m.b = r->where_used, m.c = r->bDisplay, m.d = (S32)r->fcidDisplayFlag;
                    m.p = reinterpret_cast<const void*>(r->pDrawFunction);
                } else if (m.cmd == CMD_ID_UNREGISTER_LAYER) {
                    m.a = reinterpret_cast<MSG_UNREGISTER_LAYER*>(h)->layer;
                } else if (m.cmd == CMD_ID_REGISTER_FOR_KEYS) {
                    auto* r = reinterpret_cast<MSG_REGISTER_FOR_KEYS*>(h);
                    // Several small fields are packed into one decimal number: d is state times
                    // 100, plus 10 for repeat and 1 for accelerate. KEY_DOWN * 100 + 11 thus means
                    // key down with both switched on.
                    m.a = (S32)r->keys, m.b = r->mailbox, m.c = r->cursor_mode * 100 + r->usage,
                    m.d = r->state * 100 + r->repeat * 10 + r->accelerate;
                } else if (m.cmd == CMD_ID_UNREGISTER_FOR_KEYS) {
                    auto* r = reinterpret_cast<MSG_UNREGISTER_FOR_KEYS*>(h);
                    m.a = (S32)r->keys, m.b = r->mailbox;
                } else if (m.cmd == CMD_ID_REGISTER_MENU_ITEM) {
                    auto* r = reinterpret_cast<MSG_ADD_MENU_ITEM*>(h);
                    m.a = r->descriptor.control, m.b = r->descriptor.menuUserLevel;
                    m.p = r->pTabName;
                    m.c = r->descriptor.pMenuName != nullptr && std::string((*r->descriptor.pMenuName)[0]) == "Enter Time and Date";
                }
                out.push_back(m);
                // The mail is given back only after its fields have been copied. The pointers kept
                // in p are compared and never followed.
                H_MEMORY_vDumpMail(h);
            }
        }
        return out;
    }

    static Clicks key(U32 mask, CURSOR_POSITION cursor = CURSOR_UP)
    {
        // A click left from the previous key would be credited to this one, so both semaphores are
        // emptied before the handler runs.
        L_SEMA_SetPending(SEMA_KEYCLICK_GOOD);
        L_SEMA_SetPending(SEMA_KEYCLICK_BAD);
        // The message lives on the stack because the handler is called directly; a mail sent
        // through the mailbox is allocated with H_MEMORY_pvMalloc() instead.
        MSG_KEY_CHANGE msg = {};
        msg.header.Cmd = CMD_ID_KEY_CHANGE;
        msg.key = mask;
        msg.state = KEY_DOWN;
        msg.count = 1;
        msg.cursor = cursor;
        U_DATETIME_bHandleKeys(&msg);
        // Braces evaluate from left to right, so the good click is waited for first. The handler
        // has already returned, and one tick is enough for each.
        return {L_SEMA_WaitTicks(SEMA_KEYCLICK_GOOD, 1) == 0, L_SEMA_WaitTicks(SEMA_KEYCLICK_BAD, 1) == 0};
    }
    static Clicks up() { return key(KEY_CURSOR, CURSOR_NORTH); }
    static Clicks down() { return key(KEY_CURSOR, CURSOR_SOUTH); }
    static Clicks right() { return key(KEY_CURSOR, CURSOR_EAST); }
    static Clicks left() { return key(KEY_CURSOR, CURSOR_WEST); }
    static Clicks exitKey() { return key(KEY_EXIT); }

    // Returned by value: a copy taken before a key does not follow the form, so it has to be
    // fetched again after each press.
    static DATE_TIME_FORM form() { return U_DATETIME_sGetForm(); }
    static DATE_TIME_MENU_STATE state() { return form().ctrl.eMenuState; }

    std::string commands() const { return vt::readFile(root_.at("/tmp/commands.log")); }

    // The unit reads its root once per process.
    const vt::TempRoot& root_ = vt::processRoot();
};

TEST_F(DateTimeForm, OpensAtTheTimeRowWithEveryFieldZeroAndTakesTheKeys)
{
    U_DATETIME_vDateTimeSetup();
    const DATE_TIME_FORM f = form();
    EXPECT_TRUE(f.bOpen);
    EXPECT_EQ(f.ctrl.eMenuState, EDIT_TIME);
    EXPECT_FALSE(f.ctrl.bConfirm);
    for (U32 v : {f.u32Hours, f.u32Minutes, f.u32Seconds, f.u32Month, f.u32Day, f.u32Year})
        EXPECT_EQ(v, 0u);

    const std::vector<Mail> mails = drain();
    ASSERT_EQ(mails.size(), 3u);
    EXPECT_EQ(mails[0].cmd, CMD_ID_REGISTER_LAYER);
    EXPECT_EQ(mails[0].a, DATETIME_MENU_LAYER);
    EXPECT_EQ(mails[0].b, USED_BY_ALL);
    EXPECT_EQ(mails[0].c, TRUE);
    EXPECT_EQ(mails[0].d, 0);
    EXPECT_EQ(mails[0].p, reinterpret_cast<const void*>(U_DATETIME_vDrawDateTimeMenu));
    // Every key but the cursor on key down; the cursor repeating.
    EXPECT_EQ(mails[1].a, 0xFFEF);
    EXPECT_EQ(mails[1].b, M_SYSTIME_EDIT);
    EXPECT_EQ(mails[1].c, NOT_CURSOR_KEY * 100 + REGISTER_DIALOG_BOX);
    EXPECT_EQ(mails[1].d, KEY_DOWN * 100);
    EXPECT_EQ(mails[2].a, 0x10);
    EXPECT_EQ(mails[2].c, CURSOR_4 * 100 + REGISTER_DIALOG_BOX);
    EXPECT_EQ(mails[2].d, KEY_DOWN * 100 + 11);
}

TEST_F(DateTimeForm, RowsAndFieldsFollowTheCursor)
{
    U_DATETIME_vDateTimeSetup();
    struct Step {
        Clicks (*press)();
        DATE_TIME_MENU_STATE after;
        Clicks clicks;
    } steps[] = {
        {up, EDIT_TIME, BAD},          {left, EDIT_TIME, BAD},        {right, EDIT_HOURS, GOOD},
        {right, EDIT_MINUTES, GOOD},   {right, EDIT_SECONDS, GOOD},   {right, EDIT_DATE, GOOD},
        {right, EDIT_MONTH, GOOD},     {left, EDIT_DATE, GOOD},       {right, EDIT_MONTH, GOOD},
        {right, EDIT_DAY, GOOD},       {right, EDIT_YEAR, GOOD},      {left, EDIT_DAY, GOOD},
        {right, EDIT_YEAR, GOOD},      {right, EDIT_SAVE, GOOD},      {down, EDIT_SAVE, BAD},
        {right, EDIT_SAVE, BAD},       {up, EDIT_DATE, GOOD},         {up, EDIT_TIME, GOOD},
        {down, EDIT_DATE, GOOD},       {down, EDIT_SAVE, GOOD},
    };
    int i = 0;
    for (const Step& s : steps) {
        EXPECT_EQ(s.press(), s.clicks) << "step " << i;
        EXPECT_EQ(state(), s.after) << "step " << i;
        ++i;
    }
    // Right on Save without a change keeps the form open.
    EXPECT_TRUE(form().bOpen);
    EXPECT_TRUE(key(KEY_CURSOR, CURSOR_NORTH_EAST).bad);
    EXPECT_TRUE(key(KEY_MENU).bad);
    EXPECT_EQ(state(), EDIT_SAVE);
}

TEST_F(DateTimeForm, FieldsWrapAtTheirLimits)
{
    U_DATETIME_vDateTimeSetup();
    right(); // hours
    EXPECT_EQ(down(), GOOD);
    EXPECT_EQ(form().u32Hours, 23u);
    up();
    EXPECT_EQ(form().u32Hours, 0u);
    right();
    down();
    EXPECT_EQ(form().u32Minutes, 59u);
    right();
    up();
    EXPECT_EQ(form().u32Seconds, 1u);
    right(); // date row
    right(); // month
    // Zero is only the starting value of the month. Down from it gives 12 and up from 12 gives 1,
    // so once changed the field stays within 1 to 12.
    down();
    EXPECT_EQ(form().u32Month, 12u); // from 0
    up();
    EXPECT_EQ(form().u32Month, 1u);
    down();
    EXPECT_EQ(form().u32Month, 12u);
    up();
    up();
    EXPECT_EQ(form().u32Month, 2u);
    right(); // day
    up();
    EXPECT_EQ(form().u32Day, 1u);
    // The month is 2 here and the day still wraps to 31: the day's limit does not depend on the
    // month.
    down();
    EXPECT_EQ(form().u32Day, 31u);
    up();
    EXPECT_EQ(form().u32Day, 1u);
    right(); // year
    // The year runs from 0 to 38 and, unlike month and day, comes back to 0.
    down();
    EXPECT_EQ(form().u32Year, 38u);
    up();
    EXPECT_EQ(form().u32Year, 0u);
    EXPECT_TRUE(form().ctrl.bDateTimeChanged);
}

TEST_F(DateTimeForm, ExitAfterAChangeAsksAndRightSetsTheClock)
{
    U_DATETIME_vDateTimeSetup();
    // 13:07:09 on 03/05/24.
    right();
    for (int i = 0; i < 13; ++i)
        up();
    right();
    for (int i = 0; i < 7; ++i)
        up();
    right();
    for (int i = 0; i < 9; ++i)
        up();
    // The first press leaves the seconds for the date row, the second enters the month.
    right();
    right();
    for (int i = 0; i < 3; ++i)
        up();
    right();
    for (int i = 0; i < 5; ++i)
        up();
    right();
    for (int i = 0; i < 24; ++i)
        up();
    // Takes away the mails of the opening, so that the later drain() holds only those of the
    // closing.
    drain();

    EXPECT_EQ(exitKey(), GOOD);
    EXPECT_TRUE(form().ctrl.bConfirm);
    EXPECT_TRUE(form().bOpen);
    EXPECT_EQ(commands(), "");
    EXPECT_EQ(right(), GOOD);
    // The year is written with 2000 added and the other fields with two digits. The whole log is
    // compared, so a second command would fail as well.
    EXPECT_EQ(commands(), "date -u -s 2024.03.05-13:07:09 > /dev/null\n");
    const DATE_TIME_FORM f = form();
    EXPECT_FALSE(f.bOpen);
    EXPECT_FALSE(f.ctrl.bConfirm);
    EXPECT_FALSE(f.ctrl.bDateTimeChanged);
    EXPECT_EQ(f.ctrl.eMenuState, EDIT_TIME);

    // Closed: the layer and both key registrations go.
    const std::vector<Mail> mails = drain();
    ASSERT_EQ(mails.size(), 3u);
    EXPECT_EQ(mails[0].cmd, CMD_ID_UNREGISTER_LAYER);
    EXPECT_EQ(mails[0].a, DATETIME_MENU_LAYER);
    EXPECT_EQ(mails[1].cmd, CMD_ID_UNREGISTER_FOR_KEYS);
    EXPECT_EQ(mails[1].a, 0xFFEF);
    EXPECT_EQ(mails[1].b, M_SYSTIME_EDIT);
    EXPECT_EQ(mails[2].a, 0x10);

    // A key after the close changes nothing.
    EXPECT_EQ(right(), NONE);
    EXPECT_EQ(exitKey(), NONE);
    EXPECT_TRUE(drain().empty());
}

TEST_F(DateTimeForm, LeftOnTheConfirmationDiscardsAndExitWithoutChangeCloses)
{
    U_DATETIME_vDateTimeSetup();
    right();
    up();
    EXPECT_EQ(exitKey(), GOOD);
    EXPECT_EQ(left(), GOOD);
    EXPECT_FALSE(form().bOpen);
    EXPECT_FALSE(form().ctrl.bDateTimeChanged);
    EXPECT_EQ(commands(), "");

    U_DATETIME_vDateTimeSetup();
    drain();
    // Nothing was changed, so Exit closes at once without asking and without a click. The three
    // closing mails are sent all the same.
    EXPECT_EQ(exitKey(), NONE);
    EXPECT_FALSE(form().bOpen);
    EXPECT_EQ(drain().size(), 3u);
}

TEST_F(DateTimeForm, NoDateIsSetWhileMonthOrDayIsZero)
{
    U_DATETIME_vDateTimeSetup();
    right();
    up(); // 01:00:00 on 00/00/00
    exitKey();
    // With month and day still 0 the confirmation is refused and stays up, so the user can still
    // discard with left.
    EXPECT_EQ(right(), BAD);
    EXPECT_TRUE(form().bOpen);
    EXPECT_TRUE(form().ctrl.bConfirm);
    EXPECT_EQ(commands(), "");
    // With a month and a day it goes through, 31 February carried on.
    left(); // discards
    U_DATETIME_vDateTimeSetup();
    down();
    right(); // month
    up();
    up();
    right(); // day
    down(); // 31
    right();
    right(); // Save
    // Right on Save sets the clock at once, with no confirmation between. Year 0 is 2000, a leap
    // year, so 31 February runs two days past the 29th and becomes 2 March.
    EXPECT_EQ(right(), GOOD);
    EXPECT_EQ(commands(), "date -u -s 2000.03.02-00:00:00 > /dev/null\n");
}

TEST_F(DateTimeForm, MailboxServingHandsKeyMailsToTheFormAndAcknowledges)
{
    U_DATETIME_vDateTimeSetup();
    auto* mail = static_cast<MSG_KEY_CHANGE*>(H_MEMORY_pvMalloc(sizeof(MSG_KEY_CHANGE)));
    memset(static_cast<void*>(mail), 0, sizeof *mail);
    mail->header.Cmd = CMD_ID_KEY_CHANGE;
    mail->key = KEY_CURSOR;
    mail->state = KEY_DOWN;
    mail->cursor = CURSOR_EAST;
    ASSERT_EQ(L_MBOX_Send(M_SYSTIME_EDIT, &mail->header.msghdr, 1, 0), 0);
    auto* other = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE)));
    other->Cmd = CMD_ID_RUN_SYSTEM;
    ASSERT_EQ(L_MBOX_Send(M_SYSTIME_EDIT, &other->msghdr, 3, 0), 0);
    U_DATETIME_vServeMailbox();
    // Only the key mail moved the form, from the time row to the hours. The run command was taken
    // from the mailbox too, without effect on the state.
    EXPECT_EQ(state(), EDIT_HOURS);
    EXPECT_EQ(L_MBOX_Receive(M_SYSTIME_EDIT), nullptr);
}

TEST_F(DateTimeForm, SetupActionOpensTheForm)
{
    U_DATETIME_vRegisterSetupAction(TRUE);
    const std::vector<Mail> mails = drain();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].cmd, CMD_ID_REGISTER_MENU_ITEM);
    EXPECT_EQ(mails[0].p, T_MENU_pSetupTabName);
    EXPECT_EQ(mails[0].a, M_ACTION);
    EXPECT_EQ(mails[0].c, 1);
    U_DATETIME_vRegisterSetupAction(FALSE);
    ASSERT_EQ(drain().size(), 1u);
}

TEST_F(DateTimeForm, PictureOfTheFormWithItsConfirmation)
{
    U_DATETIME_vDateTimeSetup();
    right();
    for (int i = 0; i < 9; ++i)
        up();
    right();
    down(); // 09:59:00
    right();
    right();
    right(); // month
    up();
    up(); // 02/00/00
    right();
    right();
    right(); // the Save row
    // The fields were changed, so Exit puts up the confirmation instead of closing, and the
    // picture shows it over the form.
    exitKey();
    gt::TestBitmap screen(800, 600);
    // The bitmap is filled first because the comparison covers the whole screen, including what
    // the form leaves undrawn.
    G_BMP_vSet(screen, dtest::BACKGROUND);
    U_DATETIME_vDrawDateTimeMenu(screen, nullptr);
    dtest::expectGolden(screen, "datetime_confirm");
}

} // namespace
