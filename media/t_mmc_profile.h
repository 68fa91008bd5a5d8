// The owner profile: four lines of owner text kept by the NVRAM task and
// the twelve values the unit names itself by, exchanged with the text file
// profile.txt in a card's root when a card is inserted.
//
// profile.txt (every line ends with CR LF, at most 512 bytes are read):
//   Profile:Ver.1.000
//   Ver.<version>;Dat.<date>;Rev.<revision>;Spd.<speed>
//   twelve lines <key>;0x<8 hex digits>, keys in MMC_PROFILE_KEYS order
//   four lines P<n>;<owner line n>
// A field longer than its width, a missing or empty line, or anything else
// out of place makes the whole file invalid; text after the fourth owner
// line is ignored.
#pragma once

#include "kernel/l_types.h"
#include "system/version.h"

#include <cstddef>

constexpr int MMC_PROFILE_VALUES = 12;
constexpr int MMC_OWNER_LINES = 4;
constexpr int MMC_OWNER_LINE_BYTES = 21; // 20 characters and a NUL
constexpr size_t MMC_PROFILE_MAX_BYTES = 512;
constexpr int MMC_PROFILE_VERSION_X1000 = 1000;
constexpr SEMA SEMA_MMC_MISC = 134;

// The keys of u32IdVals, in order.
extern const char* const MMC_PROFILE_KEYS[MMC_PROFILE_VALUES];

typedef struct tag_MMC_PROFILE_DATA {
    int numVerNumX1000;
    VERSION_INFO sVersionInfo;
    U32 u32IdVals[MMC_PROFILE_VALUES];
    char PersonalizationData[MMC_OWNER_LINES][MMC_OWNER_LINE_BYTES];
} MMC_PROFILE_DATA;

typedef enum tag_SERIAL_NUMBER_COMPARE {
    SERIAL_NUMBER_MATCH = 1,
    SERIAL_NUMBER_1 = 2,
    SERIAL_NUMBER_0 = 3,
    SERIAL_NUMBER_MISMATCH = 4
} SERIAL_NUMBER_COMPARE;

// The text of a profile; its length, or 0 when it does not fit nBytes.
size_t T_MMC_nFormatProfile(const MMC_PROFILE_DATA* pProfile, char* pcText, size_t nBytes);
// Reads a profile from the first nBytes of pcText (at most 512 are looked
// at); FALSE, with *pProfile emptied, when the text is no valid profile.
BOOLEAN T_MMC_bParseProfile(const char* pcText, size_t nBytes, MMC_PROFILE_DATA* pProfile);

// The NVRAM block of the owner lines: the lines joined by 0x03, the fourth
// only when it is not empty, NUL-terminated; and its reading.
void T_MMC_vJoinPersonalization(const char cPData[MMC_OWNER_LINES][MMC_OWNER_LINE_BYTES], U8* pu8Block,
                                size_t nBytes);
void T_MMC_vSplitPersonalization(const U8* pu8Block, size_t nBytes,
                                 char cPData[MMC_OWNER_LINES][MMC_OWNER_LINE_BYTES]);

// The working copy, filled from the unit: version record, the twelve
// values (all bits set for a key that cannot be read; WVER, RVER and TVER
// are 3) and the owner lines read from the NVRAM task ("TNVR").
BOOLEAN T_MMC_bFillProfileStruct(void);
const MMC_PROFILE_DATA* T_MMC_psProfileData(void);
// Writes the working copy to /mnt/mmc<n>/profile.txt; TRUE when written.
BOOLEAN T_MMC_bWriteProfileFile(int numDeviceID);
// The card's profile.txt; FALSE when it is missing, unreadable or invalid.
BOOLEAN T_MMC_bReadProfileFile(int numDeviceID, MMC_PROFILE_DATA* pProfile);
SERIAL_NUMBER_COMPARE T_MMC_eMatchSerialNumbers(const MMC_PROFILE_DATA* pCard, const MMC_PROFILE_DATA* pUnit);
// TRUE when the two profiles differ in anything the file carries.
BOOLEAN T_MMC_bCompareProfileData(const MMC_PROFILE_DATA* pCard, const MMC_PROFILE_DATA* pUnit);
BOOLEAN T_MMC_bComparePersonalizationData(char cPData[MMC_OWNER_LINES][MMC_OWNER_LINE_BYTES]);
void T_MMC_vCopyPersonalizationData(char cPData[MMC_OWNER_LINES][MMC_OWNER_LINE_BYTES]);
// Stores the four lines in the NVRAM task's personal data.
void T_MMC_vUpdatePersonalizationData(char cPData[MMC_OWNER_LINES][MMC_OWNER_LINE_BYTES]);
// The exchange of the card task's insertion handling for the slot.
void T_MMC_vProfileExchange(int numDeviceID);
