// The scanner protocol without a scanner: the bytes each operation leaves
// in the outgoing buffer and the log it writes when the transport refuses
// (no mailbox is registered here, so every send fails), the values the
// operations refuse, the range and angle conversions, and the recogniser
// over built replies, status reports and image packets.
#include "radar/u_radar_server.h"

#include "gmsg/tests/gmsg_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using gt::Bytes;
using gt::hex;

// Copies the bytes the last operation composed, using the server's own length rather than
// searching for the 0x0D terminator, which may also occur as a data byte. After a refused value
// that length is 0, so the result is empty. Being a copy, it stays as it was when a later
// operation rewrites the buffer.
Bytes frame()
{
    const U8* b = U_RADAR_SERVER_pu8TxBuffer();
    return Bytes(b, b + U_RADAR_SERVER_u32FrameLength());
}

// Lines of a capture, without the log's prefix of time and task.
int count(const std::string& text, const std::string& what)
{
    // Counts how often a text occurs, which a plain "has it" check can't tell: two frames that
    // fail with the same wording leave two lines, and the tests need to know that both were tried.
    int n = 0;
    // The search resumes one character after the start of the last hit. This moves it forward
    // after a match and ends the loop when find reports npos.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// One row for an operation that composes and then tries to send. The operation sits in a
// std::function so that a row can fix its arguments, prepare input or check a return value itself,
// as the two rows that expect FALSE from the stop and auto tune calls do.
struct SendCase {
    const char* what;
    std::function<void()> op;
    const char* frame;   // the last frame composed
    const char* failure; // its failure text
    const char* logs;    // a further line it writes, or null
};

// Expected frames start with '#', '$' or '&', then an id, then data, then 0x0D; 16-bit values go
// high byte first, so bearing 0x1234 gives 12 34. A range index is sent as metres: index 15 is 36
// nm, 36 * 1852 = 66672 = 0x10470, whose bit 16 no longer fits the two data bytes and moves into
// the id, giving 21 04 70. Index 14 is 59264 = 0xE780 and keeps id 20. FTC level n is sent as n *
// 0x11, so 8 gives 0x88, while 9 gives 0x00.
const std::vector<SendCase> kSends = {
    {"heartbeat", [] { U_RADAR_SERVER_vSendHeartBeat(); }, "26 AB 11 0D", "vSendHeartBeat UDP Send failed", nullptr},
    {"status request", [] { U_RADAR_SERVER_vOnStatusRequest(); }, "26 9A 11 0D", "vOnStatusRequest UDP Send failed",
     "U_RADAR_SERVER_vSendStatusMessage"},
    {"IP request", [] { U_RADAR_SERVER_vOnIPRequest(); }, "26 A9 11 0D", "vOnIPRequest UDP Send failed",
     "Read IP request"},
    {"transmission on", [] { U_RADAR_SERVER_vStartTransmission(); }, "26 74 11 0D",
     "vOnStartTransmission UDP Send failed", nullptr},
    {"transmission off", [] { EXPECT_FALSE(U_RADAR_SERVER_bStopTransmission()); }, "26 74 00 0D",
     "vOnStopTransmission UDP Send failed", nullptr},
    {"range 15", [] { U_RADAR_SERVER_vOnSetOpRange(15); }, "26 21 04 70 0D", "vOnSetOperationRange UDP Send failed",
     "Set Range 15"},
    {"range 0", [] { U_RADAR_SERVER_vOnSetOpRange(0); }, "26 20 00 E7 0D", "vOnSetOperationRange UDP Send failed",
     "Set Range 0"},
    {"range 16", [] { U_RADAR_SERVER_vOnSetOpRange(16); }, "26 21 5B 40 0D", "vOnSetOperationRange UDP Send failed",
     nullptr},
    {"range 14", [] { U_RADAR_SERVER_vOnSetOpRange(14); }, "26 20 E7 80 0D", "vOnSetOperationRange UDP Send failed",
     nullptr},
    {"gain 255", [] { U_RADAR_SERVER_vOnSetGain(255); }, "24 47 FF 0D", "vOnSetGain UDP Send failed", "Set Gain 255 "},
    {"STC 7", [] { U_RADAR_SERVER_vOnSetSTC(7); }, "24 53 07 0D", "vOnSetSTC UDP Send failed", "Set STC 7"},
    {"FTC 8", [] { U_RADAR_SERVER_vOnSetFTC(8); }, "26 46 88 0D", "vOnSetFTC UDP Send failed", "Set FTC 8  value 0x88"},
    {"FTC 9", [] { U_RADAR_SERVER_vOnSetFTC(9); }, "26 46 00 0D", "vOnSetFTC UDP Send failed", "Set FTC 9  value 0x00"},
    {"FTC 1", [] { U_RADAR_SERVER_vOnSetFTC(1); }, "26 46 11 0D", "vOnSetFTC UDP Send failed", nullptr},
    {"IR", [] { U_RADAR_SERVER_vOnSetIR(2); }, "26 49 02 0D", "vOnSetIR UDP Send failed", "Set IR value2"},
    {"auto tune start", [] { EXPECT_FALSE(U_RADAR_SERVER_bAutoTuneStart()); }, "26 4D 00 0D",
     "Auto Tune Start UDP Send failed", nullptr},
    {"auto tune done echoes byte 2",
     [] {
         // Byte 2 of the report, '3' or 0x33, has to come back as the data byte of the answer 23
         // 41 33 0D. The array is local to the lambda, which is enough because the answer is
         // composed before the call returns.
         unsigned char report[] = {'&', 'A', '3', 0x0D};
         U_RADAR_SERVER_vAutoTuneDone(report);
     },
     "23 41 33 0D", "T_RADAR_SERVER_vProcessAutoTuneDoneMessage Resp UDP Send failed", nullptr},
    {"manual tune start", [] { U_RADAR_SERVER_vManualTuneStart(); }, "24 41 00 0D", "Manual Tune Start UDP Send failed",
     nullptr},
    {"manual tune end", [] { U_RADAR_SERVER_vOnManualTuneEnd(); }, "24 41 22 0D", "Manual Tune End UDP Send failed",
     nullptr},
    {"coarse tune", [] { U_RADAR_SERVER_vOnCoarseTuneSet(200); }, "24 55 C8 0D",
     "Manual Tune Coarse Tune UDP Send failed", nullptr},
    {"fine tune", [] { U_RADAR_SERVER_vOnFineTuneSet(3); }, "24 54 03 0D", "Manual Tune Fine Tune UDP Send failed",
     nullptr},
    {"auto gain preset", [] { U_RADAR_SERVER_vOnAutoGainPreset(); }, "26 81 0B 0D",
     "vOnSetupStartTransmission UDP Send failed", nullptr},
    {"manual gain preset", [] { U_RADAR_SERVER_vOnManualGainPreset(); }, "26 82 0B 0D",
     "U_RADAR_SERVER_vOnManualGainPreset() UDP Send failed", nullptr},
    {"auto STC preset", [] { U_RADAR_SERVER_vOnAutoSTCPreset(); }, "26 83 00 0D",
     "vOnSetupStartTransmission UDP Send failed", nullptr},
    {"manual STC preset", [] { U_RADAR_SERVER_vOnManualSTCPreset(); }, "26 84 00 0D",
     "vOnSetupStartTransmission UDP Send failed", nullptr},
    {"harbor STC preset", [] { U_RADAR_SERVER_vOnHarborSTCPreset(); }, "26 87 00 0D",
     "vOnSetupStartTransmission UDP Send failed", nullptr},
    {"STC curve preset", [] { U_RADAR_SERVER_vOnSTCCurvePreset(); }, "26 88 04 0D",
     "vOnSetupStartTransmission UDP Send failed", nullptr},
    {"auto gain off", [] { U_RADAR_SERVER_vOnAutoGain(); }, "24 67 00 0D", "vOnSetupStartTransmission UDP Send failed",
     nullptr},
    {"auto STC/FTC off", [] { U_RADAR_SERVER_vOnAutoSTC_FTC(); }, "24 80 00 0D",
     "vOnSetupStartTransmission UDP Send failed", nullptr},
    {"unknown 1", [] { U_RADAR_SERVER_vOnUnknown1(); }, "26 B8 06 0D", "vOnSetupStartTransmission UDP Send failed",
     nullptr},
    {"direction mode", [] { U_RADAR_SERVER_vOnDirectionMode('H'); }, "26 52 48 0D",
     "vOnSetupStartTransmission UDP Send failed", nullptr},
    {"EXP on", [] { U_RADAR_SERVER_vOnEXPOnOff(1); }, "26 45 11 0D", "vOnSetupStartTransmission UDP Send failed",
     nullptr},
    {"bearing", [] { U_RADAR_SERVER_vOnBearing(0x1234); }, "26 10 12 34 0D", "vOnSetupStartTransmission UDP Send failed",
     nullptr},
    {"trail", [] { U_RADAR_SERVER_vOnTrailSetting(0); }, "26 73 00 0D", "vOnSetupStartTransmission UDP Send failed",
     nullptr},
    {"broadcast off", [] { U_RADAR_SERVER_vOnBroadcastSetting(0); }, "26 FF 00 0D",
     "vOnSetupStartTransmission UDP Send failed", nullptr},
    {"pulse width", [] { U_RADAR_SERVER_vOnSetPulseWidth(1); }, "26 A4 01 0D",
     "vOnSetupStartTransmission UDP Send failed", nullptr},
    {"image size 480 ends with y", [] { U_RADAR_SERVER_vOnSetImageSize(480); }, "26 79 01 E0 0D",
     "vOnSetupStartTransmission UDP Send failed", nullptr},
    {"transfer mode", [] { U_RADAR_SERVER_vOnSetTransferMode(0x22); }, "26 69 22 0D",
     "vOnSetupStartTransmission UDP Send failed", nullptr},
    {"radar data ends with sweeps a packet", [] { U_RADAR_SERVER_vOnRadarData(512, 1024, 4, 4); }, "26 A3 04 0D",
     "vOnSetupStartTransmission UDP Send failed", nullptr},
    {"antenna speed", [] { U_RADAR_SERVER_vOnAntennaRotationSpeed(1); }, "26 A5 01 0D",
     "U_RADAR_SERVER_vOnAntennaRotationSpeed UDP Send failed", nullptr},
    {"demo mode", [] { U_RADAR_SERVER_vOnDemoMode(5); }, "26 AC 05 0D", "U_RADAR_SERVER_nDemoMode UDP Send failed",
     nullptr},
    {"unknown 62", [] { U_RADAR_SERVER_vOnDefaultUnknown_62(); }, "26 62 00 0D",
     "U_RADAR_SERVER_vOnDefaultUnknown_62 UDP Send failed", nullptr},
    {"unknown 9b", [] { U_RADAR_SERVER_vOnDefaultUnknown_9b(); }, "26 9B 00 00 0D",
     "U_RADAR_SERVER_vOnDefaultUnknown_9b UDP Send failed", nullptr},
    {"unknown fb", [] { U_RADAR_SERVER_vOnDefaultUnknown_fb(); }, "26 FB 00 0D",
     "U_RADAR_SERVER_vOnDefaultUnknown_fb UDP Send failed", nullptr},
    {"unknown fc", [] { U_RADAR_SERVER_vOnDefaultUnknown_fc(); }, "26 FC 01 0D",
     "U_RADAR_SERVER_vOnDefaultUnknown_fc UDP Send failed", nullptr},
    {"trigger delay", [] { U_RADAR_SERVER_vOnTriggerDelay(166); }, "26 44 A6 0D", "Trigger Delay UDP Send failed",
     "Set Trigger Delay value 166"},
    {"main bang suppression", [] { U_RADAR_SERVER_vOnMainBangSuppression(221); }, "26 86 DD 0D",
     "MainBangSuppression UDP Send failed", "Set MBS value 221"},
    {"heading line adjustment", [] { U_RADAR_SERVER_vOnHeadingLineAdjustment(0x3FF); }, "26 30 03 FF 0D",
     "HeadingLineAdjustment UDP Send failed", nullptr},
    {"park position", [] { U_RADAR_SERVER_vOnParkPosition(512); }, "26 AA 02 00 0D",
     "Antenna Park Position UDP Send failed", "Set Park Position 512 sectors"},
    {"sector 1000 with adjustment 0", [] { U_RADAR_SERVER_vOnSectorTransmissionOff(1000, 10, 1024); },
     "26 9C 03 E8 00 0A 0D", "Sector Transmission Off UDP Send failed",
     "U_RADAR_SERVER_vOnSectorTransmissionOff start 1000  end 10 offset 1024"},
    {"sector 1000 with adjustment 100", [] { U_RADAR_SERVER_vOnSectorTransmissionOff(1000, 10, 924); },
     "26 9C 03 20 03 42 0D", "Sector Transmission Off UDP Send failed", nullptr},
    {"warm-up acknowledgement", [] { U_RADAR_SERVER_vWarmupACK(); }, "23 61 11 0D", "Warmup ACK UDP Send failed",
     nullptr},
};

// Runs the rows of kSends one after another on the same outgoing buffer. Several operations share
// one failure text, so the log alone doesn't tell which of them ran; the frame comparison does.
TEST(RadarFrames, EachSendOperationComposesItsFrameAndLogsItsOwnFailure)
{
    // EXPECT rather than ASSERT is used in the loop, so one wrong row doesn't hide the results of
    // the rows after it.
    for (const SendCase& c : kSends) {
        // Adds the row's name to a failure message, which would otherwise show the same source
        // line for whichever row failed.
        SCOPED_TRACE(c.what);
        // A fresh capture for each row, opened before the operation runs. With one capture around
        // the loop, a line left by an earlier row could satisfy the check of a later one.
        gt::LogCapture log;
        c.op();
        // The frame is still in the buffer after the failed send: a transport failure doesn't
        // clear the length, whereas a refused value does.
        EXPECT_EQ(frame(), hex(c.frame));
        // The 0 behind the terminator.
        EXPECT_EQ(U_RADAR_SERVER_pu8TxBuffer()[U_RADAR_SERVER_u32FrameLength()], 0);
        // Finding this line also shows that the operation got as far as the transport, since a
        // refused value writes no failure line.
        EXPECT_TRUE(log.has(c.failure)) << log.text();
        // A null means the row makes no claim about further lines, not that there are none: "range
        // 16" has null here although ranges 15 and 0 name a "Set Range" line.
        if (c.logs) {
            EXPECT_TRUE(log.has(c.logs)) << log.text();
        }
    }
}

// The buffer holds one frame at a time, so an operation that sends several leaves just the last
// one to look at. The earlier ones are followed through their failure lines, which also prove that
// one failed send doesn't stop the rest.
TEST(RadarFrames, MultiFrameOperationsTryEveryFrameInOrder)
{
    gt::LogCapture log;
    U_RADAR_SERVER_vOnPresetValuesRequest();
    // This is the frame nSerialNumber composes in kCompose, which ties the end of the sequence to
    // the serial number request.
    EXPECT_EQ(frame(), hex("24 4E 11 0D")); // serial number last
    const std::string t = log.text();
    // The request's opening line, then one failure line for each of its five frames, in the order
    // in which they must appear.
    const char* order[] = {"PresetValues Request",
                           "vOnPresetValuesRequest::IPAddress UDP Send failed",
                           "vOnPresetValuesRequest::SubnetMask UDP Send failed",
                           "vOnPresetValuesRequest::MACAddress UDP Send failed",
                           "vOnPresetValuesRequest::ModelCode UDP Send failed",
                           "vOnPresetValuesRequest::SerialNumber UDP Send failed"};
    // Position in the captured text from which the next line is searched; it only moves forward.
    size_t at = 0;
    for (const char* line : order) {
        // Searching from the previous hit onwards is what checks the order. If the subnet mask
        // line came before the IP address line, it would lie behind this position and not be
        // found.
        const size_t found = t.find(line, at);
        // ASSERT is needed here because npos + 1 wraps to 0, and the search would start again from
        // the top with the order no longer checked.
        ASSERT_NE(found, std::string::npos) << line << " in order in\n" << t;
        // One past the start of this hit, so the same occurrence can't be matched again.
        at = found + 1;
    }

    // A second capture separates these sends from the preset values above. The two calls that
    // follow share one failure text, so they are counted instead of being told apart.
    gt::LogCapture two;
    U_RADAR_SERVER_vOnSetImageSize(480);
    U_RADAR_SERVER_vOnRadarData(512, 1024, 4, 4);
    // Two frames for the image size, x and y, and four for the radar data: resolution, sweeps a
    // rotation, video level and sweeps a packet.
    EXPECT_EQ(count(two.text(), "vOnSetupStartTransmission UDP Send failed"), 6);
}

// A refused value composes nothing: nothing is there to send, so nothing
// fails and nothing stale goes out.
TEST(RadarFrames, RefusedValuesLeaveNoFrameToSend)
{
    // Values just outside a limit, such as gain 256 and range 17, stand beside values missing from
    // a fixed set, such as image size 320 and transfer mode 0x33. The image size and radar data
    // rows pass arguments that are refused for every frame they would compose, otherwise a length
    // could remain.
    const std::vector<std::pair<const char*, std::function<void()>>> refused = {
        {"gain 256", [] { U_RADAR_SERVER_vOnSetGain(256); }},
        {"STC 300", [] { U_RADAR_SERVER_vOnSetSTC(300); }},
        {"coarse 256", [] { U_RADAR_SERVER_vOnCoarseTuneSet(256); }},
        {"fine 1000", [] { U_RADAR_SERVER_vOnFineTuneSet(1000); }},
        {"pulse 2", [] { U_RADAR_SERVER_vOnSetPulseWidth(2); }},
        {"antenna speed 2", [] { U_RADAR_SERVER_vOnAntennaRotationSpeed(2); }},
        {"image size 320", [] { U_RADAR_SERVER_vOnSetImageSize(320); }},
        {"transfer mode 0x33", [] { U_RADAR_SERVER_vOnSetTransferMode(0x33); }},
        {"radar data all wrong", [] { U_RADAR_SERVER_vOnRadarData(100, 100, 3, 5); }},
        {"range 17", [] { U_RADAR_SERVER_vOnSetOpRange(17); }},
    };
    for (const auto& [what, op] : refused) {
        SCOPED_TRACE(what);
        // Without a frame already in the buffer, a length of 0 after the operation would prove
        // nothing. The heartbeat leaves four bytes there, and its own failure line is written
        // before the capture opens, so it doesn't disturb the count below.
        U_RADAR_SERVER_vSendHeartBeat(); // something to be kept from the wire
        gt::LogCapture log;
        op();
        // Refusing has to reset the length. If it stayed at 4, the next send would put the old
        // heartbeat on the wire in place of the refused setting.
        EXPECT_EQ(U_RADAR_SERVER_u32FrameLength(), 0u);
        // FALSE would come back here for want of a mailbox too, so the length above and the
        // missing failure line below are what tell a refusal from a failed send.
        EXPECT_FALSE(U_RADAR_SERVER_bSendMessageToRadar());
        // The wrapper operation writes its failure line just for a composed frame that couldn't be
        // sent. A refusal therefore leaves none, and a caller can't learn of it from that line.
        EXPECT_EQ(count(log.text(), "UDP Send failed"), 0) << log.text();
    }
    // One bad value among good ones costs only its own frame.
    gt::LogCapture log;
    // 1000 is not an accepted number of sweeps a rotation. That frame is skipped and the other
    // three are still composed and tried, hence 3 failure lines instead of 4.
    U_RADAR_SERVER_vOnRadarData(512, 1000, 4, 4);
    EXPECT_EQ(count(log.text(), "UDP Send failed"), 3);
}

// One row for a function that composes without sending. It returns the number of bytes composed,
// or 0 when it refuses the value, and the null frame stands for the second outcome.
struct ComposeCase {
    const char* what;
    std::function<int()> op;
    const char* frame; // null: refused
};

// Limits are shown in pairs where possible: auto gain preset 50 passes and 51 doesn't, STC curve 8
// passes and 9 doesn't. For ranges the id is 0x20 plus four times the range number plus bit 16 of
// the metres: range 1 with 66672 = 0x10470 gives 0x20 + 4 + 1 = 0x25, and range 2 with 231 = 0xE7
// gives 0x28. On/off settings send 0x11 for on and 0x00 for off, so EXP with 7 becomes 0x11.
const std::vector<ComposeCase> kCompose = {
    {"serial number", [] { return U_RADAR_SERVER_nSerialNumber(); }, "24 4E 11 0D"},
    {"auto gain preset 50", [] { return U_RADAR_SERVER_nAutoGainPreset(50); }, "26 81 32 0D"},
    {"auto gain preset 51", [] { return U_RADAR_SERVER_nAutoGainPreset(51); }, nullptr},
    {"auto gain preset -1", [] { return U_RADAR_SERVER_nAutoGainPreset(-1); }, nullptr},
    {"auto STC preset 51", [] { return U_RADAR_SERVER_nAutoSTCPreset(51); }, nullptr},
    {"manual STC preset any byte", [] { return U_RADAR_SERVER_nManualSTCPreset(0xFE); }, "26 84 FE 0D"},
    {"STC curve 8", [] { return U_RADAR_SERVER_nSTCCurvePreset(8); }, "26 88 08 0D"},
    {"STC curve 9", [] { return U_RADAR_SERVER_nSTCCurvePreset(9); }, nullptr},
    {"resolution 1024", [] { return U_RADAR_SERVER_nSweepResolution(1024); }, "26 A0 04 00 0D"},
    {"resolution 768", [] { return U_RADAR_SERVER_nSweepResolution(768); }, nullptr},
    {"sweeps 4096", [] { return U_RADAR_SERVER_nSweepsPerRotation(4096); }, "26 A1 10 00 0D"},
    {"sweeps 512", [] { return U_RADAR_SERVER_nSweepsPerRotation(512); }, nullptr},
    {"video 2", [] { return U_RADAR_SERVER_nVideoLevel(2); }, "26 A2 02 0D"},
    {"video 3", [] { return U_RADAR_SERVER_nVideoLevel(3); }, nullptr},
    {"per packet 8", [] { return U_RADAR_SERVER_nSweepsPerPacket(8); }, "26 A3 08 0D"},
    {"per packet 6", [] { return U_RADAR_SERVER_nSweepsPerPacket(6); }, nullptr},
    {"transfer 0x11", [] { return U_RADAR_SERVER_nTransferMode(0x11); }, "26 69 11 0D"},
    {"transfer 1", [] { return U_RADAR_SERVER_nTransferMode(1); }, nullptr},
    {"image x 480", [] { return U_RADAR_SERVER_nRadarImageSizeX(480); }, "26 78 01 E0 0D"},
    {"image y 240", [] { return U_RADAR_SERVER_nRadarImageSizeY(240); }, "26 79 00 F0 0D"},
    {"image x 481", [] { return U_RADAR_SERVER_nRadarImageSizeX(481); }, nullptr},
    {"pulse 2", [] { return U_RADAR_SERVER_nPulseWidth(2); }, nullptr},
    {"antenna speed 1", [] { return U_RADAR_SERVER_nAntennaRotationSpeed(1); }, "26 A5 01 0D"},
    {"second range id", [] { return U_RADAR_SERVER_nOperationRange(1, 66672); }, "26 25 04 70 0D"},
    {"third range id", [] { return U_RADAR_SERVER_nOperationRange(2, 231); }, "26 28 00 E7 0D"},
    {"range id 3", [] { return U_RADAR_SERVER_nOperationRange(3, 231); }, nullptr},
    {"fine 256", [] { return U_RADAR_SERVER_nFineTuning(256); }, nullptr},
    {"coarse 255", [] { return U_RADAR_SERVER_nCoarseTuning(255); }, "24 55 FF 0D"},
    {"manual tuning", [] { return U_RADAR_SERVER_nManualTuning(0x22); }, "24 41 22 0D"},
    {"auto tuning", [] { return U_RADAR_SERVER_nAutoTuning(); }, "26 4D 00 0D"},
    {"auto tune answer", [] { return U_RADAR_SERVER_nAutoTuneDoneResp('3'); }, "23 41 33 0D"},
    {"EXP any nonzero is on", [] { return U_RADAR_SERVER_nEXPOnOff(7); }, "26 45 11 0D"},
    {"broadcast off", [] { return U_RADAR_SERVER_nBroadcastSetting(0); }, "26 FF 00 0D"},
    {"auto gain on", [] { return U_RADAR_SERVER_nAutoGain(1); }, "24 67 11 0D"},
    {"auto STC/FTC on", [] { return U_RADAR_SERVER_nAutoSTC_FTC(1); }, "24 80 11 0D"},
    {"gain 256", [] { return U_RADAR_SERVER_nGainAdjustment(256); }, nullptr},
    {"STC 0", [] { return U_RADAR_SERVER_nSTCAdjustment(0); }, "24 53 00 0D"},
    {"FTC 136", [] { return U_RADAR_SERVER_nFTCAdjustment(136); }, "26 46 88 0D"},
    {"FTC 137", [] { return U_RADAR_SERVER_nFTCAdjustment(137); }, nullptr},
    {"unknown 3", [] { return U_RADAR_SERVER_nUnknown3(0x0102); }, "26 58 01 02 0D"},
    {"unknown 4", [] { return U_RADAR_SERVER_nUnknown4(0x0304); }, "26 59 03 04 0D"},
    {"unknown 5", [] { return U_RADAR_SERVER_nUnknown5(9); }, "24 63 09 0D"},
    {"subnet mask",
     [] {
         // The third part is wider than a byte on purpose. It is cut to its low eight bits, 0x1FF
         // to 0xFF, and isn't refused, so the frame carries FF FF FF 00.
         U32 mask[4] = {255, 255, 0x1FF, 0};
         return U_RADAR_SERVER_nSubnetMaskSetting(mask);
     },
     "26 FE FF FF FF 00 0D"},
    {"sector off", [] { return U_RADAR_SERVER_nSectorTransmissionOff(0x3FF, 0x100); }, "26 9C 03 FF 01 00 0D"},
    {"park", [] { return U_RADAR_SERVER_nParkPosition(0x200); }, "26 AA 02 00 0D"},
    {"trigger delay", [] { return U_RADAR_SERVER_nTriggerDelay(0xA6); }, "26 44 A6 0D"},
    {"unknown 62", [] { return U_RADAR_SERVER_nDefaultUnknown_62(); }, "26 62 00 0D"},
    {"unknown 9b", [] { return U_RADAR_SERVER_nDefaultUnknown_9b(); }, "26 9B 00 00 0D"},
};

// Checks the two outcomes against a known earlier frame: an accepted value replaces it and sets
// the length, a refused one leaves its bytes alone but sets the length to 0.
TEST(RadarFrames, ComposeOnlyOperationsWriteAcceptedValuesAndLeaveTheBufferForOthers)
{
    for (const ComposeCase& c : kCompose) {
        SCOPED_TRACE(c.what);
        // No expected frame in kCompose is longer than these seven bytes, so a length left over
        // from here would show in the comparison for the shorter ones.
        U_RADAR_SERVER_nSectorTransmissionOff(0xAAAA, 0xBBBB); // a 7-byte frame to see through
        // Eight bytes are the seven of the frame and the 0 behind its terminator. They are copied
        // because the operation writes to the same buffer.
        const Bytes before(U_RADAR_SERVER_pu8TxBuffer(), U_RADAR_SERVER_pu8TxBuffer() + 8);
        gt::LogCapture log;
        const int n = c.op();
        // Composing is silent whether the value is accepted or refused; the log lines seen in
        // kSends come from the operations that wrap these functions.
        EXPECT_EQ(log.text(), "");
        if (c.frame) {
            // The returned count includes the 0x0D terminator but not the 0 behind it, and agrees
            // with the stored length that frame() uses.
            EXPECT_EQ(n, (int)hex(c.frame).size());
            EXPECT_EQ(frame(), hex(c.frame));
        } else {
            EXPECT_EQ(n, 0);
            // Unchanged bytes show that the value is checked before the first byte is written, so
            // a refusal can't leave a half-composed frame.
            EXPECT_EQ(Bytes(U_RADAR_SERVER_pu8TxBuffer(), U_RADAR_SERVER_pu8TxBuffer() + 8), before);
            // The old bytes are still there, so the length alone keeps them from being sent.
            EXPECT_EQ(U_RADAR_SERVER_u32FrameLength(), 0u);
        }
    }
}

// The range index is the common currency: it selects nautical miles, metres for the frames and the
// largest range of a model. The index found in a status report belongs to a separate, longer list.
TEST(RadarRanges, TablesConversionsAndModelLimits)
{
    // Every value is a sum of few powers of two and so exact as a float, which is why plain
    // equality works here and in the lookup from range to index.
    const float nm[] = {0.125f, 0.25f, 0.5f, 0.75f, 1, 1.5f, 2, 3, 4, 6, 8, 12, 16, 24, 32, 36, 48};
    for (U32 i = 0; i < RADAR_RANGE_COUNT; ++i) {
        EXPECT_EQ(U_RADAR_fConvertIdxToRange(i), nm[i]);
        EXPECT_EQ(U_RADAR_SERVER_u32ConvertRangeToIdx(nm[i]), i);
        // The fraction of a metre is dropped, not rounded: 0.125 * 1852 = 231.5 gives 231.
        // Rounding would change the E7 expected in the frames for range 0.
        EXPECT_EQ(U_RADAR_u32RangeInMetres(i), (U32)((double)nm[i] * 1852.0)) << i;
    }
    // 17 is one past the last index and means "not in the table". The lookup wants an exact match:
    // 5 nm is not moved to 4 or 6, and 0.12499 is not taken for 0.125.
    EXPECT_EQ(U_RADAR_SERVER_u32ConvertRangeToIdx(5.0f), 17u);
    EXPECT_EQ(U_RADAR_SERVER_u32ConvertRangeToIdx(0.12499f), 17u);
    EXPECT_EQ(U_RADAR_SERVER_u32ConvertRangeToIdx(96.0f), 17u); // only in the status list
    // Beyond the table the metres are 0, unlike the miles below, which stay at the last entry. A
    // caller has to treat the two functions differently for a bad index.
    EXPECT_EQ(U_RADAR_u32RangeInMetres(17), 0u);
    // An index a peer may have written beyond the table is not read past it.
    EXPECT_EQ(U_RADAR_fConvertIdxToRange(17), 48.0f);
    // The largest U32 checks that the limit is applied to the unsigned value; taken as signed it
    // would be -1 and pass a plain upper bound.
    EXPECT_EQ(U_RADAR_fConvertIdxToRange(0xFFFFFFFF), 48.0f);

    // Pairs of model code and largest range index. Index 16 is 48 nm, 15 is 36 nm and 13 is 24 nm;
    // the codes 99, 0 and 6 show that an unknown model gets 13 and not the longest range.
    const std::pair<U32, U32> models[] = {{10, 16}, {11, 13}, {12, 13}, {13, 13}, {14, 15}, {99, 13}, {0, 13}, {6, 13}};
    for (auto [model, largest] : models)
        EXPECT_EQ(U_RADAR_u32MaxOperationalRange(model), largest) << model;

    // The status list holds 20 texts, indices 0 to 19, and its last entry, 96, has no counterpart
    // in the operating table. Larger indices give the unknown text, so a range id straight from a
    // report can be passed in.
    EXPECT_STREQ(U_RADAR_pcStatusRangeText(0), "0.125");
    EXPECT_STREQ(U_RADAR_pcStatusRangeText(19), "96");
    EXPECT_STREQ(U_RADAR_pcStatusRangeText(20), RADAR_UNKNOWN_TEXT);
    EXPECT_STREQ(U_RADAR_pcStatusRangeText(0xFF), RADAR_UNKNOWN_TEXT);
}

// Bounds are counted in 1024 steps a turn. The offset handed to the outgoing conversion is 1024
// minus the heading line adjustment, while the incoming one takes the adjustment itself; mixing
// them up turns the sector the wrong way.
TEST(RadarAngles, SectorBoundsTurnWithTheHeadingLineAndComeBack)
{
    // The expected value is (bound + 2 * offset) mod 1024. For bound 10 and offset 924 that is 10
    // + 1848 = 1858, less 1024 = 834; for bound 5 and offset 1 it is 7.
    const struct {
        U32 bound, offset, sent;
    } cases[] = {{1000, 1024, 1000}, {1000, 924, 800}, {0, 1024, 0}, {10, 924, 834}, {1023, 0, 1023}, {5, 1, 7}};
    for (const auto& c : cases)
        EXPECT_EQ(U_RADAR_SERVER_u32SectorToScanner(c.bound, c.offset), c.sent) << c.bound << " " << c.offset;

    // What goes out with adjustment a comes back as the bound it was.
    for (U32 a = 0; a < 1024; a += 7)
        for (U32 b = 0; b < 1024; b += 3)
            ASSERT_EQ(U_RADAR_SERVER_u32SectorFromScanner(U_RADAR_SERVER_u32SectorToScanner(b, 1024 - a), a), b)
                << "bound " << b << " adjustment " << a;
    // The way back adds twice the adjustment: 800 + 2 * 100 = 1000, the bound that went out as 800
    // in the second case above.
    EXPECT_EQ(U_RADAR_SERVER_u32SectorFromScanner(800, 100), 1000u);
    EXPECT_EQ(U_RADAR_SERVER_u32SectorFromScanner(2048, 0), 0u);
    // Values from the wire may exceed a turn and are wrapped as well: 65535 + 2 * 1023 = 67581,
    // and 65 full turns of 1024 leave 1021.
    EXPECT_EQ(U_RADAR_SERVER_u32SectorFromScanner(0xFFFF, 1023), 1021u);
}

// State values index the names, so the order of the list below is part of what is checked.
TEST(RadarStates, NamesAndTheOneWithout)
{
    const char* names[] = {"Not Present", "WarmingUp",   "Standby",     "Ready",      "Auto Tuning Start",
                           "Auto Tune",   "Manual Tuning Start", "Manual Tune", "Tuning Done", "Active"};
    for (U32 s = 0; s < 10; ++s)
        EXPECT_STREQ(U_RADAR_pcStateName(s), names[s]);
    // The failed-tuning state is a real state but has no name of its own, so it reads the same as
    // a value outside the range.
    EXPECT_STREQ(U_RADAR_pcStateName(RADAR_STATE_TUNE_FAIL), RADAR_UNKNOWN_TEXT);
    EXPECT_STREQ(U_RADAR_pcStateName(0xFFFFFFFF), RADAR_UNKNOWN_TEXT);
}

} // namespace
