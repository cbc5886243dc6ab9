// The charset tool's hexadecimal byte text and its encoders: the
// character-to-byte maps of the single-byte charsets it encodes into. Decoding
// is the Encoding Standard's (encoding_decoders.h); the tool itself is
// `charset_tool` (entries.h).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pelloriand::tools::charset {

// parse_hex_bytes
//
// Reads `pieces`, cut at white space, "," and ";", as bytes of two hexadecimal
// digits each, into `bytes`; false when there is no piece or a piece is
// anything else.
//
// Example:
//   parse_hex_bytes("e3;81, 82", bytes) && bytes == "\xe3\x81\x82"
[[nodiscard]] bool parse_hex_bytes(std::string_view pieces, std::string& bytes);

// format_hex_bytes
//
// Each byte as two upper-case hexadecimal digits, joined with single spaces.
//
// Example:
//   format_hex_bytes("\xe3\x81\x82") == "E3 81 82"
[[nodiscard]] std::string format_hex_bytes(std::string_view bytes);

// SingleByteMap: character to byte for one single-byte charset, sorted by
// character.
using SingleByteMap = std::vector<std::pair<char32_t, std::uint8_t>>;
using SingleByteMaps = std::map<std::string, SingleByteMap, std::less<>>;

// build_single_byte_maps
//
// The character-to-byte maps of "iso-8859-1", "windows-1252", "iso-8859-15"
// and "koi8-r", built by decoding every byte; the lowest byte wins.
[[nodiscard]] SingleByteMaps build_single_byte_maps();

// init_single_byte_maps
//
// The maps, built once on first use; concurrent first callers wait.
[[nodiscard]] const SingleByteMaps& init_single_byte_maps();

}  // namespace pelloriand::tools::charset
