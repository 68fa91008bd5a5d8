// STAND-IN of the port-services reader (the chart object descriptions and
// port services, not built yet) for what chart set-up asks of it: a table
// it resets, points at its data, reads and sets the language of. The
// tables stay empty; every call is recorded as a line of text for the
// tests, and the answers are scriptable. Delete it when the reader lands.
#pragma once

#include "chart_sdk/engine/ch2types.h"
#include "kernel/l_types.h"

#include <string>
#include <vector>

// A port-services table: where its data are and which language it shows.
typedef struct tag_BPTABLE {
    SINT iChartId;
    U32 u32DataFormat; // 2 inside a chart, 3 a separate file
    UINT32 ulAddress;
    U32 u32Language;
} BPTABLE;

constexpr ERRORCODE BP_OK = 0x80000000u;
constexpr ERRORCODE BP_NO_LANGUAGE = 0x10010005u;

ERRORCODE bp_ResetBPTable(BPTABLE* pTable);
ERRORCODE bp_SetBluePagesStatus(BPTABLE* pTable, U32 u32DataFormat, UINT32 ulAddress);
ERRORCODE bp_ReadBPTableAddr(BPTABLE* pTable, SINT iChartId);
// BP_NO_LANGUAGE for a language the script leaves out (all but 1 by
// default).
ERRORCODE bp_SetLanguage(BPTABLE* pTable, U32 u32Language);

// "reset", "status <format> <address>", "read <chart id>", "language <n>".
std::vector<std::string> BP_STANDIN_vCalls(void);
void BP_STANDIN_vSetLanguages(const std::vector<U32>& languages);
void BP_STANDIN_vForget(void);
