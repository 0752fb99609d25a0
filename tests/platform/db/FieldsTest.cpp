// Fields: conversion of assigned values to each field type and their text forms.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/db/MemDataSet.h"
#include "platform/rtl/DateTime.h"

namespace kwlog::vcl {
namespace {

// Text forms follow the process's locale (the test runs under en-US and de-DE).
TEST(Fields, EachTypeConvertsAndShowsItsValueInTheLocale) {
  // The variable is tested for null first, because building a std::string from a null pointer is
  // undefined. Only the exact value "de_DE.UTF-8" selects the German texts; any other setting, or
  // none, expects the English ones.
  const bool german =
      std::getenv("KW_LOCALE") && std::string(std::getenv("KW_LOCALE")) == "de_DE.UTF-8";
  TOwned<TMemDataSet> ds(TComponent::New<TMemDataSet>(nullptr));
  // One row for each field type, with the text expected in either locale. Some inputs change on
  // assignment: 2.6 becomes 3 in an integer field, and 2.123456 keeps four decimals as currency.
  struct Case {
    TFieldType type;
    Variant value;
    const wchar_t *en, *de;
  } cases[] = {
      {ftString, Variant(L"O'Hara \"x\""), L"O'Hara \"x\"", L"O'Hara \"x\""},
      {ftSmallint, Variant(L"-32768"), L"-32768", L"-32768"},
      {ftInteger, Variant(2.6), L"3", L"3"},
      {ftLargeint, Variant(std::int64_t{9000000000}), L"9000000000", L"9000000000"},
      {ftBoolean, Variant(L"true"), L"True", L"True"},
      {ftFloat, Variant(1.5), L"1.5", L"1,5"},
      {ftCurrency, Variant(2.123456), L"2.1235", L"2,1235"},
      {ftDate, Variant::FromDateTime(EncodeDate(2026, 12, 21) + 0.5), L"12/21/2026", L"21.12.2026"},
      {ftTime, Variant::FromDateTime(EncodeDate(2026, 12, 21) + 0.75), L"6:00:00 PM", L"18:00:00"},
      {ftDateTime, Variant::FromDateTime(EncodeDate(2026, 12, 21) + 0.75), L"12/21/2026 6:00:00 PM",
       L"21.12.2026 18:00:00"},
      {ftMemo, Variant(L"line 1\r\nline 2"), L"line 1\r\nline 2", L"line 1\r\nline 2"},
      {ftBlob, Variant(String(L"\x01\xff", 2)), L"\x01\xff", L"\x01\xff"},
  };
  // Each field is named after its type, which is how the loop below and the later lookups such as
  // "ftTime" find it. A second row of the same type would therefore clash.
  for (const Case& c : cases) ds->FieldDefs()->Add(FieldTypeNames[c.type], c.type);
  ds->Open();
  ds->Append();
  for (const Case& c : cases) {
    TField* fld = ds->FieldByName(FieldTypeNames[c.type]);
    SCOPED_TRACE(fld->FieldName());
    EXPECT_TRUE(fld->IsNull());
    EXPECT_EQ(fld->AsString(), L"") << "null reads as empty text";
    fld->SetValue(c.value);
    EXPECT_EQ(fld->AsString(), german ? c.de : c.en);
  }
  ds->Post();
  // A time field keeps only the day fraction, 0.75 for 18:00, and a date field only the whole day,
  // dropping the 0.5 it was given.
  EXPECT_EQ(ds->FieldByName(L"ftTime")->AsDateTime(), 0.75);
  EXPECT_EQ(ds->FieldByName(L"ftDate")->AsDateTime(), EncodeDate(2026, 12, 21));
  EXPECT_TRUE(ds->FieldByName(L"ftBoolean")->AsBoolean());
}

// All the assignments go to one pending record, and the last loop shows that no refused value was
// left behind in a field.
TEST(Fields, ValuesThatDoNotFitTheTypeAreRefused) {
  TOwned<TMemDataSet> ds(TComponent::New<TMemDataSet>(nullptr));
  ds->FieldDefs()->Add(L"S", ftString, 3);
  ds->FieldDefs()->Add(L"I16", ftSmallint);
  ds->FieldDefs()->Add(L"I32", ftInteger);
  ds->FieldDefs()->Add(L"B", ftBoolean);
  ds->FieldDefs()->Add(L"D", ftDate);
  ds->FieldDefs()->Add(L"X", ftBlob);
  ds->Open();
  ds->Append();
  auto set = [&](const wchar_t* name, const Variant& v) { ds->FieldByName(name)->SetValue(v); };
  EXPECT_THROW(set(L"S", Variant(L"abcd")), EDatabaseError);
  // A 16-bit field ends at 32767.
  EXPECT_THROW(set(L"I16", Variant(40000)), ERangeError);
  EXPECT_THROW(set(L"I32", Variant(std::int64_t{1} << 40)), ERangeError);
  EXPECT_THROW(set(L"I32", Variant(L"12x")), EConvertError);
  // Text must be a whole number for an integer field, while the numeric variant 2.6 in the test
  // above is rounded.
  EXPECT_THROW(ds->FieldByName(L"I32")->SetAsString(L"1.5"), EConvertError);
  EXPECT_THROW(ds->FieldByName(L"B")->SetAsString(L"yes"), EConvertError);
  // Year-first order matches neither locale the test runs under.
  EXPECT_THROW(set(L"D", Variant(L"2026-12-21")), EConvertError);
  // A blob holds one byte per character, so 0x100 is the first character value that does not fit.
  EXPECT_THROW(set(L"X", Variant(L"\x100")), EConvertError);
  ds->FieldByName(L"I32")->SetAsString(L"");
  EXPECT_TRUE(ds->FieldByName(L"I32")->IsNull()) << "empty text clears a non-text field";
  for (int i = 0; i < ds->Fields().Count(); ++i) EXPECT_TRUE(ds->Fields()[i]->IsNull());
}

}  // namespace
}  // namespace kwlog::vcl
