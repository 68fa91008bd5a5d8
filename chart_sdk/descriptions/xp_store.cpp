// The object-info list loader. A feature whose class is a master opens a
// group description; while the chart's group flag says another feature of
// the group follows, light, fog-signal, topmark and wreck features are
// appended to it as slaves. Any other feature closes the group and opens
// the next description itself. The loader state lives in the calling
// thread's library state, so one list is loaded at a time per thread.
#include "chart_sdk/descriptions/xp_store.h"

#include "chart_sdk/descriptions/xp_priv.h"

#include <algorithm>
#include <cstring>

namespace {

// Loader states.
constexpr UCHAR NO_OBJECT = 0;
// Lasts for one load only: once the master's own entries are in, the state becomes GROUP_OPEN or
// goes back to NO_OBJECT.
constexpr UCHAR MASTER_FOUND = 1;
// The description at iMaxLines stays open between calls in this state, and the next feature is
// first tried as a slave of it.
constexpr UCHAR GROUP_OPEN = 2;
constexpr UCHAR SINGLE_OBJECT = 3;

// No slave class (71, 56, 143, 213) is in this table, so a light that arrives while no group is
// open becomes a single object. The order of the codes has no effect, since the table is searched
// from end to end.
constexpr UINT16 MASTER_CLASSES[] = {12, 13, 14, 16, 15, 11, 6, 7, 9, 8, 5, 40, 76, 19, 101, 131, 17, 94, 97, 72, 73, 159};

ERRORCODE eReadAttribute(const MAPCONTEXT2* pMap, XP_OBJSLIST_CONTEXT* pList, SINT bFirst)
{
    XP_ATTRIBUTE_SOURCE pf = xp_pState()->pfAttributeSource;
    return pf != nullptr ? pf(pMap, &pList->sFeatureCtx, &pList->sAttributeInfo, bFirst)
                         : ch2_GetAttribute(pMap, &pList->sFeatureCtx, &pList->sAttributeInfo, bFirst);
}

// Appends the object entry of the current feature; false when the
// description has no room left for it.
bool bOpenObjectEntry(XP_OBJSLIST_CONTEXT* pList)
{
    // The list's iMaxLines is both the count of closed descriptions and the index of the one being
    // filled. It must be below XP_MAX_OBJECTS here, which xp_load_object_info checks before it
    // calls down.
    XP_OBJ_DESCR* pObj = &pList->sObjsInfo.sObjDescr[pList->sObjsInfo.iMaxLines];
    if (pObj->iMaxLines >= XP_MAX_ENTRIES)
        return false;
    XP_OBJECT_VALUE v = {};
    xp_store_attributes(pObj, XP_KIND_OBJECT, pList->sFeatureCtx.sFeatureRecordInfo.ucS57Type, &v);
    return true;
}

ERRORCODE eReadAttributes(const MAPCONTEXT2* pMap, XP_OBJSLIST_CONTEXT* pList)
{
    XP_OBJ_DESCR* pObj = &pList->sObjsInfo.sObjDescr[pList->sObjsInfo.iMaxLines];
    // A bFirst of 1 makes ch2_GetAttribute rewind to the feature's first attribute. Later passes
    // give 0 and go on from the position kept in sFeatureCtx.
    for (SINT bFirst = 1;; bFirst = 0) {
        const ERRORCODE e = eReadAttribute(pMap, pList, bFirst);
        // Entries stored before the error stay in the description; the callers close it or keep it
        // as it is.
        if (CH2_IsHardError(e))
            return e;
        if (e == CH2_NO_FURTHER_ATTRIBUTE)
            return XP_OK;
        if (e == CH2_VALUE_UNKNOWN || e == CH2_VALUE_NOT_AVAILABLE)
            continue; // a value the chart does not give is not described
        // A full description ends the reading, so the feature's remaining attributes are dropped.
        // The other answers of xp_load_attributes need no handling here.
        if (xp_load_attributes(pObj, &pList->sAttributeInfo, e) == XP_DESCRIPTION_FULL)
            return XP_DESCRIPTION_FULL;
    }
}

// Finds the flag that allows one slave of a class per group. A wreck (XP_CLASS_POIWRK) has none
// and gets null, so a group may take several of them.
UCHAR* pucSlaveFlag(XP_MASTER_RELATION_INFO* pInfo, UINT16 usClass)
{
    switch (usClass) {
    case XP_CLASS_LIGHTS:
        return &pInfo->isLightPresent;
    case XP_CLASS_FOGSIG:
        return &pInfo->isFogSignalPresent;
    case XP_CLASS_TOPMAR:
        return &pInfo->isTopMarkPresent;
    default:
        return nullptr;
    }
}

// Both steps belong together. If the index moved on but the state stayed GROUP_OPEN, the next
// light would be stored as a slave in an empty description that has no master.
void vCloseDescription(XP_OBJSLIST_CONTEXT* pList)
{
    ++pList->sObjsInfo.iMaxLines;
    xp_pState()->ucObjectType = NO_OBJECT;
}

} // namespace

void xp_SetAttributeSource(XP_ATTRIBUTE_SOURCE pfSource) { xp_pState()->pfAttributeSource = pfSource; }

// Must run before a list is filled. The loader appends at each description's iMaxLines and never
// clears it itself, so an old count would put new entries behind old ones. Entry arrays are left
// as they are, because only entries below the count are read.
void xp_reset_objectinfo_list(XP_OBJSLIST_CONTEXT* pList)
{
    // A group still open from an earlier list on this thread would otherwise take the first new
    // feature as its slave.
    xp_pState()->ucObjectType = NO_OBJECT;
    XP_OBJSLIST_INFO& s = pList->sObjsInfo;
    s.iMaxLines = 0;
    s.iMaxLength = 0;
    for (S32 i = 0; i < XP_MAX_OBJECTS; ++i) {
        s.sObjDescr[i].iMaxLines = 0;
        s.sObjDescr[i].ucAbrChr[0] = 0;
        s.sObjDescr[i].sMasterRelationInfo = XP_MASTER_RELATION_INFO{};
        // A group counts as valid until a slave has to be dropped from it.
        s.sPointLayerData[i].isValidGroup = 1;
        s.sPointLayerData[i].ucNoOfObjectsInGroup = 0;
    }
}

ERRORCODE xp_load_object_info(const MAPCONTEXT2* pMap, XP_OBJSLIST_CONTEXT* pList, S32)
{
    XP_STATE* s = xp_pState();
    // Runs at most twice for a feature. If a buoy of class 14 follows an open group, the first
    // pass closes that group with XP_GROUP_CLOSED; the second starts from NO_OBJECT, finds class
    // 14 among the masters and opens a new description.
    for (;;) {
        // Tested on each pass, since closing the group in description 99 raises the count to 100.
        // The feature that closed it is then dropped with XP_OK.
        if (pList->sObjsInfo.iMaxLines >= XP_MAX_OBJECTS)
            return XP_OK;
        // The class decides only while nothing is open; an open group keeps its state and judges
        // the feature itself.
        if (s->ucObjectType == NO_OBJECT)
            s->ucObjectType =
                xp_SearchMasterObjectInList(pList->sFeatureCtx.sFeatureRecordInfo.ucS57Type) ? MASTER_FOUND
                                                                                              : SINGLE_OBJECT;
        if (s->ucObjectType == SINGLE_OBJECT)
            return xp_load_single_object_info(pMap, pList);
        const ERRORCODE e = xp_load_masterslave_object_info(pMap, pList);
        if (e != XP_GROUP_CLOSED)
            return e;
    }
}

ERRORCODE xp_load_single_object_info(const MAPCONTEXT2* pMap, XP_OBJSLIST_CONTEXT* pList)
{
    // This answer stands when not even the object entry fits.
    ERRORCODE e = XP_DESCRIPTION_FULL;
    if (bOpenObjectEntry(pList))
        e = eReadAttributes(pMap, pList);
    // Closed whatever the result, so a feature that was read in part still has its description and
    // the next one starts in a fresh slot.
    vCloseDescription(pList);
    return e;
}

// Used for the master and for its slaves alike. It leaves the list index alone, so a slave's
// entries land behind the master's in the same description.
ERRORCODE xp_store_object_info(const MAPCONTEXT2* pMap, XP_OBJSLIST_CONTEXT* pList)
{
    if (!bOpenObjectEntry(pList))
        return XP_DESCRIPTION_FULL;
    return eReadAttributes(pMap, pList);
}

ERRORCODE xp_load_masterslave_object_info(const MAPCONTEXT2* pMap, XP_OBJSLIST_CONTEXT* pList)
{
    XP_STATE* s = xp_pState();
    // Index and pointers are taken before any close, because vCloseDescription moves iMaxLines to
    // the next slot.
    const S32 i = pList->sObjsInfo.iMaxLines;
    XP_OBJ_DESCR* pObj = &pList->sObjsInfo.sObjDescr[i];
    XP_POINT_LAYER_DATA* pGroup = &pList->sObjsInfo.sPointLayerData[i];
    const UINT16 usClass = pList->sFeatureCtx.sFeatureRecordInfo.ucS57Type;
    const bool bMore = pList->sFeatureCtx.sFeatureRecordInfo.bGroupFlag != FALSE;
    ERRORCODE e = XP_OK;
    if (s->ucObjectType == MASTER_FOUND) {
        pObj->sMasterRelationInfo.isMaster = 1;
        e = xp_store_object_info(pMap, pList);
    } else {
        // Nothing of the feature has been stored at this point, so xp_load_object_info can load
        // the same feature again from the start.
        if (!xp_SearchSlaveObjectInList(usClass)) {
            vCloseDescription(pList);
            return XP_GROUP_CLOSED;
        }
        UCHAR* pFlag = pucSlaveFlag(&pObj->sMasterRelationInfo, usClass);
        // A slave with no room for its object entry is dropped like a
        // second light: the description cannot show it.
        if ((pFlag != nullptr && *pFlag != 0) || pObj->iMaxLines >= XP_MAX_ENTRIES) {
            pGroup->isValidGroup = 0;
            // A dropped slave still decides whether the group goes on: its group flag is obeyed as
            // for a stored one.
            if (bMore)
                s->ucObjectType = GROUP_OPEN;
            else
                vCloseDescription(pList);
            return XP_OK;
        }
        if (pFlag != nullptr)
            *pFlag = 1;
        // Each slave takes at least one of the 100 entries and the master has one already, so this
        // byte cannot pass 99. The room for the object entry was checked above, before the flag
        // and the count change.
        ++pObj->sMasterRelationInfo.ucNoofSlaves;
        e = xp_store_object_info(pMap, pList);
    }
    if (CH2_IsHardError(e)) {
        // The chart broke off the feature: keep what was read and close the
        // description, so the next feature starts afresh.
        vCloseDescription(pList);
        return e;
    }
    // Only features with the group flag set are counted: a buoy, a topmark and a light with flags
    // 1, 1 and 0 leave the count at 2.
    if (bMore) {
        s->ucObjectType = GROUP_OPEN;
        ++pGroup->ucNoOfObjectsInGroup;
    } else {
        vCloseDescription(pList);
    }
    return e;
}

// Turns one attribute answer into at most one entry. XP_OK may also mean that the attribute was
// left out on purpose, so the caller should not expect iMaxLines to have grown.
ERRORCODE xp_load_attributes(XP_OBJ_DESCR* pObj, const ATTRIBUTEINFO2* pInfo, ERRORCODE eResult)
{
    const S32 n = pObj->iMaxLines;
    if (n >= XP_MAX_ENTRIES)
        return XP_DESCRIPTION_FULL;
    XP_OBJECT_VALUE v = {};
    if (eResult == CH2_VALUE_UNKNOWN || eResult == CH2_VALUE_NOT_AVAILABLE) {
        const bool bUnknown = eResult == CH2_VALUE_UNKNOWN;
        v.unAttributeValue.ulUnsignedInteger = bUnknown ? 1 : 2;
        return xp_store_attributes(pObj, bUnknown ? XP_KIND_NOT_AVAILABLE : XP_KIND_UNKNOWN,
                                   pInfo->usAttributeCode, &v);
    }
    if (eResult != XP_OK) {
        // Any other soft answer: the code only, shown as a value not given.
        return xp_store_attributes(pObj, XP_KIND_NOT_AVAILABLE, pInfo->usAttributeCode, &v);
    }
    v.ucAttributeType = pInfo->ucAttributeType;
    switch (pInfo->ucAttributeType) {
    case CH2_ATTR_TYPE_ENUM:
        v.unAttributeValue.ucEnum = pInfo->uAttributeValue.ucEnum;
        break;
    case CH2_ATTR_TYPE_LIST: {
        const SINT iCount = pInfo->uAttributeValue.sList.iNoInList;
        // A list needs free places for its values too, though it is stored as one entry. With 95
        // entries used, a list of 5 gives 100 > 99 and is refused, while a list of 4 gives 99 and
        // is kept.
        if (n + iCount > XP_MAX_ENTRIES - 1)
            return XP_DESCRIPTION_FULL;
        // A negative count becomes 0 and a count of 20 becomes 15, which keeps the copy inside the
        // fixed array. The stored count is the kept one.
        const SINT iKept = std::clamp(iCount, 0, XP_MAX_VALUES);
        v.unAttributeValue.sList.iNoInList = iKept;
        memcpy(v.unAttributeValue.sList.ucAttributeListValue, pInfo->uAttributeValue.sList.ucAttributeListValue,
               (size_t)iKept);
        break;
    }
    case CH2_ATTR_TYPE_FLOAT:
        v.unAttributeValue.fFloat = pInfo->uAttributeValue.fFloat;
        // The unit shares the kind byte: unit 2 gives 0x21. Readers must mask with 0x0F before
        // they compare kinds.
        return xp_store_attributes(pObj, (UCHAR)((pInfo->ucUnitOfMeasure << 4) | XP_KIND_VALUE),
                                   pInfo->usAttributeCode, &v);
    case CH2_ATTR_TYPE_SIGNED:
    case CH2_ATTR_TYPE_UNSIGNED:
    case CH2_ATTR_TYPE_RESOURCE:
        // Signed values pass through the unsigned word with their bits unchanged;
        // xp_GetDetailedLanguageStrings reads them back through slSignedInteger.
        v.unAttributeValue.ulUnsignedInteger = pInfo->uAttributeValue.ulUnsignedInteger;
        break;
    case CH2_ATTR_TYPE_STRING: {
        // Fifteen characters fill the array and no terminator is stored, so readers must go by the
        // count.
        const SINT iKept = std::clamp(pInfo->uAttributeValue.sString.iNoOfCharsInString, 0, XP_MAX_VALUES);
        v.unAttributeValue.sString.iNoOfCharsInString = iKept;
        memcpy(v.unAttributeValue.sString.cString, pInfo->uAttributeValue.sString.cString, (size_t)iKept);
        break;
    }
    default:
        // Types without a case, such as display controls, leave no entry, and the reading loop
        // carries on.
        return XP_OK;
    }
    // A MARSYS value of 11 leaves no entry either.
    if (pInfo->usAttributeCode == XP_ATTR_MARSYS && v.unAttributeValue.ucEnum == 11)
        return XP_OK;
    return xp_store_attributes(pObj, XP_KIND_VALUE, pInfo->usAttributeCode, &v);
}

// All entries are written here. The three arrays run in parallel, and the count rises last, once
// the entry is complete.
ERRORCODE xp_store_attributes(XP_OBJ_DESCR* pObj, UCHAR ucKind, UINT16 usCode, const XP_OBJECT_VALUE* pValue)
{
    const S32 n = pObj->iMaxLines;
    if (n < 0 || n >= XP_MAX_ENTRIES)
        return XP_DESCRIPTION_FULL;
    pObj->ucObjType[n] = ucKind;
    pObj->uiObjCode[n] = usCode;
    pObj->unObjValue[n] = *pValue;
    pObj->iMaxLines = n + 1;
    return XP_OK;
}

S32 xp_SearchMasterObjectInList(UINT16 usClass)
{
    return std::find(std::begin(MASTER_CLASSES), std::end(MASTER_CLASSES), usClass) != std::end(MASTER_CLASSES) ? 1
                                                                                                                : 0;
}

S32 xp_SearchSlaveObjectInList(UINT16 usClass)
{
    return usClass == XP_CLASS_LIGHTS || usClass == XP_CLASS_FOGSIG || usClass == XP_CLASS_TOPMAR ||
                   usClass == XP_CLASS_POIWRK
               ? 1
               : 0;
}

void xp_search_attrib_code(UINT16 usObject, UINT16 usAttr, const XP_OBJ_DESCR* pObj, S32* piIndex, S32* pbFound)
{
    // A count above 100 is cut to the size of the arrays.
    const S32 n = std::min(pObj->iMaxLines, XP_MAX_ENTRIES);
    *pbFound = 0;
    *piIndex = -1;
    if (n <= 0)
        return;
    S32 i = 0;
    while (i < n && pObj->uiObjCode[i] != usObject)
        ++i;
    // Covers a code that was not found (i equals n) and one in the last entry, with no attributes
    // behind it. With 5 entries both give index 4.
    if (i >= n - 1) {
        *piIndex = std::min(i, n - 1);
        return;
    }
    // Stops at the next object entry, so a slave's attributes are not taken for the master's. The
    // mask removes the unit that a float entry carries in its high bits.
    for (++i; i < n && (pObj->ucObjType[i] & 0x0F) != XP_KIND_OBJECT; ++i) {
        *piIndex = i;
        if (pObj->uiObjCode[i] == usAttr) {
            *pbFound = 1;
            return;
        }
    }
    // The walk ended at the next object, and that entry was the last one examined. With buoy,
    // attribute, light, a failed search on the buoy gives index 2.
    if (i < n)
        *piIndex = i;
}

void xp_get_light_attrib_values(S32* pbLitchr, UCHAR* pucLitchr, S32* pbColour, XP_OBJECT_VALUE* pColour,
                                S32* pbSigper, double* pfSigper, S32* pbValnmr, double* pfValnmr,
                                const XP_OBJ_DESCR* pObj)
{
    // A value is written only when its flag comes back as 1; otherwise the caller's variable keeps
    // what it held. Only the first light of the description is looked at.
    S32 i = -1;
    xp_search_attrib_code(XP_CLASS_LIGHTS, XP_ATTR_LITCHR, pObj, &i, pbLitchr);
    if (*pbLitchr)
        *pucLitchr = pObj->unObjValue[i].unAttributeValue.ucEnum;
    xp_search_attrib_code(XP_CLASS_LIGHTS, XP_ATTR_COLOUR, pObj, &i, pbColour);
    // Copied as a whole entry, so that a list of colours brings its count along.
    if (*pbColour)
        *pColour = pObj->unObjValue[i];
    xp_search_attrib_code(XP_CLASS_LIGHTS, XP_ATTR_SIGPER, pObj, &i, pbSigper);
    if (*pbSigper)
        *pfSigper = pObj->unObjValue[i].unAttributeValue.fFloat;
    xp_search_attrib_code(XP_CLASS_LIGHTS, XP_ATTR_VALNMR, pObj, &i, pbValnmr);
    if (*pbValnmr)
        *pfValnmr = pObj->unObjValue[i].unAttributeValue.fFloat;
}
