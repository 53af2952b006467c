/*
 * Captures what `expect` and `print_summary` write and compares it with the expected text, along
 * with the two global counters. The `Counters` fixture zeroes those counters before each test and
 * puts the earlier values back afterwards, so no test depends on what ran before it. `printed_by`
 * points the process's standard output descriptor at a temporary file while one action runs.
 */
#include "driver/test_core_time.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <utility>

namespace test_core_time {
namespace {

using base::runtime::Source_Code_Location;

// What `action` writes to the standard output descriptor. Nothing is flushed before reading: the
// text must already be written out when `action` returns.
template <typename Action>
std::string printed_by(Action action) {
  std::FILE* capture = std::tmpfile();
  int saved = dup(STDOUT_FILENO);
  // Text buffered earlier must leave through the real output; flushed after the switch below, it
  // would land in the capture.
  std::fflush(stdout);
  dup2(fileno(capture), STDOUT_FILENO);
  action();
  // Restored before anything is compared, so that gtest's own reports reach the real output.
  dup2(saved, STDOUT_FILENO);
  close(saved);

  // The end offset is the size of the capture. `pread` then reads from offset 0 whatever the
  // current position, and an action that printed nothing gives an empty string.
  std::string text(static_cast<size_t>(lseek(fileno(capture), 0, SEEK_END)), '\0');
  if (pread(fileno(capture), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
    text = "<capture unreadable>";
  }
  std::fclose(capture);
  return text;
}

// Each test starts from zero counters and leaves them as it found them.
class Counters : public testing::Test {
 protected:
  void SetUp() override {
    saved_count_ = std::exchange(TEST_count, 0);
    saved_fail_ = std::exchange(TEST_fail, 0);
  }
  void TearDown() override {
    TEST_count = saved_count_;
    TEST_fail = saved_fail_;
  }

  Test_State state_{};

 private:
  int64_t saved_count_ = 0;
  int64_t saved_fail_ = 0;
};

using DriverExpect = Counters;

TEST_F(DriverExpect, CountsEveryCheckAndPrintsOnlyFailures) {
  const Source_Code_Location at{"a/b", 62, 2, "test_ordinal_date_roundtrip"};
  struct Case {
    const char* name;
    bool passed;
    std::string_view message;
    std::string printed;
  };
  const Case cases[] = {
      {"a pass prints nothing", true, "Roundtripping MIN_ORD failed.", ""},
      {"a failure prints location and message", false, "Roundtripping MIN_ORD failed.",
       "[a/b(62:2)] Roundtripping MIN_ORD failed.\n"},
      {"a message's own newline leaves an empty line", false, "x.cpp(7:3) leaked 16b\n",
       "[a/b(62:2)] x.cpp(7:3) leaked 16b\n\n"},
      {"the message is not a format", false, "100% %v %d", "[a/b(62:2)] 100% %v %d\n"},
      {"an empty message", false, "", "[a/b(62:2)] \n"},
  };
  // The counters carry on from case to case, so the expected value is a running total: the five
  // cases end with four failures.
  int64_t failures = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(printed_by([&] { expect(&state_, c.passed, c.message, at); }), c.printed);
    failures += c.passed ? 0 : 1;
    EXPECT_EQ(TEST_fail, failures);
  }
  EXPECT_EQ(TEST_count, static_cast<int64_t>(std::size(cases)));
}

TEST_F(DriverExpect, LocationDefaultsToTheCall) {
  // The call of `expect` must stay on the line directly below, or the expected line number no
  // longer matches.
  const int line = __LINE__ + 1;
  std::string printed = printed_by([&] { expect(&state_, false, "here"); });
  // The prefix stops at the colon because the column depends on the compiler; the second check
  // covers the text after it.
  std::string prefix = "[" + std::string(__FILE__) + "(" + std::to_string(line) + ":";
  EXPECT_EQ(printed.substr(0, prefix.size()), prefix) << printed;
  EXPECT_TRUE(printed.ends_with(")] here\n")) << printed;
}

TEST_F(DriverExpect, MessagesKeepTheOrderOfTheChecks) {
  std::string printed = printed_by([&] {
    const Source_Code_Location at{"t.cpp", 1, 0, "main"};
    expect(&state_, false, "first", at);
    expect(&state_, true, "passes", at);
    expect(&state_, false, "second", at);
  });
  EXPECT_EQ(printed, "[t.cpp(1:0)] first\n[t.cpp(1:0)] second\n");
}

using DriverSummary = Counters;

TEST_F(DriverSummary, PassedThenMadeChecks) {
  struct Case {
    int64_t made;
    int64_t failed;
    std::string printed;
  };
  const Case cases[] = {
      {91343, 0, "91343/91343 tests successful.\n"},
      {91343, 4, "91339/91343 tests successful.\n"},
      {0, 0, "0/0 tests successful.\n"},
      {5, 5, "0/5 tests successful.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printed);
    // Set directly, so large totals need no real checks: 91343 made and 4 failed must print 91339
    // passed.
    TEST_count = c.made;
    TEST_fail = c.failed;
    EXPECT_EQ(printed_by(print_summary), c.printed);
  }
}

TEST_F(DriverSummary, FollowsTheCountsOfExpect) {
  std::string printed = printed_by([&] {
    const Source_Code_Location at{"t.cpp", 3, 4, "main"};
    expect(&state_, true, "", at);
    expect(&state_, false, "failed", at);
    expect(&state_, true, "", at);
    print_summary();
  });
  EXPECT_EQ(printed, "[t.cpp(3:4)] failed\n2/3 tests successful.\n");
}

}  // namespace
}  // namespace test_core_time
