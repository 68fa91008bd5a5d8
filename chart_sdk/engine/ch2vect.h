// The vector reader: the geometry of a line or area feature decoded into
// buffers of at most 64 screen points.
//
// A geometry is a count (in the record's length width) of 32-bit element
// words: bits 0-29 the address of the element's point stream, bit 30 a
// hidden element (it closes an area but is not stroked), bit 31 the start
// of a further ring of an area (each after the first a hole). A point
// stream is a start point (U16 x, U16 y in stored units), then opcodes to a
// 0 byte:
//   0x00           end of the element
//   0x88           an absolute point, U16 x and U16 y follow
//   0x89           dx and dy in the two signed bytes that follow
//   0x80-0x8F      (others) dx in the signed byte that follows, dy the low nibble
//   low nibble 8   dx the high nibble, dy in the signed byte that follows
//   any other      dx the high nibble, dy the low nibble
// A nibble v stands for v (0-7) or v - 16 (9-15).
//
// At scale s (the chart view's iScaling, 0 and up) screen points are the
// stored offsets from the view origin shifted right by s: the decoder keeps
// the bits below a screen pixel as remainders and appends a point only when
// it moves by a whole pixel. Below 0 (overzoom) offsets are shifted left and
// every opcode gives a point. A buffer that fills ends the call; the next
// buffer of the element starts with its last point, so buffers join.
#pragma once

#include "chart_sdk/engine/ch2featu.h"

constexpr int CH2_MAX_BUFFER_POINTS = 64;
constexpr int CH2_DELTA_LEVELS = 7;

typedef struct tag_VECTORCONTEXT2 {
    SINT iAbsoluteX; // current point on the screen
    SINT iAbsoluteY;
    SINT iRemdX;     // below one screen pixel, 0..2^s - 1
    SINT iRemdY;
    UINT32 uiCurrentMemoryLocation; // where a full buffer stopped
    UINT32 ulAddressOfNextCOORDS;
    UINT32 ulNumberOfPointerInTheCOORDS;
    UINT32 ulCOORDSPointerCounter;
    UINT32 ulCurrentAddressOfSpatialData;
    BOOL bIsHiddenLine;
} VECTORCONTEXT2;

typedef struct tag_MAPDATA2 {
    SINT iCount;                             // integers used
    SINT iBuf[2 * CH2_MAX_BUFFER_POINTS];    // x, y pairs
} MAPDATA2;

// Level k: for a delta d, q = d / 2^k truncated toward zero and r = d - q 2^k.
// glMediumTab[k][b] = {q, r} of the signed byte b; glShortTab[k][b] = {qx,
// qy, rx, ry} of the nibbles of b (high x, low y).
extern const SCHAR (&glMediumTab)[CH2_DELTA_LEVELS][256][2];
extern const SCHAR (&glShortTab)[CH2_DELTA_LEVELS][256][4];

// The next buffer of the current feature's geometry: CH2_OK with the layer
// state LAYERSTATE_ENDOF_RECORD2 when it is done, or at the end of a ring
// (the next element begins another); CH2_POINT_BUFFER_FULL;
// CH2_ELEMENT_FINISHED at the end of an element when the next one goes on
// the same ring.
ERRORCODE ch2_GetVector(MAPCONTEXT2* psMap, LAYERCONTEXT2* psLayer, const FEATURECONTEXT2* psFeature,
                        VECTORCONTEXT2* psVector, MAPDATA2* psBuffer);
// The same over the second element list of an area.
ERRORCODE ch2_GetVectorForBridge(MAPCONTEXT2* psMap, LAYERCONTEXT2* psLayer, const FEATURECONTEXT2* psFeature,
                                 VECTORCONTEXT2* psVector, MAPDATA2* psBuffer);
// A count in the current record's length width at the map's cursor.
UINT32 ch2_ReadNumberOfLineSegments(MAPCONTEXT2* psMap);
// Decoders from the map cursor's address to the end of the element:
// CH2_OK there, CH2_POINT_BUFFER_FULL when the buffer filled first.
ERRORCODE ch2_ScaleVector(MAPCONTEXT2* psMap, VECTORCONTEXT2* psVector, MAPDATA2* psBuffer);
ERRORCODE ch2_OverzoomVector(MAPCONTEXT2* psMap, VECTORCONTEXT2* psVector, MAPDATA2* psBuffer);
