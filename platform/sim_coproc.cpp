// The simulated sonar coprocessor (see the header). It reads the transmit
// block as the coprocessor does, from its own offsets: it is the device,
// not a client of the unit's codecs.
#include "platform/sim_coproc.h"

#include "kernel/lm_log.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <vector>

namespace {

// The transmit block as the device reads it.
constexpr U32 MULTI_TX_BYTES = 247;
constexpr U32 SEQUENCE_BYTES = 41;
constexpr U32 MAX_SEQUENCES = 6;
constexpr U32 COUNT_OFFSET = 246;
constexpr U32 PULSE_BYTES = 7;
constexpr U32 PULSES = 3;
constexpr U32 PULSE_FREQ = 0;
constexpr U32 PULSE_CYCLES = 2;
constexpr U32 PULSE_MODE = 3;
constexpr U32 SAMPLES_OFFSET = 33;
constexpr U32 NOISE_OFFSET = 35;
constexpr U32 RX_ENABLE_OFFSET = 39;
constexpr U8 MODE_TIMER = 1;
constexpr U8 MODE_DMA = 2;

// The received block.
constexpr U32 PREFIX_BYTES = 4;
constexpr U32 HEAD_BYTES = PREFIX_BYTES + SEQUENCE_BYTES;
constexpr U32 CHANNELS = 3;
constexpr U32 SAMPLE_PERIOD_US = 26;

// Echo shapes, in sample levels of 0.352 dB.
constexpr float STEPS_PER_DB = 1.0f / 0.352f;
constexpr float RING_DOWN_LEVEL = 250.0f;
constexpr U32 RING_DOWN_EXTRA_SAMPLES = 10; // after the pulse itself
constexpr float RING_DOWN_DECAY = 0.7f;
// A bottom 1 m down peaks above full scale: a shallow bottom saturates.
constexpr float BOTTOM_LEVEL_AT_1M = 265.0f;
// Absorption, both ways, per metre and kHz.
constexpr float ABSORPTION_DB_PER_M_KHZ = 0.0001f;
// The cone within which echoes are heard, and what its edge loses both
// ways.
constexpr float CONE_HALF_ANGLE_DEGREES = 20.0f;
constexpr float CONE_EDGE_LOSS_DB = 12.0f;
// After its peak the bottom echo starts this much lower, fades to the
// cone's edge, then falls this much a sample.
constexpr float BOTTOM_AFTER_PEAK_STEPS = 4.0f;
constexpr float BOTTOM_FALL_DB_PER_SAMPLE = 1.5f;
constexpr U32 BOTTOM_JITTER_STEPS = 3; // ping to ping, after the peak
// A hard bottom's second echo: twice the way, and what the bottom and the
// surface take of it on the way.
constexpr float SECOND_ECHO_LOSS_DB = 20.0f;
// A test target's echo lasts the pulse and this.
constexpr U32 TARGET_EXTRA_SAMPLES = 2;
// A fish echo falls this much a sample after its peak.
constexpr float FISH_FALL_DB_PER_SAMPLE = 4.0f;
// Fish pass under the boat at this speed, each once in a period of its
// own, so that they do not march past in step.
constexpr float FISH_PASS_METRES_PER_SECOND = 1.5f;
constexpr U32 FISH_PASS_PERIOD_MS = 8000;
constexpr U32 FISH_PASS_PERIOD_STEP_MS = 1300;
constexpr U32 FISH_PASS_STAGGER_MS = 2700;
// Surface clutter: scattered returns in the first metre, weaker deeper
// down and never as strong as a near bottom's echo.
constexpr float CLUTTER_METRES = 1.0f;
constexpr float CLUTTER_TOP_LEVEL = 225.0f;
constexpr float CLUTTER_FALL_LEVELS = 70.0f;
constexpr U32 CLUTTER_SPREAD_LEVELS = 40;
constexpr U32 CLUTTER_CHANCE_PERCENT = 40;
constexpr float FAINTEST = 1.0f;
constexpr float PI = 3.14159265f;

constexpr size_t SCENE_MAX_BYTES = 4096;
constexpr U32 MAX_NOISE = 100;
constexpr float MAX_DEPTH_METRES = 10000.0f;

struct Sequence {
    U8 raw[SEQUENCE_BYTES];
    U16 u16Noise;
    U16 u16Samples;
    bool abReceives[CHANNELS];
    bool bTransmits;
    U32 u32PulseSamples; // the longest transmitting pulse, in samples
    U16 u16Khz;          // its frequency
};

// The ping task may still be reading while the process exits, so the
// objects with destructors are made once and never destroyed.
std::mutex& s_lock = *new std::mutex;
Sequence s_aSeq[MAX_SEQUENCES];
U32 s_u32Count = 0;
U32 s_u32Next = 0;
U32 s_u32Pings = 0;
U32 s_u32Writes = 0;
U8 s_au8LastWrite[MULTI_TX_BYTES] = {};
constexpr U32 RANDOM_SEED = 0x2545F491u;
U32 s_u32Random = RANDOM_SEED;
SIM_COPROC_SCENE s_scene;
// Never destroyed: a task may still open or ping the device while the
// process runs its exit handlers.
std::string& s_scenePath = *new std::string;
struct timespec s_sceneTime = {};
struct timespec s_openTime = {};
U32 s_u32ClockForTests = SIM_COPROC_CLOCK_RUNS;
off_t s_sceneSize = -1;
ino_t s_sceneInode = 0;
std::vector<float>& s_profile = *new std::vector<float>; // echo level by return sample
std::vector<U8>& s_block = *new std::vector<U8>;

U16 u16Le(const U8* p)
{
    return (U16)(p[0] | p[1] << 8);
}

U32 u32Random(void)
{
    U32 x = s_u32Random;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s_u32Random = x;
    return x;
}

void vDecodeSequence(const U8* p, Sequence* pSeq)
{
    memcpy(pSeq->raw, p, SEQUENCE_BYTES);
    pSeq->u16Samples = u16Le(p + SAMPLES_OFFSET);
    pSeq->u16Noise = u16Le(p + NOISE_OFFSET);
    // The receiver enables are active low: receiver 1 on bit 1, receiver 2
    // on bit 2 or 3 (its two inputs), receiver 3 on bit 4.
    const U8 u8Enable = p[RX_ENABLE_OFFSET];
    pSeq->abReceives[0] = !(u8Enable & 0x02);
    pSeq->abReceives[1] = !(u8Enable & 0x04) || !(u8Enable & 0x08);
    pSeq->abReceives[2] = !(u8Enable & 0x10);
    pSeq->bTransmits = false;
    pSeq->u32PulseSamples = 0;
    pSeq->u16Khz = 0;
    for (U32 i = 0; i < PULSES; ++i) {
        const U8* pulse = p + i * PULSE_BYTES;
        const U16 u16Khz = u16Le(pulse + PULSE_FREQ);
        const U8 u8Cycles = pulse[PULSE_CYCLES];
        const U8 u8Mode = pulse[PULSE_MODE];
        if (u16Khz == 0 || u8Cycles == 0 || (u8Mode != MODE_TIMER && u8Mode != MODE_DMA))
            continue;
        pSeq->bTransmits = true;
        const U32 u32Us = (U32)u8Cycles * 1000u / u16Khz;
        const U32 u32Samples = (u32Us + SAMPLE_PERIOD_US - 1) / SAMPLE_PERIOD_US;
        if (u32Samples > pSeq->u32PulseSamples || pSeq->u16Khz == 0) {
            pSeq->u32PulseSamples = std::max(u32Samples, pSeq->u32PulseSamples);
            pSeq->u16Khz = u16Khz;
        }
    }
}

// Reads the scene file again when it changed (or came or went).
void vRefreshScene(void)
{
    if (s_scenePath.empty())
        return;
    struct stat st;
    if (stat(s_scenePath.c_str(), &st) != 0) {
        if (s_sceneSize != -1)
            SIM_COPROC_vDefaultScene(&s_scene);
        s_sceneSize = -1;
        return;
    }
    if (st.st_size == s_sceneSize && st.st_ino == s_sceneInode && st.st_mtim.tv_sec == s_sceneTime.tv_sec &&
        st.st_mtim.tv_nsec == s_sceneTime.tv_nsec)
        return;
    s_sceneSize = st.st_size;
    s_sceneInode = st.st_ino;
    s_sceneTime = st.st_mtim;
    char acText[SCENE_MAX_BYTES + 1];
    size_t n = 0;
    if (FILE* f = fopen(s_scenePath.c_str(), "rb")) {
        n = fread(acText, 1, SCENE_MAX_BYTES, f);
        fclose(f);
    }
    acText[n] = '\0';
    SIM_COPROC_vDefaultScene(&s_scene);
    const U32 u32Skipped = SIM_COPROC_u32ParseScene(acText, &s_scene);
    if (u32Skipped)
        log_me("simulated sonar: %u line(s) of %s skipped", u32Skipped, s_scenePath.c_str());
}

// The stronger of what a sample already hears and a level.
void vHear(U32 u32Index, float fLevel)
{
    if (u32Index < s_profile.size() && fLevel > s_profile[u32Index])
        s_profile[u32Index] = fLevel;
}

// Levels below the peak while an echo rings up: its amplitude grows in
// equal steps to the peak.
float fRingUpLoss(U32 k)
{
    static const auto s_afLoss = [] {
        std::array<float, SIM_COPROC_RING_UP_SAMPLES> a{};
        for (U32 i = 0; i < a.size(); ++i)
            a[i] = -20.0f * std::log10((float)(i + 1) / (float)(SIM_COPROC_RING_UP_SAMPLES + 1)) * STEPS_PER_DB;
        return a;
    }();
    return s_afLoss[k];
}

void vRingUp(U32 u32Start, float fPeak)
{
    for (U32 k = 0; k < SIM_COPROC_RING_UP_SAMPLES; ++k)
        vHear(u32Start + k, fPeak - fRingUpLoss(k));
    vHear(u32Start + SIM_COPROC_RING_UP_SAMPLES, fPeak);
}

// Peak level of a bottom echo from a range, both ways.
float fBottomLevel(float fMetres, U16 u16Khz)
{
    const float r = std::max(fMetres, 1.0f);
    return BOTTOM_LEVEL_AT_1M -
           (20.0f * std::log10(r) + 2.0f * r * ABSORPTION_DB_PER_M_KHZ * (float)u16Khz) * STEPS_PER_DB;
}

float fCosineEdge(void) { return std::cos(CONE_HALF_ANGLE_DEGREES * PI / 180.0f); }

// A bottom echo from its leading edge: the ring-up to its peak, then the
// pulse spreading over the bottom to the cone's edge, fading as it goes,
// then the fall into the noise.
void vBottomEcho(U32 u32Start, float fPeak, U32 u32PulseSamples)
{
    vRingUp(u32Start, fPeak);
    const U32 u32Peak = u32Start + SIM_COPROC_RING_UP_SAMPLES;
    const U32 u32Spread = u32PulseSamples + (U32)((float)u32Start * (1.0f / fCosineEdge() - 1.0f));
    const float fEdgeLoss = CONE_EDGE_LOSS_DB * STEPS_PER_DB;
    float f = fPeak - BOTTOM_AFTER_PEAK_STEPS;
    for (U32 k = 1; u32Peak + k < s_profile.size() && f >= FAINTEST; ++k) {
        if (k <= u32Spread)
            f = fPeak - BOTTOM_AFTER_PEAK_STEPS - fEdgeLoss * (float)k / (float)(u32Spread + 1);
        else
            f -= BOTTOM_FALL_DB_PER_SAMPLE * STEPS_PER_DB;
        vHear(u32Peak + k, f - (float)(u32Random() % (BOTTOM_JITTER_STEPS + 1)));
    }
}

void vFishEcho(U32 u32Start, float fPeak)
{
    vRingUp(u32Start, fPeak);
    const U32 u32Peak = u32Start + SIM_COPROC_RING_UP_SAMPLES;
    for (U32 k = 1; fPeak - (float)k * FISH_FALL_DB_PER_SAMPLE * STEPS_PER_DB >= FAINTEST; ++k)
        vHear(u32Peak + k, fPeak - (float)k * FISH_FALL_DB_PER_SAMPLE * STEPS_PER_DB);
}

void vSurfaceClutter(void)
{
    const U32 u32End = std::min<U32>(SIM_COPROC_u32SampleIndex(CLUTTER_METRES), (U32)s_profile.size());
    for (U32 i = 0; i < u32End; ++i) {
        if (u32Random() % 100 >= CLUTTER_CHANCE_PERCENT)
            continue;
        const float fTop = CLUTTER_TOP_LEVEL - CLUTTER_FALL_LEVELS * (float)i / (float)u32End;
        vHear(i, fTop - (float)(u32Random() % CLUTTER_SPREAD_LEVELS));
    }
}

U32 u32MillisecondsOpen(void)
{
    if (s_u32ClockForTests != SIM_COPROC_CLOCK_RUNS)
        return s_u32ClockForTests;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const S64 ms = (S64)(now.tv_sec - s_openTime.tv_sec) * 1000 + (now.tv_nsec - s_openTime.tv_nsec) / 1000000;
    return ms < 0 ? 0 : (U32)ms;
}

// Echo level of each return sample for one sequence.
void vMakeProfile(const Sequence& seq)
{
    s_profile.assign(seq.u16Samples, 0.0f);
    if (!s_scene.bConnected || !seq.bTransmits)
        return;
    const U32 u32RingDown = seq.u32PulseSamples + RING_DOWN_EXTRA_SAMPLES;
    float f = RING_DOWN_LEVEL;
    for (U32 i = 0; i < s_profile.size() && f >= FAINTEST; ++i) {
        vHear(i, f);
        if (i + 1 >= u32RingDown)
            f *= RING_DOWN_DECAY;
    }
    vSurfaceClutter();
    const float fBottom = s_scene.fBottomMetres;
    if (fBottom > 0.0f) {
        vBottomEcho(SIM_COPROC_u32SampleIndex(fBottom), fBottomLevel(fBottom, seq.u16Khz), seq.u32PulseSamples);
        if (s_scene.bHardBottom)
            vBottomEcho(SIM_COPROC_u32SampleIndex(2.0f * fBottom),
                        fBottomLevel(2.0f * fBottom, seq.u16Khz) - SECOND_ECHO_LOSS_DB * STEPS_PER_DB,
                        seq.u32PulseSamples);
    }
    const U32 u32Now = u32MillisecondsOpen();
    for (U32 i = 0; i < s_scene.u32Fish; ++i) {
        const SIM_COPROC_FISH& fish = s_scene.aFish[i];
        float fAcross = 0.0f;
        const float fRange = SIM_COPROC_fFishRangeMetres(&fish, i, u32Now, &fAcross);
        if (fRange < 0.0f)
            continue;
        // Off the cone's axis by an angle a, an echo loses the edge's loss
        // times (a / half angle) squared.
        const float fShare = std::atan(std::fabs(fAcross) / fish.fDepthMetres) * 180.0f / PI / CONE_HALF_ANGLE_DEGREES;
        vFishEcho(SIM_COPROC_u32SampleIndex(fRange),
                  (float)fish.u8Level - CONE_EDGE_LOSS_DB * STEPS_PER_DB * fShare * fShare);
    }
    for (U32 i = 0; i < s_scene.u32Targets; ++i) {
        const U32 u32Start = SIM_COPROC_u32SampleIndex(s_scene.aTargets[i].fDepthMetres);
        for (U32 k = 0; k < seq.u32PulseSamples + TARGET_EXTRA_SAMPLES; ++k)
            vHear(u32Start + k, (float)s_scene.aTargets[i].u8Level);
    }
}

U8 u8Noise(void)
{
    const U32 n = s_scene.u8Noise;
    return n ? (U8)(n / 2 + u32Random() % (n + 1)) : 0;
}

// Skips blanks; false at the end of the line.
bool bNextWord(const char*& p, const char* end)
{
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r'))
        ++p;
    return p < end;
}

bool bNumber(const char*& p, const char* end, double* pd)
{
    if (!bNextWord(p, end))
        return false;
    char acWord[32];
    size_t n = 0;
    while (p < end && *p != ' ' && *p != '\t' && *p != '\r' && n < sizeof acWord - 1)
        acWord[n++] = *p++;
    acWord[n] = '\0';
    char* stop = nullptr;
    *pd = strtod(acWord, &stop);
    return n > 0 && *stop == '\0' && std::isfinite(*pd);
}

bool bLineEnds(const char* p, const char* end)
{
    return !bNextWord(p, end) || *p == '#';
}

// One line; a line that does not parse whole changes nothing.
bool bParseLine(const char* p, const char* end, SIM_COPROC_SCENE* pScene)
{
    if (bLineEnds(p, end))
        return true;
    const char* key = p;
    while (p < end && *p != ' ' && *p != '\t' && *p != '\r')
        ++p;
    const std::string name(key, p);
    double a = 0.0;
    double b = 0.0;
    if (name == "connected") {
        if (!bNumber(p, end, &a) || !bLineEnds(p, end) || (a != 0.0 && a != 1.0))
            return false;
        pScene->bConnected = a == 1.0;
    } else if (name == "bottom") {
        if (!bNumber(p, end, &a) || !bLineEnds(p, end) || a < 0.0 || a > MAX_DEPTH_METRES)
            return false;
        pScene->fBottomMetres = (float)a;
    } else if (name == "hard") {
        if (!bNumber(p, end, &a) || !bLineEnds(p, end) || (a != 0.0 && a != 1.0))
            return false;
        pScene->bHardBottom = a == 1.0;
    } else if (name == "noise") {
        if (!bNumber(p, end, &a) || !bLineEnds(p, end) || a < 0.0 || a > MAX_NOISE || a != std::floor(a))
            return false;
        pScene->u8Noise = (U8)a;
    } else if (name == "fish") {
        if (!bNumber(p, end, &a) || !bNumber(p, end, &b) || !bLineEnds(p, end) || a < 0.0 ||
            a > MAX_DEPTH_METRES || b < 0.0 || b > 255.0 || b != std::floor(b))
            return false;
        // "fish 0 0" adds none.
        if (b == 0.0)
            return true;
        if (pScene->u32Fish >= SIM_COPROC_MAX_FISH || a <= 0.0)
            return false;
        pScene->aFish[pScene->u32Fish++] = SIM_COPROC_FISH{(float)a, (U8)b};
    } else if (name == "target") {
        if (!bNumber(p, end, &a) || !bNumber(p, end, &b) || !bLineEnds(p, end) || a <= 0.0 ||
            a > MAX_DEPTH_METRES || b < 1.0 || b > 255.0 || b != std::floor(b) ||
            pScene->u32Targets >= SIM_COPROC_MAX_FISH)
            return false;
        pScene->aTargets[pScene->u32Targets++] = SIM_COPROC_FISH{(float)a, (U8)b};
    } else {
        return false;
    }
    return true;
}

} // namespace

void SIM_COPROC_vDefaultScene(SIM_COPROC_SCENE* pScene)
{
    *pScene = SIM_COPROC_SCENE{};
    pScene->bConnected = TRUE;
    pScene->fBottomMetres = 8.0f;
    pScene->bHardBottom = TRUE;
    pScene->u8Noise = 12;
    pScene->u32Fish = 3;
    pScene->aFish[0] = SIM_COPROC_FISH{2.5f, 110};
    pScene->aFish[1] = SIM_COPROC_FISH{4.2f, 140};
    pScene->aFish[2] = SIM_COPROC_FISH{6.0f, 90};
}

U32 SIM_COPROC_u32ParseScene(const char* pcText, SIM_COPROC_SCENE* pScene)
{
    U32 u32Skipped = 0;
    // Fish are only those the text lists.
    pScene->u32Fish = 0;
    const char* p = pcText;
    while (*p) {
        const char* end = strchr(p, '\n');
        if (!end)
            end = p + strlen(p);
        if (!bParseLine(p, end, pScene))
            ++u32Skipped;
        p = *end ? end + 1 : end;
    }
    return u32Skipped;
}

U32 SIM_COPROC_u32SampleIndex(float fMetres)
{
    if (!(fMetres > 0.0f))
        return 13 / SAMPLE_PERIOD_US;
    const U32 u32Us = (U32)((double)fMetres * 2000000.0 / SIM_COPROC_SPEED_OF_SOUND);
    return (u32Us + 13) / SAMPLE_PERIOD_US;
}

void SIM_COPROC_vOpen(const char* pcScenePath)
{
    std::lock_guard<std::mutex> lock(s_lock);
    s_u32Count = 0;
    s_u32Next = 0;
    s_u32Pings = 0;
    s_u32Writes = 0;
    s_u32Random = RANDOM_SEED;
    s_scenePath = pcScenePath ? pcScenePath : "";
    s_sceneSize = -1;
    s_sceneInode = 0;
    s_sceneTime = {};
    clock_gettime(CLOCK_MONOTONIC, &s_openTime);
    SIM_COPROC_vDefaultScene(&s_scene);
    vRefreshScene();
}

S32 SIM_COPROC_s32Write(const U8* pau8Data, U32 u32Bytes)
{
    if (u32Bytes != MULTI_TX_BYTES) {
        errno = EINVAL;
        return -1;
    }
    const U8 u8Count = pau8Data[COUNT_OFFSET];
    if (u8Count == 0 || u8Count > MAX_SEQUENCES) {
        errno = EINVAL;
        return -1;
    }
    std::lock_guard<std::mutex> lock(s_lock);
    for (U32 i = 0; i < u8Count; ++i)
        vDecodeSequence(pau8Data + i * SEQUENCE_BYTES, &s_aSeq[i]);
    s_u32Count = u8Count;
    s_u32Next = 0;
    memcpy(s_au8LastWrite, pau8Data, MULTI_TX_BYTES);
    ++s_u32Writes;
    return (S32)u32Bytes;
}

S32 SIM_COPROC_s32Read(U8* pau8Data, U32 u32Bytes)
{
    std::lock_guard<std::mutex> lock(s_lock);
    if (s_u32Count == 0)
        return 0;
    vRefreshScene();
    const Sequence& seq = s_aSeq[s_u32Next];
    s_u32Next = (s_u32Next + 1) % s_u32Count;
    ++s_u32Pings;

    const U32 u32Frames = (U32)seq.u16Noise + seq.u16Samples;
    const U32 u32Whole = HEAD_BYTES + CHANNELS * u32Frames;
    const U32 u32Out = u32Bytes < u32Whole ? u32Bytes : u32Whole;
    // Only the frames that fit are made; a cut block is what a datagram
    // read into a smaller buffer gives.
    const U32 u32Made = u32Out > HEAD_BYTES ? (u32Out - HEAD_BYTES + CHANNELS - 1) / CHANNELS : 0;
    s_block.resize(HEAD_BYTES + CHANNELS * (size_t)u32Made);
    U8* p = s_block.data();
    for (U32 i = 0; i < PREFIX_BYTES; ++i)
        p[i] = (U8)(s_u32Pings >> (8 * i));
    memcpy(p + PREFIX_BYTES, seq.raw, SEQUENCE_BYTES);

    vMakeProfile(seq);
    U8* frame = p + HEAD_BYTES;
    for (U32 k = 0; k < u32Made; ++k, frame += CHANNELS) {
        const float fEcho = k >= seq.u16Noise ? s_profile[k - seq.u16Noise] : 0.0f;
        for (U32 c = 0; c < CHANNELS; ++c) {
            if (!seq.abReceives[c]) {
                frame[c] = 0;
                continue;
            }
            const float f = std::max(fEcho, (float)u8Noise());
            frame[c] = f >= 255.0f ? 255 : (U8)f;
        }
    }
    memcpy(pau8Data, p, u32Out);
    return (S32)u32Out;
}

float SIM_COPROC_fFishRangeMetres(const SIM_COPROC_FISH* pFish, U32 u32Fish, U32 u32Milliseconds,
                                  float* pfAcrossMetres)
{
    if (!pFish || !(pFish->fDepthMetres > 0.0f))
        return -1.0f;
    // Right below the boat at its own time in every period; before that
    // ahead of it, after that behind.
    const U32 u32Period = FISH_PASS_PERIOD_MS + u32Fish * FISH_PASS_PERIOD_STEP_MS;
    const U32 u32Below = (u32Period / 2 + u32Fish * FISH_PASS_STAGGER_MS) % u32Period;
    const U32 u32Phase = (U32)(((U64)u32Milliseconds + u32Period - u32Below + u32Period / 2) % u32Period);
    const float fAcross = FISH_PASS_METRES_PER_SECOND * ((float)u32Phase - (float)(u32Period / 2)) / 1000.0f;
    if (pfAcrossMetres)
        *pfAcrossMetres = fAcross;
    const float fDepth = pFish->fDepthMetres;
    if (std::fabs(fAcross) > fDepth * std::tan(CONE_HALF_ANGLE_DEGREES * PI / 180.0f))
        return -1.0f;
    return std::sqrt(fDepth * fDepth + fAcross * fAcross);
}

U32 SIM_COPROC_u32RecordingMicroseconds(const U8* pau8Block, U32 u32Bytes)
{
    if (!pau8Block || u32Bytes <= HEAD_BYTES)
        return 0;
    Sequence seq;
    vDecodeSequence(pau8Block + PREFIX_BYTES, &seq);
    return seq.bTransmits ? (u32Bytes - HEAD_BYTES) / CHANNELS * SAMPLE_PERIOD_US : 0;
}

void SIM_COPROC_vSetClockForTests(U32 u32Milliseconds)
{
    std::lock_guard<std::mutex> lock(s_lock);
    s_u32ClockForTests = u32Milliseconds;
}

U32 SIM_COPROC_u32WritesForTests(U8* pau8LastBlock)
{
    std::lock_guard<std::mutex> lock(s_lock);
    if (pau8LastBlock)
        memcpy(pau8LastBlock, s_au8LastWrite, MULTI_TX_BYTES);
    return s_u32Writes;
}
