// Text functions of the chart SDK, in place of the C library's: the chart
// description, port-services, tide and pilot-book code depends on their
// exact results. Texts are NUL-terminated byte strings; bytes compare as
// signed 8-bit values, so a byte above 0x7F sorts before every ASCII byte,
// and only 'A' to 'Z' fold to lower case. Nothing checks the size of a
// destination: callers size it for the longest text.
#pragma once

// Appends src at dst's terminator.
void ut_strcat(char* dst, const char* src);

// 0 when equal, else the first unequal bytes' difference (a's minus b's).
int ut_strcmp(const char* a, const char* b);

// As ut_strcmp with 'A' to 'Z' folded on both sides.
int ut_stricmp(const char* a, const char* b);

// Copies src with its terminator; returns dst.
char* ut_strcpy(char* dst, const char* src);

int ut_strlen(const char* s);

// Copies at most n bytes of src, stopping at its terminator, then writes a
// terminator: up to n + 1 bytes. n of 0 or less writes nothing at all.
void ut_strncpy(char* dst, const char* src, int n);

// Appends at most n bytes of src at dst's terminator, then terminates.
// n of 0 or less writes nothing.
void ut_strncat(char* dst, const char* src, int n);

// Compares at most n bytes with 'A' to 'Z' folded, up to the first
// difference or a terminator, and returns the last compared bytes'
// difference: 0 when the first n bytes match or both texts end together.
// n below 1 gives 0.
int ut_strnicmp(const char* a, const char* b, int n);
