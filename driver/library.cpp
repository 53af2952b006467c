// The program checks the library itself.
#include "driver/test_core_time.hpp"

namespace test_core_time {

constinit const Library LIBRARY = {core::time::date, core::time::rfc3339_to_time_utc};

}  // namespace test_core_time
