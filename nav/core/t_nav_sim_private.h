// The simulated boat, owned by the simulation (t_nav_sim.cpp). Only the
// navigation task's start-up and the tests include this header. The aim
// points of the square course are a read-only table, shared with the
// simulation's tests.
#pragma once

#include "kernel/l_types.h"
#include "nav/core/t_nav.h" // FLOAT
#include "nav/data/t_nav_record.h"

typedef struct tag_MM_POSITION_DOUBLE {
    double dX;
    double dY;
} MM_POSITION_DOUBLE;

typedef struct tag_BOAT_DESCRIPTOR {
    FLOAT fHeadingDegrees; // 0 to 360, kept at single precision
    float fSpeedMetresPerSecond;
    float fSpeedLimitMetresPerSecond;     // acceleration stops here
    float fTurnGain;                      // degrees per tick per (m/s x degree of rudder)
    float fRudderAngle;                   // degrees, positive to starboard
    float fAccelerationMetresPerSecondPerSecond;
    MM_POSITION_DOUBLE CurrentPositionDoubleMM; // Mercator metres, x not wrapped
} BOAT_DESCRIPTOR;

typedef struct tag_SIMULATION_STEP {
    float fAcceleration;
    float fSpeedLimit;
    POINT ptAimpoint; // offset from the start point
} SIMULATION_STEP;

constexpr U32 NAV_SIMULATION_STEPS = 4;
constexpr U32 NAV_RUDDER_ADJUSTMENTS = 8;
extern const SIMULATION_STEP s_BoatSimulatorAimPoints[NAV_SIMULATION_STEPS];

typedef struct tag_NAV_SIM_STATE {
    BOAT_DESCRIPTOR BoatDescriptor = {};
    POINT ptSimulationStartPoint = {};
    POINT ptAbsoluteAimPoint = {};
    U32 u32IndexInAimpointList = 0;   // square step; initialisation keeps it
    BOOLEAN bSimulatingSquare = TRUE; // until the first navigation
    U32 u32RudderAdjustmentIndex = 0; // place in the jitter table
    TICKS TimeStamp = 0;              // kernel ms of the previous step; 0 = clock start
} NAV_SIM_STATE;

extern NAV_SIM_STATE s_tNavSim;
