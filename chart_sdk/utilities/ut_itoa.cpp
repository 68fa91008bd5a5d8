// Integer to text in radix 10, 2 or 16.
#include "chart_sdk/utilities/ut_itoa.h"

#include "kernel/l_types.h"

char* ut_itoa(int value, char* dst, int radix)
{
    if (radix != 10 && radix != 2 && radix != 16) {
        return nullptr;
    }
    // The magnitude as unsigned, so that -2147483648 needs no special case.
    U32 rest = static_cast<U32>(value);
    int n = 0;
    if (radix == 10 && value < 0) {
        dst[n++] = '-';
        rest = 0u - rest;
    }
    char digits[32];
    int count = 0;
    do {
        digits[count++] = "0123456789abcdef"[rest % static_cast<U32>(radix)];
        rest /= static_cast<U32>(radix);
    } while (rest != 0);
    while (count > 0) {
        dst[n++] = digits[--count];
    }
    dst[n] = '\0';
    return dst;
}
