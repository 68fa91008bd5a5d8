// The NMEA 2000 GPS adapter: turns the GPS items of the selected gateway
// GPS device into mails CMD_ID_NMEA2K_MESSAGE (77) to the NMEA task, and
// keeps a satellite table from which it composes GSV and GSA sentences
// (talker "NM", a fixed "*55" in place of the checksum) that the NMEA task
// parses as its NMEA 2000 port. Runs in the gateway receiver's thread; the
// satellite table is plain data the NMEA task reads.
#pragma once

#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "store/h_dbtypes.h"
#include "util/u_convert.h"

constexpr U32 NMEA2K_SENTENCE_CHARS = 100; // each GSA and GSV buffer
constexpr U32 NMEA2K_GSV_BUFFERS = 5;
constexpr PRIORITY NMEA2K_MAIL_PRIORITY = 3;

// CMD_ID_NMEA2K_MESSAGE: a data-store key and its value for the NMEA task,
// which frees the mail.
typedef struct tag_NMEA2K_MESSAGE {
    GENERIC_MESSAGE Header;
    FOURCHARID fcid;
    DB_DATA_TYPE dbdata;
    DATA_TYPE dtype;
} NMEA2K_MESSAGE;

// The gateway GPS stops (Register) or becomes (Unregister) the position
// source; becoming it forgets the GNSS satellites.
void U_NMEA_Adaptor_vRegisterToNMEA2kView(U32 u32Device, U32 u32DataSourceType);
void U_NMEA_Adaptor_vUnregisterToNMEA2kView(U32 u32Device);
BOOLEAN U_NMEA_Adaptor_bNMEA2kGPSSelected(void);
// One item of the selected GPS device: to the engine views' hook when
// bToViews, else adapted for the NMEA task.
void U_NMEA_Adaptor_vDataAdapt(BOOLEAN bToViews, U32 u32DataId, U32 u32Key, const DB_DATA_TYPE* pValue);
// Composes the GSA and up to five GSV sentences (each buffer holds
// NMEA2K_SENTENCE_CHARS); FALSE, nothing written, within 1500 ms of the
// last composition or without a satellite heard within 5000 ms.
BOOLEAN U_NMEA_Adaptor_bFetchSatellites(char* pcGSA, char* pcGSV1, char* pcGSV2, char* pcGSV3, char* pcGSV4,
                                        char* pcGSV5);
// Forgets the satellite table and the last composition (tests and the
// fuzz target start afresh).
void U_NMEA_Adaptor_vReset(void);
