// The runtime's two containers; part of base/runtime/runtime.hpp.
//
// Address_Map<Value> maps addresses to values with open addressing; Dynamic_Array<T> appends at
// the end. Both hold trivially copyable elements, take their storage from an allocator they
// record, never throw, and are not safe for use by several threads at once.
//
// Both handle failures alike:
// - a container whose allocator is unset adopts the current context's allocator when it first
//   needs storage;
// - storage the allocator cannot give (or a size beyond any block) is a false result, the
//   container unchanged;
// - storage without the alignment that was asked for, an allocator breaking its contract, is a
//   panic at the caller's location.
//
//   base::runtime::Address_Map<int64_t> sizes;
//   sizes.set_allocator(base::runtime::heap_allocator());
//   sizes.insert(block, 64);
//   if (const int64_t* size = sizes.find(block)) { ... }
//   sizes.destroy();
#pragma once

#include <bit>
#include <cstring>
#include <limits>
#include <span>
#include <type_traits>

#include "base/runtime/runtime.hpp"

namespace base::runtime {

// ---------------------------------------------------------------------------------------------
// Address_Map
// ---------------------------------------------------------------------------------------------

// Linear probing over a power-of-two table at most half full, so that probe runs stay short.
// A probe reads one tag byte per slot (0: empty, else the high bit and 7 bits of the hash) and
// compares a key only when the tag matches; removal shifts the run back, so there are no
// tombstones. Keys, values and tags share one storage block, obtained with Alloc_Non_Zeroed at
// a 64-byte alignment; a block that is not so aligned is a panic, "allocation not aligned to a
// cache line". Growth replaces the block, never resizes it. The null address is a key like any
// other.
template <typename Value>
class Address_Map {
  static_assert(std::is_trivially_copyable_v<Value>);
  static_assert(alignof(Value) <= 64);

 public:
  struct Item {
    const void* key;
    const Value& value;
  };
  class Iterator;

  Address_Map() noexcept = default;
  explicit Address_Map(Allocator allocator) noexcept : allocator_(allocator) {}

  // The allocator the storage comes from; when unset, the context's becomes it on first growth.
  Allocator allocator() const noexcept { return allocator_; }
  void set_allocator(Allocator allocator) noexcept { allocator_ = allocator; }
  int64_t size() const noexcept { return count_; }

  // The value stored under `key`, or null.
  const Value* find(const void* key) const noexcept {
    const int64_t slot = slot_of(key);
    return slot < 0 ? nullptr : &values_[slot];
  }

  // Stores `value` under `key`, replacing any value there. False, the map unchanged, when the
  // storage cannot grow; `location` is passed to the allocator.
  bool insert(const void* key, const Value& value,
              const Source_Code_Location& location = Source_Code_Location::current()) noexcept {
    Value* slot = insert_slot(key, location);
    if (slot == nullptr) return false;
    *slot = value;
    return true;
  }

  // The value slot of `key`, claimed when absent (its contents then unspecified), for a caller
  // that fills it in place. Null, the map unchanged, when the storage cannot grow.
  Value* insert_slot(const void* key, const Source_Code_Location& location =
                                          Source_Code_Location::current()) noexcept {
    if (capacity_ == 0 && !grow(location)) return nullptr;
    const uintptr_t address = reinterpret_cast<uintptr_t>(key);
    const uint64_t h = hash(address);
    int64_t slot = probe(address, h);
    if (tags_[slot] == EMPTY) {
      if (2 * (count_ + 1) > capacity_) {
        if (!grow(location)) return nullptr;
        slot = probe(address, h);
      }
      claim(slot, address, h);
    }
    return &values_[slot];
  }

  // Removes `key`; nothing when it is absent.
  void remove(const void* key) noexcept {
    const int64_t slot = slot_of(key);
    if (slot >= 0) remove_slot(slot);
  }

  // Removes the entry whose value `found` points to, as find returned it with the map unchanged
  // since; this spares remove's lookup.
  void remove_found(const Value* found) noexcept { remove_slot(found - values_); }

  // Removes every entry and keeps the storage.
  void clear() noexcept {
    if (capacity_ > 0) std::memset(tags_, EMPTY, static_cast<size_t>(capacity_));
    count_ = 0;
  }

  // Returns the storage to its allocator with Free; the map is then empty and unallocated.
  void destroy(const Source_Code_Location& location = Source_Code_Location::current()) noexcept {
    release(keys_, capacity_, location);
    *this = Address_Map{allocator_};
  }

  Iterator begin() const noexcept { return Iterator{this, 0}; }
  Iterator end() const noexcept { return Iterator{this, capacity_}; }

 private:
  static constexpr uint8_t EMPTY = 0;
  static constexpr int64_t MINIMUM_CAPACITY = 16;
  static constexpr int64_t STORAGE_ALIGNMENT = 64;

  int64_t mask() const noexcept { return capacity_ - 1; }

  // Fibonacci hashing: the high bits of the product pick the slot, middle bits make the tag.
  static uint64_t hash(uintptr_t key) noexcept {
    return static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15u;
  }
  int64_t home_of(uint64_t hash) const noexcept { return static_cast<int64_t>(hash >> shift_); }
  static uint8_t tag_of(uint64_t hash) noexcept {
    return static_cast<uint8_t>(0x80u | ((hash >> 32) & 0x7Fu));
  }

  // The slot holding `address`, else the empty slot that ends its run; the table has room.
  int64_t probe(uintptr_t address, uint64_t h) const noexcept {
    const uint8_t tag = tag_of(h);
    int64_t slot = home_of(h);
    while (tags_[slot] != EMPTY && (tags_[slot] != tag || keys_[slot] != address)) {
      slot = (slot + 1) & mask();
    }
    return slot;
  }

  // The slot holding `key`, or -1.
  int64_t slot_of(const void* key) const noexcept {
    if (count_ == 0) return -1;
    const uintptr_t address = reinterpret_cast<uintptr_t>(key);
    const int64_t slot = probe(address, hash(address));
    return tags_[slot] == EMPTY ? -1 : slot;
  }

  void claim(int64_t slot, uintptr_t address, uint64_t h) noexcept {
    tags_[slot] = tag_of(h);
    keys_[slot] = address;
    ++count_;
  }

  // Empties `hole`, moving each later entry of its run that may live there into it, so that
  // every run stays unbroken without tombstones.
  void remove_slot(int64_t hole) noexcept {
    for (int64_t next = (hole + 1) & mask(); tags_[next] != EMPTY; next = (next + 1) & mask()) {
      const int64_t home = home_of(hash(keys_[next]));
      if (((next - home) & mask()) >= ((next - hole) & mask())) {
        move_slot(next, hole);
        hole = next;
      }
    }
    tags_[hole] = EMPTY;
    --count_;
  }

  void move_slot(int64_t from, int64_t to) noexcept {
    tags_[to] = tags_[from];
    keys_[to] = keys_[from];
    values_[to] = values_[from];
  }

  // Layout of one storage block: keys, then values, then tags. Each part's offset is a
  // multiple of its alignment, since the capacity is a power of two of at least 16.
  static constexpr int64_t values_offset(int64_t capacity) noexcept {
    return capacity * static_cast<int64_t>(sizeof(uintptr_t));
  }
  static constexpr int64_t tags_offset(int64_t capacity) noexcept {
    return values_offset(capacity) + capacity * static_cast<int64_t>(sizeof(Value));
  }
  static constexpr int64_t storage_size(int64_t capacity) noexcept {
    return tags_offset(capacity) + capacity;
  }
  // Far beyond any real table, and small enough that storage_size cannot overflow.
  static constexpr int64_t MAXIMUM_CAPACITY =
      int64_t{1} << (62 - std::bit_width(sizeof(uintptr_t) + sizeof(Value) + 1));

  [[gnu::noinline]] bool grow(const Source_Code_Location& location) noexcept {
    const int64_t capacity = capacity_ == 0 ? MINIMUM_CAPACITY : 2 * capacity_;
    if (capacity > MAXIMUM_CAPACITY) return false;
    if (allocator_.procedure == nullptr) allocator_ = context().allocator;
    if (allocator_.procedure == nullptr) return false;
    const int64_t size = storage_size(capacity);
    const Allocator_Result result =
        allocator_.procedure(allocator_.data, Allocator_Mode::Alloc_Non_Zeroed, size,
                             STORAGE_ALIGNMENT, nullptr, 0, location);
    std::byte* storage = result.memory.data();
    if (result.error != Allocator_Error::None || storage == nullptr) return false;
    if (reinterpret_cast<uintptr_t>(storage) % STORAGE_ALIGNMENT != 0) {
      panic("allocation not aligned to a cache line", location);
    }

    Address_Map grown{allocator_};
    grown.keys_ = reinterpret_cast<uintptr_t*>(storage);
    grown.values_ = reinterpret_cast<Value*>(storage + values_offset(capacity));
    grown.tags_ = reinterpret_cast<uint8_t*>(storage + tags_offset(capacity));
    grown.capacity_ = capacity;
    grown.shift_ = 64 - std::countr_zero(static_cast<uint64_t>(capacity));
    grown.clear();
    for (const auto [key, value] : *this) {
      const uintptr_t address = reinterpret_cast<uintptr_t>(key);
      const uint64_t h = hash(address);
      const int64_t slot = grown.probe(address, h);
      grown.claim(slot, address, h);
      grown.values_[slot] = value;
    }
    release(keys_, capacity_, location);
    *this = grown;
    return true;
  }

  void release(void* storage, int64_t capacity, const Source_Code_Location& location) noexcept {
    if (storage == nullptr) return;
    allocator_.procedure(allocator_.data, Allocator_Mode::Free, 0, 0, storage,
                         storage_size(capacity), location);
  }

  Allocator allocator_;
  uintptr_t* keys_ = nullptr;
  Value* values_ = nullptr;
  uint8_t* tags_ = nullptr;
  int64_t capacity_ = 0;  // 0 or a power of two
  int64_t count_ = 0;
  int shift_ = 64;  // 64 - log2(capacity_)
};

// Walks the occupied slots in table order.
template <typename Value>
class Address_Map<Value>::Iterator {
 public:
  Iterator(const Address_Map* map, int64_t slot) noexcept : map_(map), slot_(skip_empty(slot)) {}

  Item operator*() const noexcept {
    // The keys are stored as integers for hashing; each one was a pointer.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    return {reinterpret_cast<const void*>(map_->keys_[slot_]), map_->values_[slot_]};
  }
  Iterator& operator++() noexcept {
    slot_ = skip_empty(slot_ + 1);
    return *this;
  }
  friend bool operator==(const Iterator&, const Iterator&) = default;

 private:
  int64_t skip_empty(int64_t slot) const noexcept {
    while (slot < map_->capacity_ && map_->tags_[slot] == EMPTY) ++slot;
    return slot;
  }

  const Address_Map* map_;
  int64_t slot_;
};

// ---------------------------------------------------------------------------------------------
// Dynamic_Array
// ---------------------------------------------------------------------------------------------

// Elements in one block that grows to 2 × capacity + 8 through mem_resize. An array whose
// allocator is unset adopts the current context's allocator when it first grows.
template <typename T>
class Dynamic_Array {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  Dynamic_Array() noexcept = default;
  explicit Dynamic_Array(Allocator allocator) noexcept : allocator_(allocator) {}

  Allocator allocator() const noexcept { return allocator_; }
  void set_allocator(Allocator allocator) noexcept { allocator_ = allocator; }
  int64_t size() const noexcept { return length_; }
  int64_t capacity() const noexcept { return capacity_; }
  std::span<const T> items() const noexcept { return {data_, static_cast<size_t>(length_)}; }
  const T* begin() const noexcept { return data_; }
  const T* end() const noexcept { return data_ + length_; }

  // Adds `value` at the end. False, the array unchanged, when the storage cannot grow.
  bool append(const T& value,
              const Source_Code_Location& location = Source_Code_Location::current()) noexcept {
    if (length_ == capacity_ && !grow(location)) return false;
    data_[length_++] = value;
    return true;
  }

  // Returns the storage to its allocator with Free; the array is then empty and unallocated.
  void destroy(const Source_Code_Location& location = Source_Code_Location::current()) noexcept {
    if (data_ != nullptr) mem_resize(data_, bytes(capacity_), 0, 0, allocator_, location);
    *this = Dynamic_Array{allocator_};
  }

 private:
  static constexpr int64_t ELEMENT_SIZE = static_cast<int64_t>(sizeof(T));
  static constexpr int64_t MAXIMUM_CAPACITY = std::numeric_limits<int64_t>::max() / ELEMENT_SIZE;

  static int64_t bytes(int64_t count) noexcept { return count * ELEMENT_SIZE; }

  [[gnu::noinline]] bool grow(const Source_Code_Location& location) noexcept {
    if (capacity_ > (MAXIMUM_CAPACITY - 8) / 2) return false;
    const int64_t capacity = 2 * capacity_ + 8;
    if (allocator_.procedure == nullptr) allocator_ = context().allocator;
    const Allocator_Result result =
        mem_resize(data_, bytes(capacity_), bytes(capacity), alignof(T), allocator_, location);
    if (result.error != Allocator_Error::None || result.memory.data() == nullptr) return false;
    if (reinterpret_cast<uintptr_t>(result.memory.data()) % alignof(T) != 0) {
      panic("allocation not aligned to its element type", location);
    }
    data_ = reinterpret_cast<T*>(result.memory.data());
    capacity_ = capacity;
    return true;
  }

  Allocator allocator_;
  T* data_ = nullptr;
  int64_t length_ = 0;
  int64_t capacity_ = 0;
};

}  // namespace base::runtime
