// The simulated sonar coprocessor: the stand-in for /dev/sonar0 on a
// workstation, served in process behind the coprocessor device calls or by a
// test peer over a SEQPACKET socket.
//
// It behaves as the unit expects of the real one: a 247-byte write of the
// transmit block starts pinging its sequences, and each read returns the
// received block of the next sequence in turn (wrapping after the last):
// a 4-byte prefix (the ping count), the 41 bytes of the sequence as written,
// then (noise + return samples) frames of three bytes, one per receiver.
// Before the first accepted write a read returns 0 (no data); a write of
// any other size, or one whose sequence count is not 1 to 6, is refused
// (-1, EINVAL) and leaves the sequences pinged before.
//
// The samples come from a scene, as a transducer in water hears it. A
// sample is a level on the unit's scale (0.352 dB a step); where echoes
// meet, the stronger one is heard.
// - a receiver that the sequence does not enable records silence (0);
// - an enabled receiver hears the noise floor; when a transducer is
//   connected and some pulse of the sequence transmits, it also hears the
//   transmit ring-down at the start of the returns, surface clutter in the
//   first metre (never as strong as a bottom close by), the bottom echo
//   and, over a hard bottom, its second echo at twice the depth, and the
//   fish while they pass through the cone.
// - every echo starts at its depth's sample index (the unit's rule at
//   1463 m/s: (trunc(metres x 2000000 / 1463) + 13) / 26) and rises for 7
//   samples, as a transducer rings up, to its peak, which it holds for the
//   length of the pulse;
// - the bottom echo weakens with depth (spreading both ways and the
//   frequency's absorption) and lasts while the pulse spreads over the
//   bottom within the cone, fading to the cone's edge, then falls away: in
//   deeper water it starts lower and sinks into the noise sooner;
// - a fish passes under the boat every few seconds (each fish at its own
//   time); while it is inside the cone its range is its slant distance,
//   shortest right below, so that the pings draw an arch, and its echo
//   fades towards the cone's edge.
//
// The scene file (text, read again whenever it changes) holds lines of
// "key value"; '#' starts a comment:
//   connected 1        transducer connected (0 or 1)
//   bottom 8.0         bottom depth in metres (0: no bottom)
//   hard 1             a hard bottom (1), which returns a second echo, or a
//                      soft one (0)
//   noise 12           noise floor level, 0-100
//   fish 3.5 120       a fish at 3.5 m whose echo right below the boat
//                      peaks at level 120 (1-255), up to 8 lines
//   target 3.0 150     a test target hung 3.0 m under the transducer, as in
//                      a test tank: every ping hears it at level 150 (1-255)
//                      from its depth's sample for the pulse's length and 2
//                      samples, with no ring-up; up to 8 lines
// A missing file gives the default scene (connected, a hard bottom at 8 m,
// noise 12, three fish); a line that does not parse is skipped with a log
// line and the defaults stand for what it would have set. A file without
// "fish" lines has no fish ("fish 0 0" is allowed and adds none).
#pragma once

#include "kernel/l_types.h"

constexpr U32 SIM_COPROC_MAX_FISH = 8;
constexpr U32 SIM_COPROC_SPEED_OF_SOUND = 1463; // metres per second

typedef struct tag_SIM_COPROC_FISH {
    float fDepthMetres;
    U8 u8Level;
} SIM_COPROC_FISH;

typedef struct tag_SIM_COPROC_SCENE {
    BOOLEAN bConnected;
    float fBottomMetres;
    BOOLEAN bHardBottom;
    U8 u8Noise;
    U32 u32Fish;
    SIM_COPROC_FISH aFish[SIM_COPROC_MAX_FISH];
    U32 u32Targets;
    SIM_COPROC_FISH aTargets[SIM_COPROC_MAX_FISH];
} SIM_COPROC_SCENE;

// The default scene.
void SIM_COPROC_vDefaultScene(SIM_COPROC_SCENE* pScene);
// Parses a scene text over the defaults; the count of lines skipped.
U32 SIM_COPROC_u32ParseScene(const char* pcText, SIM_COPROC_SCENE* pScene);
// Sample index of a depth in metres at the simulated speed of sound.
U32 SIM_COPROC_u32SampleIndex(float fMetres);
// Samples from an echo's leading edge to its peak.
constexpr U32 SIM_COPROC_RING_UP_SAMPLES = 7;

// Where fish number u32Fish of a scene is, u32Milliseconds after the device
// was opened: its slant range in metres while it is inside the cone, and
// below 0 while it is not; *pfAcrossMetres (when not null) gets how far
// ahead of (below 0) or behind the boat it is.
float SIM_COPROC_fFishRangeMetres(const SIM_COPROC_FISH* pFish, U32 u32Fish, U32 u32Milliseconds,
                                  float* pfAcrossMetres);

// Starts the device afresh with the scene file at a host path (null: the
// default scene): no sequences, ping count 0.
void SIM_COPROC_vOpen(const char* pcScenePath);
// One write of the transmit block; 247 or -1.
S32 SIM_COPROC_s32Write(const U8* pau8Data, U32 u32Bytes);
// One read: the next received block, cut to u32Bytes as a datagram is; 0
// before the first accepted write.
S32 SIM_COPROC_s32Read(U8* pau8Data, U32 u32Bytes);

// How long the device took to record a received block (its first u32Bytes
// bytes, as a read gave them): 26 us for each frame of it when its sequence
// transmitted, and 0 when it sent nothing into the water, so that there
// was no echo to wait for (the unit asks for such blocks while it
// synthesises its pings, and paces those itself). Reads come back at once;
// the device layers space them by this much, so that the unit pings at the
// pace that sound in water allows.
U32 SIM_COPROC_u32RecordingMicroseconds(const U8* pau8Block, U32 u32Bytes);

// Tests only: the device's clock stands still u32Milliseconds after the
// device was opened; SIM_COPROC_CLOCK_RUNS lets it run again.
constexpr U32 SIM_COPROC_CLOCK_RUNS = 0xFFFFFFFF;
void SIM_COPROC_vSetClockForTests(U32 u32Milliseconds);

// Tests only: the transmit blocks accepted since the device was opened; the
// last of them (247 bytes) into pau8LastBlock when it is not null.
U32 SIM_COPROC_u32WritesForTests(U8* pau8LastBlock);
