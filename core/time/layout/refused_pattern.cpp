// Must not compile: the layout test "RefusedPatternDoesNotCompile" compiles it and expects the
// compiler to name the refused directive.
#include "core/time/layout/layout.hpp"

int main() {
  char text[64];
  return static_cast<int>(
      core::layout::write_pattern<"%Y-%m-%Ed">(text, core::time::Time{0}, 0).length);
}
