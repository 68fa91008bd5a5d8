// The scanner command frames, their sending, and the reply recogniser.
#include "radar/u_radar_server.h"

#include "gmsg/gmsg.h"
#include "gmsg/u_gmsg.h"
#include "kernel/lm_log.h"

#include <cstring>
#include <initializer_list>

namespace {

// The first byte selects the family of a frame. Commands go out with '$', '&' or '#', and the
// recogniser branches on these three and on '{' for image packets.
constexpr U8 LEAD_DOLLAR = '$';
constexpr U8 LEAD_AMP = '&';
constexpr U8 LEAD_HASH = '#';
constexpr U8 LEAD_IMAGE = '{';
// Closes each composed frame. Value bytes are not escaped, so a gain of 13 goes out as 24 47 0D
// 0D; the length, not this byte, tells where a frame ends.
constexpr U8 FRAME_END = 0x0D;
constexpr U32 BROADCAST = 0xFFFFFFFFu;

// The server task's private working area (see the header).
U8 s_au8TxBuffer[RADAR_TX_BUFFER_BYTES];
// Length of the frame in s_au8TxBuffer, terminator included; 0 means there is nothing to send.
// Each composer overwrites buffer and length, so a frame must be sent before the next is composed.
// Sending does not reset it: a second send repeats the same frame.
U32 s_u32FrameLength;

// Shared by many of the send operations, so this log line alone does not tell which frame failed.
constexpr const char* SETUP_FAILED = "vOnSetupStartTransmission UDP Send failed";

// Any nonzero value counts as on, so 2 gives RADAR_ON as 1 does.
U8 onOff(U32 v)
{
    return v ? RADAR_ON : RADAR_OFF;
}

// The last step of each composer: it publishes the length that the send reads. The longest frame
// has 7 bytes, so the zero lands at index 7 at most and the buffer needs at least 8.
int finish(U32 n)
{
    s_au8TxBuffer[n] = 0; // behind the terminator, never sent
    s_u32FrameLength = n;
    return (int)n;
}

// Four bytes: lead, code, value, terminator. Gain 128 becomes 24 47 80 0D.
int frame1(U8 lead, U8 code, U8 value)
{
    U8* b = s_au8TxBuffer;
    b[0] = lead;
    b[1] = code;
    b[2] = value;
    b[3] = FRAME_END;
    return finish(4);
}

// Five bytes, with the value's high byte first. Only the low 16 bits travel: 1024 goes out as 04
// 00, and 65536 would go out as 00 00.
int frame16(U8 lead, U8 code, U32 value)
{
    U8* b = s_au8TxBuffer;
    b[0] = lead;
    b[1] = code;
    b[2] = (U8)(value >> 8);
    b[3] = (U8)value;
    b[4] = FRAME_END;
    return finish(5);
}

// Seven bytes; the four values go out in the order given, so the caller decides how wider numbers
// are split.
int frame4(U8 lead, U8 code, U8 v0, U8 v1, U8 v2, U8 v3)
{
    U8* b = s_au8TxBuffer;
    b[0] = lead;
    b[1] = code;
    b[2] = v0;
    b[3] = v1;
    b[4] = v2;
    b[5] = v3;
    b[6] = FRAME_END;
    return finish(7);
}

// A refused value: the buffer's bytes stay, nothing is there to send.
int refuse()
{
    // The zero length is what makes both send functions skip the frame. The returned 0 lets a
    // caller of a composer tell a refusal from a frame length.
    s_u32FrameLength = 0;
    return 0;
}

// Both ends count: within(50, 0, 50) is true.
bool within(int v, int lo, int hi)
{
    return v >= lo && v <= hi;
}

// For settings that take only single values. No list in use holds -1, so callers can pass -1 to
// force a refusal.
bool oneOf(int v, std::initializer_list<int> accepted)
{
    for (int a : accepted)
        if (v == a)
            return true;
    return false;
}

int rangeFrame(U8 base, U32 metres)
{
    // A distance may need more than 16 bits; bits 16 to 23 are added to the code and the rest is
    // the value. 88896 metres is 0x15B40, so with base 0x20 the frame is 26 21 5B 40 0D; 1852
    // metres is 0x073C and keeps code 0x20.
    return frame16(LEAD_AMP, (U8)(base + ((metres >> 16) & 0xFF)), metres & 0xFFFF);
}

// Sends what the buffer holds; a refused value (no frame) sends nothing
// and logs nothing.
BOOLEAN sendOrLog(const char* pcFailure)
{
    if (s_u32FrameLength == 0)
        return FALSE;
    // Only a frame that exists gets this far, so a logged failure always means the send itself
    // failed, not a refused value.
    const BOOLEAN sent = U_RADAR_SERVER_bSendMessageToRadar();
    if (!sent)
        log_me("%s", pcFailure);
    return sent;
}

// High byte first, as in the '#' replies: 12 34 reads as 0x1234.
U16 be16(const U8* p)
{
    return (U16)(p[0] << 8 | p[1]);
}

// Low byte first, as in the image packet header: 12 34 reads as 0x3412.
U16 le16(const U8* p)
{
    return (U16)(p[0] | p[1] << 8);
}

// Reads a reply that starts with '#'. The caller has cleared r and checked the lead; each case
// checks the length before it reads, so a short reply gives RADAR_REPLY_NONE.
RADAR_REPLY_KIND recogniseHash(const U8* p, U32 n, RADAR_REPLY* r)
{
    if (n < 2)
        return RADAR_REPLY_NONE;
    switch (p[1]) {
    case 'A':
        // 0x22 is the value U_RADAR_SERVER_vOnManualTuneEnd sends. Any other value, such as the
        // 0x00 that starts manual tuning, is not reported.
        return n >= 3 && p[2] == 0x22 ? RADAR_REPLY_MANUAL_TUNE_END : RADAR_REPLY_NONE;
    case 'r':
        if (n < 3)
            return RADAR_REPLY_NONE;
        r->u8Value = p[2];
        return RADAR_REPLY_MODEL_CODE;
    case 't':
        // Only the two defined values pass, so u8Value can be compared with RADAR_ON or RADAR_OFF
        // without a third case.
        if (n < 3 || (p[2] != RADAR_OFF && p[2] != RADAR_ON))
            return RADAR_REPLY_NONE;
        r->u8Value = p[2];
        return RADAR_REPLY_TRANSMISSION;
    case 0x9A: {
        // One check covers all the fixed offsets below. The furthest byte read is p[66], the low
        // half of the park position, so RADAR_STATUS_REPORT_BYTES must not drop below 67.
        if (n < RADAR_STATUS_REPORT_BYTES)
            return RADAR_REPLY_NONE;
        RADAR_STATUS_REPORT& s = r->Status;
        s.u8Flags = p[2];
        s.u8SystemErrors = p[3];
        s.u8ImageErrors = p[4];
        s.u8TuningMode = p[5];
        s.u8TriggerDelay = p[6];
        s.u16HeadingLine = be16(p + 7);
        s.u8RangeId1 = p[14];
        s.u8RangeId2 = p[15];
        s.u8Gain1 = p[19];
        s.u8Gain2 = p[20];
        s.u8Ftc1 = p[22];
        s.u8Ftc2 = p[23];
        s.u8Stc1 = p[25];
        s.u8Stc2 = p[26];
        s.u8InterferenceRejection = p[27];
        s.u8Exp = p[28];
        s.u8Orientation = p[29];
        s.u16HeadLine = be16(p + 30);
        s.u16Tuning = be16(p + 32);
        s.u16ParkPosition = be16(p + 65);
        return RADAR_REPLY_STATUS;
    }
    case 0x9C:
        if (n < 6)
            return RADAR_REPLY_NONE;
        // The same layout as the frame of U_RADAR_SERVER_nSectorTransmissionOff. The bounds are
        // stored as reported; U_RADAR_SERVER_u32SectorFromScanner turns them into radar angles.
        r->u16SectorStart = be16(p + 2);
        r->u16SectorEnd = be16(p + 4);
        return RADAR_REPLY_SECTOR_BLANKING;
    case 0xA9:
    case 0xFD:
        if (n < 6)
            return RADAR_REPLY_NONE;
        // The four bytes keep their order on the wire; the code alone tells an address from a
        // mask.
        memcpy(r->au8Address, p + 2, 4);
        return p[1] == 0xA9 ? RADAR_REPLY_IP_ADDRESS : RADAR_REPLY_SUBNET_MASK;
    // Needs no value byte, so two bytes are enough here.
    case 0xAB:
        return RADAR_REPLY_HEARTBEAT;
    default:
        return RADAR_REPLY_NONE;
    }
}

// Reads replies that start with '$' or '&', without telling the two apart. Here 'A' reports the
// end of auto tuning, while behind '#' it belongs to manual tuning.
RADAR_REPLY_KIND recogniseCommandLead(const U8* p, U32 n, RADAR_REPLY* r)
{
    if (n < 3)
        return RADAR_REPLY_NONE;
    const U8 v = p[2];
    switch (p[1]) {
    case 'a':
        // Without this test the value would be passed on as a warm-up time of 165 seconds.
        if (v == 0xA5)
            return RADAR_REPLY_NONE;
        r->u8Value = v;
        r->bWarmupComplete = v == RADAR_ON;
        // RADAR_ON in this place means finished, so the time is set to 0. Any other byte is taken
        // as a number of seconds as it stands.
        r->u32WarmupSeconds = v == RADAR_ON ? 0 : v;
        return RADAR_REPLY_WARMUP;
    case 'e':
        // Three letters mark a system error; 'A', 'S', 'T' and 's' are reported without that flag.
        // Case matters: 'a' or 'd' is not recognised at all.
        if (v == 'r' || v == 'R' || v == 'D')
            r->bSystemError = TRUE;
        else if (!(v == 'A' || v == 'S' || v == 'T' || v == 's'))
            return RADAR_REPLY_NONE;
        r->u8Value = v;
        return RADAR_REPLY_ERROR;
    case 'A':
        // The character '3', byte 0x33, not the number 3.
        if (v != '3')
            return RADAR_REPLY_NONE;
        r->u8Value = v;
        return RADAR_REPLY_AUTO_TUNE_DONE;
    default:
        return RADAR_REPLY_NONE;
    }
}

// An image packet whose sweeps do not fit the datagram, or that announces
// none, is not read at all.
RADAR_REPLY_KIND recogniseImage(const U8* p, U32 n, RADAR_REPLY* r)
{
    // The whole header must be present before its fixed offsets are read.
    if (n < RADAR_IMAGE_HEADER_BYTES)
        return RADAR_REPLY_NONE;
    RADAR_IMAGE_HEADER& h = r->Image;
    h.u8ImageErrors = p[15];
    h.u8SweepCount = p[37];
    h.u16SamplesPerSweep = le16(p + 38);
    h.u16SweepsPerRevolution = le16(p + 40);
    h.u16FirstSweep = le16(p + 42);
    // Points into the caller's datagram, nothing is copied: the sweeps can be read only while that
    // buffer is kept unchanged.
    h.pu8Sweeps = p + RADAR_IMAGE_HEADER_BYTES;
    // Two samples share a byte, so a sweep of 512 samples takes 256 bytes.
    const U32 sweepBytes = h.u16SamplesPerSweep / 2u;
    // An odd sample count would leave half a byte, and the first sweep must lie below the sweeps
    // per revolution. Four sweeps of 512 samples need 1024 bytes behind the header; extra bytes at
    // the end are accepted. The product is at most 255 x 32767, so it cannot overflow U32.
    if (h.u8SweepCount == 0 || sweepBytes == 0 || (h.u16SamplesPerSweep & 1) || h.u16SweepsPerRevolution == 0 ||
        h.u16FirstSweep >= h.u16SweepsPerRevolution ||
        RADAR_IMAGE_HEADER_BYTES + (U32)h.u8SweepCount * sweepBytes > n) {
        // Drops the fields already filled in, so a refused packet leaves neither counts nor a
        // sweep pointer behind.
        h = RADAR_IMAGE_HEADER{};
        return RADAR_REPLY_NONE;
    }
    return RADAR_REPLY_IMAGE;
}

} // namespace

// Read it together with U_RADAR_SERVER_u32FrameLength: after a refusal the bytes of the previous
// frame are still here and only the length is 0.
const U8* U_RADAR_SERVER_pu8TxBuffer(void)
{
    return s_au8TxBuffer;
}

U32 U_RADAR_SERVER_u32FrameLength(void)
{
    return s_u32FrameLength;
}

namespace {
// Null selects the UDP broadcast; otherwise this function receives each frame in its place.
RADAR_FRAME_TRANSPORT* s_pfnFrameTransport = nullptr;
} // namespace

// Takes effect from the next send on; passing null goes back to the UDP broadcast.
void U_RADAR_SERVER_vInstallFrameTransport(RADAR_FRAME_TRANSPORT* pfnTransport)
{
    s_pfnFrameTransport = pfnTransport;
}

BOOLEAN U_RADAR_SERVER_bSendMessageToRadar(void)
{
    // Repeats the test of sendOrLog because this function can also be called straight after a
    // composer that refused.
    if (s_u32FrameLength == 0)
        return FALSE;
    if (s_pfnFrameTransport != nullptr)
        return s_pfnFrameTransport(s_au8TxBuffer, s_u32FrameLength);
    GMSG_ADDRESS to;
    // The frame goes to all hosts on the local network at port 10001, so the scanner's address
    // need not be known.
    GMSG_vMakeSocketAddress(&to, BROADCAST, RADAR_SCANNER_PORT);
    return U_GMSG_bSendUdpMsgNoReply(RADAR_SERVER_UDP_MBOX, &to, GMSG_ID_DEFAULT_UNKNOWN, nullptr, s_au8TxBuffer, 0,
                                     s_u32FrameLength);
}

// ------------------------------------------------------------ send operations

void U_RADAR_SERVER_vSendHeartBeat(void)
{
    // The recogniser takes the same code behind '#' as RADAR_REPLY_HEARTBEAT.
    frame1(LEAD_AMP, 0xAB, RADAR_ON);
    sendOrLog("vSendHeartBeat UDP Send failed");
}

void U_RADAR_SERVER_vSendReadStatusMessage(void)
{
    log_me("U_RADAR_SERVER_vSendStatusMessage");
    // The answer comes back with code 0x9A behind '#' and is read as RADAR_REPLY_STATUS.
    frame1(LEAD_AMP, 0x9A, RADAR_ON);
    sendOrLog("vOnStatusRequest UDP Send failed");
}

void U_RADAR_SERVER_vOnStatusRequest(void)
{
    U_RADAR_SERVER_vSendReadStatusMessage();
}

void U_RADAR_SERVER_vOnIPRequest(void)
{
    log_me("Read IP request");
    frame1(LEAD_AMP, 0xA9, RADAR_ON);
    sendOrLog("vOnIPRequest UDP Send failed");
}

// Five requests in a row. They share one buffer, so each is sent before the next is composed; a
// failed send is logged and the rest still go out.
void U_RADAR_SERVER_vPresetValuesRequest(void)
{
    log_me("PresetValues Request");
    frame1(LEAD_AMP, 0xA9, RADAR_ON);
    sendOrLog("vOnPresetValuesRequest::IPAddress UDP Send failed");
    frame1(LEAD_AMP, 0xFD, RADAR_ON);
    sendOrLog("vOnPresetValuesRequest::SubnetMask UDP Send failed");
    frame1(LEAD_AMP, 0xA7, RADAR_ON);
    sendOrLog("vOnPresetValuesRequest::MACAddress UDP Send failed");
    frame1(LEAD_AMP, 'r', 0xFF);
    sendOrLog("vOnPresetValuesRequest::ModelCode UDP Send failed");
    // Only composes; sendOrLog picks the frame up through the shared length, so the return value
    // is not needed.
    U_RADAR_SERVER_nSerialNumber();
    sendOrLog("vOnPresetValuesRequest::SerialNumber UDP Send failed");
}

void U_RADAR_SERVER_vOnPresetValuesRequest(void)
{
    U_RADAR_SERVER_vPresetValuesRequest();
}

void U_RADAR_SERVER_vOnStartTransmission(void)
{
    frame1(LEAD_AMP, 't', RADAR_ON);
    sendOrLog("vOnStartTransmission UDP Send failed");
}

void U_RADAR_SERVER_vStartTransmission(void)
{
    U_RADAR_SERVER_vOnStartTransmission();
}

// TRUE says that the frame was sent, not that the scanner has stopped; its own state comes with a
// RADAR_REPLY_TRANSMISSION.
BOOLEAN U_RADAR_SERVER_bStopTransmission(void)
{
    frame1(LEAD_AMP, 't', RADAR_OFF);
    return sendOrLog("vOnStopTransmission UDP Send failed");
}

// An index beyond the table has no metres: no frame.
void U_RADAR_SERVER_vOnSetOpRange(U32 u32RangeIdx)
{
    // The check cannot be left to U_RADAR_u32RangeInMetres: its 0 for a bad index would be
    // composed into a valid frame for 0 metres.
    if (u32RangeIdx < RADAR_RANGE_COUNT)
        rangeFrame(0x20, U_RADAR_u32RangeInMetres(u32RangeIdx));
    else
        refuse();
    sendOrLog("vOnSetOperationRange UDP Send failed");
    log_me("Set Range %d", (int)u32RangeIdx);
}

void U_RADAR_SERVER_vOnSetGain(U32 u32Gain)
{
    // Larger values are refused, not cut to a byte; 256 would otherwise go out as gain 0. The log
    // line below is written either way.
    if (u32Gain < 256)
        frame1(LEAD_DOLLAR, 'G', (U8)u32Gain);
    else
        refuse();
    sendOrLog("vOnSetGain UDP Send failed");
    log_me("Set Gain %d ", (int)u32Gain);
}

void U_RADAR_SERVER_vOnSetSTC(U32 u32STC)
{
    if (u32STC < 256)
        frame1(LEAD_DOLLAR, 'S', (U8)u32STC);
    else
        refuse();
    sendOrLog("vOnSetSTC UDP Send failed");
    log_me("Set STC %d", (int)u32STC);
}

void U_RADAR_SERVER_vOnSetFTC(U32 u32FTC)
{
    // A step of 0 to 8 is repeated in both halves of the byte: 5 becomes 0x55 and 8 becomes 0x88.
    // A step above 8 is sent as 0x00, not refused.
    const U8 value = u32FTC <= 8 ? (U8)(0x11 * u32FTC) : 0x00;
    frame1(LEAD_AMP, 'F', value);
    sendOrLog("vOnSetFTC UDP Send failed");
    log_me("Set FTC %d  value 0x%02x", (int)u32FTC, value);
}

void U_RADAR_SERVER_vOnSetIR(U32 u32Value)
{
    frame1(LEAD_AMP, 'I', (U8)u32Value);
    sendOrLog("vOnSetIR UDP Send failed");
    log_me("Set IR value%d", (int)u32Value);
}

BOOLEAN U_RADAR_SERVER_bAutoTuneStart(void)
{
    U_RADAR_SERVER_nAutoTuning();
    return sendOrLog("Auto Tune Start UDP Send failed");
}

void U_RADAR_SERVER_vAutoTuneDone(unsigned char* s)
{
    // Sends the scanner's own value back to it. s must be a reply of at least three bytes, as
    // recogniseCommandLead demands before it reports RADAR_REPLY_AUTO_TUNE_DONE.
    U_RADAR_SERVER_nAutoTuneDoneResp(s[2]);
    sendOrLog("T_RADAR_SERVER_vProcessAutoTuneDoneMessage Resp UDP Send failed");
}

// Start and end of manual tuning share the code 'A': 0x00 starts it and 0x22 ends it.
void U_RADAR_SERVER_vManualTuneStart(void)
{
    frame1(LEAD_DOLLAR, 'A', 0x00);
    sendOrLog("Manual Tune Start UDP Send failed");
}

void U_RADAR_SERVER_vOnManualTuneEnd(void)
{
    frame1(LEAD_DOLLAR, 'A', 0x22);
    sendOrLog("Manual Tune End UDP Send failed");
}

void U_RADAR_SERVER_vOnCoarseTuneSet(U32 u32Value)
{
    // 'U' carries the coarse value and 'T' the fine one; both refuse what does not fit a byte.
    if (u32Value < 256)
        frame1(LEAD_DOLLAR, 'U', (U8)u32Value);
    else
        refuse();
    sendOrLog("Manual Tune Coarse Tune UDP Send failed");
}

void U_RADAR_SERVER_vOnFineTuneSet(U32 u32Value)
{
    if (u32Value < 256)
        frame1(LEAD_DOLLAR, 'T', (U8)u32Value);
    else
        refuse();
    sendOrLog("Manual Tune Fine Tune UDP Send failed");
}

void U_RADAR_SERVER_vOnAutoGainPreset(void)
{
    frame1(LEAD_AMP, 0x81, 0x0B);
    sendOrLog(SETUP_FAILED);
}

void U_RADAR_SERVER_vOnManualGainPreset(void)
{
    frame1(LEAD_AMP, 0x82, 0x0B);
    sendOrLog("U_RADAR_SERVER_vOnManualGainPreset() UDP Send failed");
}

void U_RADAR_SERVER_vOnAutoSTCPreset(void)
{
    frame1(LEAD_AMP, 0x83, 0x00);
    sendOrLog(SETUP_FAILED);
}

void U_RADAR_SERVER_vOnManualSTCPreset(void)
{
    frame1(LEAD_AMP, 0x84, 0x00);
    sendOrLog(SETUP_FAILED);
}

void U_RADAR_SERVER_vOnHarborSTCPreset(void)
{
    frame1(LEAD_AMP, 0x87, 0x00);
    sendOrLog(SETUP_FAILED);
}

void U_RADAR_SERVER_vOnSTCCurvePreset(void)
{
    frame1(LEAD_AMP, 0x88, 0x04);
    sendOrLog(SETUP_FAILED);
}

void U_RADAR_SERVER_vOnAutoGain(void)
{
    // Sends the off value, so this call switches the setting off; U_RADAR_SERVER_nAutoGain
    // composes either state.
    frame1(LEAD_DOLLAR, 'g', RADAR_OFF);
    sendOrLog(SETUP_FAILED);
}

void U_RADAR_SERVER_vOnAutoSTC_FTC(void)
{
    // Off here too; U_RADAR_SERVER_nAutoSTC_FTC composes either state.
    frame1(LEAD_DOLLAR, 0x80, RADAR_OFF);
    sendOrLog(SETUP_FAILED);
}

void U_RADAR_SERVER_vOnUnknown1(void)
{
    frame1(LEAD_AMP, 0xB8, 0x06);
    sendOrLog(SETUP_FAILED);
}

void U_RADAR_SERVER_vOnDirectionMode(U32 u32Heading)
{
    frame1(LEAD_AMP, 'R', (U8)u32Heading);
    sendOrLog(SETUP_FAILED);
}

void U_RADAR_SERVER_vOnEXPOnOff(U32 u32EXP)
{
    frame1(LEAD_AMP, 'E', onOff(u32EXP));
    sendOrLog(SETUP_FAILED);
}

void U_RADAR_SERVER_vOnBearing(U32 u32Bearing)
{
    frame16(LEAD_AMP, 0x10, u32Bearing);
    sendOrLog(SETUP_FAILED);
}

void U_RADAR_SERVER_vOnTrailSetting(U32 u32TrailSetting)
{
    frame1(LEAD_AMP, 's', (U8)u32TrailSetting);
    sendOrLog(SETUP_FAILED);
}

void U_RADAR_SERVER_vOnBroadcastSetting(U32 u32Broadcast)
{
    frame1(LEAD_AMP, 0xFF, onOff(u32Broadcast));
    sendOrLog(SETUP_FAILED);
}

void U_RADAR_SERVER_vOnSetPulseWidth(U32 u32PulseWidth)
{
    // The range is tested while the value is still unsigned, so a huge one cannot turn into an
    // accepted int; -1 makes the composer refuse.
    U_RADAR_SERVER_nPulseWidth(u32PulseWidth <= 1 ? (int)u32PulseWidth : -1);
    sendOrLog(SETUP_FAILED);
}

void U_RADAR_SERVER_vOnSetImageSize(U32 u32ImageSize)
{
    const int size = u32ImageSize <= 480 ? (int)u32ImageSize : -1;
    // Only 240 and 480 produce frames; 300 is refused for both axes and nothing goes out. The X
    // frame is sent before the Y frame takes over the buffer.
    if (!U_RADAR_SERVER_nRadarImageSizeX(size))
        refuse();
    sendOrLog(SETUP_FAILED);
    if (!U_RADAR_SERVER_nRadarImageSizeY(size))
        refuse();
    sendOrLog(SETUP_FAILED);
}

void U_RADAR_SERVER_vOnSetTransferMode(U32 u32TransferMode)
{
    // 0x22 is the largest mode; of the values up to it, the composer accepts just 0x00, 0x11 and
    // 0x22.
    U_RADAR_SERVER_nTransferMode(u32TransferMode <= 0x22 ? (int)u32TransferMode : -1);
    sendOrLog(SETUP_FAILED);
}

void U_RADAR_SERVER_vOnRadarData(U32 u32DataResolution, U32 u32SweepsPerRotation, U32 u32VideoLevel,
                                 U32 u32SweepsPerPacket)
{
    // 4096 is the largest value any of the four composers accepts; anything above becomes -1,
    // which they all refuse. Each setting is judged by itself, so one refused value does not hold
    // back the others.
    auto asInt = [](U32 v) { return v <= 4096 ? (int)v : -1; };
    U_RADAR_SERVER_nSweepResolution(asInt(u32DataResolution));
    sendOrLog(SETUP_FAILED);
    U_RADAR_SERVER_nSweepsPerRotation(asInt(u32SweepsPerRotation));
    sendOrLog(SETUP_FAILED);
    U_RADAR_SERVER_nVideoLevel(asInt(u32VideoLevel));
    sendOrLog(SETUP_FAILED);
    U_RADAR_SERVER_nSweepsPerPacket(asInt(u32SweepsPerPacket));
    sendOrLog(SETUP_FAILED);
}

void U_RADAR_SERVER_vOnAntennaRotationSpeed(U32 u32AntennaSpeed)
{
    U_RADAR_SERVER_nAntennaRotationSpeed(u32AntennaSpeed <= 1 ? (int)u32AntennaSpeed : -1);
    sendOrLog("U_RADAR_SERVER_vOnAntennaRotationSpeed UDP Send failed");
}

void U_RADAR_SERVER_vOnDemoMode(U32 u32DemoMode)
{
    frame1(LEAD_AMP, 0xAC, (U8)u32DemoMode);
    sendOrLog("U_RADAR_SERVER_nDemoMode UDP Send failed");
}

void U_RADAR_SERVER_vOnDefaultUnknown_62(void)
{
    U_RADAR_SERVER_nDefaultUnknown_62();
    sendOrLog("U_RADAR_SERVER_vOnDefaultUnknown_62 UDP Send failed");
}

void U_RADAR_SERVER_vOnDefaultUnknown_9b(void)
{
    U_RADAR_SERVER_nDefaultUnknown_9b();
    sendOrLog("U_RADAR_SERVER_vOnDefaultUnknown_9b UDP Send failed");
}

void U_RADAR_SERVER_vOnDefaultUnknown_fb(void)
{
    frame1(LEAD_AMP, 0xFB, 0x00);
    sendOrLog("U_RADAR_SERVER_vOnDefaultUnknown_fb UDP Send failed");
}

void U_RADAR_SERVER_vOnDefaultUnknown_fc(void)
{
    frame1(LEAD_AMP, 0xFC, 0x01);
    sendOrLog("U_RADAR_SERVER_vOnDefaultUnknown_fc UDP Send failed");
}

void U_RADAR_SERVER_vOnTriggerDelay(U32 u32TriggerDelay)
{
    frame1(LEAD_AMP, 'D', (U8)u32TriggerDelay);
    sendOrLog("Trigger Delay UDP Send failed");
    log_me("Set Trigger Delay value %d", (int)u32TriggerDelay);
}

void U_RADAR_SERVER_vOnMainBangSuppression(U32 u32MainBangSuppression)
{
    frame1(LEAD_AMP, 0x86, (U8)u32MainBangSuppression);
    sendOrLog("MainBangSuppression UDP Send failed");
    log_me("Set MBS value %d", (int)u32MainBangSuppression);
}

void U_RADAR_SERVER_vOnHeadingLineAdjustment(U32 u32HeadingLineAdj)
{
    // The code is the character '0', byte 0x30, not zero.
    frame16(LEAD_AMP, '0', u32HeadingLineAdj);
    sendOrLog("HeadingLineAdjustment UDP Send failed");
}

void U_RADAR_SERVER_vOnParkPosition(U32 u32ParkPosition)
{
    frame16(LEAD_AMP, 0xAA, u32ParkPosition);
    sendOrLog("Antenna Park Position UDP Send failed");
    log_me("Set Park Position %d sectors", (int)u32ParkPosition);
}

void U_RADAR_SERVER_vOnSectorTransmissionOff(U32 u32StartPosition, U32 u32EndPosition, U32 u32HeadingLineOffset)
{
    log_me("U_RADAR_SERVER_vOnSectorTransmissionOff start %d  end %d offset %d", (int)u32StartPosition,
           (int)u32EndPosition, (int)u32HeadingLineOffset);
    // Both bounds are shifted by the heading line before they are composed, while the log above
    // shows them as passed in. With offset 20, a start of 1000 is sent as 16.
    U_RADAR_SERVER_nSectorTransmissionOff(U_RADAR_SERVER_u32SectorToScanner(u32StartPosition, u32HeadingLineOffset),
                                          U_RADAR_SERVER_u32SectorToScanner(u32EndPosition, u32HeadingLineOffset));
    sendOrLog("Sector Transmission Off UDP Send failed");
}

void U_RADAR_SERVER_vWarmupACK(void)
{
    // An acknowledgement, so it starts with '#' and not with a command lead.
    frame1(LEAD_HASH, 'a', RADAR_ON);
    sendOrLog("Warmup ACK UDP Send failed");
}

void U_RADAR_SERVER_vOnTimedTransmissionTimer(void) {}

// ------------------------------------------------------------ compose only

int U_RADAR_SERVER_nSerialNumber(void)
{
    return frame1(LEAD_DOLLAR, 'N', RADAR_ON);
}

// Like the composers around it, this fills the buffer and returns the frame length, or 0 for a
// refused value. Sending is a separate call to U_RADAR_SERVER_bSendMessageToRadar.
int U_RADAR_SERVER_nAutoGainPreset(int nValue)
{
    return within(nValue, 0, 50) ? frame1(LEAD_AMP, 0x81, (U8)nValue) : refuse();
}

int U_RADAR_SERVER_nAutoSTCPreset(int nValue)
{
    return within(nValue, 0, 50) ? frame1(LEAD_AMP, 0x83, (U8)nValue) : refuse();
}

int U_RADAR_SERVER_nManualSTCPreset(int nValue)
{
    return frame1(LEAD_AMP, 0x84, (U8)nValue);
}

int U_RADAR_SERVER_nSTCCurvePreset(int nValue)
{
    return within(nValue, 0, 8) ? frame1(LEAD_AMP, 0x88, (U8)nValue) : refuse();
}

int U_RADAR_SERVER_nSweepResolution(int nValue)
{
    // The value itself is sent in 16 bits: 512 goes out as 02 00.
    return oneOf(nValue, {256, 512, 1024}) ? frame16(LEAD_AMP, 0xA0, (U32)nValue) : refuse();
}

int U_RADAR_SERVER_nSweepsPerRotation(int nValue)
{
    return oneOf(nValue, {1024, 2048, 4096}) ? frame16(LEAD_AMP, 0xA1, (U32)nValue) : refuse();
}

int U_RADAR_SERVER_nVideoLevel(int nValue)
{
    return oneOf(nValue, {2, 4}) ? frame1(LEAD_AMP, 0xA2, (U8)nValue) : refuse();
}

int U_RADAR_SERVER_nSweepsPerPacket(int nValue)
{
    return oneOf(nValue, {2, 4, 8}) ? frame1(LEAD_AMP, 0xA3, (U8)nValue) : refuse();
}

int U_RADAR_SERVER_nTransferMode(int nValue)
{
    // Each accepted mode has the same digit in both halves of the byte.
    return oneOf(nValue, {0x00, 0x11, 0x22}) ? frame1(LEAD_AMP, 'i', (U8)nValue) : refuse();
}

int U_RADAR_SERVER_nRadarImageSizeX(int nValue)
{
    return oneOf(nValue, {240, 480}) ? frame16(LEAD_AMP, 'x', (U32)nValue) : refuse();
}

int U_RADAR_SERVER_nRadarImageSizeY(int nValue)
{
    return oneOf(nValue, {240, 480}) ? frame16(LEAD_AMP, 'y', (U32)nValue) : refuse();
}

int U_RADAR_SERVER_nPulseWidth(int nValue)
{
    return within(nValue, 0, 1) ? frame1(LEAD_AMP, 0xA4, (U8)nValue) : refuse();
}

int U_RADAR_SERVER_nAntennaRotationSpeed(int nValue)
{
    return within(nValue, 0, 1) ? frame1(LEAD_AMP, 0xA5, (U8)nValue) : refuse();
}

int U_RADAR_SERVER_nOperationRange(int nId, long int lRange)
{
    if (!within(nId, 0, 2))
        return refuse();
    // Ids 0, 1 and 2 use the base codes 0x20, 0x24 and 0x28. The gap of four leaves room for the
    // bits above 16, so a distance below 262144 metres cannot run into the next id's codes. lRange
    // is in metres, not an index: id 1 with 1852 gives 26 24 07 3C 0D.
    return rangeFrame((U8)(0x20 + 4 * nId), (U32)lRange);
}

int U_RADAR_SERVER_nFineTuning(int nValue)
{
    return within(nValue, 0, 255) ? frame1(LEAD_DOLLAR, 'T', (U8)nValue) : refuse();
}

int U_RADAR_SERVER_nCoarseTuning(int nValue)
{
    return within(nValue, 0, 255) ? frame1(LEAD_DOLLAR, 'U', (U8)nValue) : refuse();
}

int U_RADAR_SERVER_nManualTuning(int nValue)
{
    return frame1(LEAD_DOLLAR, 'A', (U8)nValue);
}

int U_RADAR_SERVER_nAutoTuning(void)
{
    return frame1(LEAD_AMP, 'M', 0x00);
}

int U_RADAR_SERVER_nAutoTuneDoneResp(unsigned char ucValue)
{
    // Starts with '#', because it answers the scanner's report instead of giving a command.
    return frame1(LEAD_HASH, 'A', ucValue);
}

int U_RADAR_SERVER_nInterferenceRejection(int nValue)
{
    return frame1(LEAD_AMP, 'I', (U8)nValue);
}

int U_RADAR_SERVER_nEXPOnOff(int nOn)
{
    return frame1(LEAD_AMP, 'E', onOff((U32)nOn));
}

int U_RADAR_SERVER_nDirectionMode(int nValue)
{
    return frame1(LEAD_AMP, 'R', (U8)nValue);
}

int U_RADAR_SERVER_nBearing(int nValue)
{
    return frame16(LEAD_AMP, 0x10, (U32)nValue);
}

int U_RADAR_SERVER_nTrailSetting(int nValue)
{
    return frame1(LEAD_AMP, 's', (U8)nValue);
}

int U_RADAR_SERVER_nBroadcastSetting(int nOn)
{
    return frame1(LEAD_AMP, 0xFF, onOff((U32)nOn));
}

int U_RADAR_SERVER_nAutoGain(int nOn)
{
    return frame1(LEAD_DOLLAR, 'g', onOff((U32)nOn));
}

int U_RADAR_SERVER_nAutoSTC_FTC(int nOn)
{
    return frame1(LEAD_DOLLAR, 0x80, onOff((U32)nOn));
}

int U_RADAR_SERVER_nGainAdjustment(int nValue)
{
    return within(nValue, 0, 255) ? frame1(LEAD_DOLLAR, 'G', (U8)nValue) : refuse();
}

int U_RADAR_SERVER_nSTCAdjustment(int nValue)
{
    return within(nValue, 0, 255) ? frame1(LEAD_DOLLAR, 'S', (U8)nValue) : refuse();
}

int U_RADAR_SERVER_nFTCAdjustment(int nValue)
{
    // Takes the byte already expanded, not the step: 136 is 0x88, which U_RADAR_SERVER_vOnSetFTC
    // sends for step 8.
    return within(nValue, 0, 136) ? frame1(LEAD_AMP, 'F', (U8)nValue) : refuse();
}

int U_RADAR_SERVER_nUnknown1(int nValue)
{
    return frame1(LEAD_AMP, 0xB8, (U8)nValue);
}

int U_RADAR_SERVER_nDemoMode(int nValue)
{
    return frame1(LEAD_AMP, 0xAC, (U8)nValue);
}

int U_RADAR_SERVER_nUnknown3(int nValue)
{
    return frame16(LEAD_AMP, 'X', (U32)nValue);
}

int U_RADAR_SERVER_nUnknown4(int nValue)
{
    return frame16(LEAD_AMP, 'Y', (U32)nValue);
}

int U_RADAR_SERVER_nUnknown5(int nValue)
{
    return frame1(LEAD_DOLLAR, 'c', (U8)nValue);
}

int U_RADAR_SERVER_nSubnetMaskSetting(U32* pSubnetMask)
{
    if (!pSubnetMask)
        return refuse();
    // pSubnetMask must lead to four words, each holding one byte of the mask in sending order:
    // 255, 255, 255, 0 gives 26 FE FF FF FF 00 0D.
    return frame4(LEAD_AMP, 0xFE, (U8)pSubnetMask[0], (U8)pSubnetMask[1], (U8)pSubnetMask[2], (U8)pSubnetMask[3]);
}

int U_RADAR_SERVER_nMainBangSuppression(int nValue)
{
    return frame1(LEAD_AMP, 0x86, (U8)nValue);
}

int U_RADAR_SERVER_nHeadingLineAdjustment(int nValue)
{
    return frame16(LEAD_AMP, '0', (U32)nValue);
}

int U_RADAR_SERVER_nSectorTransmissionOff(U32 u32Start, U32 u32End)
{
    // Both bounds go out high byte first: 1000 and 100 give 26 9C 03 E8 00 64 0D. They must
    // already be in the scanner's terms.
    return frame4(LEAD_AMP, 0x9C, (U8)(u32Start >> 8), (U8)u32Start, (U8)(u32End >> 8), (U8)u32End);
}

int U_RADAR_SERVER_nParkPosition(int nValue)
{
    return frame16(LEAD_AMP, 0xAA, (U32)nValue);
}

int U_RADAR_SERVER_nTriggerDelay(int nValue)
{
    return frame1(LEAD_AMP, 'D', (U8)nValue);
}

int U_RADAR_SERVER_nDefaultUnknown_62(void)
{
    // 'b' is byte 0x62, the code in the function's name.
    return frame1(LEAD_AMP, 'b', 0x00);
}

int U_RADAR_SERVER_nDefaultUnknown_9b(void)
{
    return frame16(LEAD_AMP, 0x9B, 0x0000);
}

// ------------------------------------------------------------ angles

U32 U_RADAR_SERVER_u32SectorToScanner(U32 u32Bound, U32 u32HeadingLineOffset)
{
    // The offset counts twice, so one unit of it moves the bound by two 1024ths of a turn. Bound
    // 1000 with offset 20 gives 1040, which wraps to 16. The sum is made in 64 bits so it cannot
    // overflow. A negative offset stored as U32 still works, since 2^32 is a multiple of 1024.
    S64 v = ((S64)u32Bound + 2 * (S64)u32HeadingLineOffset) % 1024;
    if (v < 0)
        v += 1024;
    return (U32)v;
}

U32 U_RADAR_SERVER_u32SectorFromScanner(U32 u32Reported, U32 u32HeadingLineAdj)
{
    // The adjustment is added here as well, so undoing an offset of 20 takes an adjustment of 1024
    // - 20 = 1004: a reported 16 gives 16 + 2008 - 2048 = -24, which the mask below turns into
    // 1000.
    const S64 v = (S64)u32Reported + 2 * (S64)u32HeadingLineAdj - 2048;
    // Masking the low ten bits wraps a negative value as well as one above 1023 into 0..1023.
    return v >= 0 && v <= 1023 ? (U32)v : (U32)(v & 0x3FF);
}

// ------------------------------------------------------------ replies

RADAR_REPLY_KIND U_RADAR_SERVER_eRecogniseReply(const U8* pu8Data, U32 u32Length, RADAR_REPLY* pReply)
{
    *pReply = RADAR_REPLY{};
    // The reply has been cleared by now, so after null or empty data the caller finds zeroed
    // fields, not those of an earlier reply.
    if (!pu8Data || u32Length == 0)
        return RADAR_REPLY_NONE;
    RADAR_REPLY_KIND kind = RADAR_REPLY_NONE;
    switch (pu8Data[0]) {
    case LEAD_HASH:
        // Set before the contents are looked at: a '#' frame that is too short or has an unknown
        // code still shows that the scanner is there.
        pReply->bSignOfLife = TRUE;
        kind = recogniseHash(pu8Data, u32Length, pReply);
        break;
    case LEAD_DOLLAR:
    case LEAD_AMP:
        kind = recogniseCommandLead(pu8Data, u32Length, pReply);
        break;
    case LEAD_IMAGE:
        // Also stays set for a packet that recogniseImage refuses, since that clears only the
        // image header. Frames with '$' or '&' do not set it.
        pReply->bSignOfLife = TRUE;
        kind = recogniseImage(pu8Data, u32Length, pReply);
        break;
    default:
        break;
    }
    // Stored even when nothing was recognised, so eKind and the return value always agree.
    pReply->eKind = kind;
    return kind;
}
