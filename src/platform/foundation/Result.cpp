/*
 * Maps each `ErrorKind` to the name of its enumerator, for use in messages and logs.
 */
#include "platform/foundation/Result.h"

namespace zorvane {

const char* errorKindName(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::typeMismatch: return "typeMismatch";
    case ErrorKind::valueNotFound: return "valueNotFound";
    case ErrorKind::keyNotFound: return "keyNotFound";
    case ErrorKind::dataCorrupted: return "dataCorrupted";
    case ErrorKind::invalidValue: return "invalidValue";
    case ErrorKind::io: return "io";
    case ErrorKind::network: return "network";
    case ErrorKind::http: return "http";
    case ErrorKind::database: return "database";
    case ErrorKind::cancelled: return "cancelled";
    case ErrorKind::other: return "other";
    }
    // A value outside the enumeration, such as one cast from an integer, falls through the switch
    // and is named "other".
    return "other";
}

} // namespace zorvane
