// The allocators under a stream of requests read from the input: the heap allocator, a scratch
// arena, and a tracking allocator in front of either. The fuzzer keeps a model of the blocks it
// holds (each filled with its own byte) and, behind a tracking allocator, of the table it should
// see: contents survive resizes, blocks are aligned and zeroed as promised, and the tracker's
// table and bad frees match the model after every request.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <span>
#include <vector>

#include "base/runtime/runtime.hpp"
#include "core/mem/mem.hpp"

namespace {

namespace rt = base::runtime;
using rt::Allocator;
using rt::Allocator_Error;
using rt::Allocator_Mode;
using rt::Allocator_Mode_Set;
using rt::Allocator_Result;
using rt::Source_Code_Location;

constexpr int MOST_REQUESTS = 128;
constexpr int FULL_CHECK_EVERY = 8;
// Arena blocks of 2^5 to 2^LARGEST_BLOCK_LOG2 bytes, or the default.
constexpr int LARGEST_BLOCK_LOG2 = 13;

void require(bool condition) {
  if (!condition) std::abort();
}

// A block the fuzzer holds: every byte of it is `fill`.
struct Block {
  std::byte* memory;
  int64_t size;
  int64_t alignment;
  std::byte fill;
};

// What the tracking allocator should have recorded for a block.
struct Expected_Entry {
  int64_t size;
  int64_t alignment;
  Allocator_Mode mode;
};

enum class Subject : uint8_t { Heap, Arena, Tracked_Heap, Tracked_Arena };

class Session {
 public:
  Session(Subject subject, uint64_t minimum_block_size) : subject_(subject) {
    arena_.minimum_block_size = minimum_block_size;
    const Allocator backing =
        uses_arena() ? Allocator{rt::arena_allocator_proc, &arena_} : rt::heap_allocator();
    allocator_ = backing;
    if (tracked()) {
      core::mem::tracking_allocator_init(&tracker_, backing, rt::heap_allocator());
      allocator_ = core::mem::tracking_allocator(&tracker_);
    }
  }

  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  ~Session() {
    check_all_contents();
    if (!uses_arena()) {
      for (const Block& b : blocks_) request(Allocator_Mode::Free, 0, 0, b.memory, b.size);
    }
    if (tracked()) core::mem::tracking_allocator_destroy(&tracker_);
    rt::arena_destroy(&arena_);
  }

  void run(FuzzedDataProvider& input) {
    for (int i = 0; i < MOST_REQUESTS && input.remaining_bytes() > 0; ++i) {
      switch (input.ConsumeIntegralInRange<int>(0, 10)) {
        case 0:
          allocate(input, Allocator_Mode::Alloc);
          break;
        case 1:
          allocate(input, Allocator_Mode::Alloc_Non_Zeroed);
          break;
        case 2:
          resize(input, Allocator_Mode::Resize);
          break;
        case 3:
          resize(input, Allocator_Mode::Resize_Non_Zeroed);
          break;
        case 4:
          resize_through_mem_resize(input);
          break;
        case 5:
          free_block(input);
          break;
        case 6:
          free_foreign_address(input);
          break;
        case 7:
          free_all();
          break;
        case 8:
          query_features();
          break;
        case 9:
          query_info(input);
          break;
        default:
          unknown_mode(input);
          break;
      }
      if (tracked()) check_tracker(i % FULL_CHECK_EVERY == 0);
    }
    if (tracked()) check_tracker(true);
  }

 private:
  bool tracked() const {
    return subject_ == Subject::Tracked_Heap || subject_ == Subject::Tracked_Arena;
  }
  bool uses_arena() const {
    return subject_ == Subject::Arena || subject_ == Subject::Tracked_Arena;
  }

  Allocator_Result request(Allocator_Mode mode, int64_t size, int64_t alignment, void* old_memory,
                           int64_t old_size) {
    return allocator_.procedure(allocator_.data, mode, size, alignment, old_memory, old_size,
                                Source_Code_Location::current());
  }

  // Mostly small sizes, some that need new arena blocks, and some that no allocator can serve
  // (their padded sizes overflow 64 bits). The largest real size is just above the largest small
  // arena block, which is above the size from which the heap allocator leaves the zeroing to
  // calloc: every byte handed out is written and checked, and under AddressSanitizer each fresh
  // page costs a fault, so larger sizes and blocks would only cost time, not reach further.
  static int64_t consume_size(FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange<int>(0, 7)) {
      case 0:
        return std::numeric_limits<int64_t>::max() - input.ConsumeIntegralInRange<int64_t>(0, 8192);
      case 1:
        return input.ConsumeIntegralInRange<int64_t>(0, (1 << LARGEST_BLOCK_LOG2) + 64);
      case 2:
        return input.ConsumeIntegralInRange<int64_t>(0, 4096);
      default:
        return input.ConsumeIntegralInRange<int64_t>(0, 256);
    }
  }

  // 0 or a power of two up to a page.
  static int64_t consume_alignment(FuzzedDataProvider& input) {
    const int log2 = input.ConsumeIntegralInRange<int>(-1, 12);
    return log2 < 0 ? 0 : int64_t{1} << log2;
  }

  Block* pick_block(FuzzedDataProvider& input) {
    if (blocks_.empty()) return nullptr;
    return &blocks_[input.ConsumeIntegralInRange<std::size_t>(0, blocks_.size() - 1)];
  }

  // Every byte is the first and the first is `value`: one memcmp of the bytes against
  // themselves shifted by one, instead of a loop over them.
  static bool all_equal(std::span<const std::byte> bytes, std::byte value) {
    return bytes.empty() || (bytes[0] == value &&
                             std::memcmp(bytes.data(), bytes.data() + 1, bytes.size() - 1) == 0);
  }

  void check_contents(const Block& b) const {
    require(all_equal({b.memory, static_cast<std::size_t>(b.size)}, b.fill));
  }

  void check_all_contents() const {
    for (const Block& b : blocks_) check_contents(b);
  }

  static void check_placement(const Allocator_Result& r, int64_t size, int64_t alignment) {
    require(static_cast<int64_t>(r.memory.size()) == size);
    const auto address = reinterpret_cast<uintptr_t>(r.memory.data());
    if (alignment > 0 && size > 0) require(address % static_cast<uintptr_t>(alignment) == 0);
  }

  // Takes the fresh block into the model, each block with a byte of its own.
  void hold(const Allocator_Result& r, int64_t alignment) {
    if (r.memory.data() == nullptr) return;
    const std::byte fill{static_cast<uint8_t>(++fills_ | 1)};
    std::memset(r.memory.data(), static_cast<int>(fill), r.memory.size());
    blocks_.push_back({r.memory.data(), static_cast<int64_t>(r.memory.size()), alignment, fill});
  }

  void forget(const void* memory) {
    std::erase_if(blocks_, [memory](const Block& b) { return b.memory == memory; });
  }

  void record(const Allocator_Result& r, int64_t size, int64_t alignment, Allocator_Mode mode) {
    expected_table_[r.memory.data()] = {size, alignment, mode};
  }

  void allocate(FuzzedDataProvider& input, Allocator_Mode mode) {
    const int64_t size = consume_size(input);
    const int64_t alignment = consume_alignment(input);
    const Allocator_Result r = request(mode, size, alignment, nullptr, 0);
    if (r.error != Allocator_Error::None) {
      require(r.memory.empty());
      return;
    }
    check_placement(r, size, alignment);
    // The arena hands out zeroed memory whatever the mode.
    if (mode == Allocator_Mode::Alloc || uses_arena()) require(all_equal(r.memory, std::byte{0}));
    record(r, size, alignment, mode);
    hold(r, alignment);
  }

  // The resized block keeps the old bytes that fit, and reads zero beyond them when asked.
  void take_resized(const Allocator_Result& r, const Block old, int64_t size, int64_t alignment,
                    bool zeroed) {
    check_placement(r, size, alignment);
    const int64_t kept = std::min(old.size, size);
    require(all_equal(r.memory.first(static_cast<std::size_t>(kept)), old.fill));
    if (zeroed) require(all_equal(r.memory.subspan(static_cast<std::size_t>(kept)), std::byte{0}));
    forget(old.memory);
    hold(r, alignment);
  }

  void resize(FuzzedDataProvider& input, Allocator_Mode mode) {
    Block* const picked = pick_block(input);
    const Block old = picked != nullptr ? *picked : Block{nullptr, 0, 0, std::byte{0}};
    const int64_t size = consume_size(input);
    const int64_t alignment = consume_alignment(input);
    const Allocator_Result r = request(mode, size, alignment, old.memory, old.size);
    if (r.error != Allocator_Error::None) {
      require(r.memory.empty());
      if (picked != nullptr) check_contents(*picked);
      return;
    }
    if (r.memory.data() != old.memory) expected_table_.erase(old.memory);
    record(r, size, alignment, mode);
    take_resized(r, old, size, alignment, mode == Allocator_Mode::Resize || uses_arena());
  }

  // runtime::mem_resize turns a size of 0 into Free and an unneeded resize into nothing; otherwise
  // it is a Resize, which every allocator here implements for sizes above 0.
  void resize_through_mem_resize(FuzzedDataProvider& input) {
    Block* const picked = pick_block(input);
    if (picked == nullptr) return;
    const Block old = *picked;
    const int64_t size = consume_size(input);
    const int64_t alignment = consume_alignment(input);
    const bool untouched =
        size == old.size &&
        reinterpret_cast<uintptr_t>(old.memory) % std::max<int64_t>(alignment, 1) == 0;
    const Allocator_Result r = rt::mem_resize(old.memory, old.size, size, alignment, allocator_);
    if (size == 0) {
      require(r.memory.empty());
      after_free(old.memory, r.error);
      return;
    }
    if (untouched) {
      require(r.error == Allocator_Error::None && r.memory.data() == old.memory);
      return;
    }
    if (r.error != Allocator_Error::None) {
      check_contents(*picked);
      return;
    }
    if (r.memory.data() != old.memory) expected_table_.erase(old.memory);
    record(r, size, alignment, Allocator_Mode::Resize);
    take_resized(r, old, size, alignment, true);
  }

  void after_free(void* memory, Allocator_Error error) {
    if (error != Allocator_Error::None) return;  // the arena keeps its blocks
    expected_table_.erase(memory);
    forget(memory);
  }

  void free_block(FuzzedDataProvider& input) {
    Block* const picked = pick_block(input);
    void* const memory = picked != nullptr ? picked->memory : nullptr;
    const Allocator_Result r =
        request(Allocator_Mode::Free, 0, 0, memory, picked ? picked->size : 0);
    require(r.memory.empty());
    if (memory != nullptr && r.error == Allocator_Error::None) freed_.push_back(memory);
    after_free(memory, r.error);
  }

  // A Free of an address the tracker does not hold (freed already, or inside a block) is a bad
  // free: recorded, answered with None, and never passed on. Only a tracker can take one.
  void free_foreign_address(FuzzedDataProvider& input) {
    if (!tracked()) return;
    void* address = nullptr;
    if (!freed_.empty() && input.ConsumeBool()) {
      address = freed_[input.ConsumeIntegralInRange<std::size_t>(0, freed_.size() - 1)];
    } else if (Block* picked = pick_block(input); picked != nullptr && picked->size > 1) {
      address = picked->memory + input.ConsumeIntegralInRange<int64_t>(1, picked->size - 1);
    }
    if (address == nullptr) return;
    const bool handed_out_again = expected_table_.contains(address);
    const Allocator_Result r = request(Allocator_Mode::Free, 0, 0, address, 0);
    if (handed_out_again) {
      after_free(address, r.error);
      return;
    }
    require(r.memory.empty() && r.error == Allocator_Error::None);
    ++expected_bad_frees_;
    require(tracker_.bad_frees.size() == expected_bad_frees_);
    require(tracker_.bad_frees.items().back().memory == address);
  }

  void free_all() {
    const Allocator_Result r = request(Allocator_Mode::Free_All, 0, 0, nullptr, 0);
    require(r.memory.empty());
    if (uses_arena()) {
      require(r.error == Allocator_Error::None);
      blocks_.clear();
      expected_table_.clear();  // the arena reports Free_All, so the tracker clears on it
    } else {
      require(r.error == Allocator_Error::Mode_Not_Implemented);
    }
  }

  void query_features() {
    Allocator_Mode_Set set{};
    const Allocator_Result r = request(Allocator_Mode::Query_Features, 0, 0, &set, 0);
    require(r.memory.empty() && r.error == Allocator_Error::None);
    require(set == (tracked()      ? core::mem::TRACKING_ALLOCATOR_FEATURES
                    : uses_arena() ? rt::ARENA_FEATURES
                                   : rt::HEAP_ALLOCATOR_FEATURES));
  }

  void query_info(FuzzedDataProvider& input) {
    Block* const picked = pick_block(input);
    rt::Allocator_Query_Info info{picked != nullptr ? picked->memory : nullptr, {}, {}};
    const Allocator_Result r = request(Allocator_Mode::Query_Info, 0, 0, &info, 0);
    require(r.memory.empty());
    if (!tracked()) {
      require(r.error == Allocator_Error::Mode_Not_Implemented);
      return;
    }
    require(r.error == Allocator_Error::None && info.pointer == nullptr);
    const auto entry =
        picked != nullptr ? expected_table_.find(picked->memory) : expected_table_.end();
    if (entry == expected_table_.end()) {
      require(!info.size && !info.alignment);
    } else {
      require(info.size == entry->second.size && info.alignment == entry->second.alignment);
    }
  }

  // Modes above 7 do nothing anywhere.
  void unknown_mode(FuzzedDataProvider& input) {
    const auto mode = static_cast<Allocator_Mode>(input.ConsumeIntegralInRange<uint8_t>(8, 255));
    const Allocator_Result r = request(mode, 16, 8, nullptr, 0);
    require(r.memory.empty() && r.error == Allocator_Error::None);
  }

  // The counts after every request; every entry only now and then, since walking the whole table
  // after each of a hundred requests cost more than the requests themselves.
  void check_tracker(bool every_entry) const {
    require(tracker_.live_allocations.size() == static_cast<int64_t>(expected_table_.size()));
    require(tracker_.bad_frees.size() == expected_bad_frees_);
    if (!every_entry) return;
    for (const auto& [memory, expected] : expected_table_) {
      const core::mem::Tracking_Allocator_Entry* entry = tracker_.live_allocations.find(memory);
      require(entry != nullptr && entry->memory == memory && entry->size == expected.size &&
              entry->alignment == expected.alignment && entry->mode == expected.mode &&
              entry->error == Allocator_Error::None);
    }
    require(tracker_.bad_frees.size() == expected_bad_frees_);
  }

  Subject subject_;
  rt::Arena arena_{};
  core::mem::Tracking_Allocator tracker_{};
  Allocator allocator_;
  std::vector<Block> blocks_;
  std::vector<void*> freed_;
  std::map<const void*, Expected_Entry> expected_table_;
  int64_t expected_bad_frees_ = 0;
  uint8_t fills_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider input{data, size};
  const auto subject = static_cast<Subject>(input.ConsumeIntegralInRange<uint8_t>(0, 3));
  // Small arena blocks, so that a few requests fill one; 0 keeps the default.
  const int block_log2 = input.ConsumeIntegralInRange<int>(5, LARGEST_BLOCK_LOG2 + 1);
  const uint64_t minimum_block_size =
      block_log2 > LARGEST_BLOCK_LOG2 ? 0 : uint64_t{1} << block_log2;
  Session session{subject, minimum_block_size};
  session.run(input);
  return 0;
}
