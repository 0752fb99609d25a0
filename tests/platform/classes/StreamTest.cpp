/*
 * Checks the stream classes over files, memory, text and module resources, both through the common
 * TStream calls and through what each class adds. ReadAll and WriteText move bytes through
 * ReadBuffer and WriteBuffer, which raise on a short transfer, so a lost byte cannot pass
 * unnoticed. ExpectFileError checks the shared wording of open and create failures. The tests
 * depend heavily on the stream position, which reads and writes advance, so the order of the
 * statements matters.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/classes/Streams.h"
#include "tests/support/common/ErrorMessage.h"
#include "tests/support/common/TestPaths.h"

using namespace kwlog::vcl;
using kwtest::MessageOf;

namespace {

// Reads from the current position to the end, so callers rewind first when they want the whole
// stream. The count must fit in 32 bits.
std::string ReadAll(TStream& s) {
  std::string bytes(static_cast<size_t>(s.Size() - s.Position()), '\0');
  s.ReadBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  return bytes;
}

void WriteText(TStream& s, const std::string& text) {
  s.WriteBuffer(text.data(), static_cast<std::int32_t>(text.size()));
}

// "Cannot open file "<path>". <reason>" with a reason and no trailing full stop.
void ExpectFileError(const std::wstring& message, const wchar_t* verb, const std::wstring& path) {
  std::wstring prefix = std::wstring(L"Cannot ") + verb + L" file \"" + path + L"\". ";
  ASSERT_EQ(message.substr(0, prefix.size()), prefix) << message;
  // The system's wording depends on its language, so only a reason longer than three characters is
  // required, not a particular text.
  EXPECT_GT(message.size(), prefix.size() + 3) << message;
  EXPECT_NE(message.back(), L'.');
}

}  // namespace

TEST(FileStreamTest, CreateWriteReopenSeekAndResize) {
  // The inner scope below closes the created file, which has to happen before it can be reopened
  // with exclusive sharing.
  std::wstring path = kwtest::ScratchDir(L"streams") + L"data.bin";
  {
    TFileStream out(path, fmCreate);
    EXPECT_NE(out.Handle(), nullptr);
    EXPECT_EQ(out.FileName(), path);
    WriteText(out, "0123456789");
  }
  TFileStream in(path, fmOpenReadWrite | fmShareExclusive);
  EXPECT_EQ(in.Size(), 10);
  struct Case {
    std::int64_t offset;
    TSeekOrigin origin;
    std::int64_t position;
    char next;
  };
  // The rows depend on each other, because every check reads one byte and moves on. After the
  // first row the position is 4, so 2 from current gives 6. The third row goes to 10 - 2 = 8 and
  // leaves 9, from which -9 reaches 0.
  const Case cases[] = {{3, soFromBeginning, 3, '3'},
                        {2, soFromCurrent, 6, '6'},
                        {-2, soFromEnd, 8, '8'},
                        {-9, soCurrent, 0, '0'}};
  for (const Case& c : cases) {
    EXPECT_EQ(in.Seek(c.offset, c.origin), c.position);
    char ch = 0;
    in.ReadBuffer(&ch, 1);
    EXPECT_EQ(ch, c.next);
  }
  in.SetSize(4);
  EXPECT_EQ(in.Size(), 4);
  in.SetPosition(0);
  EXPECT_EQ(ReadAll(in), "0123");
  char buffer[8];
  // At the end of the stream Read reports 0 bytes, while ReadBuffer treats the same shortage as an
  // error.
  EXPECT_EQ(in.Read(buffer, 8), 0);
  EXPECT_EQ(MessageOf<EReadError>([&] { in.ReadBuffer(buffer, 1); }), L"Stream read error");
}

TEST(FileStreamTest, WritingToAReadOnlyStreamRaisesTheWriteError) {
  std::wstring path = kwtest::ScratchDir(L"streams") + L"ro.bin";
  kwtest::WriteFileBytes(path, "abc");
  TFileStream in(path, fmOpenRead);
  EXPECT_EQ(MessageOf<EWriteError>([&] { WriteText(in, "x"); }), L"Stream write error");
  EXPECT_EQ(ReadAll(in), "abc");
}

TEST(FileStreamTest, SharingModesDecideWhetherASecondOpenSucceeds) {
  std::wstring path = kwtest::ScratchDir(L"streams") + L"shared.bin";
  kwtest::WriteFileBytes(path, "shared");
  struct Case {
    unsigned first;
    unsigned second;
    bool allowed;
  };
  // The second open succeeds only if the first one's share mode permits its access. fmShareCompat
  // behaves as exclusive here, and so does fmCreate when no share mode is given. Two readers that
  // both deny writing do not disturb each other.
  const Case cases[] = {
      {fmOpenRead | fmShareDenyWrite, fmOpenWrite | fmShareDenyNone, false},
      {fmOpenRead | fmShareDenyWrite, fmOpenReadWrite | fmShareDenyNone, false},
      {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyNone, true},
      {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyWrite, true},
      {fmOpenReadWrite | fmShareExclusive, fmOpenRead | fmShareDenyNone, false},
      {fmOpenRead | fmShareCompat, fmOpenRead | fmShareDenyNone, false},
      {fmOpenWrite | fmShareDenyRead, fmOpenRead | fmShareDenyNone, false},
      {fmOpenWrite | fmShareDenyRead, fmOpenWrite | fmShareDenyNone, true},
      {fmOpenReadWrite | fmShareDenyNone, fmOpenReadWrite | fmShareDenyNone, true},
      {fmCreate, fmOpenRead | fmShareDenyNone, false},
      {fmCreate | fmShareDenyWrite, fmOpenRead | fmShareDenyNone, true},
  };
  for (const Case& c : cases) {
    // The first stream must stay open while the second is tried, and is released at the end of the
    // pass so that the next row starts with an unlocked file.
    auto first = std::make_unique<TFileStream>(path, c.first);
    try {
      TFileStream second(path, c.second);
      EXPECT_TRUE(c.allowed) << std::hex << c.first << " then " << c.second;
    } catch (const EFOpenError& e) {
      EXPECT_FALSE(c.allowed) << std::hex << c.first << " then " << c.second;
      ExpectFileError(e.Message(), L"open", path);
    }
  }
  // The open reader denies writing, so creating over the file fails, and it does so with the
  // create error instead of the open error.
  TFileStream reader(path, fmOpenRead | fmShareDenyWrite);
  ExpectFileError(MessageOf<EFCreateError>([&] { TFileStream(path, fmCreate); }), L"create", path);
}

TEST(FileStreamTest, FailedOpensNameTheFullPathAndTheSystemReason) {
  std::wstring dir = kwtest::ScratchDir(L"streams");
  ExpectFileError(MessageOf<EFOpenError>([&] { TFileStream(dir + L"missing.txt", fmOpenRead); }),
                  L"open", dir + L"missing.txt");
  ExpectFileError(
      MessageOf<EFCreateError>([&] { TFileStream(dir + L"no\\such\\x.txt", fmCreate); }), L"create",
      dir + L"no\\such\\x.txt");
  // The current directory belongs to the whole process, so it is saved and put back for later
  // tests. The relative name must appear in the message expanded against it.
  wchar_t previous[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryW(dir.c_str()));
  ExpectFileError(MessageOf<EFOpenError>([&] { TFileStream(L"relative.txt", fmOpenRead); }),
                  L"open", dir + L"relative.txt");
  SetCurrentDirectoryW(previous);
}

TEST(MemoryStreamTest, GrowsSeeksAndRoundTripsThroughFiles) {
  TMemoryStream m;
  WriteText(m, "hello");
  // Position 8 lies past the 5 bytes written so far. The next write fills the gap with three zero
  // bytes and ends at size 9.
  m.SetPosition(8);
  WriteText(m, "!");
  EXPECT_EQ(m.Size(), 9);
  // The explicit length is needed because the expected text contains zero bytes, at which a plain
  // literal would end.
  EXPECT_EQ(std::string(static_cast<const char*>(m.Memory()), 9), std::string("hello\0\0\0!", 9));
  m.SetSize(5);
  // Shrinking pulls the position back from 9 to the new end.
  EXPECT_EQ(m.Position(), 5);
  m.SetPosition(1);
  EXPECT_EQ(ReadAll(m), "ello");
  std::wstring path = kwtest::ScratchDir(L"streams") + L"mem.bin";
  m.SaveToFile(path);
  EXPECT_EQ(kwtest::ReadFileBytes(path), "hello");
  TMemoryStream back;
  back.LoadFromFile(path);
  EXPECT_EQ(back.Position(), 0);
  EXPECT_EQ(ReadAll(back), "hello");
  back.Clear();
  EXPECT_EQ(back.Size(), 0);
  std::string big(200000, 'x');
  WriteText(back, big);
  // Clear has to reset the position too: had it stayed at 5 after the read, the size would now be
  // 200005.
  EXPECT_EQ(back.Size(), 200000);
}

TEST(MemoryStreamTest, CopyFromTakesAllOrAGivenCount) {
  TStringStream source(L"abcdefgh");
  TMemoryStream dest;
  source.SetPosition(5);
  // A count of 0 means the whole source from its beginning, so 8 bytes are copied although the
  // position was 5.
  EXPECT_EQ(dest.CopyFrom(&source, 0), 8);
  source.SetPosition(2);
  // A given count starts at the source's current position instead, here 2, which appends "cde".
  EXPECT_EQ(dest.CopyFrom(&source, 3), 3);
  dest.SetPosition(0);
  EXPECT_EQ(ReadAll(dest), "abcdefghcde");
  // The source stands at 5 with 3 bytes left, so a request for 10 raises instead of copying less.
  EXPECT_THROW(dest.CopyFrom(&source, 10), EReadError);
}

TEST(StringStreamTest, KeepsTextAsUtf8) {
  TStringStream s(L"caf\u00e9");
  EXPECT_EQ(s.Position(), 0);
  EXPECT_EQ(s.Bytes(), "caf\xC3\xA9");
  // A new string stream starts at position 0, so without this step the write would overwrite the
  // existing text. Size counts UTF-8 bytes, 5 for the four characters.
  s.SetPosition(s.Size());
  s.WriteString(L" \u20ac");
  EXPECT_EQ(s.DataString(), L"caf\u00e9 \u20ac");
}

TEST(ResourceStreamTest, ReadsModuleResourcesByNameAndNumber) {
  // The null name yields the running executable, so the resources have to be linked into the test
  // program itself.
  void* self = GetModuleHandleW(nullptr);
  TResourceStream named(self, L"KW_TEST_TEXT", RT_RCDATA);
  EXPECT_EQ(ReadAll(named), "hello resource");
  TResourceStream numbered(self, 101, RT_RCDATA);
  EXPECT_EQ(ReadAll(numbered), "numbered");
  EXPECT_EQ(MessageOf<EStreamError>([&] { WriteText(numbered, "x"); }),
            L"Can't write to a read-only resource stream");
  EXPECT_EQ(MessageOf<EResNotFound>([&] { TResourceStream(self, L"NOPE", RT_RCDATA); }),
            L"Resource NOPE not found");
  EXPECT_EQ(MessageOf<EResNotFound>([&] { TResourceStream(self, 999, RT_RCDATA); }),
            L"Resource 999 not found");
}
