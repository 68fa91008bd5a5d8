// LString (see the header).
#include "terrain3d/dam_lstring.h"

#include "kernel/h_memory.h"

#include <cstring>
#include <strings.h>

namespace {

// Makes the buffers that LString texts own: n characters plus a terminator, so the source need not
// end at n. With n = 0 the result is an empty text, not null.
char* pcCopy(const char* pcText, size_t n)
{
    char* p = static_cast<char*>(H_MEMORY_pvMalloc((U32)n + 1));
    std::memcpy(p, pcText, n);
    p[n] = 0;
    return p;
}

} // namespace

void LString_LString(LString* s)
{
    s->pcText = nullptr;
}

void LString_LString2(LString* s, const char* pcText)
{
    // Null stays null, while "" gets a one-byte buffer of its own.
    s->pcText = pcText != nullptr ? pcCopy(pcText, std::strlen(pcText)) : nullptr;
}

void LString_Destructor(LString* s)
{
    if (s->pcText != nullptr)
        H_MEMORY_vFree(s->pcText);
    // Clearing the pointer lets a second destroy, or a later set, find nothing to free.
    s->pcText = nullptr;
}

void LString_Set(LString* s, const char* pcText)
{
    // The new text may lie inside the old one.
    char* pcNew = pcText != nullptr ? pcCopy(pcText, std::strlen(pcText)) : nullptr;
    LString_Destructor(s);
    s->pcText = pcNew;
}

void LString_SetNullStr(LString* s)
{
    if (s->pcText != nullptr)
        s->pcText[0] = 0;
}

S32 LString_Length(const LString* s)
{
    return s->pcText != nullptr ? (S32)std::strlen(s->pcText) : 0;
}

const char* LString_StrPtr(const LString* s)
{
    return s->pcText;
}

S32 LString_IsEqualString(const LString* s, const char* pcText)
{
    return s->pcText != nullptr && pcText != nullptr && strcasecmp(s->pcText, pcText) == 0 ? 1 : 0;
}

S32 LString_OffsetCharEnd(const LString* s, char c)
{
    if (s->pcText == nullptr)
        return 0;
    const char* p = std::strrchr(s->pcText, c);
    // strrchr would find the terminator for c = 0, so that case is ruled out. In "a/b" the '/'
    // gives 2, which is also the 0-based index of the text after it.
    return p != nullptr && c != 0 ? (S32)(p - s->pcText) + 1 : 0;
}

const char* LString_CopyChars(const LString* s, LString* target, S32 from, S32 to)
{
    const S32 len = LString_Length(s);
    if (len == 0)
        return nullptr;
    if (to > len)
        to = len;
    // Cutting to first and from second keeps the range inside the text: in "abcde", 4..9 becomes
    // 4..5, "de", and 5..3 becomes 3..3, "c".
    if (from > to)
        from = to;
    if (from < 1)
        from = 1;
    const S32 count = to - from + 1;
    // Reached when to is below 1; the target keeps its old text.
    if (count <= 0)
        return nullptr;
    if (target->pcText != nullptr && LString_Length(target) == count) {
        // A target of equal length keeps its buffer and terminator; memmove allows source and
        // target to be the same string.
        std::memmove(target->pcText, s->pcText + from - 1, (size_t)count);
    } else {
        char* p = pcCopy(s->pcText + from - 1, (size_t)count);
        // Freed only after the copy, since target may be s itself.
        LString_Destructor(target);
        target->pcText = p;
    }
    return target->pcText;
}

void LString_SplitFilePath(const LString* s, LString* dir, LString* name)
{
    const S32 slash = LString_OffsetCharEnd(s, '/');
    const char* pcText = s->pcText != nullptr ? s->pcText : "";
    if (dir != nullptr) {
        // For "a/b.txt" slash is 2, giving "a/" and "b.txt"; without a slash the directory is an
        // empty text.
        char* p = pcCopy(pcText, (size_t)slash);
        LString_Destructor(dir);
        dir->pcText = p;
    }
    if (name != nullptr)
        LString_Set(name, pcText + slash);
}

void LString_GetExtension(const LString* s, LString* ext)
{
    const S32 dot = LString_OffsetCharEnd(s, '.');
    LString_Set(ext, dot > 0 ? s->pcText + dot : "");
}
