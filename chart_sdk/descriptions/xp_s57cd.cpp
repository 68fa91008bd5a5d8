// Attribute texts, values and units. Value texts of enumerated attributes
// are found through the first key of the attribute's block; a value beyond
// the block reads "Unknown" rather than the next attribute's first texts.
#include "chart_sdk/descriptions/xp_s57cd.h"

#include "chart_sdk/descriptions/xp_priv.h"
#include "chart_sdk/descriptions/xp_utils.h"
#include "chart_sdk/utilities/ut_itoa.h"
#include "chart_sdk/utilities/ut_sprin.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Single-precision factors, as the charts' depth tables use them.
constexpr float METRES_TO_FEET = 3.28084f;
constexpr float FEET_TO_METRES = 0.3048f;
constexpr float FEET_TO_FATHOMS = 0.16667f;
constexpr float FATHOMS_TO_METRES = 1.8288f;
// A fathom is 1.8288 m exactly, so a metre is 1 / 1.8288 fathoms.
constexpr double METRES_TO_FATHOMS = 1.0 / 1.8288;

const char UNIT_LABELS[XP_UNIT_LABELS][8] = {"", "'", "m", "ft", "fms", "\xB0", "", "NM", "kt", "t", "s", "mm", "Hz"};

// Keys like these are indexes into xp_SystemTextResourcesLL, which gives the row of the text.
constexpr int KEY_NOT_AVAILABLE = 1;
constexpr int KEY_UNKNOWN = 2;
// This is a row, not a key: it goes straight to xp_GetLangSystemTextResourcesString. As a key,
// 1375 would be the detailed text of class 21.
constexpr int UNKNOWN_CLASS_ROW = 1375;

// Low byte first: the bytes 0x34, 0x05 read as 0x0534, which is 1332.
int iU16(const UCHAR* p) { return p[0] | (p[1] << 8); }

const UCHAR* pRowOfCode(UINT16 usCode)
{
    // The code is matched against bytes 8 and 9 of each row, so the search does not depend on the
    // order of the rows.
    for (int r = 0; r < XP_ATTRIBUTE_CODES - 1; ++r)
        if (iU16(&xp_sglAttributeEncodingTable[r][8]) == usCode)
            return xp_sglAttributeEncodingTable[r];
    return nullptr;
}

// The number of values of the block that starts at key iFirst: up to the
// next block's first key.
int iBlockSize(int iFirst)
{
    int iNext = 1332; // the first class key follows the last block
    // The smallest first key above iFirst ends the block, so rows may stand in any order and
    // attributes may share a block. With first keys 10, 15 and 30, the block at 10 has 5 values.
    for (int r = 0; r < XP_ATTRIBUTE_CODES; ++r) {
        const UCHAR* p = xp_sglAttributeEncodingTable[r];
        // Only E and L rows hold a text key in bytes 14 and 15; in a number's row they are a scale
        // and would cut a block short.
        if (p[10] != 'E' && p[10] != 'L')
            continue;
        const int k = iU16(&p[14]);
        if (k > iFirst && k < iNext)
            iNext = k;
    }
    return iNext - iFirst;
}

void vCopy(char* pcOut, const char* pcIn)
{
    // A null text becomes an empty one, so callers can pass a failed lookup straight in.
    if (pcIn == nullptr) {
        pcOut[0] = 0;
        return;
    }
    const size_t n = std::min(strlen(pcIn), (size_t)XP_TEXT_SIZE - 1);
    memmove(pcOut, pcIn, n);
    pcOut[n] = 0;
}

void vNumberText(double x, char* pcNumber)
{
    // Whole numbers lose their decimals: 5.0 is written "5". The magnitude test keeps the cast
    // within int; larger values, infinities and NaN take the formatted branch.
    if (x - std::trunc(x) == 0.0 && std::fabs(x) < 2147483647.0)
        ut_itoa((int)x, pcNumber, 10);
    else
        ut_sprintf(pcNumber, "% 4.2f", x);
}

const RESOURCECONTEXT2* pContextOfClass(UINT16 usClass)
{
    const XP_STATE* s = xp_pState();
    if (usClass == XP_CLASS_PSGIIO)
        return s->pPsgResourceContext;
    if (usClass == XP_CLASS_PANPHO)
        return s->pPanphoResourceContext;
    return s->pResourceContext;
}

} // namespace

const char* xp_ch2_GetResourceTextSystem(S32 iKey)
{
    if (iKey < 0 || iKey >= XP_SYSTEM_TEXT_KEYS)
        return "";
    return xp_GetLangSystemTextResourcesString(xp_SystemTextResourcesLL[iKey]);
}

const char* xp_ch2_GetS57CodeTextShortDescription(S32 iClass)
{
    // Each class owns two consecutive keys, short text then detailed. Classes 160-199 have none,
    // so 200 follows 159 directly: 159 uses 1650 and 1651, 200 uses 1652 and 1653.
    if (iClass >= 0 && iClass <= 159)
        return xp_ch2_GetResourceTextSystem(1332 + 2 * iClass);
    if (iClass >= 200 && iClass <= 216)
        return xp_ch2_GetResourceTextSystem(1252 + 2 * iClass);
    return xp_GetLangSystemTextResourcesString(UNKNOWN_CLASS_ROW);
}

const char* xp_ch2_GetS57CodeTextDetailedDescription(S32 iClass)
{
    if (iClass >= 0 && iClass <= 159)
        return xp_ch2_GetResourceTextSystem(1333 + 2 * iClass);
    if (iClass >= 200 && iClass <= 216)
        return xp_ch2_GetResourceTextSystem(1253 + 2 * iClass);
    return xp_GetLangSystemTextResourcesString(XP_ROW_EMPTY);
}

const char* xp_GetExtendS57AttributeEncodingText(UCHAR ucCode)
{
    return xp_GetLangAttributeString(LLextendS57AttributeEncodingTextTable[ucCode]);
}

const char* xp_ch2_GetAttributeEnumText(UINT16 usCode, UCHAR ucValue)
{
    const UCHAR* p = pRowOfCode(usCode);
    if (p == nullptr)
        return nullptr;
    const int iFirst = iU16(&p[14]);
    if (iFirst == 0 || (p[10] != 'E' && p[10] != 'L'))
        return nullptr;
    // 254 and 255 are special values rather than positions in the block, so they must be tested
    // before the block size.
    if (ucValue == 254)
        return xp_ch2_GetResourceTextSystem(KEY_NOT_AVAILABLE);
    if (ucValue == 255)
        return xp_ch2_GetResourceTextSystem(KEY_UNKNOWN);
    // Values count from 1; 0 would give key iFirst - 1, just before the block.
    if (ucValue == 0)
        return nullptr;
    if (ucValue > iBlockSize(iFirst))
        return xp_ch2_GetResourceTextSystem(KEY_UNKNOWN);
    return xp_ch2_GetResourceTextSystem(iFirst + ucValue - 1);
}

ERRORCODE xp_ch2_GetResourceText(ULONG ulId, const RESOURCECONTEXT2* pContext, char* pcText, UINT16* pusLength)
{
    // These low ids are answered from the system texts without a chart context, but with a status
    // of their own. The copy carries no terminator; its length is returned in *pusLength.
    if (ulId <= 8) {
        const char* pc = xp_ch2_GetResourceTextSystem((S32)ulId);
        const size_t n = std::min(strlen(pc), (size_t)*pusLength);
        memcpy(pcText, pc, n);
        *pusLength = (UINT16)n;
        return CH2_TEXT_ID_TOO_LOW;
    }
    if (pContext == nullptr)
        return CH2_NO_TEXT;
    return ch2_GetResourceText((unsigned)ulId, pContext, pcText, pusLength);
}

ERRORCODE xp_GetResourceText(UINT16 usClass, ULONG ulId, char* pcText)
{
    pcText[0] = 0;
    const RESOURCECONTEXT2* pContext = pContextOfClass(usClass);
    // A port-services or photo object without its chart has no name.
    if (pContext == nullptr && (usClass == XP_CLASS_PSGIIO || usClass == XP_CLASS_PANPHO))
        return XP_OK;
    // Goes in as the room for characters, one byte short of the buffer so that the terminator
    // fits, and comes back as the text's length.
    UINT16 usLength = XP_TEXT_SIZE - 1;
    if (xp_ch2_GetResourceText(ulId, pContext, pcText, &usLength) == XP_OK)
        pcText[std::min<int>(usLength, XP_TEXT_SIZE - 1)] = 0;
    else
        pcText[0] = 0;
    // A name that can't be found is no error: the caller sees XP_OK and an empty text.
    return XP_OK;
}

ERRORCODE xp_getstring_from_attrib_value(UINT16 usClass, UINT16 usCode, const XP_OBJECT_VALUE* pValue,
                                         char* pcText)
{
    const XP_ATTRIB_VALUE& v = pValue->unAttributeValue;
    switch (pValue->ucAttributeType) {
    case CH2_ATTR_TYPE_ENUM:
        vCopy(pcText, xp_ch2_GetAttributeEnumText(usCode, v.ucEnum));
        break;
    case CH2_ATTR_TYPE_LIST:
        // Only the first value of a list is worded; an empty list gives an empty text.
        vCopy(pcText, v.sList.iNoInList > 0 ? xp_ch2_GetAttributeEnumText(usCode, v.sList.ucAttributeListValue[0])
                                            : nullptr);
        break;
    case CH2_ATTR_TYPE_FLOAT:
        vNumberText(v.fFloat, pcText);
        break;
    case CH2_ATTR_TYPE_SIGNED:
    case CH2_ATTR_TYPE_UNSIGNED:
        ut_itoa((int)v.slSignedInteger, pcText, 10);
        break;
    case CH2_ATTR_TYPE_STRING: {
        // The string is copied by its count, not up to a terminator, so the count is clamped
        // first; a negative one gives an empty text.
        const int n = std::clamp(v.sString.iNoOfCharsInString, 0, XP_MAX_VALUES);
        memcpy(pcText, v.sString.cString, (size_t)n);
        pcText[n] = 0;
        break;
    }
    case CH2_ATTR_TYPE_RESOURCE:
        xp_GetResourceText(usClass, v.ulUnsignedInteger, pcText);
        break;
    // An unhandled type leaves pcText untouched, so the buffer must already hold a valid text.
    default:
        return XP_OK;
    }
    // Value texts are lowered to fit inside a sentence; texts of XP_CLASS_PSGIIO keep their case.
    if (usClass != XP_CLASS_PSGIIO)
        xp_MakeStringLowerCase(pcText);
    return XP_OK;
}

ERRORCODE xp_ConvertUnits(const XP_OBJ_DESCR* pObj, S32 iIndex, char* pcNumber, char* pcUnit)
{
    double x = 0.0;
    int u = 0;
    // An index out of range leaves value 0 and unit 0, written as "0" without a unit.
    if (iIndex >= 0 && iIndex < XP_MAX_ENTRIES) {
        if (pObj->unObjValue[iIndex].ucAttributeType == CH2_ATTR_TYPE_FLOAT)
            x = pObj->unObjValue[iIndex].unAttributeValue.fFloat;
        // The unit number is the high four bits of the entry's type byte.
        u = pObj->ucObjType[iIndex] >> 4;
    }
    pcUnit[0] = 0;
    if (u == XP_UNIT_METRES || u == XP_UNIT_FEET || u == XP_UNIT_FATHOMS) {
        const U32 d = xp_pState()->u32DepthUnit;
        // The display unit is 1 for metres, 2 for feet, 3 for fathoms; with another setting a
        // depth reads "0" without a unit.
        if (d < 1 || d > 3) {
            strcpy(pcNumber, "0");
            return XP_OK;
        }
        static constexpr double (*CONVERT[3][3])(double) = {
            {nullptr, xp_ConvertMetertoFeet, xp_ConvertMetertoFathoms},
            {xp_ConvertFeetToMeter, nullptr, xp_ConvertFeetToFathoms},
            {xp_ConvertFathomsToMeters, xp_ConvertFathomsToFeet, nullptr},
        };
        // Row is the stored unit, column the display unit, and null on the diagonal means no
        // conversion. 10 metres shown in feet takes CONVERT[0][1] and gives about 32.81.
        const auto pf = CONVERT[u - XP_UNIT_METRES][d - 1];
        if (pf != nullptr)
            x = pf(x);
        // Labels of the depth units start at 2, hence d + 1: feet, d = 2, takes label 3, "ft".
        strcpy(pcUnit, UNIT_LABELS[d + 1]);
    } else if (u < XP_UNIT_LABELS) {
        strcpy(pcUnit, UNIT_LABELS[u]);
    }
    vNumberText(x, pcNumber);
    return XP_OK;
}

// The factor is rounded to float before it is widened, so a double literal here would change the
// results slightly.
double xp_ConvertMetertoFeet(double x) { return x * (double)METRES_TO_FEET; }
double xp_ConvertMetertoFathoms(double x) { return x * METRES_TO_FATHOMS; }
double xp_ConvertFeetToMeter(double x) { return x * (double)FEET_TO_METRES; }
// Not the exact inverse of xp_ConvertFathomsToFeet: 600 feet become about 100.002 fathoms, and
// those about 600.012 feet.
double xp_ConvertFeetToFathoms(double x) { return x * (double)FEET_TO_FATHOMS; }
double xp_ConvertFathomsToMeters(double x) { return x * (double)FATHOMS_TO_METRES; }
double xp_ConvertFathomsToFeet(double x) { return x * 6.0; }

const char* xp_GetsPlUnitLabel(S32 iLabel)
{
    return iLabel >= 0 && iLabel < XP_UNIT_LABELS ? UNIT_LABELS[iLabel] : UNIT_LABELS[0];
}

UCHAR xp_GetLayerCodeFromS57Code(S32 iClass)
{
    // Class 1 is row 0. Only the low byte counts: class 0 wraps to 255, beyond the table, and
    // returns 255, while class 257 reads the row of class 1.
    const unsigned uRow = (unsigned)(iClass - 1) & 0xFF;
    return uRow < (unsigned)XP_LAYER_CODE_CLASSES ? xp_LayerCodes[uRow] : 255;
}
