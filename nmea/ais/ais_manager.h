// The AIS sentence checker and message assembler: approval of a full
// sentence (framing, checksum, identifier), the field split, the VDM field
// checks, the assembly of multi-part payloads, the conversion of a message
// into a target record (DecodeData) and the merge of a record into a pool
// entry (UpdateData).
//
// A multi-part message is assembled only in order: fragment 1 starts it
// and each further fragment must be the next number of the same count,
// sequential message id and channel. Any other fragment discards what was
// held and is refused, so that no message mixes two transmissions.
#pragma once

#include "nmea/ais/ais_exe.h"
#include "nmea/ais/aismessage.h"

#include "kernel/l_types.h"

constexpr U32 AIS_FIELDS = 8;
constexpr U32 AIS_FIELD_BYTES = 64; // 63 characters and the NUL
constexpr U32 AIS_ASSEMBLY_BYTES = 128;

typedef char AIS_FIELD_ROWS[AIS_FIELDS][AIS_FIELD_BYTES];

// The checked fields of one VDM sentence.
typedef struct tag_aisDataVDM {
    U32 u32FragCount;  // 1-9
    U32 u32FragNumber; // 1-9
    U32 u32SeqId;      // 0-9, 0 when empty
    AISMessage* pMessage;
    U32 u32FillBits; // 0-5
    ERRORCODE result;
    char cChannel; // 'A', 'B', '1', '2', or 0 when empty
} aisDataVDM;

typedef struct tag_aisDataABM {
    ERRORCODE result;
} aisDataABM;
typedef struct tag_aisDataBBM {
    ERRORCODE result;
} aisDataBBM;

typedef struct tag_AIS_STRING_CODE {
    enCode_ais eCode;
    const char* pcText;
} AIS_STRING_CODE;
extern const AIS_STRING_CODE aisString[4];

namespace ais_manager {

class AISManager {
public:
    // Framing and checksum of a full sentence (with its '!').
    static ERRORCODE ais_ApprovedSentence(const char* pcSentence);
    // Approval (a sentence without checksum passes) and the identifier.
    static ERRORCODE ais_MsgCheck(const char* pcSentence, enCode_ais* peCode);
    // The identifier code of a full sentence, AIS_CODE_NONE when unknown.
    static enCode_ais findStringCode(const char* pcSentence);
    // The index of the payload field of a full sentence of that identifier
    // in pcSentence, or -1.
    static S32 ais_GetEncaplsulatedString(const char* pcSentence, enCode_ais eCode);
    // Splits a sentence body (talker, identifier, comma, fields) into at
    // most 8 fields of at most 63 characters.
    static void ais_MsgBreak(const char* pcText, AIS_FIELD_ROWS& rows);

    // Checks the fields of a VDM sentence body and assembles its payload;
    // a complete message is left in the record for the caller to release.
    ERRORCODE ais_DecodeSentence(const char* pcText, aisDataVDM* pData, U32* pu32FragCount, U32* pu32FragNumber);
    ERRORCODE ais_DecodeSentence(const char* pcText, aisDataABM* pData);
    ERRORCODE ais_DecodeSentence(const char* pcText, aisDataBBM* pData);

    // The message as a fresh target record: every validity flag set or
    // cleared by its conversion.
    static ERRORCODE DecodeData(const AISMessage* pMessage, aisTargetINFO* pRecord);
    // Merges the field groups that the message type carries from a new
    // record into an entry's record.
    static ERRORCODE UpdateData(U32 u32MsgType, U32 u32PartNumber, const aisTargetINFO* pNew, aisTargetINFO* pEntry);

    // Number helpers.
    static BOOLEAN ut_NMEAValidNum(const char* pcText);
    static S32 ut_atoi(const char* pcText);
    static BOOLEAN ut_NMEAValidChannel(const char* pcText);
    static S32 ut_strcmp(const char* pcA, const char* pcB);

    // Characters held of a message being assembled.
    U32 u32Held(void) const { return m_u32Count; }

private:
    void ais_CopyPartialSentence(const char* pcPart);
    void vDiscard(void);

    char m_acBuffer[AIS_ASSEMBLY_BYTES] = {};
    U32 m_u32Count = 0;
    // The message being assembled: the next fragment number it takes
    // (0: none), its count, sequential id and channel.
    U32 m_u32Next = 0;
    U32 m_u32FragCount = 0;
    U32 m_u32SeqId = 0;
    char m_cChannel = 0;
};

// ais_DecodeVDM with the given assembler.
ERRORCODE DecodeVDM(AISManager& manager, AISPOOL* pPool, U32* pu32FragCount, U32* pu32FragNumber,
                    const char* pcSentence, const UT_TIMEOFS* pReceiveTime);

} // namespace ais_manager
