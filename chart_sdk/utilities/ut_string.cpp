// Text functions of the chart SDK: copies, appends and comparisons on
// NUL-terminated byte strings, with bytes taken as signed.
#include "chart_sdk/utilities/ut_string.h"

namespace {

// Walks NUL-terminated texts byte by byte to measure, copy, append and compare them. The appends
// find dst's end with ut_strlen and hand over to the matching copy, so dst must already be
// terminated. The comparisons return a difference of signed bytes, and the case-blind ones fold
// each byte first.
int Signed(char c) { return static_cast<signed char>(c); }

int Folded(char c)
{
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : Signed(c);
}

} // namespace

void ut_strcat(char* dst, const char* src)
{
    ut_strcpy(dst + ut_strlen(dst), src);
}

int ut_strcmp(const char* a, const char* b)
{
    int i = 0;
    while (a[i] == b[i] && a[i] != '\0') {
        ++i;
    }
    return Signed(a[i]) - Signed(b[i]);
}

int ut_stricmp(const char* a, const char* b)
{
    int i = 0;
    // Testing only a for the end is enough: no byte but NUL folds to 0, so matching texts end
    // together.
    while (Folded(a[i]) == Folded(b[i]) && a[i] != '\0') {
        ++i;
    }
    return Folded(a[i]) - Folded(b[i]);
}

char* ut_strcpy(char* dst, const char* src)
{
    int i = 0;
    do {
        dst[i] = src[i];
    } while (src[i++] != '\0');
    return dst;
}

int ut_strlen(const char* s)
{
    int n = 0;
    while (s[n] != '\0') {
        ++n;
    }
    return n;
}

void ut_strncpy(char* dst, const char* src, int n)
{
    if (n <= 0) {
        return;
    }
    int i = 0;
    for (; i < n && src[i] != '\0'; ++i) {
        dst[i] = src[i];
    }
    dst[i] = '\0';
}

void ut_strncat(char* dst, const char* src, int n)
{
    if (n <= 0) {
        return;
    }
    ut_strncpy(dst + ut_strlen(dst), src, n);
}

int ut_strnicmp(const char* a, const char* b, int n)
{
    if (n < 1) {
        return 0;
    }
    int diff = 0;
    for (int i = 0; i < n; ++i) {
        diff = Folded(a[i]) - Folded(b[i]);
        // For "ab" against "abc" with n = 3, the third pass gives 0 - 99 = -99 and stops.
        if (diff != 0 || a[i] == '\0') {
            break;
        }
    }
    return diff;
}
