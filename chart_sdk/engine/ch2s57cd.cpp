// The code tables (see the header). The attribute and text tables are
// constant data; the class table names its attributes by acronym in the
// data file and is resolved to codes once, on first use.
#include "chart_sdk/engine/ch2s57cd.h"

#include "kernel/error.h"

#include <cstring>
#include <iterator>

namespace {

// Row 0 and the last row are blank, with code 0 and no storage letter. The bound of 259 makes a
// surplus row a compile error, while a missing one leaves zeros that the check below catches: with
// 256 data rows, row 257 would hold code 0.
constexpr ATTRIBUTEENCODING2 S57_ATTRIBUTES[CH2_ATTRIBUTE_ROWS] = {
    {"", 0, 0, 0, 0, 0},
#define CH2_ATTR(code, acr, st, unit, qual, div) {acr, code, st, unit, qual, div},
#include "chart_sdk/engine/ch2codes.inc"
#undef CH2_ATTR
    {"", 0, 0, 0, 0, 0},
};

// Every row i holds code i: lookups index the table directly.
constexpr bool S57_bAttributesInOrder()
{
    for (int i = 1; i < CH2_ATTRIBUTE_ROWS - 1; ++i)
        if (S57_ATTRIBUTES[i].usAttributeCode != i)
            return false;
    return S57_ATTRIBUTES[CH2_ATTRIBUTE_ROWS - 1].usAttributeCode == 0;
}
static_assert(S57_bAttributesInOrder(), "attribute rows must run 1..257 in order");

constexpr const char* S57_TEXTS[CH2_ENUM_TEXTS] = {
#define CH2_TEXT(index, text) text,
#include "chart_sdk/engine/ch2codes.inc"
#undef CH2_TEXT
};

// The text indices in the data file are checked against their places.
constexpr int S57_TEXT_INDEX[] = {
#define CH2_TEXT(index, text) index,
#include "chart_sdk/engine/ch2codes.inc"
#undef CH2_TEXT
};
// An index out of place would shift the meaning of enumerated values, since a text is found by
// adding the value to its attribute's base. The size test catches missing texts, which would
// otherwise leave null pointers at the table's end.
constexpr bool S57_bTextsInOrder()
{
    for (int i = 0; i < (int)std::size(S57_TEXT_INDEX); ++i)
        if (S57_TEXT_INDEX[i] != i)
            return false;
    return std::size(S57_TEXT_INDEX) == CH2_ENUM_TEXTS;
}
static_assert(S57_bTextsInOrder(), "enumeration texts must be numbered 0..2856 in order");

struct ClassSource {
    int row;
    const char* acronym;
    const char* geometry;
    int number;
    int layerId;
    const char* attributes;
};

constexpr ClassSource S57_CLASSES[] = {
#define CH2_CLASS(row, acr, geo, num, layer, list) {row, acr, geo, num, layer, list},
#include "chart_sdk/engine/ch2codes.inc"
#undef CH2_CLASS
};

// The name is a slice of a space-separated list without a terminator, so the lengths must agree
// before the bytes are compared; a mere prefix does not match. 0 can mean "not found" because code
// 0 is the blank row.
int S57_iCodeOfAcronym(const char* name, size_t length)
{
    for (int i = 1; i < CH2_ATTRIBUTE_ROWS - 1; ++i) {
        const char* a = S57_ATTRIBUTES[i].acAcronym;
        if (strlen(a) == length && memcmp(a, name, length) == 0)
            return i;
    }
    return 0;
}

// The reset must not return: the class table's constructor relies on that to keep code 0 and a
// 65th attribute out of a list.
[[noreturn]] void S57_vBadTable(const char* what)
{
    ERROR_error(__FILE_NAME__, __LINE__, what);
    U_RESET_vReset(FALSE, FALSE);
}

struct ClassTable {
    S57CODETRANSLATION2 row[CH2_CLASS_ROWS];

    // Every row is first made an empty class named "undef ", so a class absent from the data file
    // still gives a terminated acronym and a list that ends at once.
    ClassTable()
    {
        for (S57CODETRANSLATION2& r : row) {
            memset(&r, 0, sizeof r);
            memcpy(r.acAcronym, "undef ", 7);
        }
        for (const ClassSource& s : S57_CLASSES) {
            S57CODETRANSLATION2& r = row[s.row];
            // strncpy adds no terminator to a six-letter acronym, hence the explicit one.
            strncpy(r.acAcronym, s.acronym, 6);
            r.acAcronym[6] = 0;
            r.ucPoint = strchr(s.geometry, 'P') != nullptr;
            r.ucLine = strchr(s.geometry, 'L') != nullptr;
            r.ucArea = strchr(s.geometry, 'A') != nullptr;
            r.ucClass = (UCHAR)s.number;
            r.ucLayerId = (UCHAR)s.layerId;
            int n = 0;
            // For a list of two six-letter acronyms, the first length is the distance to the space
            // and the second, with no space left, is the rest of the string. A leading space gives
            // length 0, which matches no acronym and ends in the reset.
            for (const char* p = s.attributes; *p != 0;) {
                const char* end = strchr(p, ' ');
                const size_t length = end != nullptr ? (size_t)(end - p) : strlen(p);
                const int code = S57_iCodeOfAcronym(p, length);
                if (code == 0 || n == CH2_ATTRIBUTE_LIST)
                    S57_vBadTable("Chart class table: unknown attribute or list too long.");
                r.ausAttributeCode[n++] = (UINT16)code;
                p += length;
                while (*p == ' ')
                    ++p;
            }
        }
    }
};

const ClassTable& S57_classes()
{
    // A function-local static is built on the first call, so the functions below work even when
    // called during another file's static initialization.
    static const ClassTable table;
    return table;
}

} // namespace

// Bound by a call at run time, unlike the two references below; static initializers elsewhere
// should use the functions instead.
const S57CODETRANSLATION2 (&sglS57CodeTranslationTable)[CH2_CLASS_ROWS] = S57_classes().row;
const ATTRIBUTEENCODING2 (&sglAttributeEncodingTable)[CH2_ATTRIBUTE_ROWS] = S57_ATTRIBUTES;
const char* const (&cglSystemTextResourcesEnglish)[CH2_ENUM_TEXTS] = S57_TEXTS;

const char* ch2_GetS57CodeTextPointer(int iClass)
{
    if (iClass < 0 || iClass >= CH2_CLASS_ROWS)
        iClass = 0;
    return S57_classes().row[iClass].acAcronym;
}

// Code 0 gives the leading blank row rather than null, but 258, the trailing blank row, is
// refused.
const ATTRIBUTEENCODING2* ch2_GetAttributeRow(int iCode)
{
    if (iCode == 0)
        return &S57_ATTRIBUTES[0];
    if (iCode < 1 || iCode >= CH2_ATTRIBUTE_ROWS - 1)
        return nullptr;
    return &S57_ATTRIBUTES[iCode];
}

const char* ch2_GetAttributeCodeTextPointer(int iCode)
{
    const ATTRIBUTEENCODING2* r = ch2_GetAttributeRow(iCode);
    return r != nullptr ? r->acAcronym : nullptr;
}

const char* ch2_GetAttributeTextDescription(int iCode)
{
    return ch2_GetAttributeCodeTextPointer(iCode);
}

char ch2_GetAttributeStorageType(int iCode)
{
    const ATTRIBUTEENCODING2* r = ch2_GetAttributeRow(iCode);
    return r != nullptr ? r->cStorageType : 0;
}

// When -1 is returned, both outputs are left untouched.
int ch2_GetAttributeDetailsFromAttributeCode(int iCode, int* piDivisor, char* pcOut)
{
    const ATTRIBUTEENCODING2* r = ch2_GetAttributeRow(iCode);
    if (r == nullptr)
        return -1;
    *piDivisor = r->sDivisorOrTextBase;
    pcOut[0] = (char)r->ucUnit;
    pcOut[1] = (char)r->ucQualifier;
    return 0;
}

const char* ch2_GetAttributeEnumText(int iCode, unsigned uValue)
{
    const ATTRIBUTEENCODING2* r = ch2_GetAttributeRow(iCode);
    if (r == nullptr || r->sDivisorOrTextBase <= 0 || (r->cStorageType != 'E' && r->cStorageType != 'L') ||
        uValue == 0)
        return nullptr;
    // 254 and above are special values shared by all enumerated attributes, so they bypass the
    // text base.
    if (uValue == 254)
        return S57_TEXTS[CH2_ENUM_TEXT_NOT_AVAILABLE];
    if (uValue > 254)
        return S57_TEXTS[CH2_ENUM_TEXT_UNKNOWN];
    // Values count from 1: with base 40, value 1 reads text 40 and value 3 text 42.
    const unsigned index = (unsigned)r->sDivisorOrTextBase + uValue - 1;
    // A value beyond the attribute's run reads a neighbour's text; beyond
    // the table it has none.
    return index < CH2_ENUM_TEXTS ? S57_TEXTS[index] : nullptr;
}

int ch2_PositionOfAttributeInList(int iClass, int iCode)
{
    if (iClass < 0 || iClass >= CH2_CLASS_ROWS)
        return -1;
    const UINT16* list = S57_classes().row[iClass].ausAttributeCode;
    for (int p = 0; p < CH2_ATTRIBUTE_LIST; ++p) {
        // Tested before the comparison, so searching for code 0 gives -1 and not the end of the
        // list. A full list has no 0, and the loop bound ends it.
        if (list[p] == 0)
            return -1;
        if (list[p] == iCode)
            return p;
    }
    return -1;
}

int ch2_AttributeAtPositionForS57(int iClass, unsigned uPosition)
{
    if (uPosition >= CH2_ATTRIBUTE_LIST || iClass < 0 || iClass >= CH2_CLASS_ROWS)
        return 0;
    // Positions past a shorter list read the zeros set at construction, so a caller can step
    // upwards until it gets 0.
    return S57_classes().row[iClass].ausAttributeCode[uPosition];
}
