// Shared set-up of the forms tests: the global application object is left as each test
// found it, and forms are made and shown the same way everywhere.
#pragma once

#include <gtest/gtest.h>

#include "platform/forms/Application.h"
#include "platform/forms/Screen.h"

namespace kwtest {

/// Clears every application and screen event after the test and forgets Terminate.
class FormsTest : public ::testing::Test {
 protected:
  void TearDown() override;
};

/// A plain form made in code, owned by nobody; free it with Free().
kwlog::vcl::TForm* NewForm(const std::wstring& caption, int clientWidth = 300,
                           int clientHeight = 200);

}  // namespace kwtest
