// Text formatting: case rules and the attribute line layout.
#include "chart_sdk/descriptions/xp_utils.h"

#include "chart_sdk/descriptions/xp_priv.h"
#include "chart_sdk/descriptions/xp_s57cd.h"
#include "chart_sdk/engine/ch2s57cd.h"
#include "chart_sdk/utilities/ut_itoa.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

ERRORCODE xp_FormatTextString(char* pcText)
{
    // ASCII capitals lie 32 below the small letters: 'b' (98) becomes 'B' (66). An empty text has
    // its terminator here, which is outside the range and stays.
    if (pcText[0] >= 'a' && pcText[0] <= 'z')
        pcText[0] = (char)(pcText[0] - 32);
    return XP_OK;
}

ERRORCODE xp_MakeStringLowerCase(char* pcText)
{
    // As above in the other direction. Only the first character is tested; the rest of the text is
    // left alone.
    if (pcText[0] >= 'A' && pcText[0] <= 'Z')
        pcText[0] = (char)(pcText[0] + 32);
    return XP_OK;
}

ERRORCODE xp_FormatLineString(const char* pcLabel, const char* pcText, S32 iIndent, char* pcOut, S32 iMax)
{
    // There is no room even for a terminator, so pcOut is not touched.
    if (iMax <= 0)
        return XP_OK;
    const S32 t = (S32)strlen(pcText);
    const S32 iBlanks = std::max(iIndent, 0);
    // The three extra characters are the blank before the label and the ": " after it; the label's
    // own length is not counted. With indent 1 and a text of 10 the sum is 14, so iMax 14 gives
    // the empty text and 15 passes. The wide type keeps a huge indent from overflowing.
    if ((long long)iBlanks + 3 + t >= iMax) {
        pcOut[0] = 0;
        return XP_OK;
    }
    std::string line(iBlanks, ' ');
    if (pcLabel != nullptr)
        line += std::string(" ") + pcLabel + ": ";
    // The label may be long: what does not fit is cut, and the text gets
    // the room that is left.
    if ((S32)line.size() > iMax - 1)
        line.resize((size_t)(iMax - 1));
    const S32 n = (S32)line.size();
    // With iMax 20, indent 1 and a label of 12 characters the line is already 16 long, so 3
    // characters of the text fit and the last byte is left for the terminator.
    const S32 iCopy = std::min(t, iMax - n - 1);
    memcpy(pcOut, line.data(), (size_t)n);
    memcpy(pcOut + n, pcText, (size_t)std::max(iCopy, 0));
    pcOut[n + std::max(iCopy, 0)] = 0;
    return XP_OK;
}

ERRORCODE xp_GetDetailedLanguageStrings(const XP_OBJ_DESCR* pObj, S32 iIndex, S32 iItem, char* pcOut)
{
    // An index outside the used entries leaves this empty text and still returns XP_OK.
    pcOut[0] = 0;
    if (iIndex < 0 || iIndex >= std::min(pObj->iMaxLines, XP_MAX_ENTRIES))
        return XP_OK;
    // Entry 0 is the object that opened the description, so a slave's attributes are also
    // formatted under the master's class.
    const UINT16 usClass = pObj->uiObjCode[0] & 0xFF;
    const UCHAR k = pObj->ucObjType[iIndex] & 0x0F;
    const UINT16 usCode = pObj->uiObjCode[iIndex];
    const XP_OBJECT_VALUE& v = pObj->unObjValue[iIndex];
    if (k == XP_KIND_OBJECT)
        return xp_FormatLineString(nullptr, xp_ch2_GetS57CodeTextShortDescription(usCode), 0, pcOut, XP_TEXT_SIZE);
    // Attributes of a PSGIIO object are shown without a label.
    const char* pcLabel = usClass == XP_CLASS_PSGIIO ? nullptr : xp_GetExtendS57AttributeEncodingText((UCHAR)usCode);
    if (k != XP_KIND_VALUE)
        return xp_FormatLineString(pcLabel, xp_ch2_GetResourceTextSystem((S32)v.unAttributeValue.ulUnsignedInteger), 1,
                                   pcOut, XP_TEXT_SIZE);
    // The zeroed buffer supplies the terminator that a stored string lacks.
    char acText[XP_TEXT_SIZE] = {};
    ERRORCODE e = XP_OK;
    const char* pcValue = nullptr;
    // The storage letter from the attribute table picks the format, not the type kept in the
    // entry.
    switch (ch2_GetAttributeStorageType(usCode)) {
    case 'A':
    case 'S': {
        const int n = std::clamp(v.unAttributeValue.sString.iNoOfCharsInString, 0, XP_MAX_VALUES);
        memcpy(acText, v.unAttributeValue.sString.cString, (size_t)n);
        pcValue = acText;
        break;
    }
    case 'B':
    case 'T':
        xp_GetResourceText(usClass, v.unAttributeValue.ulUnsignedInteger, acText);
        pcValue = acText;
        break;
    case 'G':
        pcValue = xp_GetLangSystemTextResourcesString(XP_ROW_UNKNOWN);
        break;
    case 'H':
    case 'J':
    case 'K':
    case 'M': {
        char acNumber[XP_NUMBER_SIZE] = {};
        char acUnit[8] = {};
        // A failed conversion does not stop the line from being written; its error is returned at
        // the end.
        e = xp_ConvertUnits(pObj, iIndex, acNumber, acUnit);
        snprintf(acText, sizeof acText, "%s %s", acNumber, acUnit);
        pcValue = acText;
        break;
    }
    case 'I':
    case 'N':
    case 'O':
    case 'P':
        ut_itoa((int)v.unAttributeValue.slSignedInteger, acText, 10);
        pcValue = acText;
        break;
    case 'E':
        pcValue = xp_ch2_GetAttributeEnumText(usCode, v.unAttributeValue.ucEnum);
        break;
    case 'L':
        if (iItem >= 0 && iItem < std::min(v.unAttributeValue.sList.iNoInList, XP_MAX_VALUES))
            pcValue = xp_ch2_GetAttributeEnumText(usCode, v.unAttributeValue.sList.ucAttributeListValue[iItem]);
        else
            pcValue = ""; // no such list value: the label alone
        break;
    default:
        break;
    }
    // Reached by an enum code without a text and by a storage letter that has no case above.
    if (pcValue == nullptr)
        pcValue = xp_GetLangSystemTextResourcesString(XP_ROW_NOT_AVAILABLE);
    xp_FormatLineString(pcLabel, pcValue, 1, pcOut, XP_TEXT_SIZE);
    return e;
}
