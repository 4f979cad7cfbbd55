#pragma once
// Secrets out of what is kept on disk: the security code in every form a page that repeats a
// request may hold it, and the file such a page is kept in readable by its owner only.

#include <string>
#include <string_view>

namespace ks {

// Replaces with '*' every span of bytes that spells secret byte by byte, each byte as itself,
// percent-encoded (hex in either case), '+' for a blank, or an HTML character reference
// ("&amp;", "&#38;", "&#x26;"), the forms mixed freely.
void MaskSecret(std::string& bytes, std::string_view secret);

// Creates or replaces the device file path with bytes, readable and writable by its owner
// only; false when it could not be written whole.
[[nodiscard]] bool WriteOwnerOnlyFile(std::u16string_view path, std::string_view bytes);

}  // namespace ks
