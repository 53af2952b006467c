#include "core/time/tz/tz.hpp"
