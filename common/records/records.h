// Record lines and record tables: the text format of every stored file.
//
// A record is one line of `{key=value}` fields. Keys match without regard to
// ASCII letter case; only the first occurrence of a key is ever read or changed.
// Line breaks inside values are stored as %0D and %0A.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qh {

// The in-memory form of one record file: its lines, in file order.
using RecordTable = std::vector<std::string>;

// Lower-cases A to Z only; every other byte is kept.
std::string AsciiLower(std::string_view text);
// Upper-cases a to z only.
std::string AsciiUpper(std::string_view text);
// True when both texts are equal without regard to ASCII letter case.
bool SameText(std::string_view a, std::string_view b);
// True when text begins with prefix, ASCII case ignored.
bool StartsWithText(std::string_view text, std::string_view prefix);
// Position of needle in haystack, ASCII case ignored; npos when absent.
size_t FindText(std::string_view haystack, std::string_view needle, size_t from = 0);

// Value of the first `{key=` field, line breaks decoded; the decoded default when missing.
std::string GetField(std::string_view record, std::string_view key, std::string_view def = {});
// GetField converted to a decimal integer; throws std::invalid_argument when it is not one.
long long GetFieldInt(std::string_view record, std::string_view key, std::string_view def = {});
// Replaces the first field with that key, or appends it; the value's line breaks
// are encoded. Key and value are cleaned first (CleanFieldKey, CleanFieldValue),
// so no value can end its field early or cut the file short.
void SetField(std::string& record, std::string_view key, std::string_view value);
// True when the record holds the text `{key=value}`, compared without ASCII case.
// A value with '}' or a key with '}' or '=' is never stored, so it matches nothing.
bool HasField(std::string_view record, std::string_view key, std::string_view value);

// The value without the bytes that the record format cannot hold: control bytes
// (NUL included) other than CR and LF, which SetField encodes, and the braces that
// would end the field or open a false one.
std::string CleanFieldValue(std::string_view value);
// The key without control bytes, braces and '='.
std::string CleanFieldKey(std::string_view key);
// Single-line text from outside (a user name, a posted field name) without any
// byte that has a meaning in record syntax: braces, CR, LF and every other
// control byte. Other text stays byte-identical.
std::string CleanOutsideText(std::string_view text);
// The first record of the table for which HasField is true; empty when none.
std::string FindRecord(const RecordTable& table, std::string_view key, std::string_view value);
// Index of that record, or -1.
long FindRecordIndex(const RecordTable& table, std::string_view key, std::string_view value);
// Replaces the first record for which HasField is true, or appends the record.
void PutRecord(RecordTable& table, std::string_view key, std::string_view value,
               const std::string& record);

// CR becomes %0D, then LF becomes %0A.
std::string EncodeBreaks(std::string_view text);
// %0D becomes CR, then %0A becomes LF.
std::string DecodeBreaks(std::string_view text);
// Replaces the first occurrence of find (ASCII case ignored); the text is unchanged without one.
std::string ReplaceFirst(std::string_view text, std::string_view find, std::string_view replacement);

// The token before the first separator; text keeps what follows it. Without a
// separator the token and the text both become empty.
std::string SplitToken(std::string& text, std::string_view separator);
// Cuts the text before its first '{', then before its first '}'.
std::string StripBraces(std::string_view text);
// Every space becomes %20.
std::string EncodeSpaces(std::string_view text);
// The name of the running Windows version; "Unknown" on every other system.
std::string WindowsVersionName();

}  // namespace qh
