// Sunrise, sunset, moonrise and moonset of a local day at a position, from
// low-precision positions of the sun and the moon: a search steps through
// time in 4-hour brackets and finds where the body's altitude crosses the
// horizon (-0.83 degrees) by secant steps, then tells a rise from a set.
//
// Times are seconds since 1970 (64 bits: days from 2038 on convert too);
// positions in degrees, north and east positive. Inside, longitudes are
// hours west and times Julian days.
#pragma once

#include "chart_sdk/tides/tc_load.h"

constexpr ERRORCODE TC_NO_SUNRISE = 0x10010018u;
constexpr ERRORCODE TC_NO_SUNSET = 0x10010019u;
constexpr ERRORCODE TC_NO_SUN_EVENT = 0x1001001Au;
constexpr ERRORCODE TC_MOONRISE_OTHER_DAY = 0x1001001Bu;
constexpr ERRORCODE TC_MOONSET_OTHER_DAY = 0x1001001Cu;
constexpr ERRORCODE TC_MOON_OTHER_DAYS = 0x1001001Du;
constexpr ERRORCODE TC_NO_BODY_EVENT = 0x1001Du;      // bad direction, or no event found
constexpr ERRORCODE TC_NO_ALTITUDE = 0x1001Cu;
constexpr double TC_HORIZON = -0.83;
enum { TC_SUN = 1, TC_MOON = 2 };

ERRORCODE tc_GetSunriseSunset(SLONG offset, UT_DATE date, double latitude, double longitude, UT_TIME* sunrise,
                              UT_TIME* sunset);
ERRORCODE tc_GetMoonriseMoonset(SLONG offset, UT_DATE date, double latitude, double longitude, UT_TIME* moonrise,
                                UT_TIME* moonset);
// Moves *t to the next (direction 1) or previous (-1) event and says
// whether it is a rise.
ERRORCODE tc_next_sun_event(int64_t* t, double latitude, double longitude, int direction, int* is_rise);
ERRORCODE tc_next_moon_event(int64_t* t, double latitude, double longitude, int direction, int* is_rise);
ERRORCODE tc_find_next_body_event(double* jd, double latitude, double longitude_hours_west, int* is_rise,
                                  int direction, int body);
ERRORCODE tc_body_altitude(double jd, double latitude, double longitude_hours_west, int body, double* altitude);
void tc_lpsun(double jd, double* ra_hours, double* dec_degrees);
void tc_lpmoon(double jd, double latitude, double lst_hours, double* ra_hours, double* dec_degrees);
void tc_lst(double jd, double longitude_hours_west, double* lst_hours);
void tc_altit(double dec_degrees, double hour_angle_hours, double latitude, double* altitude);
double tc_atan_circ(double x, double y);
ERRORCODE tc_jd_sun_alt(double altitude, double jd, double latitude, double longitude_hours_west, int* rising,
                        int body, double* result_jd);
double tc_time_t2julian(int64_t t);
int64_t tc_julian2time_t(double jd);
