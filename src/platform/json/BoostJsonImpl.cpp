// Boost.JSON is compiled into the library, so every build (sanitized and fuzzing ones included)
// instruments the parser together with the code that reads its output.
#include <boost/json/src.hpp>
