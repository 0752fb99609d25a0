// Decoding of text files as the string lists load them: byte-order marks, the ANSI code page
// and the split into lines, also for readers that search the undecoded bytes.
#pragma once

#include <string_view>
#include <vector>

#include "platform/classes/Streams.h"
#include "platform/rtl/Strings.h"

namespace kwlog::vcl {

/// How text files are opened for reading: others may read them meanwhile, not write them.
inline constexpr unsigned TextFileMode = fmOpenRead | fmShareDenyWrite;

/// Text encodings that lists read and write. teDefault is the system ANSI code page.
enum class TTextEncoding { teDefault, teUTF8, teUnicode, teBigEndianUnicode };

/// Decodes the bytes of a text file as the lists load them: a byte-order mark selects UTF-8,
/// UTF-16 or big-endian UTF-16 and is dropped, otherwise the bytes are in the ANSI code page.
/// Found receives the encoding.
String DecodeTextBytes(std::string_view Bytes, TTextEncoding& Found);
/// Reads the rest of Stream and decodes it as DecodeTextBytes does.
String LoadTextStream(TStream* Stream, TTextEncoding& Found);
/// Reads and decodes a whole file as the lists' LoadFromFile does; raises EFOpenError naming
/// the file when it cannot be opened.
String LoadTextFile(const String& FileName, TTextEncoding& Found);
/// The UTF-16 character of each of the 256 bytes of the system ANSI code page, as the system
/// converts them; null when the code page has multi-byte characters.
const wchar_t* AnsiSingleByteChars();
/// Whether Bytes begin with a byte-order mark that DecodeTextBytes recognises.
bool HasTextByteOrderMark(std::string_view Bytes);
/// Bytes without a byte-order mark, in the ANSI code page, as DecodeTextBytes decodes them.
String DecodeAnsiBytes(std::string_view Bytes);
/// Whether text in the ANSI code page can be searched and split as bytes: one byte is one
/// character, ASCII bytes stand for themselves, no other byte stands for an ASCII character
/// and no two bytes for the same one. Then every search for a text, a digit, a blank or a
/// line break gives the same answer on the bytes as on the decoded text, and any piece of
/// the bytes decodes alone (DecodeAnsiBytes) to the piece of text it stands for.
bool AnsiTextIsByteSearchable();
/// The lines of Text as the lists split it: at CR LF, LF or CR; a final line break ends the
/// last line, no empty one follows. The views point into Text. The byte form splits
/// undecoded text alike (see AnsiTextIsByteSearchable).
std::vector<std::wstring_view> SplitTextLines(std::wstring_view Text);
std::vector<std::string_view> SplitTextLines(std::string_view Text);

}  // namespace kwlog::vcl
