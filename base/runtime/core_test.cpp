/*
 * Checks the per-thread context, the reports of failed assertions, and resizing that has to work
 * with whatever allocator it is given. The context tests compare addresses and default members,
 * and use fresh threads where the state before a thread's first read matters. The assertion tests
 * run the failing call in a child process and match how it ended and what it wrote to standard
 * error. The resize tests run once per resize function against a Recording_Allocator, whose list
 * of requests shows which modes were asked for and in what order.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/runtime/allocator_testing.hpp"
#include "base/runtime/runtime.hpp"

namespace base::runtime {
namespace {

using testing::fill_pattern;
using testing::holds_pattern;
using testing::reads_zero;
using testing::Recording_Allocator;
using testing::UNDER_THREAD_SANITIZER;

// ---------------------------------------------------------------------------------------------
// The context
// ---------------------------------------------------------------------------------------------

void expect_default(const Context& c) {
  // The temporary arena is per thread, so this has to run on the thread whose context is being
  // checked; elsewhere the address compared below would be another one.
  EXPECT_EQ(c.allocator.procedure, heap_allocator_proc);
  EXPECT_EQ(c.allocator.data, nullptr);
  EXPECT_EQ(c.temp_allocator.procedure, default_temp_allocator_proc);
  EXPECT_EQ(c.temp_allocator.data, &global_default_temp_allocator_data);
  EXPECT_EQ(c.assertion_failure_proc, default_assertion_failure_proc);
  EXPECT_EQ(c.logger.procedure, default_logger_proc);
  EXPECT_EQ(c.logger.data, nullptr);
}

TEST(Context, EachThreadStartsWithItsOwnDefault) {
  expect_default(context());
  expect_default(default_context());
  const Context* main_thread = &context();
  // Both threads are alive while the addresses are compared, so the difference cannot be blurred
  // by storage that one thread gave up and the other reused.
  std::thread([main_thread] {
    expect_default(context());
    EXPECT_NE(&context(), main_thread);
  }).join();
}

TEST(Context, ScopesNestAndRestore) {
  const Context* outer = &context();
  Context first = context();
  // A member that differs from the default makes the last check fail if the outer context does not
  // come back.
  first.allocator = {};
  {
    const Context_Scope scope{first};
    // The scope installs the object itself, not a copy, so a context has to outlive the scope that
    // was opened on it.
    EXPECT_EQ(&context(), &first);
    Context second = context();
    second.logger.data = &second;
    {
      const Context_Scope inner{second};
      EXPECT_EQ(&context(), &second);
    }
    EXPECT_EQ(&context(), &first);
  }
  EXPECT_EQ(&context(), outer);
  expect_default(context());
}

TEST(Context, AScopeEnteredBeforeTheFirstReadStillEndsOnTheDefault) {
  // The main thread may have read its context in an earlier test. A new thread has not, so here
  // the scope has no earlier read to return to when it ends.
  std::thread([] {
    const Context mine{};
    { const Context_Scope scope{mine}; }
    expect_default(context());
  }).join();
}

TEST(Context, InitContextFillsTheDefaultsAndIgnoresNull) {
  // Null has no result to inspect, so returning is the whole check; the same holds for the logger
  // call at the end.
  init_context(nullptr);
  Context c{};
  c.logger.data = &c;  // every member is overwritten
  init_context(&c);
  expect_default(c);
  default_logger_proc(nullptr, "ignored", Source_Code_Location::current());
}

// ---------------------------------------------------------------------------------------------
// Assertion reports
// ---------------------------------------------------------------------------------------------

class AssertionDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the tests of this fixture need no check
    // of their own.
    if (UNDER_THREAD_SANITIZER) GTEST_SKIP() << "a death test under ThreadSanitizer";
  }
  // A fixed location lets the patterns spell out the whole prefix, file(line:column). The
  // procedure name is not part of the report.
  static constexpr Source_Code_Location WHERE{"some/file.cpp", 12, 34, "procedure"};
};

TEST_F(AssertionDeathTest, DefaultReportWithAMessage) {
  // The statement runs in a child process, so the signal ends only the child. The anchors at both
  // ends of the pattern rule out extra output before or after the report.
  EXPECT_EXIT(default_assertion_failure_proc("runtime assertion", "it broke", WHERE),
              ::testing::KilledBySignal(SIGILL),
              "^some/file.cpp\\(12:34\\) runtime assertion: it broke\n$");
}

TEST_F(AssertionDeathTest, DefaultReportWithoutAMessageHasNoColon) {
  EXPECT_EXIT(default_assertion_failure_proc("runtime assertion", "", WHERE),
              ::testing::KilledBySignal(SIGILL), "^some/file.cpp\\(12:34\\) runtime assertion\n$");
}

TEST_F(AssertionDeathTest, RuntimeAssertReportsTheCallersLocation) {
  // With no location passed, the default argument has to name this call and not a line inside the
  // runtime. The digits stay open because they shift when this file is edited.
  EXPECT_EXIT(runtime_assert(false, "must hold"), ::testing::KilledBySignal(SIGILL),
              "^.*core_test.cpp\\([0-9]+:[0-9]+\\) runtime assertion: must hold\n$");
}

TEST_F(AssertionDeathTest, PanicReportsWithItsPrefix) {
  EXPECT_EXIT(panic("no way", WHERE), ::testing::KilledBySignal(SIGILL),
              "^some/file.cpp\\(12:34\\) panic: no way\n$");
}

TEST_F(AssertionDeathTest, ExtremeLocationNumbers) {
  // The smallest int is written as a subtraction because 2147483648 does not fit an int. It is the
  // hard case for printing: its negation does not fit an int either.
  constexpr Source_Code_Location far{"f", -2147483647 - 1, 2147483647, ""};
  EXPECT_EXIT(default_assertion_failure_proc("panic", "", far), ::testing::KilledBySignal(SIGILL),
              "^f\\(-2147483648:2147483647\\) panic\n$");
}

// With standard error closed there is nowhere to report: the writes give up, and the process
// still stops.
TEST_F(AssertionDeathTest, ClosedStandardErrorStillStops) {
  EXPECT_EXIT(
      {
        ::close(STDERR_FILENO);
        panic("unheard", WHERE);
      },
      ::testing::KilledBySignal(SIGILL), "^$");
}

// Reports what it was given on standard error and exits with 7.
void report_and_exit(std::string_view prefix, std::string_view message, Source_Code_Location) {
  // A string_view need not end in a zero byte, so the length goes in as the precision, which
  // printf takes as an int.
  std::fprintf(stderr, "custom %.*s|%.*s", int(prefix.size()), prefix.data(), int(message.size()),
               message.data());
  // Ends the child without running exit handlers or static destructors. Nothing is lost, since
  // standard error is unbuffered. The code 7 tells this path from the SIGILL of the default
  // procedure.
  std::_Exit(7);
}

// Returns, against the contract of an assertion-failure procedure.
void report_and_return(std::string_view, std::string_view, Source_Code_Location) {}

TEST_F(AssertionDeathTest, TheContextsProcedureIsUsed) {
  Context c = context();
  c.assertion_failure_proc = report_and_exit;
  // Entered before the child processes start, so the failing calls inside them run under this
  // context.
  const Context_Scope scope{c};
  EXPECT_EXIT(runtime_assert(false, "m"), ::testing::ExitedWithCode(7),
              "^custom runtime assertion\\|m$");
  EXPECT_EXIT(panic("p"), ::testing::ExitedWithCode(7), "^custom panic\\|p$");
}

TEST_F(AssertionDeathTest, NullProcedureMeansTheDefault) {
  Context c = context();
  c.assertion_failure_proc = nullptr;
  const Context_Scope scope{c};
  // The pattern has no anchor at its start, since the location of this call comes first in the
  // report.
  EXPECT_EXIT(runtime_assert(false, "x"), ::testing::KilledBySignal(SIGILL),
              "runtime assertion: x\n$");
}

TEST_F(AssertionDeathTest, AProcedureThatReturnsIsFollowedByATrap) {
  Context c = context();
  // The procedure comes back to runtime_assert, which must still not return to its caller: the
  // child has to die from SIGILL all the same.
  c.assertion_failure_proc = report_and_return;
  const Context_Scope scope{c};
  EXPECT_EXIT(runtime_assert(false, "x"), ::testing::KilledBySignal(SIGILL), "");
}

TEST(RuntimeAssert, TrueConditionDoesNothing) {
  runtime_assert(true, "never reported");
}

// ---------------------------------------------------------------------------------------------
// Resizing through any allocator
// ---------------------------------------------------------------------------------------------

using Resize_Proc = Allocator_Result (*)(void*, int64_t, int64_t, int64_t, Allocator,
                                         Source_Code_Location) noexcept;

// Pairs a resize function with the modes it is expected to send: `alloc` when a new block is
// needed, `resize_mode` when the allocator is asked to resize.
struct Resize_Flavour {
  const char* name;
  Resize_Proc resize;
  Allocator_Mode alloc;
  Allocator_Mode resize_mode;
};
const Resize_Flavour FLAVOURS[] = {
    {"mem_resize", mem_resize, Allocator_Mode::Alloc, Allocator_Mode::Resize},
    {"non_zero_mem_resize", non_zero_mem_resize, Allocator_Mode::Alloc_Non_Zeroed,
     Allocator_Mode::Resize_Non_Zeroed},
};

class MemResizeTest : public ::testing::TestWithParam<Resize_Flavour> {
 protected:
  Allocator_Result resize(void* block, int64_t old_size, int64_t new_size, int64_t alignment) {
    // The requests land in backing_, where the test reads them back in order.
    return GetParam().resize(block, old_size, new_size, alignment, backing_.allocator(),
                             Source_Code_Location::current());
  }
  std::span<std::byte> make_block(int64_t size, int64_t alignment) {
    // Goes straight to the heap and not through backing_, so setting up a block neither shows in
    // the recorded requests nor uses up a number counted by fail_request_number. The pattern's 8
    // has to match the one in the later checks.
    const auto [memory, error] =
        heap_allocator_proc(nullptr, Allocator_Mode::Alloc, size, alignment, nullptr, 0, {});
    EXPECT_EQ(error, Allocator_Error::None);
    fill_pattern(memory, 8);
    return memory;
  }
  static void release(std::span<std::byte> block) {
    // Also past the recorder, so cleaning up leaves the list alone. It serves blocks from
    // make_block as well as those that backing_ handed out.
    heap_allocator_proc(nullptr, Allocator_Mode::Free, 0, 0, block.data(), 0, {});
  }

  Recording_Allocator backing_;
};

TEST_P(MemResizeTest, NullProcedureDoesNothing) {
  const auto [memory, error] =
      GetParam().resize(nullptr, 0, 16, 8, Allocator{}, Source_Code_Location::current());
  EXPECT_EQ(memory.data(), nullptr);
  EXPECT_EQ(error, Allocator_Error::None);
}

TEST_P(MemResizeTest, ToZeroFreesTheBlock) {
  // No block and no size: there is nothing to free, so not even a request is made.
  EXPECT_EQ(resize(nullptr, 0, 0, 8).error, Allocator_Error::None);
  EXPECT_TRUE(backing_.requests.empty());

  const auto block = make_block(16, 8);
  // The old size travels with the Free request. The block is gone after this call, so the test
  // does not release it.
  const auto [memory, error] = resize(block.data(), 16, 0, 8);
  EXPECT_EQ(memory.data(), nullptr);
  EXPECT_EQ(error, Allocator_Error::None);
  ASSERT_EQ(backing_.requests.size(), 1u);
  EXPECT_EQ(backing_.requests[0].mode, Allocator_Mode::Free);
  EXPECT_EQ(backing_.requests[0].old_memory, block.data());
  EXPECT_EQ(backing_.requests[0].old_size, 16);
}

TEST_P(MemResizeTest, NullBlockAllocates) {
  // The old size of 5 is meaningless without a block; the request must carry 0 instead.
  const auto [memory, error] = resize(nullptr, 5, 32, 16);
  ASSERT_EQ(backing_.requests.size(), 1u);
  EXPECT_EQ(backing_.requests[0].mode, GetParam().alloc);
  EXPECT_EQ(backing_.requests[0].old_size, 0);
  EXPECT_EQ(memory.size(), 32u);
  release(memory);
}

TEST_P(MemResizeTest, EqualSizeAndAlignedMakesNoCall) {
  const auto block = make_block(24, 64);
  const auto [memory, error] = resize(block.data(), 24, 24, 64);
  EXPECT_EQ(memory.data(), block.data());
  EXPECT_EQ(memory.size(), 24u);
  EXPECT_TRUE(backing_.requests.empty());

  // A block off the asked alignment goes to the allocator even at the same size; the request
  // fails, so that the allocator never touches the made-up address.
  backing_.fail_request_number = 1;
  // The block starts at a multiple of 64, so 8 bytes further on cannot be one. The sizes match,
  // which leaves the alignment as the only reason for a request.
  EXPECT_EQ(resize(block.data() + 8, 8, 8, 64).error, Allocator_Error::Out_Of_Memory);
  ASSERT_EQ(backing_.requests.size(), 1u);
  EXPECT_EQ(backing_.requests[0].mode, GetParam().resize_mode);
  release(block);
}

TEST_P(MemResizeTest, ResizesThroughTheAllocator) {
  const auto block = make_block(16, 8);
  const auto [memory, error] = resize(block.data(), 16, 40, 8);
  ASSERT_EQ(error, Allocator_Error::None);
  ASSERT_EQ(backing_.requests.size(), 1u);
  EXPECT_EQ(backing_.requests[0].mode, GetParam().resize_mode);
  EXPECT_EQ(backing_.requests[0].size, 40);
  EXPECT_EQ(backing_.requests[0].old_size, 16);
  // Only the 16 old bytes are checked, because the non-zeroed flavour promises nothing about the
  // other 24.
  EXPECT_TRUE(holds_pattern(memory.first(16), 8));
  release(memory);
}

TEST_P(MemResizeTest, AllocatorWithoutResizeGetsAllocCopyAndFree) {
  backing_.unsupported = {(1 << int(Allocator_Mode::Resize)) |
                          (1 << int(Allocator_Mode::Resize_Non_Zeroed))};
  // One growth and one shrink: 16 to 40 keeps all 16 bytes, 16 to 6 keeps only the first 6.
  for (const int64_t new_size : {int64_t{40}, int64_t{6}}) {
    SCOPED_TRACE(::testing::Message() << "to " << new_size);
    backing_.requests.clear();
    const auto block = make_block(16, 8);
    const auto [memory, error] = resize(block.data(), 16, new_size, 8);
    ASSERT_EQ(error, Allocator_Error::None);
    // Request 0 is the resize that the allocator turns down, followed by the allocation and the
    // Free. The Free comes last because the copy still reads the old block.
    ASSERT_EQ(backing_.requests.size(), 3u);
    EXPECT_EQ(backing_.requests[1].mode, GetParam().alloc);
    EXPECT_EQ(backing_.requests[2].mode, Allocator_Mode::Free);
    EXPECT_EQ(backing_.requests[2].old_memory, block.data());
    const size_t kept = std::min<size_t>(16, static_cast<size_t>(new_size));
    EXPECT_TRUE(holds_pattern(memory.first(kept), 8));
    // Only the zeroing flavour promises zero bytes after the copied ones: 24 of them for size 40,
    // none for size 6.
    if (GetParam().alloc == Allocator_Mode::Alloc) {
      EXPECT_TRUE(reads_zero(memory.subspan(kept)));
    }
    release(memory);
  }
}

TEST_P(MemResizeTest, FailuresComeBackAndKeepTheBlock) {
  const auto block = make_block(16, 8);
  backing_.fail_request_number = 1;
  const auto [memory, error] = resize(block.data(), 16, 40, 8);
  EXPECT_EQ(memory.data(), nullptr);
  EXPECT_EQ(error, Allocator_Error::Out_Of_Memory);
  // Reading the old block is valid only because a failed resize leaves it allocated and unchanged.
  EXPECT_TRUE(holds_pattern(block, 8));

  // With no Resize, a failed Alloc frees nothing.
  backing_.requests.clear();
  backing_.unsupported = {(1 << int(Allocator_Mode::Resize)) |
                          (1 << int(Allocator_Mode::Resize_Non_Zeroed))};
  // Request 1 is the refused resize and request 2 the allocation, so this fails the allocation.
  // The count starts again from the cleared list.
  backing_.fail_request_number = 2;
  EXPECT_EQ(resize(block.data(), 16, 40, 8).error, Allocator_Error::Out_Of_Memory);
  EXPECT_EQ(backing_.count(Allocator_Mode::Free), 0);
  release(block);
}

// The lambda names each instance after its function, so a failure shows which of the two broke.
INSTANTIATE_TEST_SUITE_P(Flavours, MemResizeTest, ::testing::ValuesIn(FLAVOURS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace base::runtime
