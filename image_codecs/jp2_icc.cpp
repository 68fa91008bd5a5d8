// The ICC profile check of colour specifications with a profile, and the
// readable dump of a profile's header and tag table.
#include "image_codecs/jp2_file.h"

#include <cstdio>

namespace {

// Reads an ICC profile's big-endian header into a JP2_ICC_Header, decides whether the profile is
// acceptable and restricted, and can dump it as text. JP2_ICC_Check does the judging;
// JP2_General_CheckICC and JP2_ICC_Parse both run it first and pass its error on. The profile is
// read in place through be32 and be16, which test no bounds, so a length check has to come before
// each group of reads: 128 bytes for the header, tableFits for the tag table. No state is kept
// between calls.
constexpr U32 sig(char a, char b, char c, char d)
{
    return ((U32)(U8)a << 24) | ((U32)(U8)b << 16) | ((U32)(U8)c << 8) | (U32)(U8)d;
}

U32 be32(const U8* p)
{
    return ((U32)p[0] << 24) | ((U32)p[1] << 16) | ((U32)p[2] << 8) | p[3];
}

U32 be16(const U8* p)
{
    return ((U32)p[0] << 8) | p[1];
}

// Channels of a colour space signature; 0 for one the check refuses.
U32 channelsOf(U32 u32Space)
{
    // The constant sig values serve as case labels; every signature outside this list falls
    // through to the numbered CLR test below.
    switch (u32Space) {
    case sig('G', 'R', 'A', 'Y'): return 1;
    case sig('2', 'C', 'L', 'R'): return 2;
    case sig('X', 'Y', 'Z', ' '): case sig('L', 'a', 'b', ' '): case sig('L', 'u', 'v', ' '):
    case sig('Y', 'C', 'b', 'r'): case sig('Y', 'x', 'y', ' '): case sig('R', 'G', 'B', ' '):
    case sig('H', 'S', 'V', ' '): case sig('H', 'L', 'S', ' '): case sig('C', 'M', 'Y', ' '):
    case sig('3', 'C', 'L', 'R'):
        return 3;
    case sig('C', 'M', 'Y', 'K'): return 4;
    default: break;
    }
    // The low three characters must be CLR, and the first is then a hex digit giving the count:
    // '5CLR' yields 5 and 'BCLR' yields 11. '2CLR' and '3CLR' were answered by the switch, while
    // '0CLR' and '1CLR' end up refused with 0.
    const U32 u32Tail = u32Space & 0x00FFFFFF;
    if (u32Tail != (sig(0, 'C', 'L', 'R') & 0x00FFFFFF))
        return 0;
    const U32 u32Head = u32Space >> 24;
    if (u32Head >= '4' && u32Head <= '9')
        return u32Head - '0';
    if (u32Head >= 'A' && u32Head <= 'F')
        return u32Head - 'A' + 10;
    return 0;
}

// Copies fields from fixed offsets up to byte 99 without any length test, so the caller must have
// made sure of the 128-byte header first.
void readHeader(JP2_ICC_Header* h, const U8* p)
{
    h->u32Size = be32(p);
    h->u32Cmm = be32(p + 4);
    h->u32Version = be32(p + 8);
    h->u32Class = be32(p + 12);
    h->u32Space = be32(p + 16);
    h->u32Pcs = be32(p + 20);
    // Six 16-bit numbers fill bytes 24 to 35, stored as year, month, day, hour, minute, second,
    // the order the dump relies on.
    for (U32 i = 0; i < 6; ++i)
        h->au32Date[i] = be16(p + 24 + 2 * i);
    h->u32Signature = be32(p + 36);
    h->u32Platform = be32(p + 40);
    h->u32Flags = be32(p + 44);
    h->u32Manufacturer = be32(p + 48);
    h->u32Model = be32(p + 52);
    h->au32Attributes[0] = be32(p + 56);
    h->au32Attributes[1] = be32(p + 60);
    h->u32Intent = be32(p + 64);
    for (U32 i = 0; i < 3; ++i)
        h->au32Illuminant[i] = be32(p + 68 + 4 * i);
    h->u32Creator = be32(p + 80);
    for (U32 i = 0; i < 16; ++i)
        h->au8Id[i] = p[84 + i];
}

// The tag count sits at byte 128 and 12-byte entries follow from 132, so three tags need 168
// bytes. The first comparison guards the read of the count, and the 64-bit product keeps a huge
// count from wrapping to a small size.
bool tableFits(const U8* p, U64 u64Length)
{
    return u64Length >= 132 && u64Length >= 132 + 12 * (U64)be32(p + 128);
}

// The format must contain exactly four %c, which receive the signature's characters from the
// highest byte down.
void putSig(FILE* f, const char* pszFormat, U32 v)
{
    fprintf(f, pszFormat, (char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v);
}

} // namespace

// Returns 0 or -56. Both outputs are zeroed first and set only on success, so after a failure they
// read 0, although the header may already be filled in. The restricted flag starts from the
// profile class, can only be withdrawn by the colour space and connection space tests, and is
// finally settled by the tag table.
S32 JP2_ICC_Check(JP2_ICC_Header* pHeader, const U8* pu8Profile, U64 u64Length, U8* pu8Restricted,
                  U32* pu32Channels)
{
    *pu8Restricted = 0;
    *pu32Channels = 0;
    // The declared size may be smaller than the buffer but not larger; the null and length tests
    // come first because be32 reads the first four bytes.
    if (pu8Profile == nullptr || u64Length < 128 || be32(pu8Profile) > u64Length)
        return -56;
    readHeader(pHeader, pu8Profile);
    U8 u8Restricted = pHeader->u32Class == sig('s', 'c', 'n', 'r') ? 1 : 0;
    const U32 u32Channels = channelsOf(pHeader->u32Space);
    if (u32Channels == 0)
        return -56;
    // Only one- and three-channel profiles can stay restricted; the others are still accepted,
    // just without the flag.
    if (u32Channels == 2 || u32Channels >= 4)
        u8Restricted = 0;
    if (pHeader->u32Pcs != sig('X', 'Y', 'Z', ' ') && pHeader->u32Pcs != sig('L', 'a', 'b', ' '))
        return -56;
    // A Lab connection space is valid but rules out the restricted form, which leaves XYZ as the
    // only one that reaches the tag test.
    if (pHeader->u32Pcs == sig('L', 'a', 'b', ' '))
        u8Restricted = 0;
    if (pHeader->u32Signature != sig('a', 'c', 's', 'p'))
        return -56;
    // The tag table is examined only for profiles still in the running, so a table that does not
    // fit is an error here and goes unnoticed for all others.
    if (u8Restricted) {
        if (!tableFits(pu8Profile, u64Length))
            return -56;
        const U32 u32Tags = be32(pu8Profile + 128);
        static const U32 au32Six[6] = {sig('r', 'T', 'R', 'C'), sig('g', 'T', 'R', 'C'), sig('b', 'T', 'R', 'C'),
                                       sig('r', 'X', 'Y', 'Z'), sig('g', 'X', 'Y', 'Z'), sig('b', 'X', 'Y', 'Z')};
        // Bit k records that au32Six[k] was found, so 0x3F means all six are present and the scan
        // can stop. A repeated tag sets the same bit again and changes nothing.
        U32 u32Seen = 0;
        bool bGrey = false;
        for (U32 i = 0; i < u32Tags && u32Seen != 0x3F; ++i) {
            const U32 t = be32(pu8Profile + 132 + 12 * (U64)i);
            if (t == sig('k', 'T', 'R', 'C'))
                bGrey = true;
            for (U32 k = 0; k < 6; ++k)
                if (t == au32Six[k])
                    u32Seen |= 1u << k;
        }
        // One channel needs the grey curve tag; three channels need the curve and the matrix
        // column of each colour.
        u8Restricted = u32Channels == 1 ? bGrey : u32Seen == 0x3F;
    }
    *pu8Restricted = u8Restricted;
    *pu32Channels = u32Channels;
    return 0;
}

// Narrows the check to what is usable: any restricted profile, or one whose colour space is grey,
// RGB or YCbr. A valid CMYK profile therefore returns 0 with *pu8Usable at 0, so callers must look
// at both.
S32 JP2_General_CheckICC(const U8* pu8Profile, U64 u64Length, U8* pu8Usable, U8* pu8Restricted, U32* pu32Channels)
{
    JP2_ICC_Header h{};
    *pu8Usable = 0;
    const S32 s32Result = JP2_ICC_Check(&h, pu8Profile, u64Length, pu8Restricted, pu32Channels);
    if (s32Result != 0)
        return s32Result;
    *pu8Usable = *pu8Restricted || h.u32Space == sig('G', 'R', 'A', 'Y') || h.u32Space == sig('R', 'G', 'B', ' ') ||
                 h.u32Space == sig('Y', 'C', 'b', 'r');
    return 0;
}

S32 JP2_ICC_Parse(const U8* pu8Profile, U64 u64Length)
{
    // Opened before the check, so a rejected profile still empties an existing log.txt. If the
    // file can't be opened, the result of the check is returned and nothing is dumped.
    FILE* f = fopen("log.txt", "w");
    JP2_ICC_Header h{};
    U8 u8Restricted = 0;
    U32 u32Channels = 0;
    const S32 s32Check = JP2_ICC_Check(&h, pu8Profile, u64Length, &u8Restricted, &u32Channels);
    if (s32Check != 0 || f == nullptr) {
        if (f != nullptr)
            fclose(f);
        return s32Check;
    }
    fprintf(f, "\nParsing ICC Profile Header\n--------------------------\n");
    fprintf(f, "Profile Size      : %ld\n", (long)h.u32Size);
    fprintf(f, "CMM Type signature: %ld\n", (long)h.u32Cmm);
    fprintf(f, "Profile Version   : %02d.%02d.%02d.%02d\n", (int)(h.u32Version >> 24), (int)((h.u32Version >> 16) & 0xFF),
            (int)((h.u32Version >> 8) & 0xFF), (int)(h.u32Version & 0xFF));
    const char* pszClass = "Unknown";
    switch (h.u32Class) {
    case sig('a', 'b', 's', 't'): pszClass = "Abstract"; break;
    case sig('l', 'i', 'n', 'k'): pszClass = "DeviceLink"; break;
    case sig('m', 'n', 't', 'r'): pszClass = "Display Device"; break;
    case sig('n', 'm', 'c', 'l'): pszClass = "Named Color"; break;
    case sig('p', 'r', 't', 'r'): pszClass = "Output Device"; break;
    case sig('s', 'c', 'n', 'r'): pszClass = "Input Device"; break;
    case sig('s', 'p', 'a', 'c'): pszClass = "ColorSpace Conversion"; break;
    default: break;
    }
    fprintf(f, "Device/Profile    : 0x%08lx (%s)\n", (unsigned long)h.u32Class, pszClass);
    char acSpace[5] = {(char)(h.u32Space >> 24), (char)(h.u32Space >> 16), (char)(h.u32Space >> 8), (char)h.u32Space,
                       0};
    // Drops the padding blanks, so 'Lab ' prints as Lab; the first character is never removed.
    for (int i = 3; i > 0 && acSpace[i] == ' '; --i)
        acSpace[i] = 0;
    fprintf(f, "Colour Space      : '%s'\n", acSpace);
    // The check has let through only these two connection spaces, so whatever isn't Lab must be
    // XYZ.
    fprintf(f, "PCS               : '%s'\n", h.u32Pcs == sig('L', 'a', 'b', ' ') ? "Lab" : "XYZ");
    fprintf(f, "Created           : %02d/%02d/%4d at %02d:%2d:%2d\n", (int)h.au32Date[2], (int)h.au32Date[1],
            (int)h.au32Date[0], (int)h.au32Date[3], (int)h.au32Date[4], (int)h.au32Date[5]);
    fprintf(f, "Profile File Sig  : 0x%08lx\n", (unsigned long)h.u32Signature);
    const char* pszPlatform = "error - unrecognised signature";
    switch (h.u32Platform) {
    case 0: pszPlatform = "None specified"; break;
    case sig('A', 'P', 'P', 'L'): pszPlatform = "Apple Computer, Inc."; break;
    case sig('M', 'S', 'F', 'T'): pszPlatform = "Microsoft Corporation"; break;
    case sig('S', 'G', 'I', ' '): pszPlatform = "Silicon Graphics, Inc"; break;
    case sig('S', 'U', 'N', 'W'): pszPlatform = "Sun Microsystems, Inc"; break;
    case sig('T', 'G', 'N', 'T'): pszPlatform = "Taligent, Inc"; break;
    default: break;
    }
    fprintf(f, "Primary Platform  : %s\n", pszPlatform);
    fprintf(f, "Profile Flags     : 0x%08lx\n", (unsigned long)h.u32Flags);
    putSig(f, "Device Man.       : %c%c%c%c\n", h.u32Manufacturer);
    putSig(f, "Device Model      : %c%c%c%c\n", h.u32Model);
    fprintf(f, "Device Attribute  : 0x%0lx8 0x%0lx8\n", (unsigned long)h.au32Attributes[0],
            (unsigned long)h.au32Attributes[1]);
    fprintf(f, "Rendering Intent  : 0x%0lx8\n", (unsigned long)h.u32Intent);
    fprintf(f, "XYZ Number        : (%ld, %ld, %ld)\n", (long)h.au32Illuminant[0], (long)h.au32Illuminant[1],
            (long)h.au32Illuminant[2]);
    putSig(f, "Profile Creator   : '%c%c%c%c'\n", h.u32Creator);
    fprintf(f, "Profile ID        : 0x");
    // The blank and second 0x before byte 8 split the 16-byte ID into two halves.
    for (U32 i = 0; i < 16; ++i)
        fprintf(f, i == 8 ? " 0x%02x" : "%02x", h.au8Id[i]);
    fprintf(f, "\n\nParsing ICC Profile Tag Table\n-----------------------------\n");
    // Needed again because the check tests the table only for restricted candidates. On failure
    // the header part already written stays in the file.
    if (!tableFits(pu8Profile, u64Length)) {
        fclose(f);
        return -56;
    }
    const U32 u32Tags = be32(pu8Profile + 128);
    for (U32 i = 0; i < u32Tags; ++i) {
        const U8* p = pu8Profile + 132 + 12 * (U64)i;
        const U32 t = be32(p), o = be32(p + 4), s = be32(p + 8);
        // The range is printed with an inclusive end: offset 240 and size 20 give 240 -> 259. Only
        // the entry is read, never the tag's data, so the offset needs no bounds check here.
        fprintf(f, "Tag %4ld : 0x%08lx (%5ld -> %5ld)  ", (long)i, (unsigned long)t, (long)o, (long)o + (long)s - 1);
        const char* pszName = "";
        switch (t) {
        case sig('b', 'T', 'R', 'C'): pszName = "Blue TRC"; break;
        case sig('b', 'X', 'Y', 'Z'): pszName = "Blue matrix column"; break;
        case sig('g', 'T', 'R', 'C'): pszName = "Green TRC"; break;
        case sig('g', 'X', 'Y', 'Z'): pszName = "Green matrix column"; break;
        case sig('k', 'T', 'R', 'C'): pszName = "Gray TRC"; break;
        case sig('r', 'T', 'R', 'C'): pszName = "Red TRC"; break;
        case sig('r', 'X', 'Y', 'Z'): pszName = "Red matrix column"; break;
        default: break;
        }
        fprintf(f, "%s\n", pszName);
    }
    fclose(f);
    return 0;
}
