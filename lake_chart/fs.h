// The card-file layer: every lake-chart card file is opened, positioned,
// read and closed through here. On top of stdio it keeps statistics for
// the debug overlay (times only in debug mode), a read cache that answers
// repeated identical reads from memory, and the little-endian reading of
// card numbers.
//
// Files opened with db_fopen2 are cached: each gets a slot of the name
// table (keyed by its file name) and a virtual position, and reads, seeks
// and tells on it act on that slot. Other files are plain stdio.
#pragma once

#include "lake_chart/cl_types.h"

#include <cstdio>

constexpr int DB_NAME_SLOTS = 33;
constexpr int DB_KEY_LENGTH = 10; // 9 characters and a terminator
constexpr int DB_INDEX_RECORDS = 1024;
constexpr int DB_READ_SITES = 36;
constexpr S32 DB_DEFAULT_READ_BUFFER_SIZE = 1048576;

// Size of the cache's data buffer; 0 turns the cache off.
extern S32 READ_BUFFER_SIZE;
// Debug mode: statistics are timed only while it is on.
extern int Dbug;
// Map prefix of DORRIMSelectMap (at most 3 characters).
extern char MapPrefix[4];

typedef struct {
    S32 numopen;
    S32 nOpenFiles;
    char openFile[128];
    S32 maxopentime;
    S32 numseek;
    S32 maxseektime;
    S32 numreads;
    S32 totread;
    S32 actualRead;
    S32 totreadtime;
    S32 readloc[DB_READ_SITES];
    S32 readtim[DB_READ_SITES];
    S32 filecnt[DB_NAME_SLOTS];
    S32 filetim[DB_NAME_SLOTS];
    S32 nRepeats;
    S32 nReads;
    S32 ord[8];
    S32 numS32Reads; // cl_freadS32 calls
    S32 cardReads;   // freads the cache made of the card
} DB_STATS;
extern DB_STATS g_dbStats;
// Zeroes the statistics (every render starts with this).
void db_ResetStats(void);

// Unit paths ("/mnt/mmc0/...") are resolved under the unit root.
FILE* db_fopen(const char* pcPath, const char* pcMode);
int db_fclose(FILE* pFile);
FILE* db_fopen2(const char* pcPath);
FILE* db_fopen2Mode(const char* pcPath, const char* pcMode);
long db_ftell(FILE* pFile);
int db_fseek(FILE* pFile, long lOffset, int iWhence);
int db_fread(void* pBuffer, int iReadSite, int nBytes, FILE* pFile);
int db_fread2(void* pBuffer, int iReadSite, int nBytes, FILE* pFile, int bCached);
S16 cl_freadS16(FILE* pFile);
S32 cl_freadS32(FILE* pFile);
double cl_freadF64(FILE* pFile);

// Slot -2 asks for the share of bytes served from memory, in percent, and
// zeroes the counts.
int BufferedRead(FILE* pFile, int iSlot, int nBytes, void* pBuffer);
int ClearReadBuffer(int bFree, int iSlot);
int InitReadBuffer(int bFree);
void DORRIMToQuellmarClose(void);
void SortFileTimes(void);
int FileNotInOrd(int iSlot);
void DORRIMTrace(void);
void DORRIMErrorTrace(void);
void DORRIMSelectMap(const char* pcPrefix);
U32 GetClockTicks(void);

// The name-table key of a path (see fs.cpp), written into key.
void db_MakeKey(const char* pcPath, char acKey[DB_KEY_LENGTH]);
// Figures of the name table and the cache, for the overlay and for tests.
int db_NumOpenedFiles(void);
const char* db_OpenedFileKey(int iSlot);
int db_CurrentOpenFile(void);
int db_InBuffer(void);
int db_SlotOf(FILE* pFile);

// Byte order: card numbers are little-endian, the unit's own order.
extern int ByteSwapNeeded;
int IsByteSwapNeeded(void);
U16 swap16(U16 v);
U32 swap32(U32 v);

// Length of the trailer at the end of an open tile or depth-label file:
// 0 unless a hook is installed; a negative answer counts as 0.
typedef long CARD_TRAILER_FN(FILE* pFile);
void ClSetCardTrailerHook(CARD_TRAILER_FN* pfnHook);
long CardTrailerLength(FILE* pFile);

// Test-only: closes nothing, forgets every name, buffer pointer and figure.
void db_TestReset(void);
