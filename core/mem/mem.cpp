// Helpers that work through any allocator.
#include "core/mem/mem.hpp"

namespace core::mem {

Allocator_Mode_Set query_features(Allocator allocator, Source_Code_Location location) noexcept {
  Allocator_Mode_Set features{};
  if (allocator.procedure == nullptr) return features;
  // The local set's address goes in as the old memory, and the procedure writes its answer there;
  // if it writes nothing, the empty set is returned.
  allocator.procedure(allocator.data, Allocator_Mode::Query_Features, 0, 0, &features, 0, location);
  return features;
}

Allocator_Error free_with_size(void* memory, int64_t size, Allocator allocator,
                               Source_Code_Location location) noexcept {
  if (memory == nullptr || allocator.procedure == nullptr) return Allocator_Error::None;
  // The block's size travels as the old size; the requested size and alignment are 0.
  return allocator.procedure(allocator.data, Allocator_Mode::Free, 0, 0, memory, size, location)
      .error;
}

}  // namespace core::mem
