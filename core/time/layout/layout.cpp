#include "core/time/layout/layout.hpp"
