// Text helpers of the utility library: upper-casing, splitting and the
// conversions between UTF-8 and wide text. Reentrant.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace DE {

// Copy with the ASCII letters upper-cased (other bytes as they are).
std::string UpperCase(const std::string& text);

// Replaces out with the pieces of text between the separators, in order,
// separators removed; empty pieces are kept ("a;;b" gives "a", "", "b").
// An empty separator gives the whole text as one piece.
void Split(const std::string& text, const std::string& separator, std::vector<std::string>& out);

// Wide text (UTF-32 on Linux) from UTF-8; invalid sequences become U+FFFD.
std::wstring UTF8ToUnicode(const std::string& text);
// UTF-8 from wide text; invalid code points become U+FFFD.
std::string UnicodeToUTF8(const std::wstring& text);

// UTF-16, for byte formats that are UTF-16 on the wire.
std::u16string UTF8ToUTF16(const std::string& text);
std::string UTF16ToUTF8(const std::u16string& text);
std::u16string UnicodeToUTF16(const std::wstring& text);
std::wstring UTF16ToUnicode(const std::u16string& text);

// A little-endian UTF-16 text field of a byte format. Reads up to the first
// NUL unit or the end of the size bytes (an odd last byte is ignored).
std::string UTF16LEFieldToUTF8(const void* field, std::size_t size);
// Fills the units-long field (2 * units bytes) with text: at most units - 1
// code units (a surrogate pair is never split), then zeros to the end.
// Nothing is written when units is 0.
void UTF8ToUTF16LEField(const std::string& text, void* field, std::size_t units);

}  // namespace DE
