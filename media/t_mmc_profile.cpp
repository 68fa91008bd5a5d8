// The owner profile (see the header).
#include "media/t_mmc_profile.h"

#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "media/t_mmc_volume.h"
#include "platform/u_file.h"
#include "store/h_database.h"
#include "store/h_nvram.h"
#include "store/t_nvram.h"

#include <cstdio>
#include <cstring>

// Keeps a card's profile.txt and the unit's owner data in step. T_MMC_vProfileExchange drives it:
// it reads and parses the card's file, fills the working copy s_sProfile from the database and the
// NVRAM task, and lets the serial numbers decide which side takes what. Formatting and parsing are
// each other's counterpart, so a change to the text layout has to be made in both. The working
// copy must be filled before it is compared with a card or written to one.
const char* const MMC_PROFILE_KEYS[MMC_PROFILE_VALUES] = {"SEDB", "SEDU", "SEIB", "SEIU", "SENB", "SENU",
                                                          "SETB", "SMDL", "SIMT", "WVER", "RVER", "TVER"};

namespace {

// Positions within MMC_PROFILE_KEYS; reordering that table means changing these and
// FIRST_FIXED_KEY with it.
constexpr int KEY_SEDU = 1;
constexpr int KEY_SEIU = 3;
constexpr int KEY_SENU = 5;
constexpr int FIRST_FIXED_KEY = 9; // WVER, RVER and TVER are always 3
constexpr U32 FIXED_KEY_VALUE = 3;
// Stands between the owner lines in the NVRAM block, which holds them as one run of bytes.
constexpr U8 LINE_SEPARATOR = 0x03;
constexpr PRIORITY NVRAM_MAIL_PRIORITY = 3;
constexpr const char* PROFILE_FILE = "profile.txt";

MMC_PROFILE_DATA s_sProfile;

FOURCHARID fcidOf(const char* pc)
{
    // Builds the key at run time with the first character in the lowest byte: "SEDU" gives
    // 0x55444553.
    return (U32)(U8)pc[0] | (U32)(U8)pc[1] << 8 | (U32)(U8)pc[2] << 16 | (U32)(U8)pc[3] << 24;
}

// ---- Parsing ----

// One line of the text, without its CR LF.
struct LINE {
    // Points into the text being parsed and has no NUL of its own, so each use must keep to the
    // length.
    const char* pc;
    size_t n;
};

// The next line from *pnAt; false at the end of the text. A last line
// without CR LF ends with the text.
bool bNextLine(const char* pcText, size_t nBytes, size_t* pnAt, LINE* pLine)
{
    if (*pnAt >= nBytes)
        return false;
    const char* pcStart = pcText + *pnAt;
    const size_t nLeft = nBytes - *pnAt;
    size_t n = 0;
    // Only CR and LF together end a line; a lone CR belongs to its text. From "AB", CR LF, "C" the
    // first call takes two characters and moves on by four. A final CR LF does not produce an
    // extra empty line.
    while (n < nLeft && !(pcStart[n] == '\r' && n + 1 < nLeft && pcStart[n + 1] == '\n'))
        ++n;
    *pLine = LINE{pcStart, n};
    *pnAt += n + (n < nLeft ? 2 : 0);
    return true;
}

const char* pcFind(const LINE& l, char c, size_t nFrom = 0)
{
    for (size_t i = nFrom; i < l.n; ++i)
        if (l.pc[i] == c)
            return l.pc + i;
    return nullptr;
}

// Copies [pcFrom, pcTo) into a field of nWidth bytes (with its NUL); false
// when it does not fit or holds a NUL.
bool bField(const char* pcFrom, const char* pcTo, char* pcField, size_t nWidth)
{
    const size_t n = (size_t)(pcTo - pcFrom);
    // Text that is too long is refused, not cut, so a parsed field holds exactly what the file
    // said.
    if (n >= nWidth || memchr(pcFrom, '\0', n) != nullptr)
        return false;
    // The whole field is written: a line read twice (an owner line number
    // may repeat) leaves nothing of its earlier, longer text behind.
    memset(pcField, 0, nWidth);
    memcpy(pcField, pcFrom, n);
    return true;
}

// "Profile:Ver.1.000": the number after the first "." times 1000.
bool bHeader(const LINE& l, int* pnVersion)
{
    const char* pcDot = pcFind(l, '.');
    if (pcDot == nullptr)
        return false;
    const char* p = pcDot + 1;
    const char* pcEnd = l.pc + l.n;
    long lWhole = 0;
    int nDigits = 0;
    // Six digits at most keep the result within an int, since 999999.999 gives 999999999. A
    // seventh digit is left over and fails the end check.
    for (; p < pcEnd && *p >= '0' && *p <= '9' && nDigits < 6; ++p, ++nDigits)
        lWhole = lWhole * 10 + (*p - '0');
    if (nDigits == 0)
        return false;
    long lFraction = 0;
    int nFraction = 0;
    if (p < pcEnd && *p == '.')
        for (++p; p < pcEnd && *p >= '0' && *p <= '9'; ++p)
            if (nFraction < 3) {
                lFraction = lFraction * 10 + (*p - '0');
                ++nFraction;
            }
    if (p != pcEnd)
        return false;
    // Missing decimals count as zeros and those after the third are ignored: 1.5 gives 1500,
    // 1.0004 gives 1000.
    for (; nFraction < 3; ++nFraction)
        lFraction *= 10;
    *pnVersion = (int)(lWhole * 1000 + lFraction);
    return true;
}

// "Ver.<v>;Dat.<d>;Rev.<r>;Spd.<s>".
bool bVersionLine(const LINE& l, VERSION_INFO* pInfo)
{
    struct PART {
        const char* pcTag;
        char* pcField;
        size_t nWidth;
    };
    const PART parts[] = {{"Ver.", pInfo->version, sizeof pInfo->version},
                          {"Dat.", pInfo->date, sizeof pInfo->date},
                          {"Rev.", pInfo->rev, sizeof pInfo->rev},
                          {"Spd.", pInfo->speed, sizeof pInfo->speed}};
    const char* p = l.pc;
    const char* pcEnd = l.pc + l.n;
    for (size_t i = 0; i < 4; ++i) {
        if ((size_t)(pcEnd - p) < 4 || memcmp(p, parts[i].pcTag, 4) != 0)
            return false;
        p += 4;
        const char* pcStop = pcEnd;
        // The first three parts end at a semicolon, while the last runs to the end of the line.
        if (i < 3) {
            pcStop = static_cast<const char*>(memchr(p, ';', (size_t)(pcEnd - p)));
            if (pcStop == nullptr)
                return false;
        }
        if (!bField(p, pcStop, parts[i].pcField, parts[i].nWidth))
            return false;
        p = pcStop + (i < 3 ? 1 : 0);
    }
    return true;
}

int nHexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "<key>;0x<hex>": 1 for a key line read, 0 for a line of no key, -1 for a
// bad line.
int nIdLine(const LINE& l, MMC_PROFILE_DATA* p)
{
    const char* pcSemi = pcFind(l, ';');
    // The length check also covers the four-character comparison below, which would otherwise read
    // past a short line.
    if (pcSemi == nullptr || l.n < 4)
        return -1;
    int nKey = -1;
    for (int k = 0; k < MMC_PROFILE_VALUES && nKey < 0; ++k)
        if (memcmp(l.pc, MMC_PROFILE_KEYS[k], 4) == 0)
            nKey = k;
    // A line with a key not listed here is passed over without being counted, so a file with
    // additional keys still parses.
    if (nKey < 0)
        return 0;
    const char* v = pcSemi + 1;
    const char* pcEnd = l.pc + l.n;
    // Allows one to eight digits after the 0x, so the shifting below cannot push bits out of the
    // 32-bit value.
    if (pcEnd - v < 3 || v[0] != '0' || (v[1] != 'x' && v[1] != 'X') || pcEnd - v > 10)
        return -1;
    U32 u32 = 0;
    for (const char* c = v + 2; c < pcEnd; ++c) {
        const int d = nHexDigit(*c);
        if (d < 0)
            return -1;
        u32 = (u32 << 4) | (U32)d;
    }
    p->u32IdVals[nKey] = u32;
    return 1;
}

// "P<n>;<text>".
bool bOwnerLine(const LINE& l, MMC_PROFILE_DATA* p)
{
    const char* pcSemi = pcFind(l, ';');
    // The digit selects the row, so it is limited to 1 to 4 before it is used as an index. A bare
    // "P1;" is valid and gives an empty line.
    if (pcSemi == nullptr || l.n < 3 || l.pc[0] != 'P' || pcSemi != l.pc + 2 || l.pc[1] < '1' || l.pc[1] > '4')
        return false;
    return bField(pcSemi + 1, l.pc + l.n, p->PersonalizationData[l.pc[1] - '1'], MMC_OWNER_LINE_BYTES);
}

// ---- The unit and the NVRAM task ----

MBOX mboxNvram(bool* pbFound)
{
    U32 u32Mbox = 0;
    *pbFound = H_DATABASE_bFetchU32(FCID("TNVR"), &u32Mbox, nullptr, nullptr) && u32Mbox != 0;
    return (MBOX)u32Mbox;
}

// Sends the block to the NVRAM task and waits for its answer.
bool bNvramExchange(CMD_ID eCmd, PERSONALIZATION_DATA_BLOCK* pBlock)
{
    bool bFound = false;
    const MBOX mbox = mboxNvram(&bFound);
    if (!bFound)
        return false;
    auto* pMail = static_cast<MSG_PERSONALIZED*>(H_MEMORY_pvMalloc(sizeof(MSG_PERSONALIZED)));
    if (pMail == nullptr)
        return false;
    memset(static_cast<void*>(pMail), 0, sizeof *pMail);
    pMail->Header.Cmd = eCmd;
    pMail->pPersonData = pBlock;
    bool bOk = false;
    // The mail carries only a pointer to the caller's block, often on the stack, so the call has
    // to wait here until the task has finished with it. The mail is freed on this side whether or
    // not the exchange worked.
    if (L_MBOX_SendWait(mbox, &pMail->Header.msghdr, NVRAM_MAIL_PRIORITY, SEMA_MMC_MISC) == 0)
        bOk = pMail->bSuccess != FALSE;
    H_MEMORY_vFree(pMail);
    return bOk;
}

void vCopyLines(const char cFrom[MMC_OWNER_LINES][MMC_OWNER_LINE_BYTES],
                char cTo[MMC_OWNER_LINES][MMC_OWNER_LINE_BYTES])
{
    for (int i = 0; i < MMC_OWNER_LINES; ++i) {
        // The length is capped so that a source without a NUL is neither read past its end nor
        // copied without room for one.
        const size_t n = strnlen(cFrom[i], MMC_OWNER_LINE_BYTES - 1);
        memcpy(cTo[i], cFrom[i], n);
        cTo[i][n] = '\0';
    }
}

// The caller frees the returned path; it is null when either step fails.
char* pcProfilePath(int numDeviceID)
{
    char* pcRoot = U_FILE_psCreateDeviceName("mmc", numDeviceID);
    char* pcPath = pcRoot != nullptr ? U_FILE_psComposeFileName(pcRoot, PROFILE_FILE) : nullptr;
    H_MEMORY_vFree(pcRoot);
    return pcPath;
}

// The owner lines the card hands over go to the NVRAM task and the working
// copy, when they differ.
void vTakeOwnerLines(MMC_PROFILE_DATA* pCard)
{
    // Comparing first avoids an NVRAM write at each insertion of a card with the same owner lines.
    if (T_MMC_bComparePersonalizationData(pCard->PersonalizationData))
        return;
    T_MMC_vUpdatePersonalizationData(pCard->PersonalizationData);
    // With the working copy updated as well, a later card write carries the card's own lines and a
    // later comparison sees no difference in them.
    T_MMC_vCopyPersonalizationData(pCard->PersonalizationData);
}

} // namespace

size_t T_MMC_nFormatProfile(const MMC_PROFILE_DATA* p, char* pcText, size_t nBytes)
{
    if (p == nullptr || pcText == nullptr || nBytes == 0)
        return 0;
    size_t n = 0;
    auto add = [&](const char* pcFormat, auto... args) {
        if (n >= nBytes)
            return;
        const int w = snprintf(pcText + n, nBytes - n, pcFormat, args...);
        // The full length is added even when the text was cut, so n reaches nBytes, the later
        // parts are skipped and the function returns 0 instead of a partial profile.
        n = w < 0 ? nBytes : n + (size_t)w;
    };
    const int nVersion = p->numVerNumX1000;
    add("Profile:Ver.%1d.%03d\r\n", nVersion / 1000, nVersion % 1000);
    const VERSION_INFO& v = p->sVersionInfo;
    // The precision limits each field to its width less one, so a field without a NUL is not read
    // beyond its end.
    add("Ver.%.*s;Dat.%.*s;Rev.%.*s;Spd.%.*s\r\n", (int)sizeof v.version - 1, v.version, (int)sizeof v.date - 1, v.date,
        (int)sizeof v.rev - 1, v.rev, (int)sizeof v.speed - 1, v.speed);
    for (int k = 0; k < MMC_PROFILE_VALUES; ++k)
        add("%s;0x%08x\r\n", MMC_PROFILE_KEYS[k], (unsigned)p->u32IdVals[k]);
    for (int i = 0; i < MMC_OWNER_LINES; ++i)
        add("P%1d;%.*s\r\n", i + 1, MMC_OWNER_LINE_BYTES - 1, p->PersonalizationData[i]);
    return n < nBytes ? n : 0;
}

BOOLEAN T_MMC_bParseProfile(const char* pcText, size_t nBytes, MMC_PROFILE_DATA* pProfile)
{
    if (pProfile == nullptr)
        return FALSE;
    *pProfile = MMC_PROFILE_DATA{};
    if (pcText == nullptr)
        return FALSE;
    // A longer text is cut, not refused; it parses if all the required lines lie within the limit.
    if (nBytes > MMC_PROFILE_MAX_BYTES)
        nBytes = MMC_PROFILE_MAX_BYTES;
    // Parsing goes into a local copy that is handed over only at the end, so a failure leaves the
    // caller an empty profile and never a half-filled one.
    MMC_PROFILE_DATA parsed{};
    size_t nAt = 0;
    LINE l{};
    if (!bNextLine(pcText, nBytes, &nAt, &l) || l.n == 0 || !bHeader(l, &parsed.numVerNumX1000))
        return FALSE;
    if (!bNextLine(pcText, nBytes, &nAt, &l) || l.n == 0 || !bVersionLine(l, &parsed.sVersionInfo))
        return FALSE;
    for (int nIds = 0; nIds < MMC_PROFILE_VALUES;) {
        if (!bNextLine(pcText, nBytes, &nAt, &l) || l.n == 0)
            return FALSE;
        const int r = nIdLine(l, &parsed);
        if (r < 0)
            return FALSE;
        // Counts key lines, not distinct keys. A repeated key overwrites its value, and a key that
        // never came stays 0.
        nIds += r;
    }
    for (int nOwner = 0; nOwner < MMC_OWNER_LINES; ++nOwner)
        if (!bNextLine(pcText, nBytes, &nAt, &l) || l.n == 0 || !bOwnerLine(l, &parsed))
            return FALSE;
    *pProfile = parsed;
    return TRUE;
}

void T_MMC_vJoinPersonalization(const char cPData[MMC_OWNER_LINES][MMC_OWNER_LINE_BYTES], U8* pu8Block,
                                size_t nBytes)
{
    if (pu8Block == nullptr || nBytes == 0)
        return;
    // The zeros behind the text serve as its end mark when the block is split again.
    memset(pu8Block, 0, nBytes);
    size_t n = 0;
    for (int i = 0; i < MMC_OWNER_LINES; ++i) {
        const size_t nLine = strnlen(cPData[i], MMC_OWNER_LINE_BYTES - 1);
        if (i == MMC_OWNER_LINES - 1 && nLine == 0)
            break;
        // 4 x 20 characters and 3 separators stay far inside the block.
        if (n + nLine + 2 > nBytes)
            break;
        memcpy(pu8Block + n, cPData[i], nLine);
        n += nLine;
        // Empty lines keep their separator, which preserves the position of later ones: "ANN", "",
        // "X", "" becomes ANN, 03, 03, X, 03.
        if (i < MMC_OWNER_LINES - 1)
            pu8Block[n++] = LINE_SEPARATOR;
    }
}

void T_MMC_vSplitPersonalization(const U8* pu8Block, size_t nBytes,
                                 char cPData[MMC_OWNER_LINES][MMC_OWNER_LINE_BYTES])
{
    // The parameter is really a pointer, so the size has to be spelled out as the array type;
    // sizeof cPData would clear only a few bytes.
    memset(cPData, 0, sizeof(char[MMC_OWNER_LINES][MMC_OWNER_LINE_BYTES]));
    if (pu8Block == nullptr)
        return;
    size_t n = 0;
    for (int i = 0; i < MMC_OWNER_LINES && n < nBytes && pu8Block[n] != '\0'; ++i) {
        if (pu8Block[n] == LINE_SEPARATOR) {
            ++n;
            continue;
        }
        size_t nLine = 0;
        while (n + nLine < nBytes && pu8Block[n + nLine] != '\0' && pu8Block[n + nLine] != LINE_SEPARATOR)
            ++nLine;
        const size_t nKeep = nLine < MMC_OWNER_LINE_BYTES - 1 ? nLine : MMC_OWNER_LINE_BYTES - 1;
        memcpy(cPData[i], pu8Block + n, nKeep);
        // Moves on by the whole length even when the line was cut to its field, so the remainder
        // does not spill into the next line.
        n += nLine;
        if (n < nBytes && pu8Block[n] == LINE_SEPARATOR)
            ++n;
    }
}

BOOLEAN T_MMC_bFillProfileStruct(void)
{
    MMC_PROFILE_DATA& p = s_sProfile;
    p = MMC_PROFILE_DATA{};
    p.numVerNumX1000 = MMC_PROFILE_VERSION_X1000;
    p.sVersionInfo = *VERSION_pversion_infoGetCurrentVersion();
    for (int k = 0; k < MMC_PROFILE_VALUES; ++k) {
        if (k >= FIRST_FIXED_KEY) {
            p.u32IdVals[k] = FIXED_KEY_VALUE;
            continue;
        }
        U32 u32 = 0;
        // All ones mark a value the database does not have, which keeps it apart from the serial
        // numbers 0 and 1 that have a meaning of their own.
        p.u32IdVals[k] = H_DATABASE_bFetchU32(fcidOf(MMC_PROFILE_KEYS[k]), &u32, nullptr, nullptr) ? u32 : 0xFFFFFFFFu;
    }
    PERSONALIZATION_DATA_BLOCK block{};
    // If the NVRAM task does not answer, the owner lines stay empty and the function still returns
    // TRUE.
    if (bNvramExchange(CMD_ID_READ_PERSONALIZED, &block)) {
        U8 au8[PERSONALIZATION_DATA_BYTES];
        memcpy(au8, &block, sizeof au8);
        T_MMC_vSplitPersonalization(au8, sizeof au8, p.PersonalizationData);
    }
    return TRUE;
}

const MMC_PROFILE_DATA* T_MMC_psProfileData(void) { return &s_sProfile; }

BOOLEAN T_MMC_bWriteProfileFile(int numDeviceID)
{
    char acText[MMC_PROFILE_MAX_BYTES];
    const size_t n = T_MMC_nFormatProfile(&s_sProfile, acText, sizeof acText);
    char* pcPath = pcProfilePath(numDeviceID);
    // The file is opened only when there is text to write, because opening it empties the old one.
    // Binary mode keeps the CR LF as formatted.
    FILE* f = n != 0 && pcPath != nullptr ? fopen(pcPath, "wb") : nullptr;
    bool bOk = false;
    if (f != nullptr) {
        bOk = fwrite(acText, 1, n, f) == n;
        // Buffered data may fail to reach the card until the close, so its result counts too. The
        // close stands first in the condition so that it also happens after a failed write.
        bOk = fclose(f) == 0 && bOk;
    }
    H_MEMORY_vFree(pcPath);
    return bOk ? TRUE : FALSE;
}

BOOLEAN T_MMC_bReadProfileFile(int numDeviceID, MMC_PROFILE_DATA* pProfile)
{
    *pProfile = MMC_PROFILE_DATA{};
    char* pcPath = pcProfilePath(numDeviceID);
    FILE* f = pcPath != nullptr ? fopen(pcPath, "rb") : nullptr;
    H_MEMORY_vFree(pcPath);
    if (f == nullptr)
        return FALSE;
    char acText[MMC_PROFILE_MAX_BYTES];
    const size_t n = fread(acText, 1, sizeof acText, f);
    const bool bError = ferror(f) != 0;
    fclose(f);
    if (bError || n == 0 || !T_MMC_bParseProfile(acText, n, pProfile)) {
        log_me("T_MMC: profile.txt of card %d refused", numDeviceID);
        return FALSE;
    }
    return TRUE;
}

SERIAL_NUMBER_COMPARE T_MMC_eMatchSerialNumbers(const MMC_PROFILE_DATA* c, const MMC_PROFILE_DATA* u)
{
    // Checked before the special values, so a unit whose own numbers are 0 still matches a card
    // with the same ones.
    if (c->u32IdVals[KEY_SEDU] == u->u32IdVals[KEY_SEDU] && c->u32IdVals[KEY_SEIU] == u->u32IdVals[KEY_SEIU] &&
        c->u32IdVals[KEY_SENU] == u->u32IdVals[KEY_SENU])
        return SERIAL_NUMBER_MATCH;
    // The numbers 0, 0, 0 and 0, 0, 1 are not treated as another unit's: cards with them hand over
    // their owner lines whatever the unit's numbers are.
    if (c->u32IdVals[KEY_SEDU] == 0 && c->u32IdVals[KEY_SEIU] == 0) {
        if (c->u32IdVals[KEY_SENU] == 0)
            return SERIAL_NUMBER_0;
        if (c->u32IdVals[KEY_SENU] == 1)
            return SERIAL_NUMBER_1;
    }
    return SERIAL_NUMBER_MISMATCH;
}

// TRUE means the two differ, the opposite sense of T_MMC_bComparePersonalizationData.
BOOLEAN T_MMC_bCompareProfileData(const MMC_PROFILE_DATA* c, const MMC_PROFILE_DATA* u)
{
    auto differs = [](const char* a, const char* b, size_t n) { return strncmp(a, b, n) != 0; };
    const VERSION_INFO& cv = c->sVersionInfo;
    const VERSION_INFO& uv = u->sVersionInfo;
    bool bDiffer = c->numVerNumX1000 != u->numVerNumX1000 || differs(cv.date, uv.date, sizeof cv.date) ||
                   differs(cv.rev, uv.rev, sizeof cv.rev) || differs(cv.speed, uv.speed, sizeof cv.speed) ||
                   differs(cv.version, uv.version, sizeof cv.version);
    for (int i = 0; i < MMC_OWNER_LINES; ++i)
        bDiffer = bDiffer || differs(c->PersonalizationData[i], u->PersonalizationData[i], MMC_OWNER_LINE_BYTES - 1);
    for (int k = 0; k < MMC_PROFILE_VALUES; ++k)
        bDiffer = bDiffer || c->u32IdVals[k] != u->u32IdVals[k];
    return bDiffer ? TRUE : FALSE;
}

// TRUE means the lines equal those of the working copy, so that copy has to be filled first.
BOOLEAN T_MMC_bComparePersonalizationData(char cPData[MMC_OWNER_LINES][MMC_OWNER_LINE_BYTES])
{
    for (int i = 0; i < MMC_OWNER_LINES; ++i)
        if (strncmp(cPData[i], s_sProfile.PersonalizationData[i], MMC_OWNER_LINE_BYTES - 1) != 0)
            return FALSE;
    return TRUE;
}

void T_MMC_vCopyPersonalizationData(char cPData[MMC_OWNER_LINES][MMC_OWNER_LINE_BYTES])
{
    vCopyLines(cPData, s_sProfile.PersonalizationData);
}

// Writes to the NVRAM task only and ignores a failure; the working copy is updated separately by
// T_MMC_vCopyPersonalizationData.
void T_MMC_vUpdatePersonalizationData(char cPData[MMC_OWNER_LINES][MMC_OWNER_LINE_BYTES])
{
    PERSONALIZATION_DATA_BLOCK block{};
    U8 au8[PERSONALIZATION_DATA_BYTES];
    T_MMC_vJoinPersonalization(cPData, au8, sizeof au8);
    memcpy(&block, au8, sizeof au8);
    bNvramExchange(CMD_ID_WRITE_PERSONALIZED, &block);
}

void T_MMC_vProfileExchange(int numDeviceID)
{
    const bool bWritable = T_MMC_bIsCardWriteable(numDeviceID) != FALSE;
    MMC_PROFILE_DATA card{};
    if (!T_MMC_bReadProfileFile(numDeviceID, &card)) {
        // Missing or invalid: a writable card gets the unit's profile.
        if (bWritable) {
            T_MMC_bFillProfileStruct();
            T_MMC_bWriteProfileFile(numDeviceID);
        }
        return;
    }
    // Replaces the working copy with the unit's current values, which the serial check and the
    // owner-line comparison both need.
    T_MMC_bFillProfileStruct();
    switch (T_MMC_eMatchSerialNumbers(&card, &s_sProfile)) {
    case SERIAL_NUMBER_MATCH:
        vTakeOwnerLines(&card);
        // The owner lines already agree at this point, so only a changed version or key value
        // causes a write.
        if (bWritable && T_MMC_bCompareProfileData(&card, &s_sProfile))
            T_MMC_bWriteProfileFile(numDeviceID);
        break;
    // The card is not rewritten, so it keeps its zeros and can pass its owner lines on to further
    // units.
    case SERIAL_NUMBER_0:
        vTakeOwnerLines(&card);
        break;
    case SERIAL_NUMBER_1:
        vTakeOwnerLines(&card);
        // The card receives this unit's serial numbers in place of 0, 0, 1, so from then on it
        // matches this unit and is a mismatch for units with other numbers.
        if (bWritable)
            T_MMC_bWriteProfileFile(numDeviceID);
        break;
    // A card of another unit is left as it is, and nothing is taken from it.
    case SERIAL_NUMBER_MISMATCH:
        break;
    }
}
