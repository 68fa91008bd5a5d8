// The accessory bus frames, mails and code download (see the header).
//
// A download sends: the program-mode frame (register 5 = 2); record 0
// (register 16 on: sequence 0, the first word, the first min(size, 60)
// image bytes); data records of 64 bytes while more than 64 are left; the
// last record with the sequence's bit 15 set and the bytes left (0..64).
// Each frame is tried at most three times, 250 ms apart. Every frame is
// built afresh from the control block, since the reply overwrites the frame
// buffer it travelled in.
#include "accessories/u_accessory.h"

#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/lm_log.h"
#include "store/h_database.h"

#include <algorithm>
#include <atomic>
#include <cstring>

// Constants -----------------------------------------------------------------

namespace {

constexpr FOURCHARID KEY_TACC = FCID("TACC");
constexpr TICKS POLL_TICKS = 8;
constexpr TICKS RETRY_TICKS = 250;
constexpr TICKS PROGRAM_MODE_TICKS = 2000;
// Repeats after the first try, hence three tries in all.
constexpr U32 RETRIES = 2;
constexpr U16 PROGRAM_MODE_REGISTER = 5;
constexpr U16 PROGRAM_MODE_VALUE = 2;
constexpr U16 RECORD_REGISTER = 16;
// Together with the four bytes of the first word this fills record 0 to the same 64 bytes that a
// full data record carries.
constexpr U32 RECORD_0_BYTES = 60;
constexpr U32 RECORD_BYTES = 64;
// Shares the register with the sequence number, which leaves 15 bits for the count itself.
constexpr U16 LAST_RECORD_BIT = 0x8000;
// 127 registers give a byte count of 254; one more would give 256 and wrap to 0.
constexpr int MAX_REGISTERS = 127; // the byte count is one byte

// Statics -------------------------------------------------------------------

std::atomic<ACC_SLEEP_FN> s_pfSleep{L_CLOCK_Sleep};

// Static prototypes -----------------------------------------------------------

void vPut16(U8* pu8, U16 u16Value);
U16 u16Get(const U8* pu8);
void vSendFrame(ACCESSORY_CODE_UPDATE* ps, U8* pu8Frame);
void vSendRecord(ACCESSORY_CODE_UPDATE* ps, U16 u16Sequence, U32 u32Bytes, bool bFirst);
void vSendCurrentFrame(ACCESSORY_CODE_UPDATE* ps);
bool bDownloadReplyGood(const ACCESSORY_CODE_UPDATE* ps, const MSG_SEND_2_ACCESSORY* pMsg);

} // namespace

void U_ACCESSORY_vSendShiftToProgramMode(ACCESSORY_CODE_UPDATE* ps);
void U_ACCESSORY_vSendBlock0(ACCESSORY_CODE_UPDATE* ps);
void U_ACCESSORY_vSendNextBlock(ACCESSORY_CODE_UPDATE* ps);
void U_ACCESSORY_vSendLastBlock(ACCESSORY_CODE_UPDATE* ps);
void U_ACCESSORY_vSendCurrentBlock(ACCESSORY_CODE_UPDATE* ps);

// Frames and registers -----------------------------------------------------------

U8* U_ACCESSORY_pu8GetTxMessageBuffer(int nWriteRegisterCount, MBOX mboxDestination)
{
    // Checked before anything is allocated, so a refused count leaves nothing to free.
    if (nWriteRegisterCount < 0 || nWriteRegisterCount > MAX_REGISTERS)
        return nullptr;
    const U32 u32Bytes = ACC_PRESET_HEADER_BYTES + 2u * (U32)nWriteRegisterCount;
    // The caller owns the frame until it hands it to U_ACCESSORY_vSendTransmitMessage; from then
    // on it is freed with the mail.
    auto* pu8 = static_cast<U8*>(H_MEMORY_pvMalloc(u32Bytes));
    // Registers the caller does not fill go out as 0, and so does the first register until it is
    // set.
    memset(pu8, 0, u32Bytes);
    pu8[0] = (U8)(mboxDestination & 0xFF);
    pu8[1] = ACC_FUNCTION_PRESET_MULTIPLE;
    vPut16(pu8 + 4, (U16)nWriteRegisterCount);
    pu8[6] = (U8)(2 * nWriteRegisterCount);
    return pu8;
}

// The index must be below the register count the frame was built with; it is not compared with the
// count in the header.
void U_ACCESSORY_vInsertRegister(U8* pu8Buffer, int nRegisterIndex, U16 u16Value)
{
    vPut16(pu8Buffer + ACC_PRESET_HEADER_BYTES + 2 * nRegisterIndex, u16Value);
}

// Takes two registers, the high half in the lower one: 0xA1B2C3D4 at index 1 puts 0xA1B2 into
// register 1 and 0xC3D4 into register 2.
void U_ACCESSORY_vInsertRegister32(U8* pu8Buffer, int nRegisterIndex, U32 u32Value)
{
    U_ACCESSORY_vInsertRegister(pu8Buffer, nRegisterIndex, (U16)(u32Value >> 16));
    U_ACCESSORY_vInsertRegister(pu8Buffer, nRegisterIndex + 1, (U16)(u32Value & 0xFFFF));
}

void U_ACCESSORY_vInsertRegisterFloat(U8* pu8Buffer, int nRegisterIndex, volatile float* pfValue)
{
    // The volatile value is read just once, so both registers come from the same reading.
    const float f = *pfValue;
    U32 u32Bits = 0;
    // Copying the bits keeps the float's representation; a cast to U32 would convert the value
    // instead, turning 1.0 into 1 rather than 0x3F800000.
    memcpy(&u32Bits, &f, sizeof u32Bits);
    U_ACCESSORY_vInsertRegister32(pu8Buffer, nRegisterIndex, u32Bits);
}

// For read replies only, whose registers start at byte 3. In a preset frame they start at byte 7,
// so this does not read back what U_ACCESSORY_vInsertRegister wrote.
U16 U_ACCESSORY_vExtractRegister(const U8* pu8Buffer, int nRegisterIndex)
{
    return u16Get(pu8Buffer + 3 + 2 * nRegisterIndex);
}

U32 U_ACCESSORY_vExtractRegister32(const U8* pu8Buffer, int nRegisterIndex)
{
    return ((U32)U_ACCESSORY_vExtractRegister(pu8Buffer, nRegisterIndex) << 16) |
           U_ACCESSORY_vExtractRegister(pu8Buffer, nRegisterIndex + 1);
}

U16 U_ACCESSORY_vExtractBigendianU16(const U8* pu8Buffer)
{
    // Null reads as 0, which a caller cannot tell from a real zero.
    return pu8Buffer != nullptr ? (U16)(pu8Buffer[0] << 8 | pu8Buffer[1]) : 0;
}

U32 U_ACCESSORY_vExtractBigendianU32(const U8* pu8Buffer)
{
    return pu8Buffer != nullptr ? (U32)U_ACCESSORY_vExtractBigendianU16(pu8Buffer) << 16 |
                                      U_ACCESSORY_vExtractBigendianU16(pu8Buffer + 2)
                                : 0;
}

namespace {

// Reads the value before it writes, as source and target are the same bytes. Writing the low byte
// first fixes the result as little-endian: 12 34 becomes 34 12. A second call would turn it back,
// so each field must pass through once.
void vToHost16(U8* p)
{
    const U16 v = U_ACCESSORY_vExtractBigendianU16(p);
    p[0] = (U8)v;
    p[1] = (U8)(v >> 8);
}

void vToHost32(U8* p)
{
    // The bytes 12 34 56 78 read as 0x12345678 and are written back as 78 56 34 12.
    const U32 v = U_ACCESSORY_vExtractBigendianU32(p);
    for (int i = 0; i < 4; ++i)
        p[i] = (U8)(v >> (8 * i));
}

} // namespace

void U_ACCESSORY_vReverseGroupWaypoint(U8* pWaypointDest)
{
    if (pWaypointDest == nullptr)
        return;
    vToHost16(pWaypointDest + 2); // depth
    // Offsets 4, 8 and 12. Bytes 0, 1 and everything from 16 on are not touched.
    for (int off = 4; off < 16; off += 4)
        vToHost32(pWaypointDest + off); // date-time, x, y
}

void U_ACCESSORY_vReverseGroupHeader(U8* pGroupDest)
{
    if (pGroupDest == nullptr)
        return;
    vToHost16(pGroupDest + 2); // depth
    vToHost32(pGroupDest + 4); // date-time
    for (int off = 8; off < 16; off += 2)
        vToHost16(pGroupDest + off); // parent, reserved, first body, reserved
}

void U_ACCESSORY_vReverseGroupBody(U8* pGroupDest)
{
    if (pGroupDest == nullptr)
        return;
    // Thirteen fields at offsets 2 to 26, which reach the end of the 28-byte slot; bytes 0 and 1
    // stay as they are.
    for (int off = 2; off < 28; off += 2)
        vToHost16(pGroupDest + off); // next index, then the twelve items
}

float U_ACCESSORY_vExtractRegisterFloat(const U8* pu8Buffer, int nRegisterIndex)
{
    const U32 u32Bits = U_ACCESSORY_vExtractRegister32(pu8Buffer, nRegisterIndex);
    float f = 0.0f;
    memcpy(&f, &u32Bits, sizeof f);
    return f;
}

void U_ACCESSORY_vStuffBuffer(U8* pu8Dest, const U8* pu8Source, int nStart, int nCount,
                              DESTINATION_ENDIAN_MODE eEndian)
{
    // The test has to come before the cast, since a negative count would become a huge unsigned
    // byte count.
    if (nCount > 0)
        U_ACCESSORY_vStuffBytes(pu8Dest, pu8Source, nStart, 2u * (U32)nCount, eEndian);
}

void U_ACCESSORY_vStuffBytes(U8* pu8Dest, const U8* pu8Source, int nStart, U32 u32Bytes,
                             DESTINATION_ENDIAN_MODE eEndian)
{
    // The frame must have (u32Bytes + 1) / 2 registers free from nStart on, because an odd length
    // still writes a whole last register.
    U8* pu8 = pu8Dest + ACC_PRESET_HEADER_BYTES + 2 * nStart;
    for (U32 i = 0; i < u32Bytes; i += 2) {
        const U8 u8First = pu8Source[i];
        // Keeps the read inside the source when the length is odd. The 0 takes part in the
        // exchange: 1, 2, 3 becomes 2, 1, 0, 3 for a little-endian accessory and 1, 2, 3, 0 for a
        // big-endian one.
        const U8 u8Second = i + 1 < u32Bytes ? pu8Source[i + 1] : 0;
        // Every value other than DESTINATION_BIG_ENDIAN counts as little-endian.
        const bool bExchange = eEndian != DESTINATION_BIG_ENDIAN;
        pu8[i] = bExchange ? u8Second : u8First;
        pu8[i + 1] = bExchange ? u8First : u8Second;
    }
}

U32 U_ACCESSORY_u32CalculateLRC(const U8* pu8Data, U32 u32Length)
{
    U32 u32Sum = 0;
    for (U32 i = 0; i < u32Length; ++i)
        u32Sum += pu8Data[i];
    // Unsigned subtraction wraps, so a sum of 0x16 gives 0xFFFFFFEA, and adding its low byte to
    // the data brings the byte sum to 0. The caller has to take the low byte itself.
    return (U32)(0u - u32Sum);
}

// Mails ------------------------------------------------------------------------------

void U_ACCESSORY_vSendTransmitMessage(U8* pu8Buffer, U32 u32Response1, U32 u32Response2, MBOX mboxDestination,
                                      MBOX mboxReply)
{
    auto* pMsg = static_cast<MSG_SEND_2_ACCESSORY*>(H_MEMORY_pvMalloc(sizeof(MSG_SEND_2_ACCESSORY)));
    memset(static_cast<void*>(pMsg), 0, sizeof *pMsg);
    pMsg->pu8Transmit = pu8Buffer;
    // The length comes from the byte count in byte 6, so this works for preset frames only; in a
    // read request that byte is not a count.
    pMsg->u32TxCount = pu8Buffer[6] + ACC_PRESET_HEADER_BYTES;
    // The reply overwrites the frame. It always has room, as a preset reply is 6 bytes and the
    // smallest preset frame 7.
    pMsg->pu8Receive = pu8Buffer;
    pMsg->u32RxCount = pMsg->u32TxCount;
    pMsg->private1 = u32Response1;
    pMsg->private2 = u32Response2;
    U_ACCESSORY_vSend2Accessory(pMsg, mboxDestination, mboxReply);
}

void U_ACCESSORY_vSendReceiveMessage(U32 u32Response1, U32 u32Response2, MBOX mboxDestination, MBOX mboxReply,
                                     U16 u16StartRegister, int nReadRegisterCount, U8 u8Destination)
{
    // A count out of range sends no mail, so no reply will ever come for it, and the caller is not
    // told.
    if (nReadRegisterCount < 0 || nReadRegisterCount > MAX_REGISTERS)
        return;
    // The request needs 6 bytes and the reply 3 + 2n, so 2n + 7 holds either one, even with n = 0.
    const U32 u32Bytes = 2u * (U32)nReadRegisterCount + 7;
    auto* pu8 = static_cast<U8*>(H_MEMORY_pvMalloc(u32Bytes));
    memset(pu8, 0, u32Bytes);
    pu8[0] = u8Destination;
    pu8[1] = ACC_FUNCTION_READ_HOLDING;
    vPut16(pu8 + 2, u16StartRegister);
    vPut16(pu8 + 4, (U16)nReadRegisterCount);
    auto* pMsg = static_cast<MSG_SEND_2_ACCESSORY*>(H_MEMORY_pvMalloc(sizeof(MSG_SEND_2_ACCESSORY)));
    memset(static_cast<void*>(pMsg), 0, sizeof *pMsg);
    pMsg->pu8Transmit = pu8;
    pMsg->u32TxCount = ACC_READ_REQUEST_BYTES;
    pMsg->pu8Receive = pu8;
    // The receive count is the room in the buffer, not the length of the expected reply.
    pMsg->u32RxCount = u32Bytes;
    pMsg->private1 = u32Response1;
    pMsg->private2 = u32Response2;
    U_ACCESSORY_vSend2Accessory(pMsg, mboxDestination, mboxReply);
}

void U_ACCESSORY_vSend2Accessory(MSG_SEND_2_ACCESSORY* pMsg, MBOX mboxDestination, MBOX mboxReply)
{
    pMsg->replyMailbox = mboxReply;
    // The outcome starts as good, and the communications task replaces it when something goes
    // wrong.
    pMsg->error = ERROR_NO_ERROR;
    pMsg->header.Cmd = CMD_ID_SEND_2_ACCESSORY;
    // From here on the mail and its buffer belong to the receiver. The fields above must be set
    // before this call, and the sender must not touch the mail after it.
    L_MBOX_Send(mboxDestination, &pMsg->header.msghdr, ACC_MAIL_PRIORITY, 0);
}

BOOLEAN U_ACCESSORY_bTransmitGood(const MSG_SEND_2_ACCESSORY* pMsg)
{
    // At least two bytes are required because the function byte is read next. Without this, an
    // empty reply would be judged by the request still in the buffer, whose function byte has no
    // refusal bit.
    if (pMsg == nullptr || pMsg->error != ERROR_NO_ERROR || pMsg->pu8Receive == nullptr || pMsg->u32RxCount < 2)
        return FALSE;
    return (pMsg->pu8Receive[1] & ACC_FUNCTION_REFUSED) == 0;
}

BOOLEAN U_ACCESSORY_bReadReplyGood(const MSG_SEND_2_ACCESSORY* pMsg, int nReadRegisterCount)
{
    if (!U_ACCESSORY_bTransmitGood(pMsg) || nReadRegisterCount < 0 || pMsg->u32RxCount < 3)
        return FALSE;
    const U8* pu8 = pMsg->pu8Receive;
    // For two registers the byte count must be 4 and at least 3 + 4 = 7 bytes must have arrived. A
    // count above 127 never matches, since the byte cannot hold 2n.
    return pu8[1] == ACC_FUNCTION_READ_HOLDING && pu8[2] == 2 * nReadRegisterCount &&
           pMsg->u32RxCount >= 3u + pu8[2];
}

void U_ACCESSORY_vReleaseMail(MSG_SEND_2_ACCESSORY* pMsg)
{
    if (pMsg == nullptr)
        return;
    if (pMsg->pu8Transmit != nullptr)
        H_MEMORY_vFree(pMsg->pu8Transmit);
    // Mails built in this module use one buffer for both directions, and freeing it a second time
    // would corrupt the heap.
    if (pMsg->pu8Receive != nullptr && pMsg->pu8Receive != pMsg->pu8Transmit)
        H_MEMORY_vFree(pMsg->pu8Receive);
    H_MEMORY_vFree(pMsg);
}

MBOX U_ACCESSORY_mboxFetchAccessoryTaskMailbox(void)
{
    U32 u32Mailbox = 0;
    // Blocks the calling task for as long as the key is missing. The pause is L_CLOCK_Sleep
    // itself, so U_ACCESSORY_vSetSleep has no effect on it.
    while (!H_DATABASE_bFetchU32(KEY_TACC, &u32Mailbox, nullptr, nullptr))
        L_CLOCK_Sleep(POLL_TICKS);
    return (MBOX)u32Mailbox;
}

// Code download ------------------------------------------------------------------------

void* U_ACCESSORY_pvStartCodeDownload(U8 u8AccessoryAddress, const U8* pu8Program, U32 u32CodeSize, MBOX mboxHost,
                                      U32 u32FirstWord, U32 u32ResponseCode1, DESTINATION_ENDIAN_MODE eEndian)
{
    auto* ps = static_cast<ACCESSORY_CODE_UPDATE*>(H_MEMORY_pvMalloc(sizeof(ACCESSORY_CODE_UPDATE)));
    memset(static_cast<void*>(ps), 0, sizeof *ps);
    ps->mboxAccComm = U_ACCESSORY_mboxFetchAccessoryTaskMailbox();
    ps->mboxHost = mboxHost;
    // Only the pointer is kept. Records and their retries read from the image until the download
    // ends, so the caller must leave it in place and unchanged until then.
    ps->pu8CodeStart = pu8Program;
    ps->pu8Current = pu8Program;
    // For a little-endian accessory the 16-bit halves change places while the bytes within them
    // stay: 0x11223344 becomes 0x33441122.
    ps->u32FirstWord = eEndian == DESTINATION_BIG_ENDIAN ? u32FirstWord : (u32FirstWord << 16) | (u32FirstWord >> 16);
    ps->u32ImageSize = u32CodeSize;
    ps->u32BytesLeft = u32CodeSize;
    ps->u8AccessoryAddress = u8AccessoryAddress;
    ps->u32RetryCount = RETRIES;
    ps->u32ResponseCode1 = u32ResponseCode1;
    ps->eEndian = eEndian;
    // Set before the first frame goes out, because the reply is handled, and a retry chosen, by
    // this state.
    ps->eInternalStatus = SENDING_SWITCH_TO_PROGRAM_MODE;
    U_ACCESSORY_vSendShiftToProgramMode(ps);
    return ps;
}

// One step of the download for one reply. A good reply moves the state on and sends the next
// frame, a bad one repeats the current frame. Each step sends at most one frame, so one mail at a
// time is under way, and none is when the result is final.
E_STATUS U_ACCESSORY_eProcessProgramming(void* psControlIn, MSG_SEND_2_ACCESSORY* pMsg)
{
    auto* ps = static_cast<ACCESSORY_CODE_UPDATE*>(psControlIn);
    if (ps == nullptr) {
        // The mail is released even without a control block, so the caller never has to free it.
        U_ACCESSORY_vReleaseMail(pMsg);
        return DOWNLOAD_FAIL;
    }
    // The reply must be judged before the mail is released, as its bytes go with it. A null mail
    // counts as a bad reply and uses up a retry.
    const bool bGood = bDownloadReplyGood(ps, pMsg);
    U_ACCESSORY_vReleaseMail(pMsg);

    E_STATUS eResult = DOWNLOAD_RUNNING;
    if (!bGood) {
        if (ps->eInternalStatus < SENDING_SWITCH_TO_PROGRAM_MODE || ps->eInternalStatus > SENDING_LAST_RECORD) {
            eResult = DOWNLOAD_FAIL;
        } else {
            // The pause comes before the retry count is looked at, so the third bad reply is
            // followed by one as well, before the failure is returned.
            s_pfSleep.load()(RETRY_TICKS);
            if (ps->u32RetryCount == 0) {
                log_me("accessory %u: no good reply in state %u after the retries", ps->u8AccessoryAddress,
                       (unsigned)ps->eInternalStatus);
                eResult = DOWNLOAD_FAIL;
            } else {
                --ps->u32RetryCount;
                vSendCurrentFrame(ps);
            }
        }
    } else {
        switch (ps->eInternalStatus) {
        case SENDING_SWITCH_TO_PROGRAM_MODE:
            // Holds up the calling task for the full two seconds before record 0 goes out.
            s_pfSleep.load()(PROGRAM_MODE_TICKS);
            ps->eInternalStatus = SENDING_RECORD_0;
            // The retries are counted per frame, so each new frame starts with both again.
            ps->u32RetryCount = RETRIES;
            U_ACCESSORY_vSendBlock0(ps);
            break;
        case SENDING_RECORD_0:
        case SENDING_DATA:
            // The position moves only after a good reply, so a retry finds the same sequence,
            // address and remaining count. With 125 bytes, record 0 leaves 65 and the data record
            // after it leaves 1.
            ps->u32BytesLeft -= ps->u32LastTransmitSize;
            ++ps->u16Sequence;
            ps->pu8Current += ps->u32LastTransmitSize;
            ps->u32RetryCount = RETRIES;
            ps->eInternalStatus = SENDING_DATA;
            // Exactly 64 bytes left go into the last record. With 0 left it is sent too, since it
            // alone carries the end mark.
            if (ps->u32BytesLeft > RECORD_BYTES)
                U_ACCESSORY_vSendNextBlock(ps);
            else
                U_ACCESSORY_vSendLastBlock(ps);
            break;
        case SENDING_LAST_RECORD:
            eResult = DOWNLOAD_SUCCESS;
            break;
        default:
            eResult = DOWNLOAD_FAIL;
            break;
        }
    }
    // A final result frees the control block, so the caller must drop its pointer then and pass in
    // no further mail for it.
    if (eResult != DOWNLOAD_RUNNING)
        H_MEMORY_vFree(ps);
    return eResult;
}

void U_ACCESSORY_vSetSleep(ACC_SLEEP_FN pfSleep)
{
    // The pointer is loaded anew at each pause, so a change made during a download counts from its
    // next pause on. Null brings L_CLOCK_Sleep back.
    s_pfSleep.store(pfSleep != nullptr ? pfSleep : L_CLOCK_Sleep);
}

void U_ACCESSORY_vSendShiftToProgramMode(ACCESSORY_CODE_UPDATE* ps)
{
    // One register makes a frame of 9 bytes. To address 0x21 it reads 21 10 00 05 00 01 02 00 02.
    U8* pu8 = U_ACCESSORY_pu8GetTxMessageBuffer(1, ps->u8AccessoryAddress);
    vPut16(pu8 + 2, PROGRAM_MODE_REGISTER);
    U_ACCESSORY_vInsertRegister(pu8, 0, PROGRAM_MODE_VALUE);
    vSendFrame(ps, pu8);
}

void U_ACCESSORY_vSendBlock0(ACCESSORY_CODE_UPDATE* ps)
{
    // Sets the position back to the start of the image, so the first try and a retry of record 0
    // take the same path.
    ps->u16Sequence = 0;
    ps->pu8Current = ps->pu8CodeStart;
    ps->u32BytesLeft = ps->u32ImageSize;
    // An image shorter than 60 bytes goes out whole here; an empty one sends just the sequence and
    // the first word.
    vSendRecord(ps, 0, std::min(ps->u32ImageSize, RECORD_0_BYTES), true);
}

// Changes neither sequence nor position, so calling it again builds the same record.
void U_ACCESSORY_vSendNextBlock(ACCESSORY_CODE_UPDATE* ps)
{
    vSendRecord(ps, ps->u16Sequence, RECORD_BYTES, false);
}

void U_ACCESSORY_vSendLastBlock(ACCESSORY_CODE_UPDATE* ps)
{
    ps->eInternalStatus = SENDING_LAST_RECORD;
    // The mark is added to the transmitted value only and u16Sequence keeps the plain number, so a
    // repeat gives the same register, such as 0x8002 after record 1.
    vSendRecord(ps, (U16)(ps->u16Sequence | LAST_RECORD_BIT), ps->u32BytesLeft, false);
}

void U_ACCESSORY_vSendCurrentBlock(ACCESSORY_CODE_UPDATE* ps)
{
    switch (ps->eInternalStatus) {
    case SENDING_RECORD_0:
        U_ACCESSORY_vSendBlock0(ps);
        break;
    case SENDING_DATA:
        U_ACCESSORY_vSendNextBlock(ps);
        break;
    case SENDING_LAST_RECORD:
        U_ACCESSORY_vSendLastBlock(ps);
        break;
    // The switch to program mode does not come here, as vSendCurrentFrame handles it first. In any
    // other state nothing is sent.
    default:
        break;
    }
}

// Static functions ----------------------------------------------------------------------

namespace {

void vPut16(U8* pu8, U16 u16Value)
{
    pu8[0] = (U8)(u16Value >> 8);
    pu8[1] = (U8)(u16Value & 0xFF);
}

U16 u16Get(const U8* pu8)
{
    return (U16)((pu8[0] << 8) | pu8[1]);
}

void vSendFrame(ACCESSORY_CODE_UPDATE* ps, U8* pu8Frame)
{
    // Noted before sending, because the frame no longer belongs to this side afterwards.
    // bDownloadReplyGood uses it as the upper limit for the reply.
    ps->u32FrameBytes = ACC_PRESET_HEADER_BYTES + pu8Frame[6];
    U_ACCESSORY_vSendTransmitMessage(pu8Frame, ps->u32ResponseCode1, 0, ps->mboxAccComm, ps->mboxHost);
}

// Register 0 the sequence, in record 0 the first word in registers 1-2,
// then the image bytes (an odd last byte padded to a whole register).
void vSendRecord(ACCESSORY_CODE_UPDATE* ps, U16 u16Sequence, U32 u32Bytes, bool bFirst)
{
    const int nHead = bFirst ? 3 : 1;
    // A full record 0 has 3 + 30 registers and a full data record 1 + 32, so both come to 33. That
    // is well below the limit of 127, so the frame is never refused for its size.
    const int nRegisters = nHead + (int)((u32Bytes + 1) / 2);
    U8* pu8 = U_ACCESSORY_pu8GetTxMessageBuffer(nRegisters, ps->u8AccessoryAddress);
    vPut16(pu8 + 2, RECORD_REGISTER);
    U_ACCESSORY_vInsertRegister(pu8, 0, u16Sequence);
    if (bFirst)
        U_ACCESSORY_vInsertRegister32(pu8, 1, ps->u32FirstWord);
    U_ACCESSORY_vStuffBytes(pu8, ps->pu8Current, nHead, u32Bytes, ps->eEndian);
    // The image bytes without padding. The next good reply moves the position by this number.
    ps->u32LastTransmitSize = u32Bytes;
    vSendFrame(ps, pu8);
}

void vSendCurrentFrame(ACCESSORY_CODE_UPDATE* ps)
{
    if (ps->eInternalStatus == SENDING_SWITCH_TO_PROGRAM_MODE)
        U_ACCESSORY_vSendShiftToProgramMode(ps);
    else
        U_ACCESSORY_vSendCurrentBlock(ps);
}

// No transport error, function 16 without the refusal bit, and a reply
// that is whole and fits the frame it came back in.
bool bDownloadReplyGood(const ACCESSORY_CODE_UPDATE* ps, const MSG_SEND_2_ACCESSORY* pMsg)
{
    if (!U_ACCESSORY_bTransmitGood(pMsg))
        return false;
    // The upper limit turns down a count such as 0xFFFF that the buffer cannot have held. The
    // shortest download frame is 9 bytes, so a good 6-byte reply always lies within it.
    return pMsg->u32RxCount >= ACC_PRESET_REPLY_BYTES && pMsg->u32RxCount <= ps->u32FrameBytes &&
           pMsg->pu8Receive[1] == ACC_FUNCTION_PRESET_MULTIPLE;
}

} // namespace
