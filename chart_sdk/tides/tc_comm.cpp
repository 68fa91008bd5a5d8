// Harmonic tide prediction core.
#include "chart_sdk/tides/tc_comm.h"

// Turns a station's list of constituents into a height or rate at a given time. Node factors and
// nodal angles are first worked out for a time from interpolated tables, then set_tide_data merges
// them with each component's amplitude and phase into a prepared array. The sums read that array
// beside the list it came from, index for index, so preparation must come first and the two must
// stay matched. The last three functions compare periods, to pick the fastest constituent and
// express the others' speeds relative to it.
const constituent constituent_table[TC_CONSTITUENT_COUNT] = {
    {183149217, 12, 6, 24847, 13},  // 0
    {176947200, 12, 0, 0, 0},  // 1
    {88232029, 10, 11, 1816, 4},  // 2
    {95180421, 10, 3, 23032, 8},  // 3
    {31556925, 0, 0, 50968, 0},  // 4
    {15778463, 0, 0, 36399, 0},  // 5
    {2380713, 0, 1, 23380, 0},  // 6
    {5102886, 2, 6, 40689, 36},  // 7
    {4721169, 2, 2, 11552, 1},  // 8
    {88473600, 10, 0, 32768, 0},  // 9
    {99047510, 10, 3, 65188, 8},  // 10
    {88716498, 10, 0, 63720, 0},  // 11
    {186654940, 12, 6, 1467, 13},  // 12
    {186178010, 12, 6, 7539, 13},  // 13
    {176464057, 12, 12, 36399, 6},  // 14
    {179772755, 12, 10, 15459, 7},  // 15
    {190297490, 12, 6, 43623, 13},  // 16
    {189801789, 12, 6, 49695, 13},  // 17
    {177189753, 12, 0, 540, 0},  // 18
    {366298434, 14, 24, 49695, 19},  // 19
    {359989598, 14, 6, 24847, 13},  // 20
    {482757677, 15, 24, 49695, 19},  // 21
    {85150224, 10, 4, 25196, 2},  // 22
    {91545287, 10, 9, 43972, 3},  // 23
    {244198956, 13, 8, 4503, 39},  // 24
    {488397912, 15, 29, 9006, 26},  // 25
    {732596868, 16, 33, 33854, 31},  // 26
    {82229112, 10, 5, 13368, 12},  // 27
    {103242139, 10, 3, 41808, 8},  // 28
    {176705310, 12, 0, 32228, 0},  // 29
    {353894400, 14, 0, 0, 0},  // 30
    {471859200, 15, 0, 0, 0},  // 31
    {180217393, 12, 6, 9388, 13},  // 32
    {98511863, 10, 3, 5723, 8},  // 33
    {241153670, 13, 19, 26663, 14},  // 34
    {247322138, 13, 26, 47879, 40},  // 35
    {369770923, 14, 24, 26315, 19},  // 36
    {171151465, 12, 6, 40689, 36},  // 37
    {102660296, 10, 3, 47879, 8},  // 38
    {91087523, 10, 4, 50043, 2},  // 39
    {88960721, 10, 0, 64260, 0},  // 40
    {87991784, 10, 0, 1276, 0},  // 41
    {87752822, 10, 0, 38215, 0},  // 42
    {85550126, 10, 4, 19124, 2},  // 43
    {82649744, 10, 4, 42504, 2},  // 44
    {241604428, 13, 3, 23032, 8},  // 45
    {235714478, 13, 11, 1816, 4},  // 46
    {359488998, 14, 20, 61247, 15},  // 47
    {491474846, 15, 29, 51162, 26},  // 48
    {482307339, 15, 27, 20558, 23},  // 49
    {477246227, 15, 6, 24847, 13},  // 50
    {193569435, 12, 24, 26315, 19},  // 51
    {173327475, 12, 7, 59779, 10},  // 52
    {182631662, 12, 20, 61247, 15},  // 53
    {247322138, 13, 14, 47879, 18},  // 54
    {485763735, 15, 24, 26315, 19},  // 55
    {94623005, 10, 4, 26663, 2},  // 56
    {183669714, 12, 3, 21216, 8},  // 57
    {194150937, 12, 13, 55451, 17},  // 58
    {476806108, 15, 20, 61247, 15},  // 59
    {173793572, 12, 24, 23380, 0},  // 60
    {353410597, 14, 12, 36399, 6},  // 61
    {363342955, 14, 6, 1467, 13},  // 62
    {91545287, 10, 9, 43972, 2},  // 63
    {2748552, 0, 1, 17309, 0},  // 64
    {1, 0, 0, 0, 0},  // 65
    {92066932, 10, 3, 7572, 8},  // 66
    {79546011, 10, 5, 36748, 12},  // 67
    {1, 0, 0, 0, 0},  // 68
    {1, 0, 0, 0, 0},  // 69
    {1, 0, 0, 0, 0},  // 70
    {290835149, 14, 26, 51510, 22},  // 71
    {565921152, 15, 11, 1816, 4},  // 72
    {416373371, 15, 31, 10822, 28},  // 73
    {586077495, 16, 36, 58701, 34},  // 74
    {83074702, 10, 3, 38873, 9},  // 75
    {193569435, 12, 24, 26315, 19},  // 76
    {197489689, 12, 24, 2935, 19},  // 77
    {196955863, 12, 25, 41774, 27},  // 78
    {193056564, 12, 25, 65154, 27},  // 79
    {170699413, 12, 20, 11552, 37},  // 80
    {190923199, 12, 28, 42432, 41},  // 81
    {185643221, 12, 22, 11170, 24},  // 82
    {182117024, 12, 21, 32110, 16},  // 83
    {180721336, 12, 27, 5757, 5},  // 84
    {172863871, 12, 28, 30643, 11},  // 85
    {250498805, 13, 14, 24499, 18},  // 86
    {369302388, 14, 25, 65154, 27},  // 87
    {372832340, 14, 29, 9006, 26},  // 88
    {362890559, 14, 18, 40307, 21},  // 89
    {373309879, 14, 24, 2935, 19},  // 90
    {356697574, 14, 10, 15459, 7},  // 91
    {297528310, 14, 15, 49346, 25},  // 92
    {295275993, 14, 15, 7191, 25},  // 93
    {286843829, 14, 19, 26663, 14},  // 94
    {286525903, 14, 23, 30294, 38},  // 95
    {291162715, 14, 24, 47879, 19},  // 96
    {294939112, 14, 29, 10822, 26},  // 97
    {293019976, 14, 26, 28130, 22},  // 98
    {497321845, 15, 30, 43241, 33},  // 99
    {494590795, 15, 29, 27782, 26},  // 100
    {479788596, 15, 18, 40307, 21},  // 101
    {485359266, 15, 25, 65154, 27},  // 102
    {494171499, 15, 30, 1086, 33},  // 103
    {491060814, 15, 30, 24466, 33},  // 104
    {423188002, 15, 17, 8658, 30},  // 105
    {420865992, 15, 31, 29598, 28},  // 106
    {416708955, 15, 15, 7191, 25},  // 107
    {412267023, 15, 16, 18742, 20},  // 108
    {729629417, 16, 29, 51162, 26},  // 109
    {726233231, 16, 29, 9006, 26},  // 110
    {719979197, 16, 24, 49695, 19},  // 111
    {739541845, 16, 33, 52629, 31},  // 112
    {736052975, 16, 33, 10473, 31},  // 113
    {722868515, 16, 25, 65154, 27},  // 114
    {735588555, 16, 34, 49313, 35},  // 115
    {729173066, 16, 30, 24466, 33},  // 116
    {725723545, 16, 32, 45405, 29},  // 117
    {719478248, 16, 27, 20558, 23},  // 118
    {653903167, 16, 35, 54445, 32},  // 119
    {651174042, 16, 35, 12289, 32},  // 120
    {648467602, 16, 35, 35669, 32},  // 121
    {643476628, 16, 31, 10822, 28},  // 122
    {588287318, 16, 36, 35321, 34},  // 123
    {584176786, 16, 33, 10473, 31},  // 124
    {581997679, 16, 33, 33854, 31},  // 125
    {579834769, 16, 30, 24466, 33},  // 126
    {577974272, 16, 29, 9006, 26},  // 127
    {1055236460, 17, 35, 35669, 32},  // 128
    {974154524, 17, 36, 35321, 34},  // 129
    {971122832, 17, 36, 58701, 34},  // 130
    {968109952, 17, 34, 49313, 35},  // 131
    {965515354, 17, 33, 33854, 31},  // 132
};

// Slots 37 and up receive base angles, the lower ones node factors. These tables are read with
// shift 21 and last index 768, so a table of another spacing can't simply be added here.
const node_table_slot coefficient_table[13] = {
    {f73_table, 1},   {f75_table, 3},   {f76_table, 4},    {f77_table, 5},  {f78_table, 6},
    {f79_table, 7},   {f149_table, 8},  {f227_table, 11},  {f235_table, 12}, {xi_table, 37},
    {ni_table, 38},   {minus_ni_1_table, 40}, {ni_2_table, 42},
};
// Read with shift 19 and last index 3072. That ends at the same time as the coarse tables, since
// 3072 * 2^19 equals 768 * 2^21.
const node_table_slot coefficient_large_table[4] = {
    {f206_table, 9}, {f215_table, 10}, {minus_ni_q_table, 39}, {xi_ni_r_table, 41},
};

namespace {

// Each row is result slot, factor, factor. Rows run in order and build on earlier ones: 15 needs
// 14, and 17 needs 15. Slots 24 and 33 must be filled before the loop starts.
const int coefficient_multiplication_table[][3] = {
    {14, 3, 6},   {15, 14, 6},  {16, 14, 12}, {17, 15, 6},  {18, 6, 10},  {19, 6, 11},  {20, 6, 12},
    {21, 20, 12}, {22, 18, 12}, {25, 24, 10}, {26, 24, 11}, {27, 24, 12}, {29, 24, 6},  {30, 29, 10},
    {31, 29, 11}, {32, 29, 12}, {34, 33, 10}, {35, 33, 11}, {36, 29, 24},
};
// Each row is result, term, term, numbered within U rather than by slot. Order matters here too:
// 19 doubles 13, and 26 then adds 13 again. A repeated term stands for a doubled angle.
const int coefficient_addition_table[][3] = {
    {10, 2, 2},   {11, 6, 6},   {12, 1, 2},   {13, 8, 2},   {14, 13, 4},  {15, 13, 6},  {16, 15, 6},
    {17, 8, 8},   {18, 13, 8},  {19, 13, 13}, {20, 18, 6},  {21, 13, 7},  {22, 19, 4},  {23, 15, 13},
    {24, 7, 15},  {25, 19, 8},  {26, 19, 13}, {27, 19, 7},  {28, 26, 4},  {29, 19, 15}, {30, 26, 8},
    {31, 19, 19}, {32, 26, 14}, {33, 26, 7},  {34, 31, 13}, {35, 31, 7},
};

// Linear interpolation rounded halves away from zero; i is clamped so that
// no time reads past the table's last entry.
fixed interpolate(const fixed* T, uint32_t t, int shift, uint32_t last)
{
    // The high bits pick the entry and the low bits say how far to go towards the next. With shift
    // 21, t = 3145728 gives i = 1 and r = 1048576, halfway between entries 1 and 2.
    uint32_t i = t >> shift;
    int64_t r = t & ((1u << shift) - 1);
    if (i >= last)
        return T[last];
    // Taken in 64 bits because r can have 21 bits, and its product with an entry difference may
    // not fit in 32.
    int64_t d = r * (static_cast<int64_t>(T[i + 1]) - T[i]);
    int64_t half = int64_t{1} << (shift - 1);
    // The two signs are rounded apart because a right shift rounds down. A step of -1 at the
    // halfway point gives -1 here, where adding half and shifting would give 0.
    if (d >= 0)
        return static_cast<fixed>(T[i] + ((d + half) >> shift));
    return static_cast<fixed>(T[i] - ((half - d) >> shift));
}

// Keeps the low 32 bits. For an angle this drops only whole turns, as 2^32 is 65536 turns of
// 0x10000.
fixed wrap(int64_t v) { return static_cast<fixed>(static_cast<uint32_t>(v)); }

// Divides x by 2^d, rounding halves up. Shifting by d - 1 first and adding 1 afterwards avoids the
// overflow that adding half of 2^d to a large x could cause.
uint32_t shift_round(uint32_t x, uint32_t d)
{
    // Needed on its own, since d - 1 would wrap and give an invalid shift count.
    if (d == 0)
        return x;
    // Beyond 32 the quotient is below one half for any 32-bit x, so it rounds to 0, and a shift by
    // 32 or more is never attempted.
    if (d > 32)
        return 0;
    return ((x >> (d - 1)) + 1) >> 1;
}

}  // namespace

// Fills the slots in dependency order: tables, then products for the factors, then sums for the
// angles. Moving a step up can make it read slots that are still zero.
void compute_global_tide_data(global_tide_data* g, uint32_t t)
{
    fixed* s = g->slot;
    for (int k = 0; k < TC_GLOBAL_SLOTS; ++k)
        s[k] = 0;
    for (const node_table_slot& c : coefficient_table)
        s[c.slot] = interpolate(c.table, t, 21, 768);
    for (const node_table_slot& c : coefficient_large_table)
        s[c.slot] = interpolate(c.table, t, 19, 3072);
    s[0] = 0x10000;
    s[2] = fixed_multiply(65007, s[7]);
    s[13] = fixed_square(s[3]);
    // Slots 24 and 33 are the square and fourth power of slot 6, and the product loop below reads
    // both.
    s[24] = fixed_square(s[6]);
    s[33] = fixed_square(s[24]);
    for (const auto& m : coefficient_multiplication_table)
        s[m[0]] = fixed_multiply(s[m[1]], s[m[2]]);
    // Slots 23 and 28 wait until after the loop because they use its results, slots 19 and 20.
    s[23] = fixed_multiply(s[19], fixed_square(s[11]));
    s[28] = fixed_square(s[20]);

    fixed* U = s + 43;
    const int64_t A37 = s[37], A38 = s[38], A39 = s[39], A40 = s[40], A41 = s[41], A42 = s[42];
    U[0] = 0;
    // The whole turns added here and below leave the angle itself unchanged and offset the
    // subtracted terms. The loop further down needs U[1] to U[8] in place.
    U[1] = wrap(0x10000 - 2 * A37);
    U[2] = wrap(0x10000 - A38);
    U[3] = wrap(A39);
    U[4] = wrap(A40);
    U[5] = wrap(0x10000 + A42);
    U[6] = wrap(0x10000 - A42);
    U[7] = wrap(A41);
    U[8] = wrap(0x10000 + (2 * A37 - A38));
    U[9] = wrap(0x20000 - static_cast<int64_t>(U[8]));
    for (const auto& a : coefficient_addition_table)
        U[a[0]] = fixed_add(U[a[1]], U[a[2]]);
    U[36] = wrap(0x30000 - static_cast<int64_t>(U[13]));
    U[37] = fixed_add(U[36], U[6]);
    U[38] = wrap(static_cast<int64_t>(U[14]) + 2 * static_cast<int64_t>(U[4]));
    U[39] = wrap(static_cast<int64_t>(U[13]) + A37 - A38);
    U[40] = wrap(0x20000 + (static_cast<int64_t>(U[19]) - U[4]));
    U[41] = wrap(0x10000 + (static_cast<int64_t>(U[19]) - U[11]));
}

// Writes d->count entries to out, which must have room for them. The result holds for the time g
// was computed for.
void set_tide_data(const TIDE_DATA* d, const global_tide_data* g, prepared_component* out)
{
    for (int k = 0; k < d->count; ++k) {
        const tide_component& tc = d->list[k];
        // An index past the table falls back to row 65, whose factor slot is 0 (1.0) and whose
        // period is 1 s, so its angle never moves with time.
        const constituent& c = constituent_table[tc.index < TC_CONSTITUENT_COUNT ? tc.index : 65];
        out[k].amplitude = fixed_multiply_int(g->slot[c.f_slot], tc.amplitude);
        uint32_t u = static_cast<uint32_t>(g->slot[43 + c.u_slot]);
        // Node angle plus equilibrium argument minus the station's phase lag. Unsigned arithmetic
        // makes wrapping well defined, and the extra turn keeps small results positive: u = 0, V0
        // = 0 and phase 0x4000 give 0xC000.
        out[k].phase = static_cast<fixed>(0x10000u + ((u + c.V0) - static_cast<uint32_t>(tc.phase)));
    }
}

void compute_local_tide_data(const TIDE_DATA* d, prepared_component* out, uint32_t t)
{
    global_tide_data g;
    // The zone offset shifts only the time used for node factors. The sums take their own t,
    // without this correction.
    compute_global_tide_data(&g, t - static_cast<uint32_t>(d->zone_offset));
    set_tide_data(d, &g, out);
}

fixed period_fraction(uint32_t t, uint32_t N, uint32_t e)
{
    // frac(t * 2^e / N): doubling t mod N e times, modulo N, in one step.
    uint32_t x = static_cast<uint32_t>((static_cast<uint64_t>(t % N) << e) % N);
    // For row 1, t = 21600 gives x = 21600 * 4096 = 88473600, half of N = 176947200, so half of a
    // 12-hour period.
    return fixed_long_ratio(x, N);
}

// row is used unchecked and must lie within the table.
fixed compute_angle(int row, fixed phase, uint32_t t)
{
    const constituent& c = constituent_table[row];
    return fixed_add(period_fraction(t, c.N, c.e), phase);
}

namespace {

// Uses the same fallback as set_tide_data, so a component's speed and its prepared phase come from
// the same row.
const constituent& row_of(const tide_component& tc)
{
    return constituent_table[tc.index < TC_CONSTITUENT_COUNT ? tc.index : 65];
}

}  // namespace

// Only the period term follows t; node factors and angles stay as prepared. An empty list gives 0.
fixed sum_variable_components(const TIDE_DATA* d, const prepared_component* c, uint32_t t)
{
    fixed sum = 0;
    for (int k = 0; k < d->count; ++k) {
        const constituent& r = row_of(d->list[k]);
        fixed angle = fixed_add(period_fraction(t, r.N, r.e), c[k].phase);
        sum = fixed_add(sum, fixed_multiply(fixed_positive_cos(angle), c[k].amplitude));
    }
    return sum;
}

fixed sum_components(const TIDE_DATA* d, const prepared_component* c, uint32_t t)
{
    return fixed_add(int_to_fixed(d->zero_level), sum_variable_components(d, c, t));
}

// Sums sines with the amplitudes as given, without weighting by speed. If each amplitude is first
// scaled by its ratio from compute_component_ratios, the sum is proportional to the rate of change
// with its sign reversed: positive while the height falls.
fixed compute_primary_derivative(const TIDE_DATA* d, const prepared_component* c, uint32_t t)
{
    fixed sum = 0;
    for (int k = 0; k < d->count; ++k) {
        const constituent& r = row_of(d->list[k]);
        fixed angle = fixed_add(period_fraction(t, r.N, r.e), c[k].phase);
        sum = fixed_add(sum, fixed_multiply(fixed_positive_sin(angle), c[k].amplitude));
    }
    return sum;
}

// Brings both periods to the smaller exponent before comparing. For rows 1 and 9, 176947200
// becomes 44236800 against 88473600, so row 1 wins: 12 hours against 24.
int min_period_index(int i, int j)
{
    const constituent& a = constituent_table[i];
    const constituent& b = constituent_table[j];
    if (a.e <= b.e)
        return a.N < shift_round(b.N, b.e - a.e) ? i : j;
    return b.N < shift_round(a.N, a.e - b.e) ? j : i;
}

int search_min_period(const TIDE_DATA* d)
{
    if (d->count <= 0)
        return 0;
    // Placeholder rows (period 1) stand for no constituent: they have no
    // period to compare and would make every real constituent's speed
    // ratio 0.
    int best = -1;
    for (int k = 0; k < d->count; ++k) {
        int row = d->list[k].index < TC_CONSTITUENT_COUNT ? d->list[k].index : 65;
        if (constituent_table[row].N <= 1)
            continue;
        best = best < 0 ? row : min_period_index(best, row);
    }
    return best < 0 ? d->list[0].index : best;
}

// Each ratio is the reference period over the component's, so it lies between 0 and 1. With row 1
// as reference, row 9 gives 44236800 / 88473600, or 0.5. reference_row must be a valid table row,
// and ratios needs d->count entries.
void compute_component_ratios(const TIDE_DATA* d, int reference_row, fixed* ratios)
{
    const constituent& ref = constituent_table[reference_row];
    for (int k = 0; k < d->count; ++k) {
        const constituent& c = row_of(d->list[k]);
        uint32_t nr = ref.N, nc = c.N;
        if (ref.e <= c.e)
            nc = shift_round(c.N, c.e - ref.e);
        else
            nr = shift_round(ref.N, ref.e - c.e);
        // A placeholder or a constituent faster than the reference moves
        // nothing in a search.
        ratios[k] = nr < nc ? fixed_long_ratio(nr, nc) : (nr == nc ? 0x10000 : 0);
    }
}
