// The radar scanner's command protocol as the radar master speaks it, and
// the recogniser of what the scanner sends back.
//
// A command frame is a lead byte ('$' or '&'; '#' for the two
// acknowledgements), a command code, the value bytes and 0x0D: 4 bytes with
// one value byte, 5 with a 16-bit value (high byte first), 7 with two
// 16-bit values or four bytes. Every frame is composed at the start of one
// module-wide 2100-byte buffer, with a 0 behind the terminator that is never
// sent, and goes out as one UDP datagram to 255.255.255.255 port 10001 from
// the server's UDP mailbox 61, with message id 0 and no payload type.
//
// Only the radar server task composes and sends, one frame at a time, so
// the buffer has no lock. A send that the transport refuses is logged with
// the operation's failure text and changes nothing else; nothing is
// retried. A value outside what an operation accepts composes no frame and
// sends nothing (the frame length becomes 0); FTC alone maps a level above
// 8 to 0x00.
//
// Replies and image packets: U_RADAR_SERVER_bRecogniseReply reads a
// datagram field by field (16-bit values high byte first in replies, low
// byte first in image packet headers) and says what it is; it logs
// nothing, and a datagram of no listed kind, or too short for its kind, is
// RADAR_REPLY_NONE.
#pragma once

#include "kernel/l_types.h"
#include "radar/u_radar.h"

constexpr U32 RADAR_TX_BUFFER_BYTES = 2100;
constexpr MBOX RADAR_SERVER_UDP_MBOX = 61;

constexpr U8 RADAR_ON = 0x11; // also "request"
constexpr U8 RADAR_OFF = 0x00;

// The outgoing buffer and the length of the frame it holds (0: none).
const U8* U_RADAR_SERVER_pu8TxBuffer(void);
U32 U_RADAR_SERVER_u32FrameLength(void);

// ------------------------------------------------------------ send operations

void U_RADAR_SERVER_vSendHeartBeat(void);
void U_RADAR_SERVER_vSendReadStatusMessage(void);
void U_RADAR_SERVER_vOnStatusRequest(void);
void U_RADAR_SERVER_vOnIPRequest(void);
void U_RADAR_SERVER_vPresetValuesRequest(void);
void U_RADAR_SERVER_vOnPresetValuesRequest(void);
void U_RADAR_SERVER_vOnStartTransmission(void);
void U_RADAR_SERVER_vStartTransmission(void);
BOOLEAN U_RADAR_SERVER_bStopTransmission(void);
void U_RADAR_SERVER_vOnSetOpRange(U32 u32RangeIdx);
void U_RADAR_SERVER_vOnSetGain(U32 u32Gain);
void U_RADAR_SERVER_vOnSetSTC(U32 u32STC);
void U_RADAR_SERVER_vOnSetFTC(U32 u32FTC);
void U_RADAR_SERVER_vOnSetIR(U32 u32Value);
BOOLEAN U_RADAR_SERVER_bAutoTuneStart(void);
void U_RADAR_SERVER_vAutoTuneDone(unsigned char* s);
void U_RADAR_SERVER_vManualTuneStart(void);
void U_RADAR_SERVER_vOnManualTuneEnd(void);
void U_RADAR_SERVER_vOnCoarseTuneSet(U32 u32Value);
void U_RADAR_SERVER_vOnFineTuneSet(U32 u32Value);
void U_RADAR_SERVER_vOnAutoGainPreset(void);
void U_RADAR_SERVER_vOnManualGainPreset(void);
void U_RADAR_SERVER_vOnAutoSTCPreset(void);
void U_RADAR_SERVER_vOnManualSTCPreset(void);
void U_RADAR_SERVER_vOnHarborSTCPreset(void);
void U_RADAR_SERVER_vOnSTCCurvePreset(void);
void U_RADAR_SERVER_vOnAutoGain(void);
void U_RADAR_SERVER_vOnAutoSTC_FTC(void);
void U_RADAR_SERVER_vOnUnknown1(void);
void U_RADAR_SERVER_vOnDirectionMode(U32 u32Heading);
void U_RADAR_SERVER_vOnEXPOnOff(U32 u32EXP);
void U_RADAR_SERVER_vOnBearing(U32 u32Bearing);
void U_RADAR_SERVER_vOnTrailSetting(U32 u32TrailSetting);
void U_RADAR_SERVER_vOnBroadcastSetting(U32 u32Broadcast);
void U_RADAR_SERVER_vOnSetPulseWidth(U32 u32PulseWidth);
void U_RADAR_SERVER_vOnSetImageSize(U32 u32ImageSize);
void U_RADAR_SERVER_vOnSetTransferMode(U32 u32TransferMode);
void U_RADAR_SERVER_vOnRadarData(U32 u32DataResolution, U32 u32SweepsPerRotation, U32 u32VideoLevel,
                                 U32 u32SweepsPerPacket);
void U_RADAR_SERVER_vOnAntennaRotationSpeed(U32 u32AntennaSpeed);
void U_RADAR_SERVER_vOnDemoMode(U32 u32DemoMode);
void U_RADAR_SERVER_vOnDefaultUnknown_62(void);
void U_RADAR_SERVER_vOnDefaultUnknown_9b(void);
void U_RADAR_SERVER_vOnDefaultUnknown_fb(void);
void U_RADAR_SERVER_vOnDefaultUnknown_fc(void);
void U_RADAR_SERVER_vOnTriggerDelay(U32 u32TriggerDelay);
void U_RADAR_SERVER_vOnMainBangSuppression(U32 u32MainBangSuppression);
void U_RADAR_SERVER_vOnHeadingLineAdjustment(U32 u32HeadingLineAdj);
void U_RADAR_SERVER_vOnParkPosition(U32 u32ParkPosition);
// Bounds in 1024ths of a turn from the heading line; the server passes
// offset = 1024 - heading line adjustment.
void U_RADAR_SERVER_vOnSectorTransmissionOff(U32 u32StartPosition, U32 u32EndPosition, U32 u32HeadingLineOffset);
void U_RADAR_SERVER_vWarmupACK(void);
void U_RADAR_SERVER_vOnTimedTransmissionTimer(void);
// Sends the frame the buffer holds; TRUE when the transport sent it. With
// no frame (length 0) nothing goes out and the answer is FALSE.
BOOLEAN U_RADAR_SERVER_bSendMessageToRadar(void);
// Replaces the UDP broadcast with another transport (tests); null restores it.
typedef BOOLEAN RADAR_FRAME_TRANSPORT(const U8* pu8Frame, U32 u32Length);
void U_RADAR_SERVER_vInstallFrameTransport(RADAR_FRAME_TRANSPORT* pfnTransport);

// ------------------------------------------------------------ compose only

// Each writes its frame and answers its length (4, 5 or 7), or answers 0
// and leaves the buffer's bytes alone when the value is not accepted.
int U_RADAR_SERVER_nSerialNumber(void);
int U_RADAR_SERVER_nAutoGainPreset(int nValue);
int U_RADAR_SERVER_nAutoSTCPreset(int nValue);
int U_RADAR_SERVER_nManualSTCPreset(int nValue);
int U_RADAR_SERVER_nSTCCurvePreset(int nValue);
int U_RADAR_SERVER_nSweepResolution(int nValue);
int U_RADAR_SERVER_nSweepsPerRotation(int nValue);
int U_RADAR_SERVER_nVideoLevel(int nValue);
int U_RADAR_SERVER_nSweepsPerPacket(int nValue);
int U_RADAR_SERVER_nTransferMode(int nValue);
int U_RADAR_SERVER_nRadarImageSizeX(int nValue);
int U_RADAR_SERVER_nRadarImageSizeY(int nValue);
int U_RADAR_SERVER_nPulseWidth(int nValue);
int U_RADAR_SERVER_nAntennaRotationSpeed(int nValue);
int U_RADAR_SERVER_nOperationRange(int nId, long int lRange);
int U_RADAR_SERVER_nFineTuning(int nValue);
int U_RADAR_SERVER_nCoarseTuning(int nValue);
int U_RADAR_SERVER_nManualTuning(int nValue);
int U_RADAR_SERVER_nAutoTuning(void);
int U_RADAR_SERVER_nAutoTuneDoneResp(unsigned char ucValue);
int U_RADAR_SERVER_nInterferenceRejection(int nValue);
int U_RADAR_SERVER_nEXPOnOff(int nOn);
int U_RADAR_SERVER_nDirectionMode(int nValue);
int U_RADAR_SERVER_nBearing(int nValue);
int U_RADAR_SERVER_nTrailSetting(int nValue);
int U_RADAR_SERVER_nBroadcastSetting(int nOn);
int U_RADAR_SERVER_nAutoGain(int nOn);
int U_RADAR_SERVER_nAutoSTC_FTC(int nOn);
int U_RADAR_SERVER_nGainAdjustment(int nValue);
int U_RADAR_SERVER_nSTCAdjustment(int nValue);
int U_RADAR_SERVER_nFTCAdjustment(int nValue);
int U_RADAR_SERVER_nUnknown1(int nValue);
int U_RADAR_SERVER_nDemoMode(int nValue);
int U_RADAR_SERVER_nUnknown3(int nValue);
int U_RADAR_SERVER_nUnknown4(int nValue);
int U_RADAR_SERVER_nUnknown5(int nValue);
int U_RADAR_SERVER_nSubnetMaskSetting(U32* pSubnetMask);
int U_RADAR_SERVER_nMainBangSuppression(int nValue);
int U_RADAR_SERVER_nHeadingLineAdjustment(int nValue);
int U_RADAR_SERVER_nSectorTransmissionOff(U32 u32Start, U32 u32End);
int U_RADAR_SERVER_nParkPosition(int nValue);
int U_RADAR_SERVER_nTriggerDelay(int nValue);
int U_RADAR_SERVER_nDefaultUnknown_62(void);
int U_RADAR_SERVER_nDefaultUnknown_9b(void);

// ------------------------------------------------------------ angles

// A sector bound relative to the heading line as the scanner's position:
// (bound + 2 x offset) brought into 0..1023.
U32 U_RADAR_SERVER_u32SectorToScanner(U32 u32Bound, U32 u32HeadingLineOffset);
// The reverse, for a reported bound and the heading line adjustment:
// (reported + 2 x adjustment - 2048), kept when in 0..1023, else its low
// 10 bits.
U32 U_RADAR_SERVER_u32SectorFromScanner(U32 u32Reported, U32 u32HeadingLineAdj);

// ------------------------------------------------------------ replies

typedef enum tag_RADAR_REPLY_KIND {
    RADAR_REPLY_NONE = 0,        // not a listed kind: dropped
    RADAR_REPLY_MANUAL_TUNE_END, // '#' 'A' 0x22
    RADAR_REPLY_MODEL_CODE,      // '#' 'r'
    RADAR_REPLY_TRANSMISSION,    // '#' 't' 0x00 or 0x11
    RADAR_REPLY_STATUS,          // '#' 0x9A
    RADAR_REPLY_SECTOR_BLANKING, // '#' 0x9C
    RADAR_REPLY_IP_ADDRESS,      // '#' 0xA9
    RADAR_REPLY_HEARTBEAT,       // '#' 0xAB
    RADAR_REPLY_SUBNET_MASK,     // '#' 0xFD
    RADAR_REPLY_WARMUP,          // '$'/'&' 'a', byte 2 not 0xA5
    RADAR_REPLY_ERROR,           // '$'/'&' 'e' with a listed letter
    RADAR_REPLY_AUTO_TUNE_DONE,  // '$'/'&' 'A' '3'
    RADAR_REPLY_IMAGE,           // '{'
} RADAR_REPLY_KIND;

constexpr U32 RADAR_STATUS_REPORT_BYTES = 67;
constexpr U32 RADAR_IMAGE_HEADER_BYTES = 44;
// With the settings the master sends: 512 samples, 4 sweeps a packet.
constexpr U32 RADAR_IMAGE_PACKET_BYTES = 1068;

typedef struct tag_RADAR_STATUS_REPORT {
    U8 u8Flags;          // bit 0 standby (warm-up over), bit 1 image being sent
    U8 u8SystemErrors;   // bit 0 ROM, bit 1 RAM, bit 4 DHCP
    U8 u8ImageErrors;    // bit 0 AZI, bit 1 SHF, bit 2 PRF, bit 3 system
    U8 u8TuningMode;     // bit 0 set: manual
    U8 u8TriggerDelay;
    U16 u16HeadingLine;  // 0..0x3FF for 0..360 degrees
    U8 u8RangeId1, u8RangeId2;
    U8 u8Gain1, u8Gain2;
    U8 u8Ftc1, u8Ftc2;
    U8 u8Stc1, u8Stc2;
    U8 u8InterferenceRejection;
    U8 u8Exp;
    U8 u8Orientation;    // 0 head up, 1 north up, 2 course up
    U16 u16HeadLine;
    U16 u16Tuning;
    U16 u16ParkPosition; // 0..0x3FF for 0..360 degrees
} RADAR_STATUS_REPORT;

typedef struct tag_RADAR_IMAGE_HEADER {
    U8 u8ImageErrors;
    U8 u8SweepCount;
    U16 u16SamplesPerSweep;
    U16 u16SweepsPerRevolution;
    U16 u16FirstSweep;
    const U8* pu8Sweeps; // u8SweepCount sweeps of u16SamplesPerSweep / 2 bytes each
} RADAR_IMAGE_HEADER;

typedef struct tag_RADAR_REPLY {
    RADAR_REPLY_KIND eKind;
    // Every '#' datagram and every image packet shows that the scanner is
    // there, recognised or not; '$' and '&' replies do not.
    BOOLEAN bSignOfLife;
    U8 u8Value;          // model code; transmission 0x00/0x11; warm-up byte; error letter; auto-tune byte
    BOOLEAN bWarmupComplete;
    U32 u32WarmupSeconds;
    BOOLEAN bSystemError; // error report: 'r', 'R', 'D'; otherwise an image error
    U16 u16SectorStart, u16SectorEnd;
    U8 au8Address[4];     // IP address or subnet mask, first octet first
    RADAR_STATUS_REPORT Status;
    RADAR_IMAGE_HEADER Image;
} RADAR_REPLY;

// Reads one datagram of u32Length bytes; the image header's sweep pointer
// points into pu8Data.
RADAR_REPLY_KIND U_RADAR_SERVER_eRecogniseReply(const U8* pu8Data, U32 u32Length, RADAR_REPLY* pReply);

// One 4-bit sample of a sweep (0 nearest the antenna).
inline U8 U_RADAR_u8Sample(const U8* pu8Sweep, U32 u32Sample)
{
    const U8 b = pu8Sweep[u32Sample / 2];
    return (u32Sample & 1) ? (U8)(b & 0x0F) : (U8)(b >> 4);
}
