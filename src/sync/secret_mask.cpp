#include "sync/secret_mask.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/device_fs.h"
#include "platform/text.h"

namespace ks {
namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (Lower(text[i]) != prefix[i])
            return false;
    return true;
}

struct NamedReference {
    std::string_view name;
    unsigned char byte;
};
constexpr NamedReference kNamedReferences[] = {
    {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};

// "&#38;" or "&#x26;" (any number of leading zeros) at the start of text for byte: its length,
// else 0.
std::size_t NumericReference(std::string_view text, unsigned char byte) {
    if (!text.starts_with("&#"))
        return 0;
    std::size_t at = 2;
    const bool hex = at < text.size() && Lower(text[at]) == 'x';
    if (hex)
        ++at;
    const unsigned base = hex ? 16 : 10;
    unsigned value = 0;
    const std::size_t digitsFrom = at;
    constexpr std::size_t kMostDigits = 8;
    for (; at < text.size() && at - digitsFrom < kMostDigits; ++at) {
        const int digit = HexDigitValue(text[at]);
        if (digit < 0 || static_cast<unsigned>(digit) >= base)
            break;
        value = value * base + static_cast<unsigned>(digit);
    }
    if (at == digitsFrom || at >= text.size() || text[at] != ';' || value != byte)
        return 0;
    return at + 1;
}

// The lengths of every form of byte that text starts with.
void FormsAt(std::string_view text, unsigned char byte, std::vector<std::size_t>& lengths) {
    lengths.clear();
    if (text.empty())
        return;
    if (static_cast<unsigned char>(text[0]) == byte)
        lengths.push_back(1);
    if (text[0] == '+' && byte == ' ')
        lengths.push_back(1);
    if (text.size() >= 3 && text[0] == '%') {
        const int high = HexDigitValue(text[1]), low = HexDigitValue(text[2]);
        if (high >= 0 && low >= 0 && high * 16 + low == byte)
            lengths.push_back(3);
    }
    if (text[0] != '&')
        return;
    for (const NamedReference& r : kNamedReferences)
        if (r.byte == byte && StartsWithNoCase(text, r.name))
            lengths.push_back(r.name.size());
    if (const std::size_t n = NumericReference(text, byte); n > 0)
        lengths.push_back(n);
}

// The end of the longest span from start that spells secret, or start when none does.
std::size_t SpelledFrom(std::string_view bytes, std::size_t start, std::string_view secret) {
    std::vector<std::size_t> ends = {start}, next, lengths;
    for (char c : secret) {
        next.clear();
        for (std::size_t at : ends) {
            FormsAt(bytes.substr(at), static_cast<unsigned char>(c), lengths);
            for (std::size_t n : lengths)
                next.push_back(at + n);
        }
        std::sort(next.begin(), next.end());
        next.erase(std::unique(next.begin(), next.end()), next.end());
        ends.swap(next);
        if (ends.empty())
            return start;
    }
    return ends.back();
}

}  // namespace

void MaskSecret(std::string& bytes, std::string_view secret) {
    if (secret.empty())
        return;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t end = SpelledFrom(bytes, at, secret);
        if (end == at) {
            ++at;
            continue;
        }
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                  bytes.begin() + static_cast<std::ptrdiff_t>(end), '*');
        at = end;
    }
}

bool WriteOwnerOnlyFile(std::u16string_view path, std::string_view bytes) {
    // A file left from before may be readable by others; a new one is made without that, from
    // its first byte on.
    Fs().Delete(path);
    constexpr mode_t kOwnerOnly = 077;
    const mode_t previous = ::umask(kOwnerOnly);
    std::unique_ptr<File> file = Fs().Open(path, OpenMode::kCreateTruncate);
    ::umask(previous);
    if (file == nullptr)
        return false;
    return file->Write(bytes.data(), bytes.size()) == static_cast<std::int64_t>(bytes.size());
}

}  // namespace ks
