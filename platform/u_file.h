// Device roots and file names of the card slots and the internal flash.
//
// "mmc" unit n is the card slot n mounted at /mnt/mmc<n>/; "mvn" unit 0 is
// the internal flash's root /usr/vondrel/, unit n its data folder
// /usr/vondrel/data<n>/; any other device name gives /usr/vondrel/<name><n>/.
// The two builders return host paths (resolved under the unit root) in a
// new 127-byte buffer of the partition allocator that the caller frees with
// H_MEMORY_vFree; a path that would not fit in 126 characters is refused
// (null, logged). No state: any task may call them.
#pragma once

#include "kernel/l_types.h"

#include <cstddef>

constexpr size_t U_FILE_PATH_BYTES = 127;

char* U_FILE_psCreateDeviceName(const char* pcDevice, S32 nUnit);
// pcPath immediately followed by pcName (roots end in "/").
char* U_FILE_psComposeFileName(const char* pcPath, const char* pcName);
// TRUE when pcName ends in "." and pcExtension, letters compared without
// regard to case; an empty extension never matches.
BOOLEAN U_FILE_bCheckExtension(const char* pcName, const char* pcExtension);
// Appends "." and pcExtension to the name in pcName, a buffer of nSize
// bytes; a name that would not fit is left as it is (logged).
void U_FILE_vAddExtension(char* pcName, const char* pcExtension, size_t nSize);
// Copies the part of pcPath after its last "/" (all of it without one) into
// pcName, a buffer of nSize bytes, cut to fit.
void U_FILE_vIsolateFileName(const char* pcPath, char* pcName, size_t nSize);
// Cuts a card path in place down to its mount point: /mnt/mmc1/R00003/x
// becomes /mnt/mmc1; another absolute path becomes "/"; a relative path, or
// one under /mnt without a digit, is left as it is.
void U_FILE_vMarkDeviceName(char* pcPath);
