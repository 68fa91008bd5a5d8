// The service catalogue (items under groups, each with a text per language
// and an icon per graphic mode) and the service tree of one site: the items
// it offers under their ancestor groups, built in the caller's node array.
//
// Tree rules: node 0 is the root; nodes are taken from the array in order
// and never given back. An item's path is linked in front of its parent's
// children, so children lists hold the latest added first. A path that
// would fill the array is left unlinked and its nodes are taken again by
// the next path, so a cut tree holds only whole paths.
#include "chart_sdk/engine/chread.h"
#include "chart_sdk/port_services/bp_priv.h"
#include "chart_sdk/port_services/bp_serv.h"

namespace {

const INFOTABLE& tableOfType(const BPTABLE* t, SINT iType) { return iType == BP_ITEM ? t->ItemTab : t->GroupTab; }

// Record of an item or group code already checked against its table.
UINT32 serviceRecord(const INFOTABLE& tab, SINT iCode)
{
    return tab.BeginOfTabAddr + 12 + static_cast<UINT32>(iCode - 1) * static_cast<UINT32>(tab.recordsize);
}

bool codeInTable(const INFOTABLE& tab, SINT iCode) { return iCode >= 1 && iCode <= tab.nrecords; }

// The field at +iField of an item or group record.
ERRORCODE serviceField(const BPTABLE* t, SINT iType, SINT iCode, UINT32 iField, SINT* pValue)
{
    *pValue = 0;
    const INFOTABLE& tab = tableOfType(t, iType);
    if (!codeInTable(tab, iCode))
        return BP_BAD_SERVICE_CODE;
    *pValue = BP_u16(t, serviceRecord(tab, iCode) + iField);
    return BP_OK;
}

// Parent group of a group or item; 0 (top level) for a code outside its
// table, so that a damaged parent ends a path instead of reading elsewhere.
SINT parentOf(const BPTABLE* t, SINT iType, SINT iCode)
{
    SINT parent = 0;
    return serviceField(t, iType, iCode, 4, &parent) == BP_OK ? parent : 0;
}

void append(SINT* plist, SINT iType, SINT iCode)
{
    plist[1 + 2 * plist[0]] = iType;
    plist[2 + 2 * plist[0]] = iCode;
    ++plist[0];
}

// Appends (type, record) for the records of a table whose parent is
// iParent, while the list holds fewer than iMax pairs.
ERRORCODE scan(const BPTABLE* t, SINT iType, SINT iParent, SINT* plist, SINT iMax)
{
    const INFOTABLE& tab = tableOfType(t, iType);
    for (SINT r = 1; r <= tab.nrecords && plist[0] < iMax; ++r)
        if (BP_u16(t, serviceRecord(tab, r) + 4) == iParent)
            append(plist, iType, r);
    return plist[0] >= iMax ? BP_LIST_CUT : BP_OK;
}

// Copies a text of the token section with its 0, at most iSize bytes, the
// last always 0.
void copyText(const BPTABLE* t, UINT32 ulAddr, char* pcText, SINT iSize)
{
    if (iSize <= 0)
        return;
    CHART_CONTEXT c = {t->ChartId, ulAddr};
    for (SINT i = 0; i < iSize; ++i) {
        pcText[i] = static_cast<char>(ch_ReadByte(&c));
        if (pcText[i] == 0)
            break;
    }
    pcText[iSize - 1] = 0;
}

void tokenText(const BPTABLE* t, SINT iToken, char* pcText, SINT iSize)
{
    const INFOTABLE& tok = t->TokenTab;
    const UINT32 rec = tok.BeginOfTabAddr + 12 + static_cast<UINT32>(iToken - 1) * static_cast<UINT32>(tok.recordsize);
    copyText(t, tok.BeginOfTabAddr + BP_u16(t, rec), pcText, iSize);
}

// Copies icon record iIcon (1-based) of the selected graphic mode.
void iconRecord(const BPTABLE* t, SINT iIcon, BP_ICON* pIcon)
{
    const INFOTABLE& icons = t->IconDataTab;
    const UINT32 rec = icons.BeginOfTabAddr + 12 + static_cast<UINT32>(iIcon - 1) * static_cast<UINT32>(icons.recordsize);
    pIcon->IconId = BP_u16(t, rec);
    // A record too short for the icon's id carries no data.
    pIcon->Size = icons.recordsize > 2 ? icons.recordsize - 2 : 0;
    if (pIcon->Size <= 0 || pIcon->pData == nullptr)
        return;
    const SLONG n = pIcon->Size < pIcon->Room ? pIcon->Size : pIcon->Room;
    CHART_CONTEXT c = {t->ChartId, rec + 2};
    for (SLONG i = 0; i < n; ++i)
        pIcon->pData[i] = static_cast<UCHAR>(ch_ReadByte(&c));
}

ERRORCODE listNodes(const PORTSERV* pFirst, SINT* plist, SINT iMax)
{
    const PORTSERV* n = pFirst;
    for (; n != nullptr && plist[0] < iMax; n = n->Brothers)
        append(plist, n->ServType, n->ServCode);
    return n != nullptr ? BP_LIST_CUT : BP_OK;
}

} // namespace

ERRORCODE bp_GetTokenCode(const BPTABLE* t, SINT iType, SINT iCode, SINT* piToken)
{
    return serviceField(t, iType, iCode, 2, piToken);
}

ERRORCODE bp_GetIconCode(const BPTABLE* t, SINT iType, SINT iCode, SINT* piIcon)
{
    return serviceField(t, iType, iCode, 0, piIcon);
}

ERRORCODE bp_GetPrincipalGroups(const BPTABLE* t, SINT* plist, SINT iMax) { return scan(t, BP_GROUP, 0, plist, iMax); }

ERRORCODE bp_GetPrincipalItems(const BPTABLE* t, SINT* plist, SINT iMax) { return scan(t, BP_ITEM, 0, plist, iMax); }

ERRORCODE bp_GetGroupsDown(const BPTABLE* t, SINT iGroup, SINT* plist, SINT iMax)
{
    return scan(t, BP_GROUP, iGroup, plist, iMax);
}

ERRORCODE bp_GetItemsDown(const BPTABLE* t, SINT iGroup, SINT* plist, SINT iMax)
{
    return scan(t, BP_ITEM, iGroup, plist, iMax);
}

ERRORCODE bp_GetAllPrincipalServices(const BPTABLE* t, SINT* plist, SINT iMax)
{
    BP_ClearList(plist);
    if (t->ItemTab.BeginOfTabAddr == 0 || t->GroupTab.BeginOfTabAddr == 0)
        return BP_NO_SECTION;
    ERRORCODE e = bp_ChartPresence(t, t->ChartId);
    if (e != BP_OK)
        return e;
    e = bp_GetPrincipalGroups(t, plist, iMax);
    if (e == BP_OK)
        e = bp_GetPrincipalItems(t, plist, iMax);
    return BP_WithPresence(t, plist[0] == 0 ? BP_NO_SUBSERVICES : e);
}

ERRORCODE bp_GetAllSubServices(const BPTABLE* t, SINT iType, SINT iCode, SINT* plist, SINT iMax)
{
    BP_ClearList(plist);
    if (iType == BP_ITEM)
        return BP_ITEM_HAS_NO_SUB;
    if (t->ItemTab.BeginOfTabAddr == 0 || t->GroupTab.BeginOfTabAddr == 0)
        return BP_NO_SECTION;
    ERRORCODE e = bp_ChartPresence(t, t->ChartId);
    if (e != BP_OK)
        return e;
    e = bp_GetGroupsDown(t, iCode, plist, iMax);
    if (e == BP_OK)
        e = bp_GetItemsDown(t, iCode, plist, iMax);
    return plist[0] == 0 ? BP_EMPTY_GROUP : e;
}

PORTSERV* bp_VisitTree(PORTSERV* pNode, SINT iType, SINT iCode)
{
    for (PORTSERV* n = pNode; n != nullptr; n = n->Brothers) {
        if (n->ServType == iType && n->ServCode == iCode)
            return n;
        if (PORTSERV* found = bp_VisitTree(n->Children, iType, iCode))
            return found;
    }
    return nullptr;
}

BOOL bp_CreateItemPath(const BPTABLE* t, PORTSERV* pRoot, SINT* piNextFree, SINT iItem, SINT* piUsed, SINT iCapacity)
{
    SINT next = *piNextFree;
    SINT used = *piUsed;
    if (used >= iCapacity)
        return FALSE;
    PORTSERV* top = &pRoot[next++];
    *top = {iItem, BP_ITEM, nullptr, nullptr};
    ++used;
    SINT h = parentOf(t, BP_ITEM, iItem);
    PORTSERV* parent = nullptr;
    while (h != 0 && used < iCapacity) {
        parent = bp_VisitTree(pRoot->Children, BP_GROUP, h);
        if (parent != nullptr)
            break;
        PORTSERV* group = &pRoot[next++];
        *group = {h, BP_GROUP, top, nullptr};
        ++used;
        top = group;
        h = parentOf(t, BP_GROUP, h);
    }
    // A path that fills the array stays unlinked, even when complete.
    if (used >= iCapacity)
        return FALSE;
    if (parent == nullptr)
        parent = pRoot;
    top->Brothers = parent->Children;
    parent->Children = top;
    *piNextFree = next;
    *piUsed = used;
    return TRUE;
}

ERRORCODE bp_GetPortBPServices(const BPTABLE* t, SINT iPort, PORTSERV* pNodes, SINT iCapacity)
{
    if (t->SiteDataTab.BeginOfTabAddr == 0 || t->ItemTab.BeginOfTabAddr == 0 || t->GroupTab.BeginOfTabAddr == 0)
        return BP_NO_SECTION;
    if (iCapacity < 1)
        return BP_LIST_CUT;
    pNodes[0] = {0, 0, nullptr, nullptr};
    if (!BP_bCodeInRange(t, iPort))
        return BP_OUT_OF_TABLE;
    ERRORCODE e = bp_ChartPresence(t, t->ChartId);
    if (e != BP_OK)
        return e;
    const ERRORCODE kind = BP_SiteKindResult(t, iPort);
    if (BP_bHard(kind))
        return kind;
    UINT32 first = 0, end = 0;
    e = BP_ItemList(t, iPort, &first, &end);
    if (first == end)
        return BP_NO_SERVICE;
    if (e != BP_OK)
        return e;
    SINT used = 1, next = 1, failed = 0;
    for (UINT32 entry = first; entry < end && used < iCapacity; entry += 6) {
        const SINT item = BP_u16(t, entry);
        // An item the catalogue lacks has no place in the tree.
        if (!codeInTable(t->ItemTab, item))
            continue;
        if (!bp_CreateItemPath(t, pNodes, &next, item, &used, iCapacity))
            ++failed;
    }
    e = bp_ChartPresence(t, t->ChartId);
    if (e != BP_OK)
        return e;
    return failed > 0 ? BP_LIST_CUT : kind;
}

ERRORCODE bp_GetPortPrincipalServices(const PORTSERV* pRoot, SINT* plist, SINT iMax)
{
    if (pRoot->Children == nullptr)
        return BP_NO_SUBSERVICES;
    BP_ClearList(plist);
    return listNodes(pRoot->Children, plist, iMax);
}

ERRORCODE bp_GetPortSubServices(PORTSERV* pRoot, SINT iType, SINT iCode, SINT* plist, SINT iMax)
{
    if (pRoot->Children == nullptr)
        return BP_NO_SUBSERVICES;
    BP_ClearList(plist);
    const PORTSERV* n = bp_VisitTree(pRoot->Children, iType, iCode);
    if (n == nullptr || n->Children == nullptr)
        return BP_NO_SUBSERVICES;
    if (iMax <= 0)
        return BP_LIST_CUT;
    return listNodes(n->Children, plist, iMax);
}

ERRORCODE bp_GetToken(const BPTABLE* t, SINT iType, SINT iCode, char* pcText, SINT iSize)
{
    if (iSize > 0)
        pcText[0] = 0;
    if (t->ItemTab.BeginOfTabAddr == 0 || t->GroupTab.BeginOfTabAddr == 0 || t->TokenTab.BeginOfTabAddr == 0)
        return BP_NO_SECTION;
    ERRORCODE e = bp_ChartPresence(t, t->ChartId);
    if (e != BP_OK)
        return e;
    SINT token = 0;
    e = bp_GetTokenCode(t, iType, iCode, &token);
    if (e != BP_OK)
        return e;
    tokenText(t, token, pcText, iSize);
    return BP_WithPresence(t, BP_OK);
}

ERRORCODE bp_GetTokenStringById(const BPTABLE* t, SINT iToken, char* pcText, SINT iSize)
{
    if (iSize > 0)
        pcText[0] = 0;
    if (t->TokenTab.BeginOfTabAddr == 0)
        return BP_NO_SECTION;
    tokenText(t, iToken, pcText, iSize);
    return BP_OK;
}

ERRORCODE bp_GetIcon(const BPTABLE* t, SINT iType, SINT iCode, BP_ICON* pIcon)
{
    pIcon->IconId = 0;
    pIcon->Size = 0;
    if (t->ItemTab.BeginOfTabAddr == 0 || t->GroupTab.BeginOfTabAddr == 0 || t->IconDataTab.BeginOfTabAddr == 0)
        return BP_NO_SECTION;
    ERRORCODE e = bp_ChartPresence(t, t->ChartId);
    if (e != BP_OK)
        return e;
    SINT icon = 0;
    e = bp_GetIconCode(t, iType, iCode, &icon);
    if (e != BP_OK)
        return e;
    iconRecord(t, icon, pIcon);
    return BP_WithPresence(t, BP_OK);
}

ERRORCODE bp_GetStandardIcon(const BPTABLE* t, SINT iIconId, BP_ICON* pIcon)
{
    pIcon->IconId = 0;
    pIcon->Size = 0;
    const INFOTABLE& icons = t->IconDataTab;
    if (icons.BeginOfTabAddr == 0)
        return BP_NO_SECTION;
    ERRORCODE e = bp_ChartPresence(t, t->ChartId);
    if (e != BP_OK)
        return e;
    for (SINT r = 1; r <= icons.nrecords; ++r) {
        const UINT32 rec = icons.BeginOfTabAddr + 12 + static_cast<UINT32>(r - 1) * static_cast<UINT32>(icons.recordsize);
        if (BP_u16(t, rec) == iIconId) {
            iconRecord(t, r, pIcon);
            return BP_WithPresence(t, BP_OK);
        }
    }
    return BP_WithPresence(t, BP_NO_ICON);
}
