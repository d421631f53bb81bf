#pragma once

#include "platform/foundation/Date.h"

#include <string>

namespace zorvane {

// The same clock time `days` calendar days later (earlier when negative) in the device's calendar, also across
// a daylight-saving change. Should the calendar give no date, whole days of 86,400 seconds are added.
Date changeDays(Date date, int days);

// "MM/dd/yyyy hh:mm:ss a" ("03/05/2024 05:04:09 PM") in the device's locale, zone and calendar. The hour is on
// the 12-hour clock, so the AM/PM marker tells a morning from an evening.
std::string convertDateToString(Date date);
// "MM/dd/yyyy" in the device's locale, zone and calendar.
std::string convertDateToShortStringOnly(Date date);

} // namespace zorvane
