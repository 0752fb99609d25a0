// Tests of the real-world fixtures: only some machines have the corpus, so these tests
// live in executables of their own and report themselves skipped where it is missing.
#pragma once

#include <gtest/gtest.h>

namespace kwtest {

/// The real-world corpus (KW_FIXTURES/real-world) is there.
bool FixturesPresent();

/// Base of every test that reads the corpus: skips the test where it is missing.
struct TFixtureTest : ::testing::Test {
  void SetUp() override {
    if (!FixturesPresent()) GTEST_SKIP() << "the real-world fixtures are missing";
  }
};

}  // namespace kwtest
