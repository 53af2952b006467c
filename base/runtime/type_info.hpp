// The type descriptions the formatter consults; part of base/runtime.hpp.
#pragma once

#include "base/runtime/runtime.hpp"
