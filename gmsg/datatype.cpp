// The standard serializer: length, serialize, deserialize, free and align for
// every format, the basic descriptors and the unit conversion helpers.
//
// Wire form: packed, little-endian; compound values carry a 32-bit count
// (arrays), marker (pointers) or version (structs) ahead of their parts.
// In memory, members of a struct lie at offsets rounded up to their struct
// alignment, which follows this machine's layout (8 for 64-bit numbers and
// for every form that holds a pointer), so descriptors of plain C structs
// match what the compiler lays out. Values are read and written through
// byte codecs, never by dereferencing, so a value need only be aligned to 4.
//
// Children are reached through their own descriptor functions; a standard
// child is written directly, without measuring it again, since the caller
// has already measured the whole value.
#include "gmsg/datatype.h"

#include "gmsg/gmsg_wire.h"
#include "kernel/h_memory.h"
#include "kernel/lm_log.h"

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>

using namespace gmsg_wire;

namespace {

// A G_DATA_TYPE descriptor steers all the work here: measuring, writing, reading and freeing each
// switch on its format and go down into children by the same descriptors. The serializer measures
// the whole value, writes it, then compares the two lengths. Reading passes through readValue,
// which checks and finds storage, to readBody, which fills it and undoes a partly built value on
// failure. Arrays of plain records take a short cut through plans cached per thread. Nothing on
// the wire names a type, so a format's length, write and read cases must change together. The unit
// conversions stand apart and use only their tables.
constexpr int ALIGN_WIDE_STRUCT = 8; // 64-bit numbers inside a struct
constexpr int ALIGN_WIDE_MEMORY = 4; // anything read through the byte codecs
constexpr int POINTER_SIZE = (int)sizeof(void*);
constexpr int POINTER_ALIGN = (int)alignof(void*);
constexpr int WIRE_WORD = 4; // counts, markers, versions, lengths
// Bounds the walk back through pPreviousVersionType in readStruct. Without it, a descriptor chain
// that loops back on itself would keep the reader searching for ever when the wire carries a
// version that none of them has.
constexpr int MAX_VERSION_CHAIN = 32;

// Counts the DepthGuards alive in this thread, not the levels of one call. A custom deserializer
// that calls the standard one again therefore goes on from the depth already reached instead of
// starting afresh at zero.
thread_local int s_nDepth; // nesting of the deserializer in this thread

// ---------------------------------------------------------------- helpers

bool isStandardDeserializer(const G_DATA_TYPE* t) { return t->pfDeserialize == DATATYPE_nStandardDeserializer; }

// The pointer is copied out bytewise because a slot may lie on a multiple of 4 only, while
// pointers can be 8 bytes wide. Reading it as a void* there would be a misaligned access. setPtrAt
// is the counterpart for storing.
void* ptrAt(const void* slot)
{
    void* p;
    memcpy(&p, slot, sizeof p);
    return p;
}

void setPtrAt(void* slot, void* p) { memcpy(slot, &p, sizeof p); }

void freeBlock(void* p)
{
    if (p)
        H_MEMORY_vFree(p);
}

// A decode runs in the task that received the message, and the mails
// waiting for that task may hold the very blocks a wait would need: the
// read side takes blocks without waiting and reports no memory instead.
void* allocZeroed(S64 n)
{
    // A value of no bytes still gets a block of one, so that a null result can only mean that
    // memory ran out. Callers compare the size with DATATYPE_MAX_BLOCK beforehand, which matters
    // because it is narrowed to 32 bits below.
    if (n <= 0)
        n = 1;
    void* p = H_MEMORY_pvMallocNoWait((U32)n);
    if (p)
        memset(p, 0, (size_t)n);
    return p;
}

// Rounds up with whole-number division: offset 5 with alignment 4 gives (5 + 3) / 4 * 4 = 8, and
// offset 8 stays 8. Alignments of 0 and 1 return the offset unchanged, which also keeps 0 out of
// the division.
int roundUp(S64 off, int a) { return a > 1 ? (int)((off + a - 1) / a * a) : (int)off; }

// The natural in-memory width a scalar format needs; 0 for the others.
int scalarWidth(G_DATA_FORMAT f)
{
    // A result of 0 tells checkShape to skip the exact size test. Enums and opaque values land
    // there because their width comes from the descriptor, and checkShape has separate tests for
    // them.
    switch (f) {
    case G_DF_UNSIGNED64:
    case G_DF_SIGNED64:
    case G_DF_DOUBLE:
        return 8;
    case G_DF_UNSIGNED32:
    case G_DF_SIGNED32:
    case G_DF_FLOAT:
        return 4;
    case G_DF_VOID_POINTER:
        return POINTER_SIZE;
    case G_DF_UNSIGNED16:
    case G_DF_SIGNED16:
        return 2;
    case G_DF_BOOLEAN:
    case G_DF_UNSIGNED8:
    case G_DF_SIGNED8:
        return 1;
    default:
        return 0;
    }
}

// Does the descriptor's member list and size suit its format? A descriptor
// laid out for 32-bit pointers is refused here rather than misread.
int checkShape(const G_DATA_TYPE* t)
{
    if (!t)
        return DATATYPE_ERR_FORMAT;
    const G_DATA_FORMAT f = t->eDataFormat;
    const bool hasList = t->DataTypes != nullptr;
    // The range tests here and below rely on the order of the format values: the childless formats
    // run from G_DF_UNSIGNED64 to G_DF_EXCLUDED, and those with a member list from
    // G_DF_FIXED_ARRAY to G_DF_STRUCT. A format outside both ranges, such as G_DF_UNDEFINED or
    // G_DF_CUSTOM, is refused. A new format must be placed with this in mind.
    if (f >= G_DF_UNSIGNED64 && f <= G_DF_EXCLUDED) {
        if (hasList || t->nSizeofType < 0)
            return DATATYPE_ERR_FORMAT;
        const int w = scalarWidth(f);
        if (w && t->nSizeofType != w)
            return DATATYPE_ERR_FORMAT;
        // Enums are whole numbers of 1, 2, 4 or 8 bytes, and alignments are
        // powers of two, so every standard memory alignment divides 4.
        if (f == G_DF_ENUM && t->nSizeofType != 1 && t->nSizeofType != 2 && t->nSizeofType != 4 &&
            t->nSizeofType != 8)
            return DATATYPE_ERR_FORMAT;
        if (f == G_DF_OPAQUE && t->nSizeofType == 0)
            return DATATYPE_ERR_FORMAT;
        // A number and the number below it share no bits only when it is 0 or a power of two: 8 &
        // 7 is 0 and passes, while 6 & 5 is 4 and is refused.
        if ((f == G_DF_OPAQUE || f == G_DF_EXCLUDED) && (t->nAlignment < 0 || (t->nAlignment & (t->nAlignment - 1))))
            return DATATYPE_ERR_FORMAT;
        if (f == G_DF_BUFFER && t->nSizeofType != (int)sizeof(C_BUFFER))
            return DATATYPE_ERR_FORMAT;
        return 0;
    }
    if (f < G_DF_FIXED_ARRAY || f > G_DF_STRUCT || !hasList)
        return DATATYPE_ERR_FORMAT;
    if (f == G_DF_STRUCT)
        return t->nSizeofType >= 0 ? 0 : DATATYPE_ERR_FORMAT;
    const G_DATA_TYPE* e = t->DataTypes[0];
    if (!e)
        return DATATYPE_ERR_FORMAT;
    switch (f) {
    case G_DF_FIXED_ARRAY:
        // The element size must be above zero because the code that handles fixed arrays finds the
        // element count by dividing the array's size by it. Passing this test is what makes those
        // divisions possible without a further check.
        return e->nSizeofType > 0 && t->nSizeofType >= 0 ? 0 : DATATYPE_ERR_FORMAT;
    case G_DF_DYNAMIC_ARRAY:
        return e->nSizeofType > 0 && t->nSizeofType == (int)sizeof(G_DYNAMIC_ARRAY) ? 0 : DATATYPE_ERR_FORMAT;
    // The elements must be pointers of this machine's width, since the array is walked in steps of
    // POINTER_SIZE and a null slot marks its end. Another element format would have no such end
    // mark.
    case G_DF_NULL_TERM_PTR_ARRAY:
        return e->eDataFormat == G_DF_POINTER_TO_TYPE && e->nSizeofType == POINTER_SIZE &&
                       t->nSizeofType == POINTER_SIZE
                   ? 0
                   : DATATYPE_ERR_FORMAT;
    default: // G_DF_POINTER_TO_TYPE
        return t->nSizeofType == POINTER_SIZE ? 0 : DATATYPE_ERR_FORMAT;
    }
}

int checkAlignment(const void* pv, const G_DATA_TYPE* t)
{
    if (!t->pfAlignment)
        return DATATYPE_ERR_FORMAT;
    // No standard memory alignment exceeds 4 (see checkShape); the walk of a
    // struct's members reports a member whose alignment is not computable.
    if (t->pfAlignment == DATATYPE_nStandardAlignment && ((uintptr_t)pv & 3) == 0)
        return 0;
    // Other cases ask the descriptor's function for the alignment in memory. A negative answer is
    // an error and is passed on as it is; 0 or 1 accepts any address.
    const int a = t->pfAlignment(ALIGN_MEMORY, t);
    if (a < 0)
        return a;
    if (a > 1 && (uintptr_t)pv % (uintptr_t)a != 0)
        return DATATYPE_ERR_ALIGNMENT;
    return 0;
}

// The order matters: the shape is tested first, because the alignment function may look at the
// member list that checkShape has just found present. A null value is refused before its address
// is tested.
int checkEntry(const void* pv, const G_DATA_TYPE* t)
{
    int r = checkShape(t);
    if (r < 0)
        return r;
    if (!pv)
        return DATATYPE_ERR_FORMAT;
    return checkAlignment(pv, t);
}

// Walks the members of a struct at their in-memory offsets. fn(member,
// offset) returns a negative error to stop. A member whose alignment cannot
// be computed stops the walk with that error, or with alignErr when given.
template <class F>
int forEachMember(const G_DATA_TYPE* st, int alignErr, F&& fn)
{
    if (!st->pfAlignment)
        return DATATYPE_ERR_FORMAT;
    S64 off = 0;
    for (const G_DATA_TYPE* const* m = st->DataTypes; *m; ++m) {
        const G_DATA_TYPE* mt = *m;
        // The struct's own alignment function is asked about the member, not the member's. A
        // struct with a custom function thus decides where its members lie, and measuring,
        // writing, reading and freeing all agree because they all walk through here.
        const int a = st->pfAlignment(ALIGN_STRUCT, mt);
        if (a < 0)
            return alignErr ? alignErr : a;
        // For a 1-byte member followed by a 4-byte one, the offset is 1 after the first, is
        // rounded up to 4 for the second and ends at 8. The struct's size must then be at least 8,
        // or the next test refuses the descriptor before anything beyond the struct is touched.
        off = roundUp(off, a);
        if (mt->nSizeofType < 0 || off + mt->nSizeofType > st->nSizeofType)
            return DATATYPE_ERR_FORMAT;
        const int r = fn(mt, (size_t)off);
        if (r < 0)
            return r;
        off += mt->nSizeofType;
    }
    return 0;
}

int childLength(void* pv, const G_DATA_TYPE* t)
{
    if (!t || !t->pfLength)
        return DATATYPE_ERR_FORMAT;
    return t->pfLength(pv, t);
}

// The fewest wire bytes a value of the type can take; 0 when unknown (a
// custom descriptor). Bounds how many elements a count may announce.
S64 minWireLength(const G_DATA_TYPE* t, int depth = 0)
{
    // Depth is limited because structs and fixed arrays are followed into their parts, while
    // pointers and dynamic arrays count just their leading word. Giving up with 0 only loosens the
    // bound that the caller draws from the result.
    if (!t || !isStandardDeserializer(t) || depth > DATATYPE_MAX_DEPTH)
        return 0;
    switch (t->eDataFormat) {
    case G_DF_UNSIGNED64:
    case G_DF_SIGNED64:
    case G_DF_DOUBLE:
        return 8;
    case G_DF_UNSIGNED32:
    case G_DF_SIGNED32:
    case G_DF_FLOAT:
    case G_DF_VOID_POINTER:
    case G_DF_WSTRING:
    case G_DF_BUFFER:
    case G_DF_DYNAMIC_ARRAY:
    case G_DF_NULL_TERM_PTR_ARRAY:
    case G_DF_POINTER_TO_TYPE:
        return 4;
    case G_DF_ENUM:
    case G_DF_OPAQUE:
        return t->nSizeofType > 0 ? t->nSizeofType : 0;
    case G_DF_UNSIGNED16:
    case G_DF_SIGNED16:
        return 2;
    case G_DF_BOOLEAN:
    case G_DF_UNSIGNED8:
    case G_DF_SIGNED8:
    case G_DF_STRING:
        return 1;
    case G_DF_FIXED_ARRAY: {
        const G_DATA_TYPE* e = t->DataTypes ? t->DataTypes[0] : nullptr;
        if (!e || e->nSizeofType <= 0)
            return 0;
        // An array of three 2-byte numbers needs 3 * 2 = 6 bytes. The product is formed in 64
        // bits, so a large array of large elements does not overflow an int.
        return (S64)(t->nSizeofType / e->nSizeofType) * minWireLength(e, depth + 1);
    }
    case G_DF_STRUCT: {
        S64 n = 4;
        for (const G_DATA_TYPE* const* m = t->DataTypes; m && *m; ++m)
            n += minWireLength(*m, depth + 1);
        return n;
    }
    default:
        return 0;
    }
}

// ------------------------------------------------------------ flat records

// A struct whose members are all fixed-width numbers, enums or opaque
// bytes, each with the standard functions: its wire form is its version and
// then each member's bytes in the wire's little-endian order, which on a
// little-endian host are the member's bytes in memory, and members that lie
// back to back are one copy. Arrays of such records are written and
// measured through this plan, record after record, instead of through each
// member's descriptor: the same bytes and the same checks, made once per
// descriptor (its shape and its members' offsets and alignments) and once
// per array (the elements' alignment).
struct FLAT_RUN {
    int offset;
    int bytes;
};

// Each gap between members starts a new run. A struct that needs more than 16 is not treated as
// flat and goes member by member, which yields the same bytes.
constexpr int FLAT_MAX_RUNS = 16;
constexpr int FLAT_CACHE = 8;

// What makeFlatPlan found out about one struct descriptor. Test flat before using the other
// results: when the walk stops early, run and wire hold only the part gathered so far. The plan is
// keyed by the descriptor's address, so a descriptor must not change once it has been used.
struct FLAT_PLAN {
    const G_DATA_TYPE* type = nullptr;
    bool flat = false;
    bool readable = false; // every part also reads with the standard functions
    bool holdsNothing = false; // and frees with them: nothing to free inside
    // Includes the version word. With a 4-byte number at offset 0, a single byte at 4 and a 2-byte
    // number at 6, the runs are 5 bytes from 0 and 2 bytes from 6, and a record takes 4 + 5 + 2 =
    // 11 bytes on the wire.
    int wire = 0;          // bytes of one record on the wire
    int runs = 0;
    FLAT_RUN run[FLAT_MAX_RUNS];
};

bool isFlatMember(const G_DATA_TYPE* mt, size_t off)
{
    // Both the serializer and the length function must be the standard ones, because the plan
    // stands in for both. A member with just one custom function would otherwise have that
    // function passed over.
    if (mt->pfSerialize != DATATYPE_nStandardSerializer || mt->pfLength != DATATYPE_nStandardSerializedLength ||
        !mt->pfAlignment || checkShape(mt) < 0)
        return false;
    switch (mt->eDataFormat) {
    case G_DF_UNSIGNED64:
    case G_DF_SIGNED64:
    case G_DF_DOUBLE:
    case G_DF_UNSIGNED32:
    case G_DF_SIGNED32:
    case G_DF_FLOAT:
    case G_DF_UNSIGNED16:
    case G_DF_SIGNED16:
    case G_DF_BOOLEAN:
    case G_DF_UNSIGNED8:
    case G_DF_SIGNED8:
    case G_DF_ENUM:
    case G_DF_OPAQUE:
        break;
    default:
        return false;
    }
    // Each record starts on a multiple of 4 (see flatPlanFor's callers):
    // the member passes its alignment check when its own alignment divides
    // both 4 and its offset.
    const int a = mt->pfAlignment(ALIGN_MEMORY, mt);
    // The test for at least 1 comes first because an opaque member with nAlignment 0 yields 0
    // here, which must not reach the remainder. Such a member is simply not flat. A double answers
    // 4 in this mode, so one at offset 8 passes.
    return a >= 1 && 4 % a == 0 && off % (size_t)a == 0;
}

FLAT_PLAN makeFlatPlan(const G_DATA_TYPE* t)
{
    FLAT_PLAN p;
    p.type = t;
    // On a host with another byte order the members' bytes in memory are not their wire form, so
    // the plan is returned with flat still false and the arrays go through the byte codecs.
    if constexpr (std::endian::native != std::endian::little)
        return p;
    if (t->eDataFormat != G_DF_STRUCT || t->pfSerialize != DATATYPE_nStandardSerializer ||
        t->pfLength != DATATYPE_nStandardSerializedLength || checkShape(t) < 0 || !t->pfAlignment)
        return p;
    const int a = t->pfAlignment(ALIGN_MEMORY, t);
    if (a < 1 || 4 % a != 0)
        return p;
    bool flat = true;
    bool readable = isStandardDeserializer(t);
    bool holdsNothing = t->pfDeallocate == DATATYPE_nStandardDeallocator;
    int wire = WIRE_WORD;
    // The walk applies the same offsets and size checks as the slow path. The callback returns an
    // error merely to stop it early; a failure of either kind leaves the plan not flat, and the
    // member-by-member path reports any real fault.
    const int r = forEachMember(t, DATATYPE_ERR_ALIGNMENT, [&](const G_DATA_TYPE* mt, size_t off) -> int {
        if (!isFlatMember(mt, off)) {
            flat = false;
            return DATATYPE_ERR_FORMAT;
        }
        const int bytes = mt->nSizeofType;
        readable = readable && isStandardDeserializer(mt);
        holdsNothing = holdsNothing && (!mt->pfDeallocate || mt->pfDeallocate == DATATYPE_nStandardDeallocator);
        FLAT_RUN* last = p.runs ? &p.run[p.runs - 1] : nullptr;
        // A member that starts exactly where the last run ends extends that run: 4 bytes at offset
        // 0 and then 2 bytes at offset 4 become one copy of 6. Padding breaks the run, so padding
        // bytes do not reach the wire.
        if (last && last->offset + last->bytes == (int)off) {
            last->bytes += bytes;
        } else if (p.runs < FLAT_MAX_RUNS) {
            p.run[p.runs++] = {(int)off, bytes};
        } else {
            flat = false;
            return DATATYPE_ERR_FORMAT;
        }
        wire += bytes;
        return 0;
    });
    p.flat = flat && r == 0;
    p.readable = p.flat && readable;
    p.holdsNothing = p.flat && holdsNothing;
    p.wire = wire;
    return p;
}

// The plan of a descriptor, kept per thread for the last few descriptors.
const FLAT_PLAN& flatPlanFor(const G_DATA_TYPE* t)
{
    // The cache belongs to the thread, so it needs no lock. A miss overwrites the slots in turn,
    // and plans that came out not flat are kept as well, which spares a repeated walk over a
    // struct that can never use the short cut.
    thread_local FLAT_PLAN cache[FLAT_CACHE];
    thread_local int next = 0;
    for (const FLAT_PLAN& p : cache)
        if (p.type == t)
            return p;
    FLAT_PLAN& p = cache[next];
    next = (next + 1) % FLAT_CACHE;
    p = makeFlatPlan(t);
    return p;
}

// The plan for count elements of type e from base when every element passes
// its checks as a flat record; null otherwise.
const FLAT_PLAN* flatElements(const G_DATA_TYPE* e, const void* base, int count)
{
    // Starting on a multiple of 4 and stepping by a multiple of 4 keeps each record on one: with
    // size 12 they start at 0, 12 and 24. With size 6 the second would start at 6, where the
    // alignments worked out for the plan no longer hold, so the slow path is taken. A single
    // element gains nothing from a plan.
    if (count <= 1 || !base || e->eDataFormat != G_DF_STRUCT || ((uintptr_t)base & 3) != 0 ||
        (e->nSizeofType & 3) != 0)
        return nullptr;
    const FLAT_PLAN& p = flatPlanFor(e);
    return p.flat ? &p : nullptr;
}

// The members of one record from the wire after its version word.
void readFlat(const FLAT_PLAN& p, U8* v, const U8* in)
{
    for (int i = 0; i < p.runs; ++i) {
        memcpy(v + p.run[i].offset, in, (size_t)p.run[i].bytes);
        in += p.run[i].bytes;
    }
}

// The version is taken from the descriptor, since structs in memory hold none. The runs then
// follow without gaps in the order of the members, which is the order readFlat expects, so the two
// must stay mirror images.
void writeFlat(const FLAT_PLAN& p, const U8* v, U32 version, U8* out)
{
    putU32(out, version);
    out += WIRE_WORD;
    for (int i = 0; i < p.runs; ++i) {
        memcpy(out, v + p.run[i].offset, (size_t)p.run[i].bytes);
        out += p.run[i].bytes;
    }
}

// ---------------------------------------------------------------- writing

int writeValue(void* pv, U8* out, int* pnRemaining, int* pnSize, const G_DATA_TYPE* t);

// Standard children still have shape, address and alignment checked here, as writeValue checks
// none of these itself. Only the measuring is left out; repeating it at each level would walk deep
// values again and again.
int writeChild(void* pv, U8* out, int* pnRemaining, int* pnSize, const G_DATA_TYPE* t)
{
    if (t->pfSerialize == DATATYPE_nStandardSerializer) {
        const int r = checkEntry(pv, t);
        if (r < 0)
            return r;
        return writeValue(pv, out, pnRemaining, pnSize, t);
    }
    if (!t->pfSerialize)
        return DATATYPE_ERR_FORMAT;
    // A custom serializer gets the address of a local copy of the position. If it moves that
    // pointer, the change is lost here on purpose: the caller advances by the returned number of
    // bytes alone.
    void* pos = out;
    return t->pfSerialize(pv, &pos, pnRemaining, pnSize, t);
}

// Writes the wire form; the room has been checked by the caller.
int writeValue(void* pv, U8* out, int* pnRemaining, int* pnSize, const G_DATA_TYPE* t)
{
    const U8* v = (const U8*)pv;
    int n = 0;
    // Moves three tallies together: n counts the bytes of this value and becomes the result, while
    // the other two run on over the whole message and are shared with parents and children.
    auto emit = [&](int count) {
        n += count;
        *pnRemaining -= count;
        *pnSize += count;
    };
    auto word = [&](U32 w) {
        putU32(out + n, w);
        emit(WIRE_WORD);
    };
    // Only n is advanced for a child, because the child has already charged its bytes to the
    // shared counters. Calling emit here would count them twice.
    auto child = [&](void* cv, const G_DATA_TYPE* ct) {
        const int r = writeChild(cv, out + n, pnRemaining, pnSize, ct);
        if (r > 0)
            n += r;
        return r;
    };

    switch (t->eDataFormat) {
    case G_DF_UNSIGNED64:
    case G_DF_SIGNED64:
    case G_DF_DOUBLE: {
        U64 x;
        memcpy(&x, v, 8);
        putU64(out, x);
        emit(8);
        break;
    }
    case G_DF_UNSIGNED32:
    case G_DF_SIGNED32:
    case G_DF_FLOAT: {
        U32 x;
        memcpy(&x, v, 4);
        word(x);
        break;
    }
    case G_DF_VOID_POINTER:
        // The peer gets the low 32 bits: the value means nothing outside this
        // process, and the unit's pointers are 32 bits wide.
        word((U32)(uintptr_t)ptrAt(v));
        break;
    case G_DF_UNSIGNED16:
    case G_DF_SIGNED16: {
        U16 x;
        memcpy(&x, v, 2);
        putU16(out, x);
        emit(2);
        break;
    }
    case G_DF_BOOLEAN:
    case G_DF_UNSIGNED8:
    case G_DF_SIGNED8:
        out[0] = v[0];
        emit(1);
        break;
    case G_DF_ENUM:
        switch (t->nSizeofType) {
        case 2: {
            U16 x;
            memcpy(&x, v, 2);
            putU16(out, x);
            break;
        }
        case 4: {
            U32 x;
            memcpy(&x, v, 4);
            putU32(out, x);
            break;
        }
        case 8: {
            U64 x;
            memcpy(&x, v, 8);
            putU64(out, x);
            break;
        }
        default:
            memcpy(out, v, (size_t)t->nSizeofType);
        }
        emit(t->nSizeofType);
        break;
    case G_DF_OPAQUE:
        memcpy(out, v, (size_t)t->nSizeofType);
        emit(t->nSizeofType);
        break;
    case G_DF_STRING: {
        const size_t len = strlen((const char*)v) + 1;
        memcpy(out, v, len);
        emit((int)len);
        break;
    }
    case G_DF_WSTRING: {
        U32 c;
        do {
            // n serves as the offset into both the memory form and the wire form, since characters
            // take 4 bytes in each. The loop tests after writing, so the ending zero goes out too
            // and an empty string costs one word.
            memcpy(&c, v + n, 4);
            word(c);
        } while (c != 0);
        break;
    }
    case G_DF_BUFFER: {
        C_BUFFER b;
        memcpy(&b, v, sizeof b);
        // A negative size is written as an empty buffer. The length function applies the same
        // rule, which the comparison in the serializer depends on.
        const int len = b.nSize > 0 ? b.nSize : 0;
        word((U32)len);
        if (len) {
            memcpy(out + n, b.pData, (size_t)len);
            emit(len);
        }
        break;
    }
    case G_DF_EXCLUDED:
        break;
    case G_DF_FIXED_ARRAY: {
        const G_DATA_TYPE* e = t->DataTypes[0];
        // The division drops a remainder, so 10 bytes of 4-byte elements count as 2. Length, read
        // and free use the same division and so agree on the number of elements.
        const int count = t->nSizeofType / e->nSizeofType;
        if (const FLAT_PLAN* p = flatElements(e, v, count)) {
            for (int i = 0; i < count; ++i)
                writeFlat(*p, v + (size_t)i * e->nSizeofType, (U32)e->nVersion, out + n + (size_t)i * p->wire);
            // The counters move once, after the loop, because the loop computes each record's
            // place from n plus i times the record's wire size. Moving n inside it would shift the
            // later records.
            emit(count * p->wire);
            break;
        }
        for (int i = 0; i < count; ++i) {
            const int r = child((void*)(v + (size_t)i * e->nSizeofType), e);
            if (r < 0)
                return r;
        }
        break;
    }
    case G_DF_DYNAMIC_ARRAY: {
        const G_DATA_TYPE* e = t->DataTypes[0];
        G_DYNAMIC_ARRAY a;
        memcpy(&a, v, sizeof a);
        // The count goes out as it stands. With a count of zero or less no elements follow, and
        // the reader stores the same count with a null element pointer.
        word((U32)a.nCount);
        if (const FLAT_PLAN* p = flatElements(e, a.pvElements, a.nCount)) {
            const U8* base = (const U8*)a.pvElements;
            for (int i = 0; i < a.nCount; ++i)
                writeFlat(*p, base + (size_t)i * e->nSizeofType, (U32)e->nVersion, out + n + (size_t)i * p->wire);
            emit(a.nCount * p->wire);
            break;
        }
        for (int i = 0; i < a.nCount && a.pvElements; ++i) {
            const int r = child((U8*)a.pvElements + (size_t)i * e->nSizeofType, e);
            if (r < 0)
                return r;
        }
        break;
    }
    case G_DF_NULL_TERM_PTR_ARRAY: {
        const G_DATA_TYPE* e = t->DataTypes[0];
        U8* arr = (U8*)ptrAt(v);
        U32 count = 0;
        // The slots are counted before anything is written because the count comes first on the
        // wire, while memory marks only the end. A null array and an empty one both give 0, and
        // the reader turns 0 into a null pointer, so the difference between them is not kept.
        while (arr && ptrAt(arr + (size_t)count * POINTER_SIZE))
            ++count;
        word(count);
        for (U32 i = 0; i < count; ++i) {
            const int r = child(arr + (size_t)i * POINTER_SIZE, e);
            if (r < 0)
                return r;
        }
        break;
    }
    case G_DF_POINTER_TO_TYPE: {
        void* p = ptrAt(v);
        if (!p) {
            word(0);
            break;
        }
        // The marker word tells the reader that a pointee follows. A pointer to a 4-byte number
        // thus takes 8 bytes on the wire and a null one takes 4.
        word(DATATYPE_POINTER_MARKER);
        const int r = child(p, t->DataTypes[0]);
        if (r < 0)
            return r;
        break;
    }
    case G_DF_STRUCT: {
        word((U32)t->nVersion);
        const int r = forEachMember(t, DATATYPE_ERR_ALIGNMENT, [&](const G_DATA_TYPE* mt, size_t off) {
            return child((void*)(v + off), mt);
        });
        if (r < 0)
            return r;
        break;
    }
    default:
        return DATATYPE_ERR_FORMAT;
    }
    return n;
}

// ---------------------------------------------------------------- reading

struct DepthGuard {
    // Counting happens in the constructor even for a level that is then refused. The destructor
    // takes it back on each way out of readValue, so an error return cannot leave the thread's
    // depth too high for later messages.
    DepthGuard() { ++s_nDepth; }
    ~DepthGuard() { --s_nDepth; }
    bool tooDeep() const { return s_nDepth > DATATYPE_MAX_DEPTH; }
};

int readValue(void** ppv, const U8* in, int* pnRemaining, int* pnSize, const G_DATA_TYPE* t);

int readChild(void** ppv, const U8* in, int* pnRemaining, int* pnSize, const G_DATA_TYPE* t)
{
    if (isStandardDeserializer(t))
        return readValue(ppv, in, pnRemaining, pnSize, t);
    if (!t->pfDeserialize)
        return DATATYPE_ERR_FORMAT;
    return t->pfDeserialize(ppv, (void*)in, pnRemaining, pnSize, t);
}

// Frees what the standard deallocator would free inside a value.
void freeInside(void* pv, const G_DATA_TYPE* t)
{
    // FALSE says that the storage itself stays: it is an element or a member inside a larger
    // block, and handing it to the heap on its own would be wrong. Types without a deallocator are
    // passed over.
    if (t->pfDeallocate)
        t->pfDeallocate(pv, FALSE, t);
}

// Reads a string into the value; *ppv null means a block of the string's
// own length is allocated for it. Characters are `unit` bytes wide.
int readString(void** ppv, const U8* in, int* pnRemaining, const G_DATA_TYPE* t, int unit)
{
    const int rem = *pnRemaining;
    int len = -1; // characters before the terminator
    if (unit == 1) {
        const void* z = memchr(in, 0, (size_t)rem);
        // The end mark is searched for only within the bytes that remain, so text without one is
        // reported as malformed and not read past the end. This relies on readValue having raised
        // a negative remainder to 0.
        if (z)
            len = (int)((const U8*)z - in);
    } else {
        // Only whole 4-byte characters are looked at. With 10 bytes left, positions 0 and 4 are
        // tested and the last 2 bytes are never taken for a character.
        for (int i = 0; i + 4 <= rem; i += 4) {
            if (getU32(in + i) == 0) {
                len = i / 4;
                break;
            }
        }
    }
    if (len < 0)
        return DATATYPE_ERR_MALFORMED;
    // The ending zero is included: a string of two characters needs 3 bytes in the narrow form and
    // 12 in the wide form. This is both the block size in memory and the number of wire bytes
    // used.
    const S64 bytes = (S64)(len + 1) * unit;
    if (!*ppv) {
        if (bytes > DATATYPE_MAX_BLOCK)
            return DATATYPE_ERR_LIMIT;
        *ppv = H_MEMORY_pvMallocNoWait((U32)bytes);
        if (!*ppv)
            return DATATYPE_ERR_NO_MEMORY;
    } else if (bytes > t->nSizeofType) {
        // A string held inline has only its field.
        return DATATYPE_ERR_LIMIT;
    }
    U8* out = (U8*)*ppv;
    if (unit == 1) {
        memcpy(out, in, (size_t)bytes);
    } else {
        for (int i = 0; i <= len; ++i) {
            const U32 c = getU32(in + (size_t)i * 4);
            memcpy(out + (size_t)i * 4, &c, 4);
        }
    }
    return (int)bytes;
}

// Reads `count` elements into consecutive slots; on failure the elements
// already read are freed again.
int readElements(U8* base, int count, const U8* in, int* pnRemaining, int* pnSize, const G_DATA_TYPE* e, int* pnUsed)
{
    // A flat record of the current version, whole in what remains, is read
    // by its plan; any other goes the long way, which also finds its fault.
    // The plan is used only where the record's members would not be too deep.
    const FLAT_PLAN* flat =
        s_nDepth + 2 <= DATATYPE_MAX_DEPTH && isStandardDeserializer(e) ? flatElements(e, base, count) : nullptr;
    // A plan can be flat for writing yet unusable here, because the struct or one of its members
    // has a custom deserializer that must be given its say.
    if (flat && !flat->readable)
        flat = nullptr;
    int used = 0;
    for (int i = 0; i < count; ++i) {
        void* slot = base + (size_t)i * e->nSizeofType;
        // The choice is made for each record, so an array may mix versions: current records are
        // copied by plan, while an older one goes to readChild and is converted. A record cut
        // short also goes there and is refused with the proper error.
        if (flat && *pnRemaining >= flat->wire && (int)getU32(in + used) == e->nVersion) {
            readFlat(*flat, (U8*)slot, in + used + WIRE_WORD);
            *pnRemaining -= flat->wire;
            *pnSize += flat->wire;
            used += flat->wire;
            continue;
        }
        const int r = readChild(&slot, in + used, pnRemaining, pnSize, e);
        if (r < 0) {
            // Only the elements before the failing one are freed, since the reader of the failing
            // element has to clear up its own part. The array's block stays with the caller, which
            // knows whether it was allocated.
            for (int k = 0; k < i; ++k)
                freeInside(base + (size_t)k * e->nSizeofType, e);
            return r;
        }
        used += r;
    }
    *pnUsed = used;
    return 0;
}

// Reads the members of struct type st (without its version word) into pv.
int readMembers(U8* pv, const U8* in, int* pnRemaining, int* pnSize, const G_DATA_TYPE* st)
{
    int used = 0;
    int membersRead = 0;
    const int r = forEachMember(st, 0, [&](const G_DATA_TYPE* mt, size_t off) {
        void* slot = pv + off;
        const int n = readChild(&slot, in + used, pnRemaining, pnSize, mt);
        if (n < 0)
            return n;
        used += n;
        ++membersRead;
        return 0;
    });
    if (r < 0) {
        int k = 0;
        // The second walk arrives at the same offsets as the first and stops with -1 after the
        // members that were read, so its result means nothing and is ignored. Freeing a later
        // member could act on storage that was never filled.
        forEachMember(st, 0, [&](const G_DATA_TYPE* mt, size_t off) {
            if (k++ >= membersRead)
                return -1;
            freeInside(pv + off, mt);
            return 0;
        });
        return r;
    }
    return used;
}

int readStruct(U8* pv, const U8* in, int* pnRemaining, int* pnSize, const G_DATA_TYPE* t)
{
    // readBody has made sure that the 4 bytes of the version word are there. The word is charged
    // to the counters at once, and both return paths below add it to the members' bytes so that
    // the result and the counters agree.
    const int version = (int)getU32(in);
    *pnRemaining -= WIRE_WORD;
    *pnSize += WIRE_WORD;
    in += WIRE_WORD;
    if (version == t->nVersion) {
        const int r = readMembers(pv, in, pnRemaining, pnSize, t);
        return r < 0 ? r : r + WIRE_WORD;
    }
    const G_DATA_TYPE* old = t->pPreviousVersionType;
    for (int step = 0; old && old->nVersion != version; ++step) {
        if (step >= MAX_VERSION_CHAIN)
            return DATATYPE_ERR_VERSION;
        old = old->pPreviousVersionType;
    }
    // The sender used an older layout, and its descriptor must be able to turn that layout into
    // the current one. It is checked for shape here because only the current descriptor passed
    // through readValue.
    if (!old || !old->pfVersionConvert || old->eDataFormat != G_DF_STRUCT || checkShape(old) < 0)
        return DATATYPE_ERR_VERSION;
    if ((U32)old->nSizeofType > DATATYPE_MAX_BLOCK)
        return DATATYPE_ERR_LIMIT;
    U8* tmp = (U8*)allocZeroed(old->nSizeofType);
    if (!tmp)
        return DATATYPE_ERR_NO_MEMORY;
    // The old layout is read into a block of its own, since its members may have other sizes and
    // offsets than those of the target. Starting from zeroes gives padding and gaps a defined
    // content.
    const int r = readMembers(tmp, in, pnRemaining, pnSize, old);
    if (r < 0) {
        freeBlock(tmp);
        return r;
    }
    // On success the converter takes over whatever the old value points to, because afterwards
    // only the outer block is released. It must move those pointers into the new value or free
    // them itself. On failure they still belong to the old value and are freed with it, so a
    // failing converter must leave them in place.
    const int c = old->pfVersionConvert(pv, tmp, t, old);
    if (c < 0)
        freeInside(tmp, old);
    freeBlock(tmp);
    // The result counts the bytes of the old form, which is what the message held. Using the size
    // of the current form would put the next member at the wrong place.
    return c < 0 ? c : r + WIRE_WORD;
}

// Reads the wire form into the value at *ppv (allocated here when null).
int readBody(void* pv, const U8* in, int* pnRemaining, int* pnSize, const G_DATA_TYPE* t)
{
    U8* v = (U8*)pv;
    // Taken before anything is consumed, so the length tests below are made against what remained
    // at the start of this value. consume moves the counters only, not the input pointer, so the
    // cases add WIRE_WORD to that themselves.
    const int rem = *pnRemaining;
    auto need = [&](int n) { return rem >= n; };
    auto consume = [&](int n) {
        *pnRemaining -= n;
        *pnSize += n;
        return n;
    };

    switch (t->eDataFormat) {
    case G_DF_UNSIGNED64:
    case G_DF_SIGNED64:
    case G_DF_DOUBLE: {
        if (!need(8))
            return DATATYPE_ERR_MALFORMED;
        const U64 x = getU64(in);
        memcpy(v, &x, 8);
        return consume(8);
    }
    case G_DF_UNSIGNED32:
    case G_DF_SIGNED32:
    case G_DF_FLOAT: {
        if (!need(4))
            return DATATYPE_ERR_MALFORMED;
        const U32 x = getU32(in);
        memcpy(v, &x, 4);
        return consume(4);
    }
    case G_DF_VOID_POINTER:
        if (!need(4))
            return DATATYPE_ERR_MALFORMED;
        setPtrAt(v, (void*)(uintptr_t)getU32(in));
        return consume(4);
    case G_DF_UNSIGNED16:
    case G_DF_SIGNED16: {
        if (!need(2))
            return DATATYPE_ERR_MALFORMED;
        const U16 x = getU16(in);
        memcpy(v, &x, 2);
        return consume(2);
    }
    case G_DF_BOOLEAN:
    case G_DF_UNSIGNED8:
    case G_DF_SIGNED8:
        if (!need(1))
            return DATATYPE_ERR_MALFORMED;
        v[0] = in[0];
        return consume(1);
    case G_DF_ENUM: {
        const int n = t->nSizeofType;
        if (!need(n))
            return DATATYPE_ERR_MALFORMED;
        if (n == 2) {
            const U16 x = getU16(in);
            memcpy(v, &x, 2);
        } else if (n == 4) {
            const U32 x = getU32(in);
            memcpy(v, &x, 4);
        } else if (n == 8) {
            const U64 x = getU64(in);
            memcpy(v, &x, 8);
        } else {
            memcpy(v, in, (size_t)n);
        }
        return consume(n);
    }
    case G_DF_OPAQUE:
        if (!need(t->nSizeofType))
            return DATATYPE_ERR_MALFORMED;
        memcpy(v, in, (size_t)t->nSizeofType);
        return consume(t->nSizeofType);
    case G_DF_EXCLUDED:
        // An excluded member has no bytes on the wire, so it is cleared instead of keeping what
        // the storage held before. It returns 0, which callers take as success with nothing used.
        memset(v, 0, (size_t)t->nSizeofType);
        return 0;
    case G_DF_BUFFER: {
        if (!need(WIRE_WORD))
            return DATATYPE_ERR_MALFORMED;
        const U32 len = getU32(in);
        // The comparison is unsigned, and the remainder is known to be at least 4 by now. A length
        // with its top bit set therefore counts as huge and is refused, instead of turning into a
        // negative number that slips through.
        if (len > (U32)(rem - WIRE_WORD))
            return DATATYPE_ERR_MALFORMED;
        C_BUFFER b{(int)len, nullptr};
        if (len) {
            if (len > DATATYPE_MAX_BLOCK)
                return DATATYPE_ERR_LIMIT;
            b.pData = H_MEMORY_pvMallocNoWait(len);
            if (!b.pData)
                return DATATYPE_ERR_NO_MEMORY;
            memcpy(b.pData, in + WIRE_WORD, len);
        }
        // The field is stored last, when block and size are both valid. A pointer it held earlier
        // is overwritten without being freed, so the caller must not hand in a value that still
        // owns blocks.
        memcpy(v, &b, sizeof b);
        return consume(WIRE_WORD + (int)len);
    }
    case G_DF_FIXED_ARRAY: {
        const G_DATA_TYPE* e = t->DataTypes[0];
        int used = 0;
        const int r = readElements(v, t->nSizeofType / e->nSizeofType, in, pnRemaining, pnSize, e, &used);
        return r < 0 ? r : used;
    }
    case G_DF_DYNAMIC_ARRAY: {
        const G_DATA_TYPE* e = t->DataTypes[0];
        if (!need(WIRE_WORD))
            return DATATYPE_ERR_MALFORMED;
        const int count = (int)getU32(in);
        G_DYNAMIC_ARRAY a{count, nullptr};
        if (count > 0) {
            // The announced count is weighed against the bytes present before any memory is taken.
            // With 20 bytes left for 4-byte numbers, a count of 6 needs 24 and is refused. Types
            // of unknown length count as 1 byte each, so even then the count cannot exceed the
            // remaining bytes.
            const S64 minEach = minWireLength(e) > 0 ? minWireLength(e) : 1;
            if ((S64)count * minEach > rem - WIRE_WORD)
                return DATATYPE_ERR_MALFORMED;
            // The product needs 64 bits: elements can be far larger in memory than on the wire, so
            // a count that fits the message may still ask for more than an int can hold.
            const S64 bytes = (S64)count * e->nSizeofType;
            if (bytes > DATATYPE_MAX_BLOCK)
                return DATATYPE_ERR_LIMIT;
            U8* elems = (U8*)allocZeroed(bytes);
            if (!elems)
                return DATATYPE_ERR_NO_MEMORY;
            consume(WIRE_WORD);
            int used = 0;
            const int r = readElements(elems, count, in + WIRE_WORD, pnRemaining, pnSize, e, &used);
            if (r < 0) {
                // readElements has already freed what the elements held, so only their common
                // block is left to release. The field itself has not been written and does not
                // point to it.
                freeBlock(elems);
                return r;
            }
            a.pvElements = elems;
            memcpy(v, &a, sizeof a);
            return WIRE_WORD + used;
        }
        memcpy(v, &a, sizeof a);
        return consume(WIRE_WORD);
    }
    case G_DF_NULL_TERM_PTR_ARRAY: {
        const G_DATA_TYPE* e = t->DataTypes[0];
        if (!need(WIRE_WORD))
            return DATATYPE_ERR_MALFORMED;
        const int count = (int)getU32(in);
        setPtrAt(v, nullptr);
        if (count <= 0)
            return consume(WIRE_WORD);
        if ((S64)count * WIRE_WORD > rem - WIRE_WORD)
            return DATATYPE_ERR_MALFORMED;
        // One slot more than announced holds the closing null, which the zeroed block supplies.
        // Three elements with 8-byte pointers take 4 * 8 = 32 bytes.
        const S64 bytes = ((S64)count + 1) * POINTER_SIZE;
        if (bytes > DATATYPE_MAX_BLOCK)
            return DATATYPE_ERR_LIMIT;
        U8* arr = (U8*)allocZeroed(bytes);
        if (!arr)
            return DATATYPE_ERR_NO_MEMORY;
        consume(WIRE_WORD);
        int used = 0;
        int r = readElements(arr, count, in + WIRE_WORD, pnRemaining, pnSize, e, &used);
        if (r >= 0) {
            // A null element would end the array early and strand the rest.
            for (int i = 0; i < count; ++i) {
                if (!ptrAt(arr + (size_t)i * POINTER_SIZE)) {
                    // All slots are visited by count. The usual walk up to the first null would
                    // miss the pointers behind the null element just found. Slots that are null
                    // have nothing to free.
                    for (int k = 0; k < count; ++k)
                        freeInside(arr + (size_t)k * POINTER_SIZE, e);
                    r = DATATYPE_ERR_MALFORMED;
                    break;
                }
            }
        }
        if (r < 0) {
            freeBlock(arr);
            return r;
        }
        setPtrAt(v, arr);
        return WIRE_WORD + used;
    }
    case G_DF_POINTER_TO_TYPE: {
        // The slot is cleared before the first test that can fail, so after an error it holds null
        // and not a stale or half-built pointee.
        setPtrAt(v, nullptr);
        if (!need(WIRE_WORD))
            return DATATYPE_ERR_MALFORMED;
        // Only 0 means null; any other word announces the pointee.
        const U32 marker = getU32(in);
        consume(WIRE_WORD);
        if (marker == 0)
            return WIRE_WORD;
        // Starting with null makes the child allocate its own block: a string in its true length,
        // other standard types in the size of their descriptor. The block passes to the slot only
        // after a full read; until then the child frees it on failure.
        void* p = nullptr;
        const int r = readChild(&p, in + WIRE_WORD, pnRemaining, pnSize, t->DataTypes[0]);
        if (r < 0)
            return r;
        setPtrAt(v, p);
        return WIRE_WORD + r;
    }
    case G_DF_STRUCT:
        if (!need(WIRE_WORD))
            return DATATYPE_ERR_MALFORMED;
        return readStruct(v, in, pnRemaining, pnSize, t);
    default:
        return DATATYPE_ERR_FORMAT;
    }
}

// The common way into reading for a standard type at any depth. The descriptor is checked before
// its size or members are used, and the storage is settled before readBody runs, which can
// therefore rely on both.
int readValue(void** ppv, const U8* in, int* pnRemaining, int* pnSize, const G_DATA_TYPE* t)
{
    DepthGuard depth;
    if (depth.tooDeep())
        return DATATYPE_ERR_LIMIT;
    int r = checkShape(t);
    if (r < 0)
        return r;
    // Later code casts the remainder to unsigned types, where a negative number would pass for an
    // enormous one. Raising it to 0 makes such a call fail as a message with no bytes left.
    if (*pnRemaining < 0)
        *pnRemaining = 0;
    if (*ppv) {
        r = checkAlignment(*ppv, t);
        if (r < 0)
            return r;
    }
    const G_DATA_FORMAT f = t->eDataFormat;
    // Strings are taken out early because the size of their block is known only once the end mark
    // is found. For the other formats the descriptor gives the size in advance.
    if (f == G_DF_STRING || f == G_DF_WSTRING) {
        r = readString(ppv, in, pnRemaining, t, f == G_DF_STRING ? 1 : 4);
        if (r > 0) {
            *pnRemaining -= r;
            *pnSize += r;
        }
        return r;
    }
    bool allocated = false;
    if (!*ppv) {
        if ((U32)t->nSizeofType > DATATYPE_MAX_BLOCK)
            return DATATYPE_ERR_LIMIT;
        *ppv = allocZeroed(t->nSizeofType);
        if (!*ppv)
            return DATATYPE_ERR_NO_MEMORY;
        allocated = true;
    }
    r = readBody(*ppv, in, pnRemaining, pnSize, t);
    // Only a block taken here is released, and the caller's pointer goes back to null so that it
    // cannot be used or freed again. Storage that the caller supplied is left to the caller.
    if (r < 0 && allocated) {
        freeBlock(*ppv);
        *ppv = nullptr;
    }
    return r;
}

// ---------------------------------------------------------------- units

const G_DATA_DIMENSION s_DataDimensionTable[G_DATA_UNIT_COUNT] = {
    G_DD_SCALAR,
    G_DD_DISTANCE_DEPTH_ALTITUDE, G_DD_DISTANCE_DEPTH_ALTITUDE, G_DD_DISTANCE_DEPTH_ALTITUDE,
    G_DD_DISTANCE_DEPTH_ALTITUDE, G_DD_DISTANCE_DEPTH_ALTITUDE, G_DD_DISTANCE_DEPTH_ALTITUDE,
    G_DD_DISTANCE_DEPTH_ALTITUDE,
    G_DD_SPEED, G_DD_SPEED, G_DD_SPEED, G_DD_SPEED,
    G_DD_TIME, G_DD_TIME, G_DD_TIME, G_DD_TIME,
    G_DD_PRESSURE, G_DD_PRESSURE, G_DD_PRESSURE, G_DD_PRESSURE,
    G_DD_VOLUME, G_DD_VOLUME, G_DD_VOLUME, G_DD_VOLUME,
    G_DD_POTENTIAL,
    G_DD_CURRENT, G_DD_CURRENT,
    G_DD_TEMPERATURE, G_DD_TEMPERATURE,
    G_DD_HEADING,
    G_DD_RATEOFTURN,
    G_DD_LATITUDE,
    G_DD_LONGITUDE,
};

// Each figure is the single-precision value nearest to it, held as a double.
constexpr double f32(float x) { return (double)x; }

// Indexed by unit, in the same order as the dimension table and the unit names, so a new unit
// needs an entry at the same place in all three. Ratio and offset lead from the unit to the base
// unit of its dimension, which itself has ratio 1 and offset 0.
const DATA_UNIT_CONVERSION_INFO s_DataConversionTable[G_DATA_UNIT_COUNT] = {
    {f32(1.0f), 0.0},          {f32(1.0f), 0.0},         {f32(1609.3472f), 0.0},   {f32(1852.0f), 0.0},
    {f32(1000.0f), 0.0},       {f32(0.0254f), 0.0},      {f32(0.3048f), 0.0},      {f32(1.8288037f), 0.0},
    {f32(1.0f), 0.0},          {f32(0.5144456f), 0.0},   {f32(0.44704f), 0.0},     {f32(0.2777778f), 0.0},
    {f32(1.0f), 0.0},          {f32(60.0f), 0.0},        {f32(3600.0f), 0.0},      {f32(86400.0f), 0.0},
    {f32(1.0f), 0.0},          {f32(1.0f), 0.0},         {f32(33.8639f), 0.0},     {f32(1.33322f), 0.0},
    {f32(1.0f), 0.0},          {f32(0.001f), 0.0},       {f32(0.0037854118f), 0.0}, {f32(0.004546092f), 0.0},
    {f32(1.0f), 0.0},          {f32(1.0f), 0.0},         {f32(0.001f), 0.0},       {f32(1.0f), 0.0},
    {f32(0.5555556f), f32(-17.777779f)},
    {f32(1.0f), 0.0},          {f32(1.0f), 0.0},         {f32(1.0f), 0.0},         {f32(1.0f), 0.0},
};

double convert(double dValue, int from, int to)
{
    // The range is tested before the tables are indexed. Units of different dimensions yield 0.0,
    // which is also a proper result for some values, so a caller cannot tell the two apart by the
    // number alone.
    if (from < 0 || from >= G_DATA_UNIT_COUNT || to < 0 || to >= G_DATA_UNIT_COUNT ||
        s_DataDimensionTable[from] != s_DataDimensionTable[to]) {
        log_me("DATATYPE_dConvertDataToUnit: Incompatible unit conversion - returning 0.0");
        return 0.0;
    }
    const DATA_UNIT_CONVERSION_INFO& f = s_DataConversionTable[from];
    const DATA_UNIT_CONVERSION_INFO& t = s_DataConversionTable[to];
    return (dValue * f.dConversionRatio + f.dConversionOffset - t.dConversionOffset) / t.dConversionRatio;
}

} // namespace

// -------------------------------------------------------------------- tables

const char* const gDATATYPE_DataFormatString[G_DATA_FORMAT_COUNT] = {
    "Undefined", "Unsigned64", "Signed64",    "Double",   "Unsigned32",   "Signed32",     "Enum",
    "Float",     "VoidPointer", "Boolean",    "Unsigned16", "Signed16",   "Unsigned8",    "Signed8",
    "String",    "WideString", "Buffer",      "Opaque",   "Excluded",     "FixedArray",   "DynamicArray",
    "NullTermPtrArray", "PointerToType", "Struct", "Custom",
};

const char* const gDATATYPE_DataUnitString[G_DATA_UNIT_COUNT] = {
    "Scalar",         "Meters",           "StatuteMiles",     "NauticalMiles",  "Kilometers",
    "Inches",         "Feet",             "Fathoms",          "MetersPerSecond", "Knots",
    "MilesPerHour",   "KilometersPerHour", "Seconds",         "Minutes",        "Hours",
    "Days",           "Hectopascals",     "Millibars",        "InchesOfMercury", "MillimetersOfMercury",
    "Cubic_Meters",   "Liters",           "GallonsUS",        "GallonsUK",      "Volts",
    "Amperes",        "Milliamperes",     "DegreesCelcius",   "DegreesFahrenheit", "DegreesTrue",
    "DegreesPerMinute", "DegreesLatitude", "DegreesLongitude",
};

const char* const gDATATYPE_DataDimensionString[G_DATA_DIMENSION_COUNT] = {
    "Scalar", "DistanceDepthAltitude", "Speed", "Time", "Pressure", "Volume", "Potential",
    "Current", "Temperature", "Heading", "RateOfTurn", "Latitude", "Longitude",
};

// Indexed by dimension, not by unit. Each entry must name the unit that the conversion table gives
// ratio 1 and offset 0 for that dimension, or base values would be labelled with the wrong unit.
const G_DATA_UNIT gDATATYPE_BaseDataUnit[G_DATA_DIMENSION_COUNT] = {
    G_DU_NONE,    G_DU_METERS,   G_DU_MPS,     G_DU_SECONDS,        G_DU_HECTOPASCALS,
    G_DU_M3,      G_DU_VOLTS,    G_DU_AMPERES, G_DU_CELSIUS,        G_DU_DEG_TRUE,
    G_DU_DEG_PER_MINUTE, G_DU_DEG_LATITUDE, G_DU_DEG_LONGITUDE,
};

// ------------------------------------------------------- standard functions

int DATATYPE_nStandardAlignment(ALIGN_TYPE eAlignType, const G_DATA_TYPE* pDataType)
{
    if (!pDataType)
        return DATATYPE_ERR_FORMAT;
    const G_DATA_TYPE* t = pDataType;
    // One function answers two questions. For ALIGN_STRUCT it tells where a member lies in a C
    // struct; for ALIGN_MEMORY it tells what an address must satisfy to be read. A double gives 8
    // for the first and 4 for the second.
    const bool inStruct = eAlignType == ALIGN_STRUCT;
    const int wide = inStruct ? ALIGN_WIDE_STRUCT : ALIGN_WIDE_MEMORY;
    const int pointerAlign = inStruct ? POINTER_ALIGN : ALIGN_WIDE_MEMORY;
    auto smaller = [](int a, int b) { return a < b ? a : b; };

    if (!t->DataTypes) {
        switch (t->eDataFormat) {
        case G_DF_UNSIGNED64:
        case G_DF_SIGNED64:
        case G_DF_DOUBLE:
            return wide;
        case G_DF_UNSIGNED32:
        case G_DF_SIGNED32:
        case G_DF_FLOAT:
        case G_DF_WSTRING:
            return 4;
        case G_DF_VOID_POINTER:
        case G_DF_BUFFER:
            return pointerAlign;
        case G_DF_ENUM:
            // An enum aligns to its own width up to the cap of the mode: 2 bytes give 2 in both,
            // and 8 bytes give 8 inside a struct but 4 in memory.
            return smaller(wide, t->nSizeofType);
        case G_DF_BOOLEAN:
        case G_DF_UNSIGNED8:
        case G_DF_SIGNED8:
        case G_DF_STRING:
            return 1;
        case G_DF_UNSIGNED16:
        case G_DF_SIGNED16:
            return 2;
        case G_DF_OPAQUE:
        case G_DF_EXCLUDED:
            return smaller(wide, t->nAlignment);
        default:
            return DATATYPE_ERR_FORMAT;
        }
    }
    switch (t->eDataFormat) {
    case G_DF_FIXED_ARRAY: {
        const G_DATA_TYPE* e = t->DataTypes[0];
        if (!e || !e->pfAlignment)
            return DATATYPE_ERR_FORMAT;
        // An array lies where its element may lie, so the question is passed on in the same mode.
        // The element's own function answers it, which may be a custom one.
        return e->pfAlignment(eAlignType, e);
    }
    case G_DF_DYNAMIC_ARRAY:
    case G_DF_NULL_TERM_PTR_ARRAY:
    case G_DF_POINTER_TO_TYPE:
        return pointerAlign;
    case G_DF_STRUCT: {
        // A struct needs the strictest alignment among its members: with members of 1, 4 and 2 the
        // answer is 4. Starting from 1 gives a struct without members a usable answer. An error
        // from one member spoils the whole result.
        int best = 1;
        for (const G_DATA_TYPE* const* m = t->DataTypes; *m; ++m) {
            if (!(*m)->pfAlignment)
                return DATATYPE_ERR_FORMAT;
            const int a = (*m)->pfAlignment(eAlignType, *m);
            if (a < 0)
                return a;
            if (a > best)
                best = a;
        }
        return best;
    }
    default:
        return DATATYPE_ERR_FORMAT;
    }
}

// Must give exactly the number of bytes that writeValue will produce, as the serializer sizes its
// block by it and refuses a difference. It follows the same cases and the same rules for null and
// negative counts, so change both together.
int DATATYPE_nStandardSerializedLength(void* pvStruct, const G_DATA_TYPE* pDataType)
{
    const G_DATA_TYPE* t = pDataType;
    int r = checkEntry(pvStruct, t);
    if (r < 0)
        return r;
    const U8* v = (const U8*)pvStruct;
    S64 n = 0;
    auto add = [&](void* cv, const G_DATA_TYPE* ct) {
        const int len = childLength(cv, ct);
        if (len < 0)
            return len;
        // Each part is an int and the sum is tested after each addition, so the 64-bit total
        // cannot overflow before the limit is noticed.
        n += len;
        return n > INT_MAX ? (int)DATATYPE_ERR_LIMIT : 0;
    };

    switch (t->eDataFormat) {
    case G_DF_UNSIGNED64:
    case G_DF_SIGNED64:
    case G_DF_DOUBLE:
        return 8;
    case G_DF_UNSIGNED32:
    case G_DF_SIGNED32:
    case G_DF_FLOAT:
    case G_DF_VOID_POINTER:
        return 4;
    case G_DF_ENUM:
    case G_DF_OPAQUE:
        return t->nSizeofType;
    case G_DF_BOOLEAN:
    case G_DF_UNSIGNED8:
    case G_DF_SIGNED8:
        return 1;
    case G_DF_UNSIGNED16:
    case G_DF_SIGNED16:
        return 2;
    case G_DF_STRING:
        n = (S64)strlen((const char*)v) + 1;
        break;
    case G_DF_WSTRING: {
        U32 c;
        do {
            memcpy(&c, v + n, 4);
            n += 4;
        } while (c != 0 && n <= INT_MAX);
        break;
    }
    case G_DF_BUFFER: {
        C_BUFFER b;
        memcpy(&b, v, sizeof b);
        n = WIRE_WORD + (S64)(b.nSize > 0 ? b.nSize : 0);
        break;
    }
    case G_DF_EXCLUDED:
        return 0;
    case G_DF_FIXED_ARRAY: {
        const G_DATA_TYPE* e = t->DataTypes[0];
        const int count = t->nSizeofType / e->nSizeofType;
        // Uses the same plan as the writer, so measured and written sizes come from one figure: 10
        // records of 11 wire bytes measure 110 without a look at their contents.
        if (const FLAT_PLAN* p = flatElements(e, v, count)) {
            n = (S64)count * p->wire;
            break;
        }
        for (int i = 0; i < count; ++i) {
            r = add((void*)(v + (size_t)i * e->nSizeofType), e);
            if (r < 0)
                return r;
        }
        break;
    }
    case G_DF_DYNAMIC_ARRAY: {
        const G_DATA_TYPE* e = t->DataTypes[0];
        G_DYNAMIC_ARRAY a;
        memcpy(&a, v, sizeof a);
        n = WIRE_WORD;
        if (const FLAT_PLAN* p = flatElements(e, a.pvElements, a.nCount)) {
            n += (S64)a.nCount * p->wire;
            break;
        }
        for (int i = 0; i < a.nCount && a.pvElements; ++i) {
            r = add((U8*)a.pvElements + (size_t)i * e->nSizeofType, e);
            if (r < 0)
                return r;
        }
        break;
    }
    case G_DF_NULL_TERM_PTR_ARRAY: {
        const G_DATA_TYPE* e = t->DataTypes[0];
        U8* arr = (U8*)ptrAt(v);
        n = WIRE_WORD;
        for (size_t i = 0; arr && ptrAt(arr + i * POINTER_SIZE); ++i) {
            r = add(arr + i * POINTER_SIZE, e);
            if (r < 0)
                return r;
        }
        break;
    }
    case G_DF_POINTER_TO_TYPE: {
        void* p = ptrAt(v);
        n = WIRE_WORD;
        if (p) {
            r = add(p, t->DataTypes[0]);
            if (r < 0)
                return r;
        }
        break;
    }
    case G_DF_STRUCT:
        n = WIRE_WORD;
        // Passing 0 hands on the exact error of a member whose alignment cannot be computed. The
        // walk also covers the members' checks, since each is measured through its own length
        // function.
        r = forEachMember(t, 0, [&](const G_DATA_TYPE* mt, size_t off) { return add((void*)(v + off), mt); });
        if (r < 0)
            return r;
        break;
    default:
        return DATATYPE_ERR_FORMAT;
    }
    return n > INT_MAX ? (int)DATATYPE_ERR_LIMIT : (int)n;
}

// With a null output pointer a block of the measured length is allocated and both counters are set
// afresh. With a block supplied, the counters run on from the caller's values, so several values
// can go into one block. The output pointer is not advanced; the caller moves on by the returned
// length.
int DATATYPE_nStandardSerializer(void* pvStruct, void** ppvSerialized, int* pnRemaining, int* pnSize,
                                 const G_DATA_TYPE* pDataType)
{
    const G_DATA_TYPE* t = pDataType;
    if (!ppvSerialized || !pnRemaining || !pnSize)
        return DATATYPE_ERR_FORMAT;
    int r = checkEntry(pvStruct, t);
    if (r < 0)
        return r;
    const int length = childLength(pvStruct, t);
    if (length < 0)
        return length;

    bool allocated = false;
    if (!*ppvSerialized) {
        if ((U32)length > DATATYPE_MAX_BLOCK)
            return DATATYPE_ERR_NO_MEMORY;
        *ppvSerialized = H_MEMORY_pvMalloc((U32)(length ? length : 1));
        if (!*ppvSerialized)
            return DATATYPE_ERR_NO_MEMORY;
        *pnRemaining = length;
        *pnSize = 0;
        allocated = true;
    }
    // The room is tested once for the whole value, before the first byte is written. writeValue
    // has no such test for standard types, so this must stay ahead of it.
    if (*pnRemaining < length)
        return DATATYPE_ERR_NO_ROOM;

    r = writeValue(pvStruct, (U8*)*ppvSerialized, pnRemaining, pnSize, t);
    // The two lengths can differ when a custom child measures one size and writes another. A
    // receiver would then look for the following values in the wrong place, so the result is
    // turned into an error.
    if (r >= 0 && r != length)
        r = DATATYPE_ERR_LENGTH;
    if (r < 0 && allocated) {
        freeBlock(*ppvSerialized);
        *ppvSerialized = nullptr;
    }
    return r;
}

// A null value pointer asks for storage, which then belongs to the caller and is released through
// the deallocator with bTypeAllocated set. Otherwise the value is filled in place. The result is
// the number of wire bytes used, and the input pointer is not moved.
int DATATYPE_nStandardDeserializer(void** ppvStruct, void* pvSerialized, int* pnRemaining, int* pnSize,
                                   const G_DATA_TYPE* pDataType)
{
    if (!ppvStruct || !pnRemaining || !pnSize || (!pvSerialized && *pnRemaining > 0))
        return DATATYPE_ERR_FORMAT;
    // Stands in for a null input when no bytes remain, so that the readers below have a real
    // address to work with. The remaining count still keeps them from taking this byte as data.
    static const U8 s_empty[1] = {0};
    return readValue(ppvStruct, pvSerialized ? (const U8*)pvSerialized : s_empty, pnRemaining, pnSize, pDataType);
}

// Frees from the inside out: first what the value points to, then, when bTypeAllocated is set, the
// value's own block. The other order would read pointers from memory already given back. A null
// value is accepted as nothing to do, even before the descriptor is looked at.
int DATATYPE_nStandardDeallocator(void* pvStruct, BOOLEAN bTypeAllocated, const G_DATA_TYPE* pDataType)
{
    const G_DATA_TYPE* t = pDataType;
    if (!pvStruct)
        return 0;
    int r = checkEntry(pvStruct, t);
    if (r < 0)
        return r;
    U8* v = (U8*)pvStruct;
    switch (t->eDataFormat) {
    case G_DF_BUFFER: {
        C_BUFFER b;
        memcpy(&b, v, sizeof b);
        freeBlock(b.pData);
        // Clearing the pointer in the value makes a second call harmless and keeps the freed block
        // from being reached through it. The arrays and pointers below do the same.
        b.pData = nullptr;
        memcpy(v, &b, sizeof b);
        break;
    }
    case G_DF_FIXED_ARRAY: {
        const G_DATA_TYPE* e = t->DataTypes[0];
        const int count = t->nSizeofType / e->nSizeofType;
        const FLAT_PLAN* flat = flatElements(e, v, count);
        // When the plan shows that no record holds a block, the loop ends before its first turn.
        // Large arrays of plain numbers are thus freed without a call for each element.
        for (int i = 0; i < count && !(flat && flat->holdsNothing); ++i)
            freeInside(v + (size_t)i * e->nSizeofType, e);
        break;
    }
    case G_DF_DYNAMIC_ARRAY: {
        const G_DATA_TYPE* e = t->DataTypes[0];
        G_DYNAMIC_ARRAY a;
        memcpy(&a, v, sizeof a);
        if (a.nCount > 0 && a.pvElements) {
            const FLAT_PLAN* flat = flatElements(e, a.pvElements, a.nCount);
            for (int i = 0; i < a.nCount && !(flat && flat->holdsNothing); ++i)
                freeInside((U8*)a.pvElements + (size_t)i * e->nSizeofType, e);
            freeBlock(a.pvElements);
            a.pvElements = nullptr;
            memcpy(v, &a, sizeof a);
        }
        break;
    }
    case G_DF_NULL_TERM_PTR_ARRAY: {
        const G_DATA_TYPE* e = t->DataTypes[0];
        U8* arr = (U8*)ptrAt(v);
        if (arr) {
            // Freeing an element may set its slot to null. That does not end the walk early,
            // because the condition looks at the next slot, which is still untouched.
            for (size_t i = 0; ptrAt(arr + i * POINTER_SIZE); ++i)
                freeInside(arr + i * POINTER_SIZE, e);
            freeBlock(arr);
            setPtrAt(v, nullptr);
        }
        break;
    }
    case G_DF_POINTER_TO_TYPE: {
        void* p = ptrAt(v);
        const G_DATA_TYPE* e = t->DataTypes[0];
        // TRUE makes the pointee's deallocator release the block as well, which matches readBody,
        // where the pointee got a block of its own. Elements and members are passed FALSE because
        // they have none.
        if (p && e->pfDeallocate)
            e->pfDeallocate(p, TRUE, e);
        setPtrAt(v, nullptr);
        break;
    }
    case G_DF_STRUCT:
        r = forEachMember(t, 0, [&](const G_DATA_TYPE* mt, size_t off) {
            freeInside(v + off, mt);
            return 0;
        });
        if (r < 0)
            return r;
        break;
    default: // scalars and strings hold nothing
        break;
    }
    if (bTypeAllocated)
        freeBlock(pvStruct);
    return 0;
}

int DATATYPE_nStandardXmlWriter(void*, GXML_WRITER*, const char*, const G_DATA_TYPE*)
{
    return DATATYPE_ERR_XML_WRITE;
}

int DATATYPE_nStandardXmlReader(void**, GXML_READER*, const G_DATA_TYPE*) { return DATATYPE_ERR_XML_READ; }

// Compares the structure of two types and ignores names, versions and units, so DT_DEPTH and
// DT_FLOAT are compatible. Chains of pointers and arrays are followed in the loop, and struct
// members by recursion. The same descriptor on both sides matches at once, whatever its format.
BOOLEAN DATATYPE_bCompatibleTypes(const G_DATA_TYPE* pDataType1, const G_DATA_TYPE* pDataType2)
{
    const G_DATA_TYPE* a = pDataType1;
    const G_DATA_TYPE* b = pDataType2;
    for (int depth = 0; depth <= DATATYPE_MAX_DEPTH; ++depth) {
        if (a == b)
            return TRUE;
        if (!a || !b || a->eDataFormat != b->eDataFormat)
            return FALSE;
        switch (a->eDataFormat) {
        case G_DF_ENUM:
        case G_DF_OPAQUE:
        case G_DF_EXCLUDED:
            return a->nSizeofType == b->nSizeofType;
        case G_DF_FIXED_ARRAY:
        case G_DF_DYNAMIC_ARRAY:
        case G_DF_NULL_TERM_PTR_ARRAY:
        case G_DF_POINTER_TO_TYPE:
            if (!a->DataTypes || !b->DataTypes)
                return FALSE;
            a = a->DataTypes[0];
            b = b->DataTypes[0];
            continue;
        case G_DF_STRUCT: {
            if (!a->DataTypes || !b->DataTypes)
                return FALSE;
            const G_DATA_TYPE* const* ma = a->DataTypes;
            const G_DATA_TYPE* const* mb = b->DataTypes;
            for (; *ma && *mb; ++ma, ++mb)
                if (!DATATYPE_bCompatibleTypes(*ma, *mb))
                    return FALSE;
            // The loop stops at the end of the shorter list. Both must have ended there, or one
            // struct would only be the beginning of the other.
            return *ma == nullptr && *mb == nullptr;
        }
        case G_DF_UNDEFINED:
        case G_DF_CUSTOM:
            return FALSE;
        default:
            return a->eDataFormat > G_DF_UNDEFINED && a->eDataFormat < G_DF_CUSTOM;
        }
    }
    return FALSE;
}

double DATATYPE_dConvertUnitToUnit(double dValue, G_DATA_UNIT eUnitFrom, G_DATA_UNIT eUnitTo)
{
    return convert(dValue, eUnitFrom, eUnitTo);
}

double DATATYPE_dConvertDataToUnit(double dValue, const G_DATA_TYPE* pDataTypeFrom, G_DATA_UNIT eUnitTo)
{
    // A missing descriptor is passed as unit -1, which convert refuses like an unknown unit: it
    // logs the mismatch and returns 0.0.
    return convert(dValue, pDataTypeFrom ? (int)pDataTypeFrom->eDataUnit : -1, eUnitTo);
}

double DATATYPE_dConvertUnitToData(double dValue, G_DATA_UNIT eUnitFrom, const G_DATA_TYPE* pDataTypeTo)
{
    return convert(dValue, eUnitFrom, pDataTypeTo ? (int)pDataTypeTo->eDataUnit : -1);
}

// -------------------------------------------------------- basic descriptors

#define DT_BASIC(name, format, size, unit) \
    const G_DATA_TYPE name = DATATYPE_Standard(#name, format, size, nullptr, 0, unit)

// Has the undefined format, which checkShape refuses, so this descriptor cannot be measured,
// written or read by the standard functions.
DT_BASIC(DT_DEFAULT, G_DF_UNDEFINED, 0, G_DU_NONE);
DT_BASIC(DT_UNSIGNED64, G_DF_UNSIGNED64, 8, G_DU_NONE);
DT_BASIC(DT_SIGNED64, G_DF_SIGNED64, 8, G_DU_NONE);
DT_BASIC(DT_DOUBLE, G_DF_DOUBLE, 8, G_DU_NONE);
DT_BASIC(DT_UNSIGNED32, G_DF_UNSIGNED32, 4, G_DU_NONE);
DT_BASIC(DT_SIGNED32, G_DF_SIGNED32, 4, G_DU_NONE);
DT_BASIC(DT_FLOAT, G_DF_FLOAT, 4, G_DU_NONE);
DT_BASIC(DT_POINTER, G_DF_VOID_POINTER, (int)sizeof(void*), G_DU_NONE);
DT_BASIC(DT_UNSIGNED16, G_DF_UNSIGNED16, 2, G_DU_NONE);
DT_BASIC(DT_SIGNED16, G_DF_SIGNED16, 2, G_DU_NONE);
DT_BASIC(DT_UNSIGNED8, G_DF_UNSIGNED8, 1, G_DU_NONE);
DT_BASIC(DT_SIGNED8, G_DF_SIGNED8, 1, G_DU_NONE);
DT_BASIC(DT_BOOLEAN, G_DF_BOOLEAN, 1, G_DU_NONE);
// The size is that of a field held inline: 4 bytes take three characters and the ending zero, and
// the 8 bytes of the wide form take one character and its zero. A string read into newly allocated
// storage is not bound by it, since its block is cut to its own length.
DT_BASIC(DT_STRING, G_DF_STRING, 4, G_DU_NONE);
DT_BASIC(DT_WSTRING, G_DF_WSTRING, 8, G_DU_NONE);
DT_BASIC(DT_BUFFER, G_DF_BUFFER, (int)sizeof(C_BUFFER), G_DU_NONE);

// These share the plain number formats and so have the same wire form as DT_FLOAT or
// DT_UNSIGNED32. The unit is not sent; it serves the conversion functions, so both ends must use
// the same descriptor to agree on it.
DT_BASIC(DT_DISTANCE, G_DF_FLOAT, 4, G_DU_METERS);
DT_BASIC(DT_DEPTH, G_DF_FLOAT, 4, G_DU_METERS);
DT_BASIC(DT_ALTITUDE, G_DF_FLOAT, 4, G_DU_METERS);
DT_BASIC(DT_SPEED, G_DF_FLOAT, 4, G_DU_MPS);
DT_BASIC(DT_TIME, G_DF_FLOAT, 4, G_DU_SECONDS);
DT_BASIC(DT_DATETIME, G_DF_UNSIGNED32, 4, G_DU_SECONDS);
DT_BASIC(DT_PRESSURE, G_DF_FLOAT, 4, G_DU_HECTOPASCALS);
DT_BASIC(DT_VOLUME, G_DF_FLOAT, 4, G_DU_M3);
DT_BASIC(DT_POTENTIAL, G_DF_FLOAT, 4, G_DU_VOLTS);
DT_BASIC(DT_CURRENT, G_DF_FLOAT, 4, G_DU_AMPERES);
DT_BASIC(DT_TEMPERATURE, G_DF_FLOAT, 4, G_DU_CELSIUS);
DT_BASIC(DT_HEADING, G_DF_FLOAT, 4, G_DU_DEG_TRUE);
DT_BASIC(DT_MAGVAR, G_DF_FLOAT, 4, G_DU_DEG_TRUE);
DT_BASIC(DT_RATEOFTURN, G_DF_FLOAT, 4, G_DU_DEG_PER_MINUTE);
DT_BASIC(DT_LATITUDE, G_DF_FLOAT, 4, G_DU_DEG_LATITUDE);
DT_BASIC(DT_LONGITUDE, G_DF_FLOAT, 4, G_DU_DEG_LONGITUDE);

// The list is defined ahead of the descriptor that refers to it and is static, so it lasts as long
// as the program. Only its first entry is used for a pointer; the closing null keeps it in the
// form of the other member lists.
#define DT_POINTER_TO(name, pointee)                                                                  \
    static const G_DATA_TYPE* const name##_MEMBER_LIST[] = {&pointee, nullptr};                       \
    const G_DATA_TYPE name = DATATYPE_Standard(#name, G_DF_POINTER_TO_TYPE, (int)sizeof(void*), name##_MEMBER_LIST)

// On the wire such a value takes 4 bytes when null and 4 + 8 = 12 otherwise. Reading allocates the
// 8-byte number separately, and the deallocator frees it through the pointer.
DT_POINTER_TO(DT_PTR_TO_UNSIGNED64, DT_UNSIGNED64);
DT_POINTER_TO(DT_PTR_TO_SIGNED64, DT_SIGNED64);
DT_POINTER_TO(DT_PTR_TO_DOUBLE, DT_DOUBLE);
DT_POINTER_TO(DT_PTR_TO_UNSIGNED32, DT_UNSIGNED32);
DT_POINTER_TO(DT_PTR_TO_SIGNED32, DT_SIGNED32);
DT_POINTER_TO(DT_PTR_TO_FLOAT, DT_FLOAT);
DT_POINTER_TO(DT_PTR_TO_POINTER, DT_POINTER);
DT_POINTER_TO(DT_PTR_TO_UNSIGNED16, DT_UNSIGNED16);
DT_POINTER_TO(DT_PTR_TO_SIGNED16, DT_SIGNED16);
DT_POINTER_TO(DT_PTR_TO_UNSIGNED8, DT_UNSIGNED8);
DT_POINTER_TO(DT_PTR_TO_SIGNED8, DT_SIGNED8);
DT_POINTER_TO(DT_PTR_TO_BOOLEAN, DT_BOOLEAN);
// This is the way to hold text of any length up to the block limit in a struct: the pointee starts
// out null on reading, so readString allocates what the text needs and the inline size of
// DT_STRING does not apply.
DT_POINTER_TO(DT_PTR_TO_STRING, DT_STRING);
DT_POINTER_TO(DT_PTR_TO_WSTRING, DT_WSTRING);
// Reading this makes two blocks, one for the C_BUFFER and one for its data when there is any. The
// deallocator frees the data first and then the C_BUFFER, which is where the pointer to the data
// is kept.
DT_POINTER_TO(DT_PTR_TO_BUFFER, DT_BUFFER);
