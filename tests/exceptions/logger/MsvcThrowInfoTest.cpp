// The thrown type of MSVC's C++ exceptions, read from hand-made exception records in both
// layouts (x64: RVAs from the image base in the fourth parameter; x86: addresses) through a
// memory of their own, and once from a record of this process's own; and the names
// undecorated.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Format.h"
#include "src/exceptions/MsvcException.h"
#include "src/exceptions/MsvcThrowInfo.h"

namespace {

using kwlog::DecodeMsvcThrow;
using kwlog::MsvcCppExceptionCode;
using kwlog::TThrowLayout;

// Memory made of separate pieces; a read is served only from inside one piece.
class TFakeMemory {
 public:
  void Put(std::uint64_t Address, const void* Bytes, std::size_t Size) {
    const auto* bytes = static_cast<const unsigned char*>(Bytes);
    FPieces[Address].assign(bytes, bytes + Size);
  }
  void Put32(std::uint64_t Address, std::uint32_t Value) { Put(Address, &Value, sizeof Value); }
  void PutText(std::uint64_t Address, const std::string& Text) {
    Put(Address, Text.c_str(), Text.size() + 1);
  }
  bool Read(std::uint64_t Address, void* Out, std::size_t Size) const {
    auto piece = FPieces.upper_bound(Address);
    if (piece == FPieces.begin()) return false;
    --piece;
    const std::uint64_t offset = Address - piece->first;
    if (offset + Size > piece->second.size()) return false;
    std::memcpy(Out, piece->second.data() + offset, Size);
    return true;
  }
  kwlog::TMemoryReader Reader() const {
    return [this](std::uint64_t a, void* o, std::size_t s) { return Read(a, o, s); };
  }

 private:
  std::map<std::uint64_t, std::vector<unsigned char>> FPieces;
};

constexpr std::uint64_t ImageBase = 0x140000000;
constexpr std::uint64_t Object = 0x2F000;

// `throw std::runtime_error` as MSVC lays it out: throw info, an array of two catchable types
// (the thrown one first, then its base), their descriptors. References are written as the
// layout has them.
struct TThrowImage {
  TFakeMemory Memory;
  std::vector<std::uint64_t> Params;
  std::uint64_t ThrowInfo, Types, Thrown, Descriptor;

  explicit TThrowImage(TThrowLayout Layout, std::string Name = ".?AVruntime_error@std@@") {
    const bool x64 = Layout == TThrowLayout::X64;
    const std::uint64_t base = x64 ? ImageBase : 0x00400000;
    ThrowInfo = base + 0x5000;
    Types = base + 0x5100;
    Thrown = base + 0x5200;
    Descriptor = base + 0x6000;
    auto ref = [&](std::uint64_t address) {
      return static_cast<std::uint32_t>(x64 ? address - base : address);
    };
    const std::uint32_t throwInfo[4] = {0, 0, 0, ref(Types)};
    Memory.Put(ThrowInfo, throwInfo, sizeof throwInfo);
    const std::uint32_t types[3] = {2, ref(Thrown), ref(base + 0x5300)};
    Memory.Put(Types, types, sizeof types);
    const std::uint32_t thrown[2] = {0, ref(Descriptor)};
    Memory.Put(Thrown, thrown, sizeof thrown);
    const std::uint64_t nameAt = Descriptor + (x64 ? 16 : 8);
    Memory.Put(Descriptor, std::string(x64 ? 16 : 8, '\0').data(), x64 ? 16 : 8);
    Memory.PutText(nameAt, Name);
    Params = {0x19930520, Object, ThrowInfo};
    if (x64) Params.push_back(ImageBase);
  }

  std::optional<kwlog::TMsvcThrow> Decode(TThrowLayout Layout,
                                          std::uint32_t Code = MsvcCppExceptionCode) const {
    return DecodeMsvcThrow(Code, Params, Layout, Memory.Reader());
  }
};

class MsvcThrowLayouts : public ::testing::TestWithParam<TThrowLayout> {};

TEST_P(MsvcThrowLayouts, NameTheThrownType) {
  const TThrowImage image(GetParam());
  const auto thrown = image.Decode(GetParam());
  ASSERT_TRUE(thrown.has_value());
  EXPECT_EQ(thrown->DecoratedName, ".?AVruntime_error@std@@");
  EXPECT_EQ(thrown->TypeName, "class std::runtime_error");
  EXPECT_EQ(thrown->Object, Object);
}

TEST_P(MsvcThrowLayouts, GiveNothingForWhatIsNoThrowInformation) {
  const TThrowLayout layout = GetParam();
  auto nothing = [&](auto&& change) {
    TThrowImage image(layout);
    change(image);
    return !image.Decode(layout).has_value();
  };
  // The image unchanged decodes, so each case below fails for its own change.
  ASSERT_TRUE(TThrowImage(layout).Decode(layout).has_value());
  EXPECT_FALSE(TThrowImage(layout).Decode(layout, 0xC0000005).has_value()) << "other code";
  EXPECT_TRUE(nothing([](TThrowImage& i) { i.Params[0] = 0x19930523; })) << "unknown magic";
  EXPECT_TRUE(nothing([](TThrowImage& i) { i.Params[2] = 0; })) << "rethrow without info";
  EXPECT_TRUE(nothing([](TThrowImage& i) { i.Params.pop_back(); })) << "too few parameters";
  EXPECT_TRUE(nothing([](TThrowImage& i) { i.Memory.Put32(i.Types, 0); })) << "no types";
  EXPECT_TRUE(nothing([](TThrowImage& i) { i.Memory.Put32(i.ThrowInfo + 12, 0x7FFF0000); }))
      << "unreadable type array";
  EXPECT_TRUE(nothing([](TThrowImage& i) { i.Memory.Put32(i.Thrown + 4, 0); })) << "no descriptor";
}

INSTANTIATE_TEST_SUITE_P(Both, MsvcThrowLayouts,
                         ::testing::Values(TThrowLayout::X86, TThrowLayout::X64),
                         [](const auto& info) {
                           return std::string(info.param == TThrowLayout::X64 ? "x64" : "x86");
                         });

TEST(MsvcThrowRecord, X64ReferencesNeedTheImageBase) {
  TThrowImage image(TThrowLayout::X64);
  image.Params[3] = 0;
  EXPECT_FALSE(image.Decode(TThrowLayout::X64).has_value());
  image.Params[3] = ImageBase + 0x1000;  // another base: the references lead nowhere
  EXPECT_FALSE(image.Decode(TThrowLayout::X64).has_value());
}

TEST(MsvcThrowRecord, ANameMustLookLikeADescriptorsName) {
  EXPECT_FALSE(TThrowImage(TThrowLayout::X86, "?AVmissing_dot@@").Decode(TThrowLayout::X86));
  EXPECT_FALSE(TThrowImage(TThrowLayout::X86, ".?AVbad\x01@@").Decode(TThrowLayout::X86));
  EXPECT_FALSE(
      TThrowImage(TThrowLayout::X86, "." + std::string(1100, 'A')).Decode(TThrowLayout::X86));
  TThrowImage unterminated(TThrowLayout::X86, "");
  unterminated.Memory.Put(unterminated.Descriptor + 8, ".?AVcut", 7);
  EXPECT_FALSE(unterminated.Decode(TThrowLayout::X86).has_value());
}

// The records of a throw in this process's memory, laid out as this build's own exceptions are.
struct TOwnThrow {
  alignas(8) unsigned char Image[256] = {};
  std::uint64_t Base() const { return reinterpret_cast<std::uintptr_t>(Image); }
  std::uint32_t Ref(std::size_t Offset) const {
    return kwlog::NativeThrowLayout == TThrowLayout::X64
               ? static_cast<std::uint32_t>(Offset)
               : static_cast<std::uint32_t>(Base() + Offset);
  }
  void Put32(std::size_t Offset, std::uint32_t Value) { std::memcpy(Image + Offset, &Value, 4); }
};

// An exception record of code 0xE06D7363 pointing at TOwnThrow's records.
struct TOwnRecord : EXCEPTION_RECORD {
  explicit TOwnRecord(const TOwnThrow& Own, DWORD Code = MsvcCppExceptionCode)
      : EXCEPTION_RECORD{} {
    ExceptionCode = Code;
    ExceptionAddress = reinterpret_cast<void*>(0x4321);
    NumberParameters = kwlog::NativeThrowLayout == TThrowLayout::X64 ? 4 : 3;
    ExceptionInformation[0] = 0x19930522;
    ExceptionInformation[1] = 0x1234;
    ExceptionInformation[2] = static_cast<ULONG_PTR>(Own.Base());
    ExceptionInformation[3] = static_cast<ULONG_PTR>(Own.Base());
  }
};

TEST(MsvcCppException, IsNamedByItsTypeReadFromThisProcesssMemory) {
  TOwnThrow own;
  own.Put32(12, own.Ref(16));  // throw info at 0: its type array at 16
  own.Put32(16, 1);
  own.Put32(20, own.Ref(32));  // the catchable type at 32
  own.Put32(36, own.Ref(64));  // its descriptor at 64, the name after two pointers
  std::strcpy(reinterpret_cast<char*>(own.Image + 64 + 2 * sizeof(void*)), ".?AUPoint@geo@@");
  const TOwnRecord record(own);
  const std::unique_ptr<kwlog::vcl::Exception> e = kwlog::MsvcCppException(&record);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->ClassName(), L"struct geo::Point");
  EXPECT_EQ(e->Message(),
            kwlog::vcl::Format(L"Microsoft C++ exception: struct geo::Point at memory location %p",
                               {reinterpret_cast<void*>(0x1234)}));
  EXPECT_EQ(e->RaiseAddress(), reinterpret_cast<void*>(0x4321));
  EXPECT_NE(dynamic_cast<kwlog::vcl::EExternalException*>(e.get()), nullptr)
      << "the class filter sees what it saw of this code before";
  const TOwnRecord fault(own, 0xC0000005);
  EXPECT_EQ(kwlog::MsvcCppException(&fault), nullptr);
  own.Put32(20, own.Ref(200));  // a catchable type of zeros: no descriptor
  EXPECT_EQ(kwlog::MsvcCppException(&record), nullptr);
}

TEST(MsvcThrowOwnMemory, IsRefusedWhereNothingIsMapped) {
  int value = 0;
  EXPECT_FALSE(kwlog::ReadOwnMemory(16, &value, sizeof value));
}

struct TNameCase {
  const char* Decorated;
  const char* Readable;
};

const TNameCase NameCases[] = {
    {".?AVruntime_error@std@@", "class std::runtime_error"},
    {".?AUPoint@@", "struct Point"},
    {".?ATValue@detail@app@@", "union app::detail::Value"},
    {".?AW4Color@@", "enum Color"},
    {".H", "int"},
    {".K", "unsigned long"},
    {"._N", "bool"},
    {"._K", "unsigned __int64"},
    {".PEBD", "char const *"},
    {".PBD", "char const *"},
    {".PEB_W", "wchar_t const *"},
    {".PEAVWidget@ui@@", "class ui::Widget *"},
    {".PAPAD", "char * *"},
    // Kept as they are: templates, back references, empty or broken names, trailing codes.
    {".?AV?$vector@HV?$allocator@H@std@@@std@@", ".?AV?$vector@HV?$allocator@H@std@@@std@@"},
    {".?AVinner@0@", ".?AVinner@0@"},
    {".?AV@@", ".?AV@@"},
    {".?AVopen@std", ".?AVopen@std"},
    {".HX", ".HX"},
    {".PEZD", ".PEZD"},
    {"no dot", "no dot"},
};

TEST(UndecorateTypeName, ReadsTheCommonFormsAndKeepsTheRest) {
  for (const TNameCase& c : NameCases)
    EXPECT_EQ(kwlog::UndecorateTypeName(c.Decorated), c.Readable) << c.Decorated;
}

}  // namespace
