// The readers a station loader goes through to reach the station items of
// the port-services data, kept apart from the loaders' records so that the
// port-services side can fill them.
#pragma once

#include "chart_sdk/utilities/ut_types.h"

#include <cstdint>

typedef S32 SINT;
typedef U8 UCHAR;
typedef U32 UINT32;
typedef U32 ERRORCODE;

// What the port-services readers tell of a station data item.
struct TC_ITEM_INFO {
    uint16_t format;
    SINT length;
    SINT reference_item;      // item number of the reference
    UINT32 reference_offset;  // 0: no reference
};

// The port-services readers the loaders go through, bound by the owner of
// the chart's port-services context.
struct TC_STATION_READER {
    void* context;
    ERRORCODE (*info)(void* context, SINT item, UINT32 offset, TC_ITEM_INFO* out);
    // At most limit bytes of the item's data into buff; *count the bytes copied.
    ERRORCODE (*data)(void* context, SINT item, UINT32 offset, SINT length, UCHAR* buff, SINT limit, SINT* count);
    // The item id of an item number.
    ERRORCODE (*item_id)(void* context, SINT number, SINT* item);
    // The first length bytes of common data id.
    ERRORCODE (*common)(void* context, SINT id, UCHAR* out, SINT length);
};
