// The fish symbols (see the header), painted and run-length coded at
// compile time.
//
// Every symbol is one drawing at its own size: an elliptical body with a
// darker back and a lighter belly, a forked tail, a gill line and an eye,
// outlined in black. Painting at each size (rather than scaling one
// picture) keeps the outline one pixel wide on the small symbols. The
// coder writes the nibble run-length form that the icon drawer reads
// (util/u_rle_nibble.h): the least frequent index as the marker, runs of
// four or more as marker, count, value.
#include "sonar/screens/s_fishid_icons.h"

#include <array>
#include <cstddef>

namespace {

// Builds the symbol tables as constants, so drawing needs no set-up call. sideView paints a
// left-facing fish as one palette index per pixel, and facingRight and upright rearrange that
// picture for the other directions. encode packs the pixels into nibbles, trimmed cuts the stream
// to its used length, and icon attaches the size and the transparent index. The two tables at the
// end are indexed by beam, then size.
constexpr U8 CLEAR = 15; // the transparent index
// Another name for CLEAR, whose static storage gives the constant icons an address to point at.
constexpr const U8& s_u8Clear = CLEAR;

// Palette indexes that must fit a nibble. Index 15 is taken by CLEAR and would make that part of
// the fish transparent.
struct FISH_COLOURS {
    U8 u8Outline, u8Back, u8Body, u8Belly, u8Eye;
};

// Icon section entries: 0 black, 2 and 3 greys, 4 white, 6 orange, 7 light
// orange, 8 pale yellow, 12 steel blue, 14 light blue.
constexpr FISH_COLOURS LOW_BEAM_FISH = {0, 6, 7, 8, 0};
constexpr FISH_COLOURS HIGH_BEAM_FISH = {0, 2, 3, 4, 0};
constexpr FISH_COLOURS SIDE_BEAM_FISH = {0, 12, 14, 4, 0};

constexpr double square(double v) { return v * v; }
constexpr double absolute(double v) { return v < 0 ? -v : v; }

// A fish from the side, head at column 0, L x H pixels, rows top first.
template <int L, int H>
constexpr std::array<U8, L * H> sideView(const FISH_COLOURS& c)
{
    // The body takes 74 percent of the length, and the tail starts a tenth of the length before
    // the body ends, so the two overlap without a gap. For L = 32 the body ends at 23.68 and the
    // tail starts at 20.48.
    const double bodyLength = L * 0.74;
    const double cx = bodyLength / 2.0, cy = H / 2.0;
    const double a = bodyLength / 2.0, b = H / 2.0 * 0.86;
    const double tailRoot = bodyLength - L * 0.1;
    const double tailRootHalf = H * 0.1;
    const double forkFrom = L - L * 0.09;

    std::array<bool, L * H> inside{};
    std::array<bool, L * H> tail{};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < L; ++x) {
            // Pixels are tested at their centres, which keeps the outline of the shape even above
            // and below the middle line.
            const double px = x + 0.5, py = y + 0.5;
            const bool bBody = square((px - cx) / a) + square((py - cy) / b) <= 1.0;
            bool bTail = false;
            if (px >= tailRoot) {
                // t runs from 0 at the root to 1 at the picture's edge, widening the tail from a
                // tenth of H to half of H on each side.
                const double t = (px - tailRoot) / (L - tailRoot);
                const double half = tailRootHalf + t * (H / 2.0 - tailRootHalf);
                // Cuts the fork: past forkFrom a wedge around the middle line is left out. Before
                // it, -1 lets each distance pass the test.
                const double notch = px > forkFrom ? (px - forkFrom) / (L - forkFrom) * H * 0.22 : -1.0;
                bTail = absolute(py - cy) <= half && absolute(py - cy) > notch;
            }
            inside[y * L + x] = bBody || bTail;
            // Pixels in both shapes count as body, so the overlap is shaded as body and not as
            // tail.
            tail[y * L + x] = bTail && !bBody;
        }

    const double ex = bodyLength * 0.2, ey = cy - b * 0.28;
    const double eyeRadius = H < 16 ? 1.1 : H / 11.0;
    const double gillX = bodyLength * 0.36;
    std::array<U8, L * H> px{};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < L; ++x) {
            U8& p = px[y * L + x];
            if (!inside[y * L + x]) {
                p = CLEAR;
                continue;
            }
            // Positions beyond the picture count as outside, so a fish that touches the edge still
            // gets an outline there.
            const auto in = [&](int xx, int yy) {
                return xx >= 0 && xx < L && yy >= 0 && yy < H && inside[yy * L + xx];
            };
            const double fx = x + 0.5, fy = y + 0.5;
            // The gill line lies furthest back at mid-height and bends toward the head above and
            // below.
            const double gill = gillX - bodyLength * 0.08 * square((fy - cy) / b);
            // The first match wins, so the order is the layering: outline, eye, gill line, then
            // shading. An outline pixel is a fish pixel with an outside neighbour above, below,
            // left or right, so the outline does not enlarge the shape.
            if (!in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1))
                p = c.u8Outline;
            else if (square(fx - ex) + square(fy - ey) <= square(eyeRadius))
                p = c.u8Eye;
            else if (!tail[y * L + x] && absolute(fx - gill) < 0.5 && absolute(fy - cy) < b * 0.7)
                p = c.u8Outline;
            else if (tail[y * L + x] || fy < cy - b * 0.15)
                p = c.u8Back;
            else if (fy > cy + b * 0.4)
                p = c.u8Belly;
            else
                p = c.u8Body;
        }
    return px;
}

// Reverses each row and leaves the row order alone, so the dark back stays on top.
template <int L, int H>
constexpr std::array<U8, L * H> facingRight(const std::array<U8, L * H>& left)
{
    std::array<U8, L * H> px{};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < L; ++x)
            px[y * L + x] = left[y * L + (L - 1 - x)];
    return px;
}

// W across and H long, head up.
template <int W, int H>
constexpr std::array<U8, W * H> upright(const FISH_COLOURS& c)
{
    // The side view is painted with length and height swapped, H long and W high, then transposed.
    // Its column 0, the head, becomes row 0, and its top rows, the back, become the left columns.
    const std::array<U8, H * W> side = sideView<H, W>(c);
    std::array<U8, W * H> px{};
    for (int r = 0; r < H; ++r)
        for (int col = 0; col < W; ++col)
            px[r * W + col] = side[col * H + r];
    return px;
}

// The nibble run-length coder; room for twice the nibbles of the input,
// more than the least frequent marker can ever need.
template <std::size_t N>
struct RLE_STREAM {
    std::array<U8, N> au8Bytes{};
    std::size_t nNibbles = 0;
    // Fills the high nibble first and keeps the other half of the byte. v must be below 16, or it
    // would spill into its neighbour.
    constexpr void put(U8 v)
    {
        U8& byte = au8Bytes[nNibbles / 2];
        byte = nNibbles % 2 == 0 ? (U8)((byte & 0x0F) | (v << 4)) : (U8)((byte & 0xF0) | v);
        ++nNibbles;
    }
    // Rounds up, so an odd last nibble still gets its byte, with a zero low half.
    constexpr std::size_t bytes() const { return (nNibbles + 1) / 2; }
};

// The longest run two count nibbles can hold: 128 is stored as 127, giving 8 + 7 = 15 and 15.
// Longer runs are split.
constexpr std::size_t MAX_RUN = 128;

template <std::size_t N>
constexpr RLE_STREAM<N> encode(const std::array<U8, N>& px)
{
    std::array<std::size_t, 16> counts{};
    for (U8 v : px)
        ++counts[v & 0x0F];
    // An unused index has a count of zero and wins. Ties keep the lowest index.
    U8 marker = 0;
    for (U8 v = 1; v < 16; ++v)
        if (counts[v] < counts[marker])
            marker = v;
    RLE_STREAM<N> s;
    s.put(marker);
    std::size_t i = 0;
    while (i < N) {
        const U8 v = px[i];
        std::size_t n = 1;
        // The pixels are one flat sequence, so a run may continue from the end of one row into the
        // next.
        while (i + n < N && px[i + n] == v && n < MAX_RUN)
            ++n;
        i += n;
        // A count of 3 to 7 fits one nibble; from 8 up, the first nibble has its top bit set and
        // carries the high part. Twenty pixels give a count of 19, written as marker, 9, 3, value;
        // five give marker, 4, value.
        if (n >= 4) {
            const std::size_t count = n - 1;
            s.put(marker);
            if (count < 8) {
                s.put((U8)count);
            } else {
                s.put((U8)(8 + (count >> 4)));
                s.put((U8)(count & 0x0F));
            }
            s.put(v);
        } else if (v == marker) {
            // A short run of the marker's own index is written as marker and 0 to 2, with no value
            // after it. Long runs have counts from 3 up, so the two forms cannot be confused.
            s.put(marker);
            s.put((U8)(n - 1));
        } else {
            for (std::size_t k = 0; k < n; ++k)
                s.put(v);
        }
    }
    return s;
}

// The length is a template argument because it sets the array type; it comes from a stream that is
// already a constant.
template <std::size_t BYTES, std::size_t N>
constexpr std::array<U8, BYTES> trimmed(const RLE_STREAM<N>& s)
{
    std::array<U8, BYTES> out{};
    for (std::size_t i = 0; i < BYTES; ++i)
        out[i] = s.au8Bytes[i];
    return out;
}

// Two steps are needed: the finished stream must be a named constant before its byte count can
// size the trimmed array.
#define FISH_RLE(name, pixels)                                                                                        \
    constexpr auto name##_stream = encode(pixels);                                                                  \
    constexpr auto name##_data = trimmed<name##_stream.bytes()>(name##_stream)

// The extra parentheses keep the comma between the template arguments from splitting the macro's
// argument.
FISH_RLE(SmfishClr, (sideView<32, 18>(LOW_BEAM_FISH)));
FISH_RLE(MedfishClr, (sideView<42, 20>(LOW_BEAM_FISH)));
FISH_RLE(LrgfishClr, (sideView<44, 23>(LOW_BEAM_FISH)));
FISH_RLE(Smfish, (sideView<32, 18>(HIGH_BEAM_FISH)));
FISH_RLE(Medfish, (sideView<42, 20>(HIGH_BEAM_FISH)));
FISH_RLE(Lrgfish, (sideView<44, 23>(HIGH_BEAM_FISH)));
FISH_RLE(fish_scl, (sideView<22, 14>(SIDE_BEAM_FISH)));
FISH_RLE(fish_mcl, (sideView<28, 16>(SIDE_BEAM_FISH)));
FISH_RLE(fish_lcl, (sideView<32, 18>(SIDE_BEAM_FISH)));
FISH_RLE(fish_scr, (facingRight<22, 14>(sideView<22, 14>(SIDE_BEAM_FISH))));
FISH_RLE(fish_mcr, (facingRight<28, 16>(sideView<28, 16>(SIDE_BEAM_FISH))));
FISH_RLE(fish_lcr, (facingRight<32, 18>(sideView<32, 18>(SIDE_BEAM_FISH))));
FISH_RLE(VertFishS, (upright<16, 32>(SIDE_BEAM_FISH)));
FISH_RLE(VertFishM, (upright<20, 40>(SIDE_BEAM_FISH)));
FISH_RLE(VertFishL, (upright<24, 52>(SIDE_BEAM_FISH)));

#undef FISH_RLE

// The stream does not record its dimensions, so the width and height passed here must equal those
// the symbol was painted with.
constexpr ICON icon(const U8* pu8Stream, S32 nWidth, S32 nHeight)
{
    return ICON{pu8Stream, &s_u8Clear, nWidth, nHeight, ICON_RLE_TRANSPARENT_COLOR};
}

} // namespace

constexpr ICON SmfishClr_icon = icon(SmfishClr_data.data(), 32, 18);
constexpr ICON MedfishClr_icon = icon(MedfishClr_data.data(), 42, 20);
constexpr ICON LrgfishClr_icon = icon(LrgfishClr_data.data(), 44, 23);
constexpr ICON Smfish_icon = icon(Smfish_data.data(), 32, 18);
constexpr ICON Medfish_icon = icon(Medfish_data.data(), 42, 20);
constexpr ICON Lrgfish_icon = icon(Lrgfish_data.data(), 44, 23);
constexpr ICON fish_scl_icon = icon(fish_scl_data.data(), 22, 14);
constexpr ICON fish_mcl_icon = icon(fish_mcl_data.data(), 28, 16);
constexpr ICON fish_lcl_icon = icon(fish_lcl_data.data(), 32, 18);
constexpr ICON fish_scr_icon = icon(fish_scr_data.data(), 22, 14);
constexpr ICON fish_mcr_icon = icon(fish_mcr_data.data(), 28, 16);
constexpr ICON fish_lcr_icon = icon(fish_lcr_data.data(), 32, 18);
constexpr ICON VertFishS_icon = icon(VertFishS_data.data(), 16, 32);
constexpr ICON VertFishM_icon = icon(VertFishM_data.data(), 20, 40);
constexpr ICON VertFishL_icon = icon(VertFishL_data.data(), 24, 52);

// Rows follow the beam value of a target: low beam, high beam, then the side beam facing left and
// facing right. Columns go from small to large.
constexpr ICON FishIconsHorizontal[FISH_ICON_BEAMS][FISH_ICON_SIZES] = {
    {SmfishClr_icon, MedfishClr_icon, LrgfishClr_icon},
    {Smfish_icon, Medfish_icon, Lrgfish_icon},
    {fish_scl_icon, fish_mcl_icon, fish_lcl_icon},
    {fish_scr_icon, fish_mcr_icon, fish_lcr_icon}};

// The first two beams use the same lying symbols as the horizontal table; both side beams share
// the upright ones.
constexpr ICON FishIconsVertical[FISH_ICON_BEAMS][FISH_ICON_SIZES] = {
    {SmfishClr_icon, MedfishClr_icon, LrgfishClr_icon},
    {Smfish_icon, Medfish_icon, Lrgfish_icon},
    {VertFishS_icon, VertFishM_icon, VertFishL_icon},
    {VertFishS_icon, VertFishM_icon, VertFishL_icon}};
