// Chart texts: names and notes are 16-bit text resource ids, and the texts
// are stored per language.
//
// The language directory is record type 5 (found from address 0): entries
// of 7 bytes to the record's end, the two code letters, a Unicode flag (1:
// 16-bit characters) and the U32 address of the language's first text
// record. A language's texts are a chain of records from that address to
// one of type 0; records of type 48 hold the lowest and highest id (U16
// each), then entries in increasing id order: id U16, length in bytes U16,
// the text (8-bit characters, or 16-bit ones low byte first), no
// terminator. Other records in the chain are passed over.
#pragma once

#include "chart_sdk/engine/ch2types.h"

constexpr int CH2_RECORD_LANGUAGE_DIRECTORY = 5;
constexpr int CH2_RECORD_TEXT_RESOURCE = 48;
constexpr int CH2_MAX_LANGUAGES = 10;
constexpr int CH2_TEXT_INDEX_ENTRIES = 5000;
constexpr unsigned CH2_LOWEST_TEXT_ID = 9;

typedef struct tag_LANGUAGEDIRECTORYITEM2 {
    UCHAR cLanguage[2];
    UCHAR ucUnicodeIndicator;
    UINT32 ulAddressOfTheResourceTable;
} LANGUAGEDIRECTORYITEM2;

typedef struct tag_LANGUAGEDIRECTORY2 {
    SINT iNumOfLanguages;
    LANGUAGEDIRECTORYITEM2 sLanglist[CH2_MAX_LANGUAGES];
} LANGUAGEDIRECTORY2;

// The index of the selected language's text records.
typedef struct tag_RESOURCETABLE2 {
    SINT iNumOfEntries;
    UINT32 ulAddressOfFirstRecordOutsideTable; // where the records beyond the index go on
    UINT32 ulStartAddress[CH2_TEXT_INDEX_ENTRIES]; // first entry of each record
    UINT16 usMinId[CH2_TEXT_INDEX_ENTRIES];
    UINT16 usMaxId[CH2_TEXT_INDEX_ENTRIES];
    UINT32 ulEndAddress[CH2_TEXT_INDEX_ENTRIES];   // each record's end: no entry is read past it
} RESOURCETABLE2;

typedef struct tag_RESOURCECONTEXT2 {
    SINT iChartDeviceId; // set by the caller
    UINT16 usCurrentlySelectedLanguage;
    LANGUAGEDIRECTORY2 sLanguageDirectory;
    RESOURCETABLE2 sTextResourceTable;
} RESOURCECONTEXT2;

// *piCount := the languages read (at most the first 10 of the directory).
// CH2_NO_CHART, CH2_ERR_NO_LANGUAGE_DIRECTORY.
ERRORCODE ch2_LoadLanguageDirectory(SINT iChartId, RESOURCECONTEXT2* psRc, SINT* piCount);
// The index of the selected language: CH2_ERR_LANGUAGE_INDEX for a
// selection beyond the directory, CH2_TEXT_INDEX_FULL past 5000 records
// (the rest is then scanned from the first record outside the index).
ERRORCODE ch2_LoadTextResourceTable(RESOURCECONTEXT2* psRc);
ERRORCODE ch2_GetLanguage(UCHAR* pcCode, const RESOURCECONTEXT2* psRc);
// The first language with both letters; CH2_NO_LANGUAGE keeps the selection.
ERRORCODE ch2_SetLanguage(const UCHAR* pcCode, RESOURCECONTEXT2* psRc);
// *pusLength is the room in pText in bytes on entry, and the bytes the text
// was cut to on success (a Unicode text copies whole characters of that).
// No terminator is added. CH2_TEXT_ID_TOO_LOW for ids 8 and below,
// CH2_NO_TEXT when neither the language nor the first language has it.
ERRORCODE ch2_GetResourceText(unsigned uId, const RESOURCECONTEXT2* psRc, void* pText, UINT16* pusLength);
