// The trolling-motor link's request mail and the motor requests that the
// display task's power-key menu posts to the link task's mailbox 70. The
// link task (trolling/) executes them; its other client calls are its own.
#pragma once

#include "kernel/l_mbox.h"
#include "kernel/l_types.h"

typedef enum tag_STEVRIN_NG_STATE : int {
    NG_UNKNOWN = 0,
    NG_STOWED = 1,
    NG_DEPLOYING = 2,
    NG_DEPLOYED = 3,
    NG_STOWING = 4,
    NG_PAUSED = 5,
    NG_ERROR = 7
} STEVRIN_NG_STATE;

typedef enum tag_STEVRIN_MOTOR_TYPE : int {
    ST_MT_UNKNOWN = 0,
    ST_MT_V2 = 1,
    ST_MT_POMARIN = 2,
    ST_MT_QUENBY = 3,
    ST_MT_KAVREL = 4,
    ST_MT_V3 = 5,
    ST_MT_POMARIN2 = 6,
    ST_MT_LAST_MOTORTYPE = 7
} STEVRIN_MOTOR_TYPE;

constexpr MBOX STEVRIN_MAILBOX = 70;

// The link's command set: eStevrinCmd of the mails to mailbox 70.
typedef enum _tag_STEVRIN_CMDS : U32 {
    ST_CMD_NO_CMD_ID = 0,
    ST_CMD_GOTO_WAYPOINT = 1,
    ST_CMD_GOTO_RUMBREL = 2,
    ST_CMD_UPDATE_PLAYBACK = 3,
    ST_CMD_GOTO_ROUTE = 4,
    ST_CMD_UPDATE_ROUTE = 5,
    ST_CMD_SKIP_NEXT_ROUTEPT = 6,
    ST_CMD_START_FTC = 7,
    ST_CMD_EXTEND_FTC = 8,
    ST_CMD_OFFSET_FTC = 9,
    ST_CMD_GOTO_BACKTRACK = 10,
    ST_CMD_REVERSE_NAV = 11,
    ST_CMD_STOP_GOTO = 12,
    ST_CMD_START_RECORD = 13,
    ST_CMD_UPDATE_RECORD = 14,
    ST_CMD_STOP_RECORD = 15,
    ST_CMD_START_STAYVANE = 16,
    ST_CMD_SAVE_STAYVANE = 17,
    ST_CMD_STOP_STAYVANE = 18,
    ST_CMD_STAYVANE_RESUME = 19,
    ST_CMD_START_AUTOPILOT = 20,
    ST_CMD_START_AP_HEADING = 21,
    ST_CMD_STOP_AUTOPILOT = 22,
    ST_CMD_MARK_WAYPOINT = 23,
    ST_CMD_SET_PROP = 24,
    ST_CMD_ADJUST_AUTOPILOT = 25,
    ST_CMD_PRESET_DATA = 26,
    ST_CMD_ERASE_TWR = 27,
    ST_CMD_SAVE_RECORD = 28,
    ST_CMD_MARK_STAYVANE = 29,
    ST_CMD_ADD_TO_ROUTE = 30,
    ST_CMD_DELETE_WAYPOINT = 31,
    ST_CMD_DELETE_RUMBREL = 32,
    ST_CMD_AUTOPILOT_MODE = 33,
    ST_CMD_RESUME_NAV = 34,
    ST_CMD_DELETE_DATA = 35,
    ST_CMD_SYNC_NAVIGATION = 36,
    ST_CMD_UPDATE_SW = 37,
    ST_CMD_QUERY_SW = 38,
    ST_CMD_START_AUTOUPLOAD = 39,
    ST_CMD_STOP_AUTOUPLOAD = 40,
    ST_CMD_SET_THRUST = 41,
    ST_CMD_SET_CRUISE = 42,
    ST_CMD_SET_TARGET = 43,
    ST_CMD_SEND_CMD_NOPARAM = 44,
    ST_CMD_CLR_ROUTE_CONFIRM = 45,
    ST_CMD_UPDATE_WAYPOINT = 46,
    ST_CMD_UPDATE_AUTOPILOT = 47,
    ST_CMD_UPDATE_STAYVANE = 48,
    ST_CMD_UPDATE_RUMBREL_NAME = 49,
    ST_CMD_UNIFIED_NEXT_ROUTEPT = 50,
    ST_CMD_UPDATE_GOTO_WAYPOINT = 51,
    ST_CMD_UPDATE_GOTO_STAYVANE = 52,
    ST_CMD_RECORD_CONFIRM = 53,
    ST_CMD_SEND_CMD_ONEPARAM = 54,
    ST_CMD_MOTORCYCLE = 55,
    ST_CMD_STOW_MOTOR = 56,
    ST_CMD_DEPLOY_MOTOR = 57,
    ST_CMD_PAUSE_STOWDEPLOY = 58,
    ST_CMD_LAST_CMD_ID = 59
} STEVRIN_CMD;

typedef struct tag_STEVRIN_DATA_MSG {
    GENERIC_MESSAGE header; // CMD_ID_STEVRIN
    U32 eStevrinCmd;
    U32 u32flags;
    U32 u32ItemIndex;
    U32 u32SubIndex;
    void* pMsgData;
} STEVRIN_DATA_MSG;

// Each posts one request to the link task's mailbox 70; nothing happens
// when no mail block can be had.
void U_STEVRIN_vStowMotor(void);
void U_STEVRIN_vDeployMotor(void);
void U_STEVRIN_vPauseMotor(void);
