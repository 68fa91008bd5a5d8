// The test parameter record and its codec, the save through the NVRAM
// task, the passed-tests word and the test screen's drawing helpers.
#include "system/u_inlinetest.h"

#include "system/t_inlinetest_private.h"

#include "graphics/color.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "store/h_client.h"
#include "store/h_database.h"
#include "store/t_nvram.h"
#include "ui/u_dialog.h"

#include <algorithm>
#include <cstring>

// Constants ---------------------------------------------------------------

namespace {

// Lays a test parameter record out as bytes, packs these into the words of a sonar data block and
// mails the block to the NVRAM task, waiting for its answer. The save runs these steps in that
// order on s_testParams, which must be filled beforehand. A separate path keeps the passed-tests
// word the same in the database and in s_inlineTest. The drawing helpers share one font choice and
// one pair of colours.
constexpr U32 COLOR_INDEX_BACKGROUND = 35;
constexpr U32 COLOR_INDEX_TEXT = 32;
constexpr U16 STATUS_BOX_WIDTH = 790;
constexpr U32 KEY_LOG_WIDTH = 800;
constexpr U32 SONAR_LINES = 8;

} // namespace

// Statics -----------------------------------------------------------------

V3_TEST_PARAMETERS s_testParams = {};

// Static functions --------------------------------------------------------

namespace {

// Shifting instead of copying memory gives the same bytes on a host of either byte order: 0x1234
// becomes 34 12.
void vPutU16(U8* p, U16 v)
{
    p[0] = (U8)(v & 0xFF);
    p[1] = (U8)(v >> 8);
}

void vPutS16(U8* p, S16 v) { vPutU16(p, (U16)v); }

void vPutU32(U8* p, U32 v)
{
    vPutU16(p, (U16)(v & 0xFFFF));
    vPutU16(p + 2, (U16)(v >> 16));
}

const FONT_DEF* pFont(void)
{
    // Read once into a local, so the pointer tested is also the pointer returned.
    const FONT_DEF* p = std_16x17_font_def_ptr.load();
    return p != nullptr ? p : &vondrel_16x17_font_def;
}

} // namespace

// Public functions --------------------------------------------------------

void U_INLINETEST_vEncodeTestParameters(const V3_TEST_PARAMETERS* pParams, U8 au8Out[V3_TEST_PARAMETERS_BYTES])
{
    // The offsets leave no gap from 0 to 263. U_INLINETEST_vFillSonarBlock depends on that, as its
    // buffer is not initialised before the call.
    U8* p = au8Out;
    vPutU32(p + 0, pParams->u32Version_X10);
    vPutS16(p + 4, pParams->s16MaxSpeed);
    vPutS16(p + 6, pParams->s16MinSpeed);
    vPutS16(p + 8, pParams->s16MaxTransducerTemp);
    vPutS16(p + 10, pParams->s16MinTransducerTemp);
    vPutS16(p + 12, pParams->s16MaxPaddleWheelTemp);
    vPutS16(p + 14, pParams->s16MinPaddleWheelTemp);
    vPutS16(p + 16, pParams->s16MaxVoltage);
    vPutS16(p + 18, pParams->s16MinVoltage);
    vPutS16(p + 20, pParams->s16SatelliteNo);
    vPutS16(p + 22, pParams->s16MinCNOvalue);
    vPutS16(p + 24, pParams->s16MaxCNOvalue);
    p[26] = pParams->u8NumberMMC_Slots;
    p[27] = pParams->u8NumberSonarBeams;
    for (U32 i = 0; i < 6; ++i)
        vPutS16(p + 28 + 2 * i, pParams->s16Reserve[i]);
    // Beam 7 starts at 40 + 28 * 7 = 236, and its last reserve word at 262 fills the record's
    // final two bytes. The loop covers V3_BEAM_COUNT beams whatever u8NumberSonarBeams holds.
    for (U32 k = 0; k < V3_BEAM_COUNT; ++k) {
        const V3_BEAM_DATA& b = pParams->aBeamData[k];
        U8* q = p + 40 + V3_BEAM_DATA_BYTES * k;
        vPutS16(q + 0, b.s16TransmitFrequency);
        vPutS16(q + 2, b.s16RecieverNumber);
        vPutS16(q + 4, b.s16Bandwidth);
        vPutS16(q + 6, b.s16MinSignalLevel);
        vPutS16(q + 8, b.s16MaxSignalLevel);
        vPutS16(q + 10, b.s16MinDepth);
        vPutS16(q + 12, b.s16MaxDepth);
        vPutS16(q + 14, b.s16NoiseFloor);
        for (U32 i = 0; i < 6; ++i)
            vPutS16(q + 16 + 2 * i, b.s16BeamReserve[i]);
    }
}

void U_INLINETEST_vFillSonarBlock(const V3_TEST_PARAMETERS* pParams, SONAR_DATA_BLOCK* pBlock)
{
    U8 au8Record[V3_TEST_PARAMETERS_BYTES];
    U_INLINETEST_vEncodeTestParameters(pParams, au8Record);
    memset(pBlock, 0, sizeof *pBlock);
    // The shift binds tighter than the OR, so bytes 34 12 give 0x1234. This fills 132 words; those
    // behind them keep the zeros of the memset.
    for (U32 i = 0; i < V3_TEST_PARAMETERS_BYTES / 2; ++i)
        pBlock->u16Data[i] = (U16)(au8Record[2 * i] | au8Record[2 * i + 1] << 8);
}

BOOLEAN U_INLINETEST_bWriteSonarData(SONAR_DATA_BLOCK* pBlock)
{
    U32 u32Nvram = 0;
    if (!H_DATABASE_bFetchU32(FCID("TNVR"), &u32Nvram, nullptr, nullptr))
        return FALSE;
    MSG_WRITE_SONAR_DATA* pMail = H_CLIENT_pNewMail<MSG_WRITE_SONAR_DATA>(CMD_ID_WRITE_SONAR_DATA);
    // The mail carries the block's address, so the block must stay alive until the wait ends.
    // U_INLINETEST_vSaveTestResults passes one from its own stack.
    pMail->pSonarData = pBlock;
    BOOLEAN bSuccess = FALSE;
    if (L_MBOX_SendWait((MBOX)u32Nvram, &pMail->Header.msghdr, 3, SEMA_TEST_PARAMS) == 0)
        bSuccess = pMail->bSuccess;
    // The task's answer lies in the mail itself and has to be copied out before this.
    H_MEMORY_vFree(pMail);
    return bSuccess;
}

void U_INLINETEST_vSaveTestResults(void)
{
    SONAR_DATA_BLOCK block;
    U_INLINETEST_vFillSonarBlock(&s_testParams, &block);
    U_INLINETEST_bWriteSonarData(&block);
}

U32 U_INLINETEST_u32SetPassedTestBit(U32 u32Bit)
{
    U32 u32Passed = 0;
    H_DATABASE_bFetchU32(FCID("STTP"), &u32Passed, nullptr, nullptr);
    // A shift by 32 or more is undefined, so such a number sets no bit, though the word is still
    // written back. With 5 stored, bit 3 gives 13.
    if (u32Bit < 32)
        u32Passed |= 1u << u32Bit;
    s_inlineTest.u32PassedTests = u32Passed;
    H_DATABASE_bUpdateEverythingU32(FCID("STTP"), u32Passed, P_TESTMODE, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    return u32Passed;
}

void U_INLINETEST_vDrawStatusMessage(BITMAP* pBitmap, const char* pcText)
{
    U_DIALOG_vDrawDialog(pBitmap, pcText, pFont(), 0, STATUS_BOX_WIDTH, nullptr, nullptr, JUSTIFICATION_CENTER,
                         JUSTIFICATION_SCREEN_CENTER);
}

void U_INLINETEST_vDrawKeyMessage(BITMAP* pBitmap, const char* pcPrompt, const char* pcLatest,
                                  const char* pcPrevious)
{
    U_INLINETEST_vDrawStatusMessage(pBitmap, pcPrompt);
    const COLOR colorBackground = gCOLOR_pcolColorTable[COLOR_INDEX_BACKGROUND];
    const COLOR colorText = gCOLOR_pcolColorTable[COLOR_INDEX_TEXT];
    POINT anchor = {2, 22};
    const U32 u32Height = U_DIALOG_u32DrawMessageBlock(pBitmap, pcLatest, pFont(), 0, JUSTIFICATION_LEFT,
                                                       JUSTIFICATION_TOP, &anchor, KEY_LOG_WIDTH, colorBackground,
                                                       colorText);
    // The height of the newer text places the older one directly after it: a block 19 pixels high
    // puts this anchor at y = 41.
    anchor.y = 22 + (S32)u32Height;
    U_DIALOG_u32DrawMessageBlock(pBitmap, pcPrevious, pFont(), 0, JUSTIFICATION_LEFT, JUSTIFICATION_TOP, &anchor,
                                 KEY_LOG_WIDTH, colorBackground, colorText);
}

void U_INLINETEST_vDrawSonarData(BITMAP* pBitmap, const char* pcText, U32 u32Line)
{
    const S32 s32Line = (S32)u32Line - 1;
    POINT anchor = {0, pBitmap->s32ClipTop - 2 - (S32)((s32Line * (S32)pBitmap->pixels_high) / (S32)SONAR_LINES)};
    U32 u32Width = G_STRING_u32GetWidth(pFont(), reinterpret_cast<const BYTE*>(pcText)) + 8;
    // Below a width of 2 the unsigned subtraction would wrap to a huge limit, so the cap is left
    // out there.
    if (pBitmap->pixels_wide >= 2)
        u32Width = std::min(u32Width, pBitmap->pixels_wide - 2);
    const COLOR colorText = gCOLOR_pcolColorTable[COLOR_INDEX_TEXT];
    U_DIALOG_vDrawMessageBlockOutlined(pBitmap, pcText, pFont(), 0, JUSTIFICATION_CENTER, JUSTIFICATION_TOP,
                                       &anchor, u32Width, gCOLOR_pcolColorTable[COLOR_INDEX_BACKGROUND], colorText,
                                       colorText);
}
