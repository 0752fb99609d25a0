// Every real-world form file converts text -> binary -> text -> binary with stable results.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/filer/FormTree.h"
#include "tests/support/common/Fixtures.h"
#include "tests/support/common/TestPaths.h"

namespace filertest {
namespace {

using namespace kwlog::vcl;

// Converts each form file in the fixture folder to text, to binary and round again, and requires
// the second pass to repeat the first. This function collects the full paths of the .dfm files; it
// returns an empty list when none is found, which the test treats as a failure so that a missing
// folder cannot pass unnoticed.
std::vector<std::wstring> FixtureFormFiles() {
  std::wstring dir = kwtest::FixturePath("real-world/forms") + L"\\";
  std::vector<std::wstring> files;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((dir + L"*.dfm").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return files;
  do {
    files.push_back(dir + data.cFileName);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return files;
}

// Adds a carriage return only where a line feed lacks one: "a\nb\r\n" becomes "a\r\nb\r\n".
std::string WithCrlf(const std::string& text) {
  std::string s;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) s += '\r';
    s += text[i];
  }
  return s;
}

bool IsAscii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (c & 0x80) == 0; });
}

struct FixtureForms : kwtest::TFixtureTest {};

TEST_F(FixtureForms, ConvertBackAndForthStably) {
  std::vector<std::wstring> files = FixtureFormFiles();
  ASSERT_FALSE(files.empty());
  for (const std::wstring& file : files) {
    SCOPED_TRACE(ToUtf8(file));
    std::string original = kwtest::ReadFileBytes(file);
    // The file may already be text, so this call has to accept both forms.
    std::string text1 = ObjectBinaryToText(original);
    std::string binary1 = ObjectTextToBinary(text1);
    std::string text2 = ObjectBinaryToText(binary1);
    std::string binary2 = ObjectTextToBinary(text2);
    // Comparison starts from text1 because the first conversion may change the layout of the
    // original.
    EXPECT_EQ(text1, text2);
    EXPECT_EQ(binary1, binary2);
    // ASCII text files were written by the platform: our text is the same, line for line.
    if (DetectFormFormat(original) == TFormFormat::Text && IsAscii(original)) {
      std::string expected = WithCrlf(original);
      // The size check keeps size() - 2 from wrapping round on very short text.
      if (expected.size() >= 2 && expected.substr(expected.size() - 2) != "\r\n")
        expected += "\r\n";
      EXPECT_EQ(text1, expected);
    }
  }
}

}  // namespace
}  // namespace filertest
