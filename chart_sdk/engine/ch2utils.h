// The record cursor of the vector chart engine and the chart presence test.
//
// A chart file is a chain of records, each a 16-bit head, a length and that
// many data bytes, all little-endian:
//   head bits 0-5   record type (0-63)
//   head bits 6-7   width code of the length: 0 one byte, 1 two, 2 or 3 four
//   head bits 8-10  flags, meaning per record type
//   head bit 14     group flag
//   head bit 15     valid (clear: the record is deleted)
// The width of the length field is also the width of every length and count
// stored inside the same record. A record of type 0 is a link: its data
// begin with the 32-bit address where the chain goes on, 0xFFFFFFFF ending
// it. A vector chart file holds 0x081273AB at byte address 4.
//
// Reads go through the chart readers (ch2read.h); a read beyond the file
// jumps to the caller's recovery point and does not return here.
#pragma once

#include "chart_sdk/engine/ch2types.h"

constexpr UINT32 CH2_CHART_IDENTIFICATION = 0x081273ABu;
constexpr UINT32 CH2_IDENTIFICATION_ADDRESS = 4;
constexpr UINT32 CH2_END_OF_CHAIN = 0xFFFFFFFFu;
constexpr int CH2_RECORD_LINK = 0;

constexpr UINT16 CH2_HEAD_TYPE_MASK = 0x003F;
constexpr UINT16 CH2_HEAD_GROUP = 0x4000;
constexpr UINT16 CH2_HEAD_VALID = 0x8000;

void SetRecordContext(RECORDCONTEXT2* psCursor, SINT iChartId, UINT32 ulAddress); // ReadingType 0
void SetRecordPointer(RECORDCONTEXT2* psCursor, UINT32 ulAddress);
void SetRecordReadingType(RECORDCONTEXT2* psCursor, SINT iType);
void MoveRecordPointer(RECORDCONTEXT2* psCursor, SLONG slBytes);
void ResetRecordPointer(RECORDCONTEXT2* psCursor);
void NextRecord(RECORDCONTEXT2* psCursor); // to ulNextRecordAddress
// Reads a 16-bit length and skips that many bytes; returns the length.
SINT SkipBlockWithinRecord(CHARTCONTEXT2* psContext);
BOOL IsEndOfRecord(const RECORDCONTEXT2* psCursor);  // Address >= ulNextRecordAddress
BOOL NotEndOfRecord(const RECORDCONTEXT2* psCursor); // Address < ulNextRecordAddress
BOOL IsRecordValid(const RECORDCONTEXT2* psCursor);
BOOL IsRecordDeleted(const RECORDCONTEXT2* psCursor);

// Reads the head and length at Address into the cursor and returns the
// record type; Address is left at the first data byte.
SINT GetRecordTypeAndLength(RECORDCONTEXT2* psCursor);
// The same for the record after the current one.
SINT GetNextRecordTypeAndLength(RECORDCONTEXT2* psCursor);
// Walks the chain from Address to the first valid record of the type and
// returns the type, the cursor at its data; 0 when the chain ends. Links are
// followed whether deleted or not.
SINT FindRecord(RECORDCONTEXT2* psCursor, SINT iType);

// CH2_OK when the chart's identification is in place, else CH2_NO_CHART.
ERRORCODE ch2_ChartPresence(SINT iChartId);
