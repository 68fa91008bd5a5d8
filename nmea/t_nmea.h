// The NMEA task (19) as the other tasks reach it: its mailbox and mails,
// the source identifiers and receiver kinds, the read-only queries, the fix
// kind, the dead-reckoned position and the heading writer; its calls
// upward are in nmea/t_nmea_upcalls.h.
#pragma once

#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "store/h_dbtypes.h"
#include "store/lang.h"

constexpr MBOX NMEA_MBOX = 19;
constexpr TASK NMEA_TASK = 19;

// Sources of position data. A GPS source's identifier is also its default
// writer priority; the source the user prefers in "SGPP" writes at 3.
typedef enum tag_GPS_SOURCE_ID : int {
    ID_INVALID = 0,
    ID_NETWORK_GPS = 4,
    ID_GATEWAY_ATTACHED_GPS = 5,
    ID_EXTERNAL_GPS = 6,
    ID_INTERNAL_GPS = 7,
    ID_REMOTE_EXTERNAL_GPS = 8,
    ID_REMOTE_INTERNAL_GPS = 9,
    ID_NMEA2K_GPS = 10,
    ID_EXTERNAL_AIS = 11,
    ID_EXTERNAL_AIS2 = 12,
    ID_AUTO_SELECT = 13
} GPS_SOURCE_ID;

typedef enum tag_NMEA_RESET : int {
    NMEA_RESET_NONE = 0,
    NMEA_RESET_COLD = 1,
    NMEA_RESET_HOT = 2,
    NMEA_RESET_FACTORY = 3
} NMEA_RESET;

typedef enum tag_GPS_TYPE : int {
    GPS_TYPE_DISCONNECTED = 0,
    GPS_TYPE_LEGACY = 1,
    GPS_TYPE_UBLOX = 2,
    GPS_TYPE_NAVMAN = 3,
    GPS_TYPE_TESEOII = 4,
    GPS_TYPE_COMPASS = 5
} GPS_TYPE;

typedef enum tag_GPSFixType : int {
    GPS_FIXTYPE_UNKNOWN = 0,
    GPS_FIXTYPE_NONE = 1,
    GPS_FIXTYPE_2D = 2,
    GPS_FIXTYPE_3D = 3,
    GPS_FIXTYPE_ENHANCED = 4,
    GPS_FIXTYPE_FIX = 5
} GPSFixType;

// ---- Mails to mailbox 19 (the task frees them, or acknowledges a waited one) ----

// CMD_ID_NMEA_GPS_DETECT.
typedef struct tag_GPS_DETECT_MSG {
    GENERIC_MESSAGE Header;
    GPS_SOURCE_ID eSourceID;
} GPS_DETECT_MSG;

// CMD_ID_NMEA_GPS_RATE; view -3 is the current view.
typedef struct tag_GPS_RATE_MSG {
    GENERIC_MESSAGE Header;
    S32 eView;
} GPS_RATE_MSG;

// CMD_ID_NMEA_GPS_RESET, sent at mail priority 3 without a semaphore.
typedef struct tag_GPS_RESET_MSG {
    GENERIC_MESSAGE Header;
    GPS_SOURCE_ID eSourceID;
    NMEA_RESET eNMEAReset;
} GPS_RESET_MSG;

// CMD_ID_NETWORK_NMEA_MESSAGE: a sentence (partition allocator) the task
// parses as the network source's and frees.
typedef struct tag_NMEA_NETWORK_MESSAGE {
    GENERIC_MESSAGE Header;
    char* cpMessage;
} NMEA_NETWORK_MESSAGE;

// CMD_ID_COMPASS_HDG_RATE .. CMD_ID_COMPASS_MODE_CMD (81-85).
typedef struct tag_COMPASS_MSG {
    GENERIC_MESSAGE Header;
    S32 s32CompassCmd;
} COMPASS_MSG;

typedef enum tag_COMPASS_MODE : int {
    COMPASS_TEST_MODE = 1,
    COMPASS_NORMAL_MODE = 2,
    COMPASS_DIAG_MODE = 3,
    COMPASS_ALL_MSG_MODE = 4
} COMPASS_MODE;

typedef enum tag_COMPASS_TEST : int {
    TEST_SEND_VERSION = 1,
    TEST_RUN_ZERO_TILT_CAL = 2,
    TEST_RUN_HARD_IRON_CAL = 3,
    TEST_STOP_HARD_IRON_CAL = 4,
    TEST_SEND_CAL_DATA = 5
} COMPASS_TEST;

typedef enum tag_COMPASS_MSG_TYPE : int { HDG_MSG = 1, PNR_MSG = 2 } COMPASS_MSG_TYPE;

// ---- The remote dongle on the external port: the mails to and from the
// remote task (mailbox 71) are in accessories/t_btremote_mail.h ----

#include "accessories/t_btremote_mail.h"

// ---- Entry and calls ----

// Task entry; never returns.
void T_NMEA_vMain(void);
// Mails the reset of the given kind for the source to the task.
void T_NMEA_vResetGPS(NMEA_RESET eNMEAReset, GPS_SOURCE_ID eSourceID);

// Client calls: each mails the task (priority 3, no semaphore).
void T_NMEA_vGPSDetectedByID(GPS_SOURCE_ID eSourceID);
void T_NMEA_vConfigureGPS(S32 eViewId);
// HDG_MSG or PNR_MSG; another kind sends nothing.
void T_NMEA_vSetCompassMsgRate(COMPASS_MSG_TYPE eMsg, S32 rateInHz);
void T_NMEA_vSetCompassBaudRate(S32 baud);
void T_NMEA_vRunCompassTest(COMPASS_TEST eTest);
void T_NMEA_vSetCompassMode(COMPASS_MODE eMode);
// Menu actions: the heading sensor's calibration.
void T_NMEA_vCompassCalibrationStart(void);
void T_NMEA_vCompassCalibrationStop(void);

// Copies the receiver's last identification text (which 1: the OTP text,
// otherwise the LLC text) into pcBuffer, whole and terminated; the
// caller's buffer holds at least NMEA_EFUSE_TEXT_BYTES.
constexpr U32 NMEA_EFUSE_TEXT_BYTES = 413;
void T_NMEA_vGetEfuseData(char* pcBuffer, U32 u32Which);

// Writes the task's settings: at priority 2 when forced (a factory reset),
// else at 14 (a stored setting wins).
void T_NMEA_vSetDefaultSettings(BOOLEAN bForceFactoryDefaults);
// Removes and, unless a network source rules, registers again the "GPS
// Receiver Override" selector with the receivers that are there.
void T_NMEA_vRegenerateGPSSourcePriorityMenu(void);

// Read-only queries of single fields of the port records; 0 while the
// record does not exist.
U32 T_NMEA_u32GetInternalIPFI(void);
U32 T_NMEA_u32GetExternalIPFI(void);
U32 T_NMEA_u32GetGPSType(BOOLEAN bExternal);
int T_NMEA_u32GetExternalDataTimeout(void);

// The receiver test: the mean of the last ten signal readings of a
// satellite (U8 number) from the internal receiver; for a satellite not
// recorded, 998 (no byte from the receiver), 997 (no sentence), 996 (no
// satellite recorded), else 1000 + 100 x records held + the last record's
// satellite.
U32 T_NMEA_u32GetAvgCnoValues(U32 u32Satellite);

// The fix kind from "IGSM" and "IPFI", and its text.
GPSFixType T_NMEA_pFixTypeEnum(void);
const TEXT_TABLE* T_NMEA_pFixType(void);
const TEXT_TABLE* T_NMEA_pFixTypeFromEnum(GPSFixType e);

// The point (Mercator metres) a boat at ptCurPointMM reaches in timeMin
// minutes at speed (knots) on course cog (degrees).
void T_NMEA_vCalFuturePos(const POINT* ptCurPointMM, POINT* ptFuturePointMM, double speed, double cog,
                          double timeMin);
// Writes "IHDG" from a valid course at 0.25 m/s or more, else rewrites the
// stored heading (the course when there is none); returns what it wrote.
float T_NMEA_fUpdateHeading(BOOLEAN bCOGValid, float fCourseOvrGnd, float fSpeedOvrGnd, U32 priority);

// ---- Calls upward ----

// The tables of the neighbours above the NMEA code are in
// nmea/t_nmea_upcalls.h.
#include "nmea/t_nmea_upcalls.h"
