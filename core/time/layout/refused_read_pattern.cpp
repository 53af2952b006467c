// Must not compile: the layout test "RefusedReadPatternDoesNotCompile" compiles it and expects
// the compiler to name the refused directive.
#include "core/time/layout/layout.hpp"

int main() {
  return static_cast<int>(core::layout::read_pattern<"%Y-%m-%5">("2024-03-05").position);
}
