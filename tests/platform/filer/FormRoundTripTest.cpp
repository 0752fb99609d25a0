// Every form either format accepts comes back unchanged from a round trip through the
// other; what the formats cannot carry faithfully is refused, on reading or on writing.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "platform/filer/FormTree.h"

namespace filertest {
namespace {

using namespace kwlog::vcl;

// Nesting depth that both readers must accept. One level more is left open, but the text and
// binary readers have to decide it alike; two levels more is refused.
constexpr int kDepthLimit = 200;

// Gives an empty string when n is zero or less. A literal passed as s ends at its first NUL, so
// zero bytes to be repeated must come in a std::string with an explicit length.
std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A binary form "object A: TB" with one property X whose value bytes are Value.
std::string BinaryWithValue(std::string_view Value) {
  // The 11 bytes are 4 of signature, 3 of class name, 2 of object name and 2 of property name,
  // each name led by its length byte. The literal is split before "A" because \x01A would be read
  // as a single hex escape. The two zero bytes after the value close the property list and the
  // list of child objects.
  return std::string(
             "TPF0\x02TB\x01"
             "A\x01X",
             11) +
         std::string(Value) + std::string("\x00\x00", 2);
}

// Goes through the real writer instead of hand-made bytes, so the result is canonical by
// construction. The object is left without a name, unlike the one from BinaryWithValue. Float is a
// long double for each type; Type decides how it is stored.
std::string BinaryWithFloat(TValueType Type, long double Value) {
  TFormObject root;
  root.ClassName = L"TB";
  TFormValue v;
  v.Type = Type;
  v.Float = Value;
  root.Properties.push_back({L"X", v, 0});
  return WriteBinaryForm(root);
}

// Takes the amount in ten-thousandths, so INT64_MAX stands for 922337203685477.5807. Copying the
// raw integer avoids any floating-point step, but gives the form's byte order only on a
// little-endian machine.
std::string BinaryWithCurrency(std::int64_t Scaled) {
  std::string bytes(1, static_cast<char>(vaCurrency));
  bytes.append(reinterpret_cast<const char*>(&Scaled), 8);
  return BinaryWithValue(bytes);
}

// Depth counts the parentheses: 2 gives "X = ((1))". The innermost 1 is not a level.
std::string NestedListText(int Depth) {
  return "object A: TB\n  X = " + Repeat("(", Depth) + "1" + Repeat(")", Depth) + "\nend\n";
}
std::string NestedListBinary(int Depth) {
  // Depth 2 gives 01 01 02 01 00 00: two list openers, the small integer 1 and one closing zero
  // for each list. The zeros are built by count because Repeat would see a "\0" literal as empty.
  return BinaryWithValue(Repeat("\x01", Depth) + "\x02\x01" + std::string(Depth, '\0'));
}
std::string NestedCollectionText(int Depth) {
  // Depth 2 gives "<item Y = <item Y = 1 end> end>", so each level adds both a collection and an
  // item.
  return "object A: TB\n  X = " + Repeat("<item Y = ", Depth) + "1" + Repeat(" end>", Depth) +
         "\nend\n";
}
std::string NestedCollectionBinary(int Depth) {
  // vaCollection, an item without order (vaList), property Y; each level closes its item's
  // properties and its collection.
  return BinaryWithValue(Repeat("\x0E\x01\x01Y", Depth) + "\x02\x01" +
                         Repeat(std::string("\x00\x00", 2), Depth));
}

// text -> binary -> text -> binary: both binaries equal and both texts equal.
void ExpectRoundTripFromText(const std::string& Text) {
  // Text itself is not compared with text1, because the source may be spelled in a non-canonical
  // way: 1e3c comes back as 1000c. From the first conversion on, both forms must be stable.
  std::string binary1 = ObjectTextToBinary(Text);
  std::string text1 = ObjectBinaryToText(binary1);
  std::string binary2 = ObjectTextToBinary(text1);
  EXPECT_EQ(binary2, binary1);
  EXPECT_EQ(ObjectBinaryToText(binary2), text1);
}

// binary -> text -> binary -> text, likewise; a canonical binary comes back as it was.
void ExpectRoundTripFromBinary(const std::string& Binary) {
  std::string text1 = ObjectBinaryToText(Binary);
  std::string binary1 = ObjectTextToBinary(text1);
  std::string text2 = ObjectBinaryToText(binary1);
  EXPECT_EQ(text2, text1);
  EXPECT_EQ(ObjectTextToBinary(text2), binary1);
  // Holds only for input that is already canonical. A vaDouble value comes back as vaExtended and
  // would fail here, which is why it is tested apart from the table.
  EXPECT_EQ(binary1, Binary) << text1;
}

struct TTextCase {
  const char* Why;
  std::string Text;
};

TEST(RoundTrip, TextFormsComeBackUnchanged) {
  // A name of 240 bytes has the length byte F0, which stands exactly where a flags byte such as F8
  // can stand, so the reader must be able to tell them apart. 255 is the longest name that one
  // length byte can count. The currency rounding case is looked up by index below and must stay at
  // position 7.
  const TTextCase cases[] = {
      {"class name of 240 bytes", "object " + std::string(240, 'T') + "\nend\n"},
      {"class name of 255 bytes", "object A: " + std::string(255, 'T') + "\nend\n"},
      {"more digits than 16", "object A: TB\n  X = 0.12345678901234567890123\nend\n"},
      {"one ulp above 1", "object A: TB\n  X = 1.0000000000000001\nend\n"},
      {"smallest normal date", "object A: TB\n  X = 2.2250738585072014e-308d\nend\n"},
      {"negative zeros", "object A: TB\n  X = -0.0\n  Y = -0.0s\n  Z = -0.0d\nend\n"},
      {"currency limits",
       "object A: TB\n  X = 922337203685477.5807c\n  Y = -922337203685477.5808c\nend\n"},
      {"currency rounding", "object A: TB\n  X = 1.00005c\n  Y = -5e-5c\n  Z = 1e3c\nend\n"},
      {"lists at the depth limit", NestedListText(kDepthLimit)},
      {"collections at the depth limit", NestedCollectionText(kDepthLimit)},
      {"dotted names", "object A: TB\n  Font.Style = [fsBold]\n  Link = Form1.Button1\nend\n"},
  };
  for (const TTextCase& c : cases) {
    SCOPED_TRACE(c.Why);
    ExpectRoundTripFromText(c.Text);
  }
  // Halves round away from zero: 1.00005 is 10000.5 units and becomes 10001, -5e-5 is -0.5 units
  // and becomes -1. Rounding half to even would give 1 and 0 instead.
  std::string currency = ObjectBinaryToText(ObjectTextToBinary(cases[7].Text));
  EXPECT_NE(currency.find("X = 1.0001c"), std::string::npos) << currency;
  EXPECT_NE(currency.find("Y = -0.0001c"), std::string::npos) << currency;
  EXPECT_NE(currency.find("Z = 1000c"), std::string::npos) << currency;
}

struct TBinaryCase {
  const char* Why;
  std::string Binary;
};

TEST(RoundTrip, BinaryFormsComeBackUnchanged) {
  const TBinaryCase cases[] = {
      {"largest extended", BinaryWithFloat(vaExtended, LDBL_MAX)},
      {"smallest extended", BinaryWithFloat(vaExtended, LDBL_TRUE_MIN)},
      {"largest date", BinaryWithFloat(vaDate, DBL_MAX)},
      {"smallest date", BinaryWithFloat(vaDate, -DBL_TRUE_MIN)},
      {"largest single", BinaryWithFloat(vaSingle, FLT_MAX)},
      {"smallest single", BinaryWithFloat(vaSingle, FLT_TRUE_MIN)},
      {"third as extended", BinaryWithFloat(vaExtended, 1.0L / 3)},
      {"negative zero", BinaryWithFloat(vaExtended, -0.0L)},
      {"largest currency", BinaryWithCurrency(INT64_MAX)},
      {"smallest currency", BinaryWithCurrency(INT64_MIN)},
      {"lists at the depth limit", NestedListBinary(kDepthLimit)},
      {"collections at the depth limit", NestedCollectionBinary(kDepthLimit)},
  };
  for (const TBinaryCase& c : cases) {
    SCOPED_TRACE(c.Why);
    ExpectRoundTripFromBinary(c.Binary);
  }
  // A double is written as text that reads back as the same value in extended precision.
  std::string fromDouble = ObjectTextToBinary(ObjectBinaryToText(BinaryWithFloat(vaDouble, 0.1)));
  // The literal is a double widened to extended, not 0.1L. The text therefore needs more digits
  // than "0.1", which would read back as a different extended value.
  EXPECT_EQ(fromDouble, BinaryWithFloat(vaExtended, 0.1));
}

TEST(RoundTrip, BothReadersAgreeOnTheDepthLimit) {
  for (int depth : {kDepthLimit, kDepthLimit + 1, kDepthLimit + 2}) {
    SCOPED_TRACE(depth);
    bool list = true, collection = true;
    try {
      ParseTextForm(NestedListText(depth));
    } catch (const EParserError&) {
      // List and collection results are kept apart, since the two may differ at the open depth of
      // 201.
      list = false;
    }
    try {
      ParseTextForm(NestedCollectionText(depth));
    } catch (const EParserError&) {
      collection = false;
    }
    if (depth == kDepthLimit) {
      EXPECT_TRUE(list && collection);
    } else if (depth == kDepthLimit + 2) {
      EXPECT_FALSE(list || collection);
    }
    // Whatever the text reader decided is now demanded of the binary reader, which reports refusal
    // with EReadError instead of EParserError.
    if (list)
      EXPECT_NO_THROW(ParseBinaryForm(NestedListBinary(depth)));
    else
      EXPECT_THROW(ParseBinaryForm(NestedListBinary(depth)), EReadError);
    if (collection)
      EXPECT_NO_THROW(ParseBinaryForm(NestedCollectionBinary(depth)));
    else
      EXPECT_THROW(ParseBinaryForm(NestedCollectionBinary(depth)), EReadError);
  }
}

TEST(RoundTrip, TextOutOfRangeIsRefused) {
  // Several values lie just past their limit: 3.5e38 exceeds the largest single of about 3.4e38,
  // and 922337203685477.5808c is one unit too many. The last one is half a unit below the minimum
  // and rounds away from zero, out of range.
  const char* const values[] = {"1e5000",
                                "-1e5000",
                                "1e39s",
                                "3.5e38s",
                                "1e309d",
                                "-1e309d",
                                "922337203685477.5808c",
                                "-922337203685477.58085c"};
  for (const char* value : values) {
    SCOPED_TRACE(value);
    EXPECT_THROW(ParseTextForm(std::string("object A: TB\n  X = ") + value + "\nend\n"),
                 EParserError);
  }
}

TEST(RoundTrip, BinaryTheTextCannotCarryIsRefused) {
  // Prefixes the length byte; the cast holds only for names of up to 255 bytes.
  auto name = [](std::string_view s) { return static_cast<char>(s.size()) + std::string(s); };
  // Explicit lengths keep the closing zero bytes, which a plain literal would lose. A property
  // called End would be taken for the end of the object in text, whatever its case.
  const TBinaryCase cases[] = {
      {"unknown flag", std::string("TPF0\xF8\x02TB\x01"
                                   "A\x00\x00",
                                   12)},
      {"inherited and inline", std::string("TPF0\xF5\x02TB\x01"
                                           "A\x00\x00",
                                           12)},
      {"class name with '='", "TPF0" + name("a=b") +
                                  std::string("\x01"
                                              "A\x00\x00",
                                              4)},
      {"component name with '$'", "TPF0\x02TB" + name("L$ft") + std::string("\x00\x00", 2)},
      {"property name with ';'",
       "TPF0\x02TB\x01"
       "A" +
           name(";abel19") + std::string("\x02\x01\x00\x00", 4)},
      {"property named end",
       "TPF0\x02TB\x01"
       "A" +
           name("End") + std::string("\x08\x00\x00", 3)},
      {"identifier quote", BinaryWithValue("\x07" + name("'"))},
      {"identifier empty", BinaryWithValue(std::string("\x07\x00", 2))},
      {"set element with blank", BinaryWithValue("\x0B" + name("a b") + std::string(1, '\0'))},
  };
  for (const TBinaryCase& c : cases) {
    SCOPED_TRACE(c.Why);
    EXPECT_THROW(ParseBinaryForm(c.Binary), EReadError);
  }
}

TEST(RoundTrip, ValuesNoFormCanHoldAreNotWritten) {
  for (TValueType type : {vaExtended, vaDouble, vaSingle, vaDate}) {
    TFormObject form = ParseBinaryForm(BinaryWithFloat(vaExtended, LDBL_MAX));
    form.Properties[0].Value.Type = type;
    // LDBL_MAX is a valid extended value, so that type needs infinity to be refused; for the
    // narrower types LDBL_MAX is already too large.
    form.Properties[0].Value.Float = type == vaExtended ? HUGE_VALL : LDBL_MAX;
    EXPECT_THROW(WriteTextForm(form), EWriteError) << type;
  }
  TFormObject form = ParseTextForm("object A: TB\nend\n");
  // The forbidden character comes last, after ten million good ones, so checking only the start of
  // the name would miss it.
  form.Name = String(10'000'000, L'n') + L"=";
  try {
    WriteTextForm(form);
    ADD_FAILURE() << "no exception";
  } catch (const EWriteError& e) {
    EXPECT_LT(e.Message().size(), 120U);  // the name is shown shortened
  }
  // Both formats store names as UTF-8, which has no lone surrogate.
  form.Name = L"A\xD800";
  EXPECT_THROW(WriteTextForm(form), EWriteError);
  EXPECT_THROW(WriteBinaryForm(form), EWriteError);
}

}  // namespace
}  // namespace filertest
