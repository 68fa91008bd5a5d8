// Integer to text for the chart SDK.
#pragma once

// Writes value into dst, terminated, and returns dst. Radix 10 is signed
// (-2147483648 in full); radix 2 and 16 write the value's 32 bits as an
// unsigned number, hexadecimal digits in lower case. No leading zeros, "0"
// for zero. Any other radix writes nothing and returns null.
char* ut_itoa(int value, char* dst, int radix);
