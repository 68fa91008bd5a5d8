// The accessory bus: register frames for the accessories on the serial
// accessory bus, the mails that carry them through the accessory
// communications task (key "TACC") and the download of a program image into
// an accessory in records.
//
// Frames: a read request is address, 3, first register, register count
// (6 bytes) in a buffer of 2n + 7 bytes, so that the reply (address, 3, byte
// count, registers from byte 3) fits in it. A preset is address, 16, first
// register, register count, byte count, then the registers from byte 7.
// Every 16-bit field and register goes high byte first. A reply whose
// function byte has bit 7 set is a refusal.
//
// The communications task takes a MSG_SEND_2_ACCESSORY, sends u32TxCount
// bytes of pu8Transmit, places the reply into pu8Receive (at most
// u32RxCount bytes), sets u32RxCount to the number of reply bytes and error
// to the outcome, and returns the same mail to replyMailbox.
#pragma once

#include "kernel/l_mbox.h"
#include "kernel/l_types.h"

constexpr U8 ACC_FUNCTION_READ_HOLDING = 3;
constexpr U8 ACC_FUNCTION_PRESET_MULTIPLE = 16;
constexpr U8 ACC_FUNCTION_REFUSED = 0x80;
constexpr U32 ACC_READ_REQUEST_BYTES = 6;
constexpr U32 ACC_PRESET_HEADER_BYTES = 7;
constexpr U32 ACC_PRESET_REPLY_BYTES = 6;
constexpr PRIORITY ACC_MAIL_PRIORITY = 3;

typedef enum tag_ACC_COMM_ERROR : U32 {
    ERROR_TIMEOUT = 1,
    ERROR_LRC = 2,
    ERROR_BAD_CHR = 3,
    ERROR_NO_TERMINATOR = 4,
    ERROR_OVERRUN_ON_INPUT = 5,
    ERROR_OVERRUN_ON_CONVERT = 6,
    ERROR_INTERNAL_ERROR = 7,
    ERROR_BAD_ID = 8,
    ERROR_NO_ERROR = 9,
    ERROR_NOT_SENT = 10,
} ACC_COMM_ERROR;

typedef enum tag_DESTINATION_ENDIAN_MODE : U32 {
    DESTINATION_BIG_ENDIAN = 1,
    DESTINATION_LITTLE_ENDIAN = 2,
} DESTINATION_ENDIAN_MODE;

typedef enum tag_E_STATUS : U32 {
    DOWNLOAD_RUNNING = 1,
    DOWNLOAD_FAIL = 2,
    DOWNLOAD_SUCCESS = 3,
} E_STATUS;

typedef enum tag_I_STATUS : U32 {
    SENDING_SWITCH_TO_PROGRAM_MODE = 1,
    SENDING_RECORD_0 = 2,
    SENDING_DATA = 3,
    SENDING_LAST_RECORD = 4,
} I_STATUS;

// The mail to and from the communications task (command 57).
typedef struct tag_MSG_SEND_2_ACCESSORY {
    GENERIC_MESSAGE header;
    U8* pu8Transmit;
    U32 u32TxCount;
    U8* pu8Receive;
    U32 u32RxCount;
    ACC_COMM_ERROR error;
    MBOX replyMailbox;
    U32 private1;
    U32 private2;
} MSG_SEND_2_ACCESSORY;

// One download; owned by the library until it ends.
typedef struct tag_ACCESSORY_CODE_UPDATE {
    MBOX mboxAccComm;
    MBOX mboxHost;
    const U8* pu8CodeStart;
    const U8* pu8Current;
    U32 u32FirstWord;
    U16 u16Sequence;
    I_STATUS eInternalStatus;
    U32 u32ImageSize;
    U32 u32BytesLeft;
    U8 u8AccessoryAddress;
    U32 u32RetryCount;
    U32 u32LastTransmitSize;
    U32 u32ResponseCode1;
    DESTINATION_ENDIAN_MODE eEndian;
    U32 u32FrameBytes; // the size of the last frame sent, the most a reply may fill
} ACCESSORY_CODE_UPDATE;

// Frames and registers ---------------------------------------------------------

// A new preset frame of 2n + 7 bytes with the address (the low byte of the
// second argument), function 16, register and byte counts; the caller sets
// the first register. Null when n is outside 0..127.
U8* U_ACCESSORY_pu8GetTxMessageBuffer(int nWriteRegisterCount, MBOX mboxDestination);
// Data register i of a preset frame (byte 7 + 2i), high byte first; the
// 32-bit forms take registers i and i + 1.
void U_ACCESSORY_vInsertRegister(U8* pu8Buffer, int nRegisterIndex, U16 u16Value);
void U_ACCESSORY_vInsertRegister32(U8* pu8Buffer, int nRegisterIndex, U32 u32Value);
void U_ACCESSORY_vInsertRegisterFloat(U8* pu8Buffer, int nRegisterIndex, volatile float* pfValue);
// Register i of a read reply (byte 3 + 2i), high byte first.
U16 U_ACCESSORY_vExtractRegister(const U8* pu8Buffer, int nRegisterIndex);
U32 U_ACCESSORY_vExtractRegister32(const U8* pu8Buffer, int nRegisterIndex);
float U_ACCESSORY_vExtractRegisterFloat(const U8* pu8Buffer, int nRegisterIndex);
// The value of two or four big-endian bytes.
U16 U_ACCESSORY_vExtractBigendianU16(const U8* pu8Buffer);
U32 U_ACCESSORY_vExtractBigendianU32(const U8* pu8Buffer);
// One 28-byte waypoint-table slot of an exchange record turned in place
// from card order (big-endian) to the unit's (little-endian): a waypoint
// (depth, date-time, x, y), a group header (depth, date-time, parent, first
// body and the two reserved words) or a group body (next index and the
// twelve items). Status, icon and name are bytes and stay.
void U_ACCESSORY_vReverseGroupWaypoint(U8* pWaypointDest);
void U_ACCESSORY_vReverseGroupHeader(U8* pGroupDest);
void U_ACCESSORY_vReverseGroupBody(U8* pGroupDest);
// nCount registers of raw bytes into a preset frame from data register
// nStart on, the bytes of each pair exchanged unless the destination is
// big-endian.
void U_ACCESSORY_vStuffBuffer(U8* pu8Dest, const U8* pu8Source, int nStart, int nCount,
                              DESTINATION_ENDIAN_MODE eEndian);
// The same for a byte count; an odd last byte is padded with 0 to a whole
// register.
void U_ACCESSORY_vStuffBytes(U8* pu8Dest, const U8* pu8Source, int nStart, U32 u32Bytes,
                             DESTINATION_ENDIAN_MODE eEndian);
// The two's complement of the byte sum; its low byte is the check byte.
U32 U_ACCESSORY_u32CalculateLRC(const U8* pu8Data, U32 u32Length);

// Mails --------------------------------------------------------------------------

// Wraps a preset frame in a new mail (transmit and receive count = byte
// count + 7) and sends it at mail priority 3.
void U_ACCESSORY_vSendTransmitMessage(U8* pu8Buffer, U32 u32Response1, U32 u32Response2, MBOX mboxDestination,
                                      MBOX mboxReply);
// Builds a read request of n registers in a new 2n + 7-byte buffer and sends
// it (transmit count 6, receive count 2n + 7).
void U_ACCESSORY_vSendReceiveMessage(U32 u32Response1, U32 u32Response2, MBOX mboxDestination, MBOX mboxReply,
                                     U16 u16StartRegister, int nReadRegisterCount, U8 u8Destination);
// Sends a prepared mail: reply mailbox, ERROR_NO_ERROR and command 57 set.
void U_ACCESSORY_vSend2Accessory(MSG_SEND_2_ACCESSORY* pMsg, MBOX mboxDestination, MBOX mboxReply);
// The transport reported no error and the reply is no refusal.
BOOLEAN U_ACCESSORY_bTransmitGood(const MSG_SEND_2_ACCESSORY* pMsg);
// A whole reply to a read of n registers: function 3, byte count 2n and all
// of its bytes received.
BOOLEAN U_ACCESSORY_bReadReplyGood(const MSG_SEND_2_ACCESSORY* pMsg, int nReadRegisterCount);
// Releases a returned mail with its frame buffer.
void U_ACCESSORY_vReleaseMail(MSG_SEND_2_ACCESSORY* pMsg);
// The communications task's mailbox (key "TACC"), polling every 8 ms until
// the key exists.
MBOX U_ACCESSORY_mboxFetchAccessoryTaskMailbox(void);

// Code download ---------------------------------------------------------------------

// Starts a download (program-mode frame sent) and returns its control block.
void* U_ACCESSORY_pvStartCodeDownload(U8 u8AccessoryAddress, const U8* pu8Program, U32 u32CodeSize, MBOX mboxHost,
                                      U32 u32FirstWord, U32 u32ResponseCode1, DESTINATION_ENDIAN_MODE eEndian);
// Takes every reply mail of the download (and releases it); the control
// block goes when the result is no longer DOWNLOAD_RUNNING.
E_STATUS U_ACCESSORY_eProcessProgramming(void* psControlIn, MSG_SEND_2_ACCESSORY* pMsg);

// The pauses of the download (250 ms between tries, 2 s after the switch to
// program mode) go through this sleep; tests may put a quicker one in.
typedef void (*ACC_SLEEP_FN)(TICKS ticks);
void U_ACCESSORY_vSetSleep(ACC_SLEEP_FN pfSleep);
