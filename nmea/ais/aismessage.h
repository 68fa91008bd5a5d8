// The decoded AIS messages: one class per report layout, each holding the
// raw field values of its payload (latitude, longitude and rate of turn
// sign-extended). The objects live in the program heap: the reader makes
// them with AISMessage_pNew and whoever holds one releases it with
// AISMessage_vDelete.
#pragma once

#include "kernel/l_types.h"

#include <new>

class AISMessage {
public:
    static constexpr U32 SINGLE_CHAR_BIT = 6;

    virtual ~AISMessage() = default;

    S32 MessageType = 0;
    S32 RepeatIndicator = 0;
    S32 PartNumber = 0; // message 24 only: 0 part A, 1 to 3 part B
};

// Types 1, 2 and 3.
class AISClassAPositionReport : public AISMessage {
public:
    S32 MMSI = 0;
    S32 Sog = 0;
    S32 Latitude = 0;
    S32 Longitude = 0;
    S32 Cog = 0;
    S32 TrueHeading = 0;
    S32 CommState = 0;
    S32 NavStatus = 0;
    S32 Rot = 0;
    S32 PosAccuracy = 0;
    S32 TimeStamp = 0;
    S32 RegionalApp = 0;
    S32 Spare = 0;
    S32 Raim = 0;
};

// Type 5.
class AISClassAExtendedPositionReport : public AISMessage {
public:
    char Name[21] = {};
    char CallSign[8] = {};
    char Destination[21] = {};
    S32 MMSI = 0;
    S32 IMO = 0;
    S32 Dimension = 0; // raw 30 bits
    S32 Eta = 0;       // raw 20 bits
    S32 AisVersion = 0;
    S32 ShipType = 0;
    S32 FixType = 0;
    S32 Draught = 0;
    S32 Dte = 0;
    S32 Spare = 0;
};

// Type 9.
class AISAircraftPositionReport : public AISMessage {
public:
    S32 PosAccuracy = 0;
    S32 TimeStamp = 0;
    S32 Dte = 0;
    S32 Spare = 0;
    S32 Raim = 0;
    S32 MMSI = 0;
    S32 Altitude = 0;
    S32 Sog = 0;
    S32 Longitude = 0;
    S32 Latitude = 0;
    S32 Cog = 0;
    S32 RegionalApp = 0;
    S32 CommState = 0;
};

// Type 18.
class AISClassBPositionReport : public AISMessage {
public:
    S32 MMSI = 0;
    S32 Sog = 0;
    S32 Longitude = 0;
    S32 Latitude = 0;
    S32 Cog = 0;
    S32 TrueHeading = 0;
    S32 CommState = 0;
    S32 Regional = 0;
    S32 PosAccuracy = 0;
    S32 TimeStamp = 0;
    S32 ClassBFlags = 0;
    S32 Raim = 0;
};

// Types 19 and 24.
class AISClassBExtendedPositionReport : public AISMessage {
public:
    char Name[21] = {};
    char CallSign[8] = {};
    S32 MMSI = 0;
    S32 Sog = 0;
    S32 Longitude = 0;
    S32 Latitude = 0;
    S32 Cog = 0;
    S32 TrueHeading = 0;
    S32 Dimension = 0; // raw 30 bits
    S32 Regional = 0;
    S32 PosAccuracy = 0;
    S32 TimeStamp = 0;
    S32 RegionalApp = 0;
    S32 ShipType = 0;
    S32 FixType = 0;
    S32 Raim = 0;
    S32 Dte = 0;
    S32 Spare = 0;
};

void* AISMessage_pvAllocate(U32 u32Bytes);
// A new message of the class in the program heap (null when none is free).
template <class MSG> MSG* AISMessage_pNew(void)
{
    void* pv = AISMessage_pvAllocate((U32)sizeof(MSG));
    return pv == nullptr ? nullptr : new (pv) MSG();
}
// Ends the message and returns its block (nothing for null).
void AISMessage_vDelete(AISMessage* pMessage);
