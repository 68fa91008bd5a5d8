// Chart texts (see the header).
//
// Every walk over a card's text records moves forward only (a record that
// does not, ends the chain, as in the layer chains) and reads no entry
// beyond its record, so no card file can hold a lookup or make it read
// another record's bytes as text.
#include "chart_sdk/engine/ch2rstxt.h"

#include "chart_sdk/engine/ch2read.h"
#include "chart_sdk/engine/ch2utils.h"

#include <cstring>

namespace {

// A text found: where its characters lie and how many bytes it has.
struct Found {
    // Chart address of the first character, past the entry's id and length words.
    UINT32 address;
    // Already cut to the end of the record, so a copy cannot run into the next one.
    UINT32 bytes;
};

// The entries of one record's data from `from` to `end`: the text of id.
bool RSTXT_bInRecord(SINT chartId, UINT32 from, UINT32 end, unsigned id, Found* out)
{
    // Each entry is an id word, a length word and that many bytes of text, in ascending order of
    // id. `from` must point at an entry, past the record's own id range.
    CHARTCONTEXT2 c = {chartId, from, CH2_READ_DIRECTORY};
    // The first test guards the second: with the address beyond end, the unsigned difference would
    // wrap to a huge number.
    while (c.Address < end && end - c.Address >= 4) {
        const unsigned entry = (unsigned)ch2_ReadWord(&c);
        const UINT32 length = (UINT32)ch2_ReadWord(&c);
        // Ids ascend, so a larger one means the wanted text is not in this record.
        if (entry > id)
            return false;
        const UINT32 room = end - c.Address;
        if (entry == id) {
            *out = {c.Address, length < room ? length : room};
            return true;
        }
        // A text that reaches or passes the end leaves no entry behind it. Stopping here also
        // keeps the addition below from passing end or wrapping.
        if (length >= room)
            return false;
        c.Address += length;
    }
    return false;
}

// Walks a language's chain from `address`, calling fn(cursor) for each
// valid text record; fn returns true to stop.
template <class F>
void RSTXT_vWalk(SINT chartId, UINT32 address, F&& fn)
{
    RECORDCONTEXT2 cur;
    SetRecordContext(&cur, chartId, address);
    for (;;) {
        // Reading the record's head moves the cursor, so its start is kept for the progress check
        // and for fn.
        const UINT32 head = cur.sChartContext.Address;
        const SINT type = GetRecordTypeAndLength(&cur);
        if (type == CH2_RECORD_LINK)
            return;
        if (type == CH2_RECORD_TEXT_RESOURCE && IsRecordValid(&cur) && fn(cur, head))
            return;
        if (cur.ulNextRecordAddress <= head)
            return;
        // Set from the record and not from where fn stopped reading, so fn may leave the cursor
        // anywhere.
        cur.sChartContext.Address = cur.ulNextRecordAddress;
    }
}

bool RSTXT_bScan(SINT chartId, UINT32 address, unsigned id, Found* out)
{
    bool found = false;
    RSTXT_vWalk(chartId, address, [&](RECORDCONTEXT2& cur, UINT32) {
        // Too short to hold its own id range; false moves the walk on to the next record.
        if (cur.ulRecordLength < 4)
            return false;
        const unsigned low = (unsigned)ch2_ReadWord(&cur.sChartContext);
        const unsigned high = (unsigned)ch2_ReadWord(&cur.sChartContext);
        if (id < low || id > high)
            return false;
        // The record whose range holds the id decides.
        found = RSTXT_bInRecord(chartId, cur.sChartContext.Address, cur.ulNextRecordAddress, id, out);
        return true;
    });
    return found;
}

// The caller must have checked that usCurrentlySelectedLanguage is below CH2_MAX_LANGUAGES, as it
// indexes the list unchecked here. The binary search relies on the indexed records having
// ascending, separate id ranges.
bool RSTXT_bIndexed(const RESOURCECONTEXT2* rc, unsigned id, Found* out)
{
    const RESOURCETABLE2* t = &rc->sTextResourceTable;
    SINT n = t->iNumOfEntries;
    if (n > CH2_TEXT_INDEX_ENTRIES)
        n = CH2_TEXT_INDEX_ENTRIES;
    const LANGUAGEDIRECTORYITEM2* lang = &rc->sLanguageDirectory.sLanglist[rc->usCurrentlySelectedLanguage];
    // Without an index the whole chain of the selected language is scanned.
    if (n <= 0)
        return RSTXT_bScan(rc->iChartDeviceId, lang->ulAddressOfTheResourceTable, id, out);
    // Ids above the last indexed range can lie only in records that did not fit, so the scan
    // starts behind the index.
    if (id > t->usMaxId[n - 1])
        return RSTXT_bScan(rc->iChartDeviceId, t->ulAddressOfFirstRecordOutsideTable, id, out);
    SINT lo = 0;
    SINT hi = n - 1;
    while (lo <= hi) {
        // Both branches leave mid out, so the span shrinks on each pass. With ranges 300-399,
        // 400-499 and 600-699, id 550 tries 1, then 2, then ends with lo above hi and is not
        // found.
        const SINT mid = (lo + hi + 1) / 2;
        if (id < t->usMinId[mid])
            hi = mid - 1;
        else if (id > t->usMaxId[mid])
            lo = mid + 1;
        else
            return RSTXT_bInRecord(rc->iChartDeviceId, t->ulStartAddress[mid], t->ulEndAddress[mid], id, out);
    }
    return false;
}

void RSTXT_vCopy(SINT chartId, const Found& f, bool unicode, void* text, UINT16* length)
{
    // *length comes in as the buffer size in bytes and limits the copy; a longer text is cut
    // without a report, and no terminator is added.
    const UINT32 n = f.bytes < *length ? f.bytes : *length;
    CHARTCONTEXT2 c = {chartId, f.address, CH2_READ_DIRECTORY};
    // Two-byte text is copied in whole characters: with 7 bytes of room, 6 are copied.
    ch2_ReadBlock(text, (SINT)(unicode ? n / 2 * 2 : n), &c);
    *length = (UINT16)n;
}

} // namespace

// Leaves iChartDeviceId and the selected language of psRc alone. The table and text functions read
// through both, so the caller has to set them.
ERRORCODE ch2_LoadLanguageDirectory(SINT iChartId, RESOURCECONTEXT2* psRc, SINT* piCount)
{
    *piCount = 0;
    ERRORCODE e = ch2_ChartPresence(iChartId);
    if (e != CH2_OK)
        return e;
    RECORDCONTEXT2 cur;
    SetRecordContext(&cur, iChartId, 0);
    if (FindRecord(&cur, CH2_RECORD_LANGUAGE_DIRECTORY) != CH2_RECORD_LANGUAGE_DIRECTORY)
        return CH2_ERR_NO_LANGUAGE_DIRECTORY;
    LANGUAGEDIRECTORY2* d = &psRc->sLanguageDirectory;
    CHARTCONTEXT2* c = &cur.sChartContext;
    SINT n = 0;
    // A directory of more than ten languages keeps the first ten.
    while (n < CH2_MAX_LANGUAGES && c->Address < cur.ulNextRecordAddress && cur.ulNextRecordAddress - c->Address >= 7) {
        // An item takes seven bytes: two of language code, the unicode indicator and a four-byte
        // address. A record of 24 bytes yields three items and its last 3 bytes are ignored.
        LANGUAGEDIRECTORYITEM2* l = &d->sLanglist[n++];
        l->cLanguage[0] = (UCHAR)ch2_ReadByte(c);
        l->cLanguage[1] = (UCHAR)ch2_ReadByte(c);
        l->ucUnicodeIndicator = (UCHAR)ch2_ReadByte(c);
        l->ulAddressOfTheResourceTable = ch2_ReadLong(c);
    }
    d->iNumOfLanguages = n;
    *piCount = n;
    // Asked again because the card may have gone while the items were read; this time CH2_NO_CHART
    // is the one result passed on.
    e = ch2_ChartPresence(iChartId);
    return e == CH2_NO_CHART ? e : CH2_OK;
}

ERRORCODE ch2_LoadTextResourceTable(RESOURCECONTEXT2* psRc)
{
    const LANGUAGEDIRECTORY2* d = &psRc->sLanguageDirectory;
    if (psRc->usCurrentlySelectedLanguage >= d->iNumOfLanguages ||
        psRc->usCurrentlySelectedLanguage >= CH2_MAX_LANGUAGES)
        return CH2_ERR_LANGUAGE_INDEX;
    RESOURCETABLE2* t = &psRc->sTextResourceTable;
    // Zeroed before the first read, as a read that fails does not return here: the table then
    // counts as empty and lookups scan the chain.
    t->iNumOfEntries = 0;
    const UINT32 start = d->sLanglist[psRc->usCurrentlySelectedLanguage].ulAddressOfTheResourceTable;
    t->ulAddressOfFirstRecordOutsideTable = start;
    ERRORCODE result = CH2_OK;
    SINT n = 0;
    RSTXT_vWalk(psRc->iChartDeviceId, start, [&](RECORDCONTEXT2& cur, UINT32 head) {
        // Reached only when a further text record follows a full index, so a chain that fits
        // exactly still gives CH2_OK. The scan later resumes at this record's head.
        if (n == CH2_TEXT_INDEX_ENTRIES) {
            result = CH2_TEXT_INDEX_FULL;
            t->ulAddressOfFirstRecordOutsideTable = head;
            return true;
        }
        if (cur.ulRecordLength < 4)
            return false;
        t->usMinId[n] = (UINT16)ch2_ReadWord(&cur.sChartContext);
        t->usMaxId[n] = (UINT16)ch2_ReadWord(&cur.sChartContext);
        // Taken after the two range words, so it points at the first entry, as RSTXT_bInRecord
        // expects.
        t->ulStartAddress[n] = cur.sChartContext.Address;
        t->ulEndAddress[n] = cur.ulNextRecordAddress;
        t->ulAddressOfFirstRecordOutsideTable = cur.ulNextRecordAddress;
        ++n;
        return false;
    });
    // Published once every slot below n is filled.
    t->iNumOfEntries = n;
    return result;
}

ERRORCODE ch2_GetLanguage(UCHAR* pcCode, const RESOURCECONTEXT2* psRc)
{
    // An index beyond the list falls back to the first language instead of reading past the array.
    const UINT16 i = psRc->usCurrentlySelectedLanguage < CH2_MAX_LANGUAGES ? psRc->usCurrentlySelectedLanguage : 0;
    pcCode[0] = psRc->sLanguageDirectory.sLanglist[i].cLanguage[0];
    pcCode[1] = psRc->sLanguageDirectory.sLanglist[i].cLanguage[1];
    return CH2_OK;
}

ERRORCODE ch2_SetLanguage(const UCHAR* pcCode, RESOURCECONTEXT2* psRc)
{
    const LANGUAGEDIRECTORY2* d = &psRc->sLanguageDirectory;
    for (SINT i = 0; i < d->iNumOfLanguages && i < CH2_MAX_LANGUAGES; ++i) {
        if (d->sLanglist[i].cLanguage[0] == pcCode[0] && d->sLanglist[i].cLanguage[1] == pcCode[1]) {
            // The text index still describes the previous language until ch2_LoadTextResourceTable
            // is called, and ch2_GetResourceText would search that one.
            psRc->usCurrentlySelectedLanguage = (UINT16)i;
            return CH2_OK;
        }
    }
    // The previous selection stays in force.
    return CH2_NO_LANGUAGE;
}

// Looks in the selected language first, then in the first language of the directory. With
// CH2_NO_TEXT the buffer and *pusLength stay as they were.
ERRORCODE ch2_GetResourceText(unsigned uId, const RESOURCECONTEXT2* psRc, void* pText, UINT16* pusLength)
{
    if (uId < CH2_LOWEST_TEXT_ID) {
        if (*pusLength > 0)
            ((char*)pText)[0] = 0;
        return CH2_TEXT_ID_TOO_LOW;
    }
    const LANGUAGEDIRECTORY2* d = &psRc->sLanguageDirectory;
    if (d->iNumOfLanguages <= 0 || psRc->usCurrentlySelectedLanguage >= CH2_MAX_LANGUAGES)
        return CH2_NO_TEXT;
    const UINT16 sel = psRc->usCurrentlySelectedLanguage;
    Found f;
    if (RSTXT_bIndexed(psRc, uId, &f)) {
        RSTXT_vCopy(psRc->iChartDeviceId, f, d->sLanglist[sel].ucUnicodeIndicator == 1, pText, pusLength);
        return CH2_OK;
    }
    // The first language has just been searched, so there is nothing to fall back to.
    if (sel == 0)
        return CH2_NO_TEXT;
    const LANGUAGEDIRECTORYITEM2* first = &d->sLanglist[0];
    // The index covers the selected language, so the first language's chain is scanned record by
    // record.
    if (!RSTXT_bScan(psRc->iChartDeviceId, first->ulAddressOfTheResourceTable, uId, &f))
        return CH2_NO_TEXT;
    // The fallback text follows the first language's unicode indicator, which may differ from the
    // selected one's.
    RSTXT_vCopy(psRc->iChartDeviceId, f, first->ucUnicodeIndicator == 1, pText, pusLength);
    return CH2_OK;
}
