/*
 * Shifts dates by calendar days and formats them with fixed patterns, building a new formatter on
 * each call.
 */
#include "toolkit/DateOperations.h"

#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"

namespace zorvane {

Date changeDays(Date date, int days) {
    if (auto moved = Calendar::current().adding(days, date)) return *moved;
    // E.g. −2 days subtracts 172,800 seconds.
    return date.addingTimeInterval(days * 86400.0);
}

std::string convertDateToString(Date date) { return DateFormatter("MM/dd/yyyy hh:mm:ss a").string(date); }

std::string convertDateToShortStringOnly(Date date) { return DateFormatter("MM/dd/yyyy").string(date); }

} // namespace zorvane
