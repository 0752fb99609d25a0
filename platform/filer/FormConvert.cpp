// Recognising a form file's format and converting between the two formats.
#include "platform/classes/Streams.h"
#include "platform/filer/FormCodec.h"
#include "platform/filer/FormTree.h"

namespace kwlog::vcl {

namespace {

// Empty data results in no write call at all.
void WriteAll(TStream* Output, const std::string& Data) {
  if (!Data.empty()) Output->WriteBuffer(Data.data(), static_cast<std::int32_t>(Data.size()));
}

}  // namespace

TFormFormat DetectFormFormat(std::string_view Data) {
  // The length 3 is given explicitly because the signature contains a zero byte, at which a plain
  // literal would end.
  if (Data.substr(0, 4) == "TPF0" || Data.substr(0, 3) == std::string_view("\xFF\x0A\x00", 3))
    return TFormFormat::Binary;
  return TFormFormat::Text;
}

TFormObject ParseForm(std::string_view Data) {
  return DetectFormFormat(Data) == TFormFormat::Binary ? ParseBinaryForm(Data)
                                                       : ParseTextForm(Data);
}

// The input format is detected, so binary input is simply parsed and encoded afresh.
std::string ObjectTextToBinary(std::string_view Data) { return WriteBinaryForm(ParseForm(Data)); }

std::string ObjectBinaryToText(std::string_view Data) { return WriteTextForm(ParseForm(Data)); }

void ObjectTextToBinary(TStream* Input, TStream* Output) {
  // Input is read to its end and converted before anything is written, so malformed input leaves
  // Output unchanged.
  WriteAll(Output, ObjectTextToBinary(ReadStreamRest(Input)));
}

void ObjectBinaryToText(TStream* Input, TStream* Output) {
  WriteAll(Output, ObjectBinaryToText(ReadStreamRest(Input)));
}

}  // namespace kwlog::vcl
