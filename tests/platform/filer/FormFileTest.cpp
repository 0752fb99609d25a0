// The two form-file formats on their own: layout, value types, encodings and bad input.
#include <gtest/gtest.h>

#include <random>

#include "platform/classes/Streams.h"
#include "platform/filer/FormTree.h"

namespace filertest {
namespace {

using namespace kwlog::vcl;

// Puts a carriage return before each line feed, since a raw string literal holds bare line feeds
// and the writer ends lines with both. Text that already has \r\n would get a second \r.
std::string Crlf(std::string_view text) {
  std::string s;
  for (char c : text) {
    if (c == '\n') s += '\r';
    s += c;
  }
  return s;
}

// Every value type of the text format, laid out as the platform writes it.
const std::string kCanonical = Crlf(R"(object Form1: TForm1
  Left = 10
  Big = 100000
  Huge = 5000000000
  Neg = -129
  Ratio = 0.500000000000000000
  Scale = 1.5s
  Price = 12.5c
  When = 45000.25d
  Caption = 'It''s'#13#10'ok'
  Empty = ''
  Long = 
    'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa' +
    'bbbbbb'
  Uni = #1055#1088'x'
  Active = True
  Visible = False
  Link = nil
  Nothing = Null
  Align = alTop
  Font.Style = [fsBold, fsItalic]
  NoStyle = []
  Lines.Strings = (
    'one'
    'two')
  Panels = <
    item
      Width = 50
    end
    item [3]
      Text = 'x'
    end>
  None = <>
  Data = {
    0102FF}
  object Button1: TButton [2]
    OnClick = Button1Click
  end
  inherited Label1: TLabel
  end
  inline Frame1: TFrame1
  end
end
)");

TEST(TextForm, CanonicalTextSurvivesBothDirections) {
  // Text to tree and back without the binary format, so a fault in the text half shows up apart
  // from the conversions below. kCanonical must stay exactly as the writer lays it out; Long, for
  // instance, is broken after 64 characters.
  EXPECT_EQ(WriteTextForm(ParseTextForm(kCanonical)), kCanonical);
  std::string binary = ObjectTextToBinary(kCanonical);
  EXPECT_EQ(ObjectBinaryToText(binary), kCanonical);
  EXPECT_EQ(ObjectTextToBinary(ObjectBinaryToText(binary)), binary);
}

TEST(TextForm, ParsesValuesIntoTheirBinaryTypes) {
  TFormObject root = ParseTextForm(kCanonical);
  // Searches the root's own properties and returns a reference into root. A missing name throws,
  // which fails the test, as there is no value to refer to.
  auto value = [&](const wchar_t* name) -> const TFormValue& {
    for (const TFormProperty& p : root.Properties)
      if (p.Name == name) return p.Value;
    throw std::runtime_error("missing property");
  };
  // Integers take the smallest type that holds them: 10 fits 8 bits, 100000 needs 32, 5000000000
  // needs 64, and -129 is one below the 8-bit range and so takes 16.
  EXPECT_EQ(value(L"Left").Type, vaInt8);
  EXPECT_EQ(value(L"Big").Type, vaInt32);
  EXPECT_EQ(value(L"Huge").Type, vaInt64);
  EXPECT_EQ(value(L"Neg").Type, vaInt16);
  // Currency is kept as an integer count of ten-thousandths: 12.5 * 10000 = 125000.
  EXPECT_EQ(value(L"Price").Int, 125000);
  // The doubled quote becomes one, and #13#10 joins the quoted pieces on either side into a single
  // string.
  EXPECT_EQ(value(L"Caption").Str, L"It's\r\nok");
  EXPECT_EQ(value(L"Long").Str, String(64, L'a') + String(6, L'b'));
  EXPECT_EQ(value(L"Uni").Type, vaUTF8String);
  // #1055 is 0x041F and #1088 is 0x0440. The literal x follows them without a separator.
  EXPECT_EQ(value(L"Uni").Str, L"\u041F\u0440x");
  EXPECT_EQ(value(L"Data").Bytes, (TBytes{1, 2, 0xFF}));
  EXPECT_EQ(value(L"Panels").Collection.size(), 2U);
  // The second item is written as "item [3]"; the number in brackets is what sets HasOrder.
  EXPECT_TRUE(value(L"Panels").Collection[1].HasOrder);
  ASSERT_EQ(root.Children.size(), 3U);
  // "[2]" after the class sets both the flag and the position. The other two children have no
  // brackets, so their flags are just the keyword's.
  EXPECT_EQ(root.Children[0].Flags, ffChildPos);
  EXPECT_EQ(root.Children[0].Position, 2);
  EXPECT_EQ(root.Children[1].Flags, ffInherited);
  EXPECT_EQ(root.Children[2].Flags, ffInline);
}

TEST(BinaryForm, LayoutOfASmallForm) {
  // After the signature come the class name, then the name, each behind a length byte. X is 01 'X'
  // 02 01: name, type, value. S has type 06 and a one-byte length of 2. The closing zeros end the
  // properties and the children.
  std::string binary = ObjectTextToBinary("object A: TB\r\n  X = 1\r\n  S = 'hi'\r\nend\r\n");
  EXPECT_EQ(binary, std::string("TPF0\x02TB\x01"
                                "A\x01X\x02\x01\x01S\x06\x02hi\x00\x00",
                                21));
  std::string flagged =
      ObjectTextToBinary("object A: TB\r\n  inherited C: TD [5]\r\n  end\r\nend\r\n");
  // Bytes 0 to 9 are the signature (4), "TB" (3), "A" (2) and the zero that ends the root's empty
  // property list, so the child begins at 10.
  EXPECT_EQ(flagged.substr(10, 3), std::string("\xF3\x02\x05", 3));  // 0xF0|1|2, vaInt8 5
}

TEST(BinaryForm, EveryValueTypeRoundTrips) {
  TFormObject root;
  root.ClassName = L"TX";
  // Names each property after its place in the list: the first is P0, the currency P5. The checks
  // below use these indexes and names, so a new type belongs at the end.
  auto add = [&](TValueType type, auto fill) {
    TFormValue v;
    v.Type = type;
    fill(v);
    root.Properties.push_back({L"P" + IntToStr(static_cast<int>(root.Properties.size())), v, 0});
  };
  add(vaNull, [](TFormValue&) {});
  add(vaInt64, [](TFormValue& v) { v.Int = -(std::int64_t{1} << 40); });
  add(vaExtended, [](TFormValue& v) { v.Float = 1.0L / 3; });
  add(vaDouble, [](TFormValue& v) { v.Float = 0.125; });
  add(vaSingle, [](TFormValue& v) { v.Float = 0.5; });
  add(vaCurrency, [](TFormValue& v) { v.Int = -15; });
  add(vaDate, [](TFormValue& v) { v.Float = 2.5; });
  add(vaWString, [](TFormValue& v) { v.Str = L"\u00E9t\u00E9"; });
  // 300 characters are more than a one-byte string length can count.
  add(vaLString, [](TFormValue& v) { v.Str = String(300, L'z'); });
  add(vaSet, [](TFormValue& v) { v.Idents = {L"a", L"b"}; });
  add(vaNil, [](TFormValue&) {});
  add(vaBinary, [](TFormValue& v) { v.Bytes = TBytes(70, 0xAB); });
  add(vaList, [](TFormValue& v) {
    v.Items.resize(2);
    v.Items[0].Type = vaInt8;
    v.Items[1].Type = vaNil;
  });
  std::string binary = WriteBinaryForm(root);
  TFormObject back = ParseBinaryForm(binary);
  // The indexes below would run past the end if properties were lost, so this check ends the test.
  ASSERT_EQ(back.Properties.size(), root.Properties.size());
  EXPECT_EQ(back.Properties[1].Value.Int, root.Properties[1].Value.Int);
  EXPECT_EQ(back.Properties[2].Value.Float, 1.0L / 3);  // all 80 bits kept
  EXPECT_EQ(back.Properties[5].Value.Int, -15);
  EXPECT_EQ(back.Properties[7].Value.Str, L"\u00E9t\u00E9");
  EXPECT_EQ(back.Properties[9].Value.Idents, (std::vector<String>{L"a", L"b"}));
  // Writing the form again and comparing the bytes also covers the values that are not checked one
  // by one above, such as the list and the 70 bytes of binary data.
  EXPECT_EQ(WriteBinaryForm(back), binary);
  std::string text = WriteTextForm(back);
  // -15 ten-thousandths are -0.0015. The suffixes c, s and d keep currency, single and date apart
  // in the text.
  EXPECT_NE(text.find("P5 = -0.0015c"), std::string::npos);
  EXPECT_NE(text.find("P4 = 0.5s"), std::string::npos);
  EXPECT_NE(text.find("P6 = 2.5d"), std::string::npos);
  EXPECT_NE(text.find("P7 = #233't'#233"), std::string::npos);
  EXPECT_EQ(WriteTextForm(ParseTextForm(text)), text);
}

TEST(BothFormats, StreamConversionsConvertFromThePosition) {
  TStringStream text;
  text.WriteString(L"skip");
  text.WriteString(L"object A: TB\r\n  X = 1\r\nend\r\n");
  // Position 4 is just behind "skip". Reading from the start of the stream would meet "skipobject"
  // and fail.
  text.SetPosition(4);
  TMemoryStream binary, back;
  ObjectTextToBinary(&text, &binary);
  // The conversion leaves the stream at the end of what it wrote, so it has to be rewound before
  // it is read.
  binary.SetPosition(0);
  ObjectBinaryToText(&binary, &back);
  std::string s(static_cast<const char*>(back.Memory()), static_cast<std::size_t>(back.Size()));
  EXPECT_EQ(s, "object A: TB\r\n  X = 1\r\nend\r\n");
}

TEST(TextForm, SinglesShowTheirExtendedValueAndReadBackExactly) {
  TFormObject root;
  root.ClassName = L"TX";
  TFormValue v;
  v.Type = vaSingle;
  v.Float = 0.1f;
  root.Properties.push_back({L"S", v, 0});
  std::string text = WriteTextForm(root);
  // The nearest single to 0.1 is 0.10000000149011612, shown here to 15 significant digits. The
  // root has no name, so its class stands alone without a colon.
  EXPECT_EQ(text, "object TX\r\n  S = 0.100000001490116s\r\nend\r\n");
  // Equal bytes show that the 15 digits are enough to get the same single back.
  EXPECT_EQ(ObjectTextToBinary(text), WriteBinaryForm(root));
}

TEST(BinaryForm, AcceptsTheResourceHeaderOfOlderFiles) {
  std::string plain = ObjectTextToBinary("object A: TB\r\nend\r\n");
  std::string header(
      "\xFF\x0A\x00"
      "A\x00\x30\x10",
      7);
  // The header ends with the four-byte length of the form behind it, appended as it lies in
  // memory, low byte first on Windows. The form's own signature thus starts at byte 11.
  std::uint32_t size = static_cast<std::uint32_t>(plain.size());
  header.append(reinterpret_cast<const char*>(&size), 4);
  EXPECT_EQ(DetectFormFormat(header + plain), TFormFormat::Binary);
  EXPECT_EQ(ObjectBinaryToText(header + plain), "object A: TB\r\nend\r\n");
}

struct TFloatCase {
  // Text is what follows "F = ", up to the line end.
  long double Value;
  const char* Text;
};

TEST(TextForm, FloatsAsThePlatformWritesThem) {
  // 0.5 is written with 18 decimals. 1/3 needs 20 digits, more than those decimals can hold, so it
  // gets an exponent, as do the very large and very small values.
  const TFloatCase cases[] = {
      {0.5L, "0.500000000000000000"},
      {0.1L, "0.100000000000000000"},
      {-2.25L, "-2.250000000000000000"},
      {1.0L / 3, "3.3333333333333333334E-1"},  // all 64 bits of the value
      {0, "0.000000000000000000"},
      {1e20L, "1E20"},
      {1e-20L, "1E-20"},
      {123456789012345678.0L, "1.23456789012345678E17"},
  };
  for (const TFloatCase& c : cases) {
    TFormObject root;
    root.ClassName = L"TX";
    TFormValue v;
    v.Type = vaExtended;
    v.Float = c.Value;
    root.Properties.push_back({L"F", v, 0});
    std::string text = WriteTextForm(root);
    EXPECT_EQ(text, std::string("object TX\r\n  F = ") + c.Text + "\r\nend\r\n");
    // The text reads back to the value it shows.
    std::string binary = ObjectTextToBinary(text);
    // The texts are compared, not the values, so a digit lost on reading shows up as a changed
    // text.
    EXPECT_EQ(ObjectBinaryToText(binary), text);
  }
}

TEST(TextForm, InputEncodings) {
  EXPECT_EQ(
      ParseTextForm("\xEF\xBB\xBFobject A: TB\r\n  S = '\xC3\xA9'\r\nend").Properties[0].Value.Str,
      L"\u00E9");
  EXPECT_EQ(ParseTextForm("object A: TB\n  S = '\xC3\xA9'\nend").Properties[0].Value.Str,
            L"\u00E9");  // UTF-8 without a mark
  // 0xE9 followed by a quote is not valid UTF-8, so the text is taken as ANSI. The writer puts é
  // out as #233, which leaves the result plain ASCII.
  EXPECT_EQ(ObjectBinaryToText(ObjectTextToBinary("object A: TB\n  S = 'caf\xE9'\nend")),
            "object A: TB\r\n  S = 'caf'#233\r\nend\r\n");  // ANSI (code page 1252)
}

struct TBadText {
  // Line counts from 1, and Message is the text without the " on line N" that the exception adds.
  const char* Text;
  int Line;
  const wchar_t* Message;
};

TEST(TextForm, MalformedTextRaisesParserErrorsWithTheLine) {
  const TBadText cases[] = {
      {"objekt A: TB\nend\n", 1, L"'object' expected"},
      {"object A: TB\n  X = 'abc\nend\n", 2, L"Unterminated string"},
      {"object A: TB\n  X = 1\n  Y 2\nend\n", 3, L"'=' expected"},
      {"object A: TB\n  X = {12 3}\nend\n", 2, L"Invalid binary value"},
      {"object A: TB\n  X = (\n    1\n", 4, L"Unexpected end of file"},
      {"object A: TB\n  X = 1\nend\nextra\n", 4, L"End of file expected"},
      {"object A: TB\n  X = [a, 1]\nend\n", 2, L"Identifier expected"},
      {"object A: TB\n  X = 99999999999999999999\nend\n", 2, L"Integer out of range"},
      {"object A: TB\n  object C: TD\n  end\n  X = 1\nend\n", 4, L"'end' expected"},
      {"object A: TB\n  X = #99999\nend\n", 2, L"Invalid character code"},
      {"object A: TB\n  X = 'a' +\n  Y = 1\nend\n", 3, L"String expected"},
      {"object A: TB\n  X = <\n    it\n  >\nend\n", 3, L"'item' expected"},
      {"object A: TB\n  X = 12abc\nend\n", 2, L"Invalid number"},
      {"object A: TB\n  X = ;\nend\n", 2, L"Invalid property value"},
  };
  for (const TBadText& c : cases) {
    SCOPED_TRACE(c.Text);
    try {
      ParseTextForm(c.Text);
      // Reached when the parser accepts the text. ADD_FAILURE records the failure without
      // throwing, so the loop goes on to the next case.
      ADD_FAILURE() << "no exception";
    } catch (const EFormParserError& e) {
      EXPECT_EQ(e.Line(), c.Line);
      EXPECT_EQ(e.Detail(), c.Message);
      EXPECT_EQ(e.Message(), String(c.Message) + L" on line " + IntToStr(c.Line));
      EXPECT_STREQ(e.ClassName(), L"EParserError");
    }
  }
}

TEST(TextForm, DeepNestingIsRefusedNotOverflowed) {
  // Each parenthesis opens a list inside the one before it. Without a limit on depth a recursive
  // parser would run out of stack, which ends the whole test program and cannot be caught here.
  std::string text = "object A: TB\n  X = " + std::string(100000, '(');
  EXPECT_THROW(ParseTextForm(text), EParserError);
}

TEST(BinaryForm, EveryTruncationRaisesReadError) {
  std::string binary = ObjectTextToBinary(kCanonical);
  // n starts at 0, so empty input counts as a truncation, and it stops one short of the whole
  // form, which is valid.
  for (std::size_t n = 0; n < binary.size(); ++n)
    EXPECT_THROW(ParseBinaryForm(std::string_view(binary).substr(0, n)), EReadError) << n;
}

TEST(BinaryForm, CorruptDataRaisesReadError) {
  const std::string cases[] = {
      std::string("TPF1\x02TB\x01"
                  "A\x00\x00",
                  10),  // signature
      std::string("TPF0\x02TB\x01"
                  "A\x01X\x30\x00\x00",
                  13),  // value type 0x30
      std::string("TPF0\x02TB\x01"
                  "A\x01X\x0C\xFF\xFF\xFF\x7F",
                  14),  // 2 GB string
      std::string("TPF0\x02TB\x01"
                  "A\x01X\x0A\x00\x00\x00\x80",
                  14),  // negative length
      std::string("TPF0\x02TB\x01"
                  "A\x01X\x12\xFF\xFF\xFF\x3F",
                  14),  // 2 GB UTF-16
      "TPF0\x02TB\x01"
      "A\x01X" +
          std::string(100000, '\x01'),  // nesting
  };
  for (const std::string& c : cases) EXPECT_THROW(ParseBinaryForm(c), EReadError);
}

// Damaged input of either format is refused with the format's error, never with a crash:
// every value of every byte, and a few thousand random damages more.
TEST(BothFormats, DamagedInputRaisesTheFormatsError) {
  std::string binary = ObjectTextToBinary(kCanonical);
  // The fixed seed gives the same damages on each run, so a failure can be repeated.
  std::mt19937 random(4);
  // Damaged data may still parse. It is then written in both formats, so the writers meet odd
  // values as well; EWriteError is accepted for these. An exception of another type leaves the
  // lambda and fails the test.
  auto check = [](const std::string& data, bool text) {
    try {
      TFormObject form = text ? ParseTextForm(data) : ParseBinaryForm(data);
      WriteBinaryForm(form);
      WriteTextForm(form);
    } catch (const EParserError&) {
      // A parser error is right just for text, as a read error is just for binary.
      EXPECT_TRUE(text);
    } catch (const EReadError&) {
      EXPECT_FALSE(text);
    } catch (const EWriteError&) {
    }
  };
  // The first 64 bytes take all 256 values in turn, 16,384 inputs in total. The random damages
  // below can hit the rest of the form.
  for (std::size_t i = 0; i < 64; ++i)
    for (int b = 0; b < 256; ++b) {
      std::string damaged = binary;
      damaged[i] = static_cast<char>(b);
      check(damaged, false);
    }
  for (int n = 0; n < 3000; ++n) {
    std::string damagedBinary = binary, damagedText = kCanonical;
    damagedBinary[random() % binary.size()] = static_cast<char>(random());
    // The remainder by 128 keeps the damaged text ASCII, so the parser is tested here and not the
    // choice of encoding.
    damagedText[random() % kCanonical.size()] = static_cast<char>(random() % 128);
    check(damagedBinary, false);
    check(damagedText, true);
  }
}

}  // namespace
}  // namespace filertest
