// The station readers bound to a chart's port-services data: the loaders
// reach items 13 (tide stations) and 14 (current stations) through the
// port-services item data readers.
//
// The readers read the medium field by field, so, like every port-services
// query, a loader running on them must run under the calling task's
// recovery point.
#pragma once

#include "chart_sdk/tides/tc_reader.h"

struct tag_BPTABLE;

// Readers over the port-services table t, which must outlive them. Item
// arguments are item ids (what item_id gives for 13 and 14); a port-services
// refusal is handed on as its own code.
TC_STATION_READER tc_PortServicesReader(const tag_BPTABLE* t);

// The station a site carries as item number `number` (13 or 14): the
// item id and entry offset the loaders take, and what the entry tells of
// itself, whatever kinds of site the table lists. TC_MISSING when the site
// lists no such station.
ERRORCODE tc_FindSiteStation(const tag_BPTABLE* t, SINT site, SINT number, SINT* item, UINT32* offset,
                             TC_ITEM_INFO* info);

// ---- What the tide API asks of the port-services context ----

// The station item `number` (13 or 14) of a port, with the site-kind filter
// set to `qualifier` for the check: the port-services result as it comes
// (0x10010012 for a port of another kind), *offset 0 when the port lists no
// such item. The context is only read: the filter is set on a copy of it,
// since other tasks read and copy the same table meanwhile (the chart task
// for its site symbols), and the context's own filter and name walk, through
// which the chart-info page lists sites, stay as they were.
ERRORCODE tc_BindStation(tag_BPTABLE* t, int qualifier, SINT number, SINT port, SINT* item, UINT32* offset,
                         TC_ITEM_INFO* info);
// The first code the name search finds under the filter `qualifier`, or the
// search's own result when it finds none. The context is only read, as
// above.
ERRORCODE tc_BindCodeByName(tag_BPTABLE* t, int qualifier, const char* name, SINT* code);
// The tide library's settings held in the context.
SLONG tc_BoundLocalTimeOffset(const tag_BPTABLE* t);
FLOAT tc_BoundMagneticVariation(const tag_BPTABLE* t);
void tc_BindSetLocalTimeOffset(tag_BPTABLE* t, SLONG seconds);
void tc_BindSetMagneticVariation(tag_BPTABLE* t, FLOAT degrees);
