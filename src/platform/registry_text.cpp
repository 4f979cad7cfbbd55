/*
 * Turns the registry into UTF-8 text of [key] headers and name=value lines, and such text back
 * into a list of changes. Export walks both roots through the Reg calls and appends to one string,
 * a parent ahead of its children. Import works in two stages: Parser reads the whole text into
 * RegChange entries in the order of its lines, and only a text that parses to its end is handed to
 * RegApplyChanges. Both directions share the header line, the depth limit and the value forms, so
 * a change to what one writes needs a matching change in what the other reads.
 */
#include "platform/registry_text.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/byte_order.h"
#include "platform/text.h"

namespace ks {
namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
// Skipped when an imported text starts with it; export does not write it.
constexpr std::string_view kBom = "\xEF\xBB\xBF";
// Real registries nest a handful of levels; this is the deepest a key may be imported or
// exported.
constexpr std::size_t kMaxKeyDepth = kRegMaxTextDepth;

// Puts a backslash before each backslash and quote, the two escapes ParseQuoted undoes: C:\x
// becomes C:\\x. Going byte by byte is enough, since no byte of a multi-byte UTF-8 sequence equals
// an ASCII character.
std::string Escape(std::u16string_view text) {
    std::string out;
    for (char c : Utf16ToUtf8(text)) {
        if (c == '\\' || c == '"') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

// An empty name is the key's default value and becomes a bare @. A value really named @ comes out
// in quotes, so the two stay apart.
std::string QuotedName(std::u16string_view name) {
    return name.empty() ? std::string("@") : "\"" + Escape(name) + "\"";
}

// The text an SZ value holds when a quoted text renders it exactly.
std::optional<std::u16string> PlainText(const std::vector<std::uint8_t>& data) {
    if (data.size() < 2 || data.size() % 2 != 0) {
        return std::nullopt;
    }
    std::u16string text;
    // Stops short of the last UTF-16 unit, which must be the terminator: 41 00 00 00 gives the one
    // character "A", while 41 00 alone fails the check after the loop.
    for (std::size_t i = 0; i + 2 < data.size(); i += 2) {
        char16_t c = GetUtf16Le(&data[i]);
        // A line break would split the value's line, and the quoted form has no escape for it or
        // for a zero inside the text. Such data goes out as hex bytes instead.
        if (c == 0 || c == u'\r' || c == u'\n') {
            return std::nullopt;
        }
        text.push_back(c);
    }
    // The round trip through UTF-8 catches unpaired surrogates, which UTF-8 cannot carry; quoting
    // them would change the stored bytes.
    if (data[data.size() - 2] != 0 || data[data.size() - 1] != 0 ||
        Utf8ToUtf16(Utf16ToUtf8(text)) != text) {
        return std::nullopt;
    }
    return text;
}

std::string HexList(const std::vector<std::uint8_t>& data) {
    std::string out;
    // Holds the longest piece: a comma, two digits and the terminating zero. The bytes 1 and 255
    // give "01,ff".
    char byte[4];
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::snprintf(byte, sizeof byte, i == 0 ? "%02x" : ",%02x", data[i]);
        out += byte;
    }
    return out;
}

// Tries the readable forms first and falls back to hex bytes, which carry the type number where no
// other form implies it. The bytes 2a 00 00 00 of a dword become dword:0000002a.
std::string ValueText(std::uint32_t type, const std::vector<std::uint8_t>& data) {
    if (type == kRegDword && data.size() == 4) {
        char text[16];
        std::snprintf(text, sizeof text, "dword:%08x", GetLe32(data.data()));
        return text;
    }
    if (type == kRegSz) {
        if (auto plain = PlainText(data)) {
            return "\"" + Escape(*plain) + "\"";
        }
    }
    if (type == kRegBinary) {
        return "hex:" + HexList(data);
    }
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "hex(%x):", type);
    return prefix + HexList(data);
}

// Collects the value lines first, because whether a header is needed can depend on them. Each
// value is asked for twice, first for its size and then for its data, and one that fails either
// query is left out without ending the export.
void ExportValues(RegKey key, const std::u16string& path, bool isRoot, std::string& out) {
    std::string values;
    std::u16string name;
    std::uint32_t type = 0;
    for (std::uint32_t i = 0; RegEnumValue(key, i, &name, &type) == kRegOk; ++i) {
        std::uint32_t size = 0;
        if (RegQueryValue(key, name, nullptr, nullptr, &size) != kRegOk) {
            continue;  // gone since the enumeration began
        }
        std::vector<std::uint8_t> data(size);
        if (RegQueryValue(key, name, &type, data.data(), &size) != kRegOk) {
            continue;
        }
        // The second query reports the size anew; the buffer is cut to it in case the value
        // changed between the two calls.
        data.resize(size);
        values += QuotedName(name) + "=" + ValueText(type, data) + "\n";
    }
    // A key without values still gets its header, or the import would not create it. A root needs
    // none, so its header appears only above values.
    if (!isRoot || !values.empty()) {
        out += "[" + Utf16ToUtf8(path) + "]\n" + values + "\n";
    }
}

// Copies all the names before the walk goes down, so the enumeration by index is finished before
// any child is opened.
std::vector<std::u16string> Subkeys(RegKey key) {
    std::vector<std::u16string> names;
    std::u16string name;
    for (std::uint32_t i = 0; RegEnumKey(key, i, &name) == kRegOk; ++i) {
        names.push_back(name);
    }
    return names;
}

// Depth first, parents before their children, on a stack of our own: however deep a damaged
// registry nests its keys, the walk never runs out of the thread's stack. It goes no deeper than
// an import may: every level holds its whole path, and so does every header written, so a
// chain of keys thousands deep would cost time and memory by the square of its depth. The
// subkeys it leaves out are counted in leftOut.
void ExportTree(RegKey root, std::string& out, std::size_t& leftOut) {
    struct Level {
        RegKey key;
        std::u16string path;
        std::vector<std::u16string> subkeys;
        // Index of the next entry of subkeys to visit; the level is done when it reaches their
        // count.
        std::size_t next = 0;
    };
    std::vector<Level> stack;
    std::u16string rootPath(RegRootName(root));
    ExportValues(root, rootPath, true, out);
    stack.push_back({root, rootPath, Subkeys(root)});
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.subkeys.size()) {
            // Child keys were opened by this walk and are closed once their last subkey is done;
            // the root's handle was passed in and stays open.
            if (level.key != root) {
                RegCloseKey(level.key);
            }
            stack.pop_back();
            continue;
        }
        const std::u16string& name = level.subkeys[level.next++];
        // The root is on the stack too, so a size of limit + 1 means the top key sits at the
        // deepest level allowed. Each of its subkeys counts once in leftOut; whatever lies below
        // them is not looked at.
        if (stack.size() > kMaxKeyDepth) {
            ++leftOut;
            continue;
        }
        RegKey child = kRegNoKey;
        if (RegOpenKey(level.key, name, RegAccess::kRead, &child) != kRegOk) {
            continue;  // gone since the listing
        }
        std::u16string path = level.path + u"\\" + name;
        ExportValues(child, path, false, out);
        // Everything that needs level or name is done before the push: growing the stack may move
        // its levels and leave both references dangling.
        std::vector<std::u16string> subkeys = Subkeys(child);
        stack.push_back({child, std::move(path), std::move(subkeys)});
    }
}

// --- parsing ---

struct Line {
    std::string text;
    // Counted from 1 with blank lines included, for use in error messages.
    int number = 0;
};

bool IsSpace(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Valid text comes back from UTF-16 byte for byte; any difference means the input was malformed.
bool ValidUtf8(std::string_view s) {
    return Utf16ToUtf8(Utf8ToUtf16(s)) == s;
}

// Reads one text, once: Run splits it into lines, joins continued hex lists and passes each
// logical line to ParseLine. The first error is stored with its line number and ends the run;
// changes found before it are still in the list, and the caller clears them.
class Parser {
  public:
    Parser(std::vector<RegChange>& changes, std::string& error)
        : changes_(changes), error_(error) {}

    bool Run(std::string_view text) {
        if (text.substr(0, kBom.size()) == kBom) {
            text.remove_prefix(kBom.size());
        }
        SplitLines(text);
        std::size_t i = 0;
        // Blank lines may come before the header, but comments may not.
        while (i < lines_.size() && Trim(lines_[i].text).empty())
            ++i;
        if (i == lines_.size() || Trim(lines_[i].text) != kHeader) {
            return Fail(i < lines_.size() ? lines_[i].number : 1,
                        "the first line must be \"" + std::string(kHeader) + "\"");
        }
        for (++i; i < lines_.size(); ++i) {
            std::string logical(Trim(lines_[i].text));
            int number = lines_[i].number;
            // A hex list may go on over several lines, each but the last ending with a backslash;
            // each line is appended once, so a long list costs its length.
            if (IsHexValue(logical)) {
                // Moves the outer loop's index along, so joined lines are not parsed again.
                // "hex:01,\" followed by "  02" becomes "hex:01,02", and errors name the line
                // where the value began. A backslash on the text's last line stays and fails as a
                // hex byte.
                while (!logical.empty() && logical.back() == '\\' && i + 1 < lines_.size()) {
                    logical.pop_back();
                    logical += Trim(lines_[++i].text);
                }
            }
            if (!ParseLine(logical, number)) {
                return false;
            }
        }
        return true;
    }

  private:
    void SplitLines(std::string_view text) {
        int number = 1;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string_view::npos)
                end = text.size();
            std::string_view line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            lines_.push_back({std::string(line), number++});
            start = end + 1;
        }
    }

    // A value line whose value is a hex list; never a comment or a key, and never a text that
    // merely holds "=hex".
    static bool IsHexValue(std::string_view line) {
        std::size_t pos = 0;
        if (line.empty()) {
            return false;
        }
        if (line.front() == '@') {
            pos = 1;
        } else if (line.front() == '"') {
            // Finds the quote that closes the name, stepping over escaped characters, so the \" in
            // "a\"b" does not end it. A backslash at the very end can push pos past the size,
            // hence the >= below.
            for (pos = 1; pos < line.size() && line[pos] != '"'; ++pos) {
                if (line[pos] == '\\') {
                    ++pos;
                }
            }
            if (pos >= line.size()) {
                return false;
            }
            ++pos;
        } else {
            return false;
        }
        std::string_view rest = Trim(line.substr(pos));
        if (rest.empty() || rest.front() != '=') {
            return false;
        }
        return Trim(rest.substr(1)).substr(0, 3) == "hex";
    }

    // Returns false in every case, so that callers can report and give up in one statement.
    bool Fail(int line, const std::string& message) {
        error_ = "line " + std::to_string(line) + ": " + message;
        return false;
    }

    // Blank lines and comments pass before the UTF-8 check, so a comment may hold any bytes. The
    // functions called from here rely on the line not being empty.
    bool ParseLine(std::string_view line, int number) {
        if (line.empty() || line.front() == ';') {
            return true;
        }
        if (!ValidUtf8(line)) {
            return Fail(number, "not valid UTF-8");
        }
        if (line.front() == '[') {
            return ParseKey(line, number);
        }
        if (!haveKey_) {
            return Fail(number, "a value before the first [key]");
        }
        if (keyDeleted_) {
            return Fail(number, "a value under a deleted key");
        }
        return ParseValue(line, number);
    }

    bool ParseKey(std::string_view line, int number) {
        // Also rules out a lone "[", so the line has at least two characters when the brackets are
        // cut off.
        if (line.back() != ']') {
            return Fail(number, "a key line must end with ']'");
        }
        std::string_view inner = line.substr(1, line.size() - 2);
        keyDeleted_ = !inner.empty() && inner.front() == '-';
        if (keyDeleted_)
            inner.remove_prefix(1);
        std::u16string path = Utf8ToUtf16(inner);
        std::size_t slash = path.find(u'\\');
        RegKey root = RegRootByName(std::u16string_view(path).substr(0, slash));
        if (root == kRegNoKey) {
            return Fail(number, "unknown root in [" + std::string(inner) +
                                    "] (HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE)");
        }
        std::u16string sub = slash == std::u16string::npos ? u"" : path.substr(slash + 1);
        // Refuses a leading, trailing or doubled backslash. SplitPath drops empty elements, so
        // a\\b would otherwise pass for a\b.
        if ((slash != std::u16string::npos && sub.empty()) ||
            (!sub.empty() && (sub.front() == u'\\' || sub.back() == u'\\' ||
                              sub.find(u"\\\\") != std::u16string::npos))) {
            return Fail(number, "empty key name in [" + std::string(inner) + "]");
        }
        if (keyDeleted_ && sub.empty()) {
            return Fail(number, "a root cannot be deleted");
        }
        // One backslash fewer than levels: a\b\c has two and is three deep. A path with exactly
        // the limit's number of levels passes, as in the export.
        if (!sub.empty() &&
            static_cast<std::size_t>(std::count(sub.begin(), sub.end(), u'\\')) >= kMaxKeyDepth) {
            return Fail(number,
                        "a key nested deeper than " + std::to_string(kMaxKeyDepth) + " levels");
        }
        root_ = root;
        path_ = sub;
        haveKey_ = true;
        // The key gets a change of its own even if no values follow, which is how an exported
        // empty key comes back.
        RegChange change;
        change.kind = keyDeleted_ ? RegChange::Kind::kDeleteKey : RegChange::Kind::kCreateKey;
        change.root = root_;
        change.path = path_;
        changes_.push_back(std::move(change));
        return true;
    }

    // A quoted text with \\ and \" escapes; pos is at the opening quote, left after the closing
    // one.
    bool ParseQuoted(std::string_view line, std::size_t& pos, std::string& out, int number) {
        ++pos;
        while (pos < line.size()) {
            char c = line[pos++];
            if (c == '"')
                return true;
            if (c == '\\') {
                // Any other escape is an error rather than taken literally, so an unescaped path
                // such as "C:\temp" is reported.
                if (pos == line.size() || (line[pos] != '\\' && line[pos] != '"')) {
                    return Fail(number, "only \\\\ and \\\" may follow a backslash in a text");
                }
                c = line[pos++];
            }
            out += c;
        }
        return Fail(number, "a text without its closing quote");
    }

    bool ParseValue(std::string_view line, int number) {
        RegChange change;
        change.root = root_;
        change.path = path_;
        std::size_t pos = 0;
        if (!ParseValueName(line, pos, change.name, number)) {
            return false;
        }
        std::string_view rest = Trim(line.substr(pos));
        if (rest.empty() || rest.front() != '=') {
            return Fail(number, "expected '=' after the value name");
        }
        rest = Trim(rest.substr(1));
        // Only an unquoted dash deletes the value; "-" in quotes is a text.
        if (rest == "-") {
            change.kind = RegChange::Kind::kDeleteValue;
            changes_.push_back(std::move(change));
            return true;
        }
        change.kind = RegChange::Kind::kSetValue;
        if (!ParseValueData(rest, change, number)) {
            return false;
        }
        // Measures the bytes to be stored, not the text's length: "abc" counts as 8, two for each
        // character and two for the terminator.
        if (change.data.size() > kRegMaxValueBytes) {
            return Fail(number, "value larger than 1 MiB");
        }
        changes_.push_back(std::move(change));
        return true;
    }

    // "Name" or @ (the default value, an empty name); pos is left after it.
    bool ParseValueName(std::string_view line, std::size_t& pos, std::u16string& name, int number) {
        // The name stays empty, as it was constructed; "" in quotes leads to the same default
        // value.
        if (line.front() == '@') {
            pos = 1;
            return true;
        }
        if (line.front() != '"') {
            return Fail(number, "expected [key], \"Name\"=value or @=value");
        }
        std::string text;
        if (!ParseQuoted(line, pos, text, number)) {
            return false;
        }
        name = Utf8ToUtf16(text);
        return true;
    }

    // The data after '=': "text", dword:, hex: or hex(N):.
    bool ParseValueData(std::string_view rest, RegChange& change, int number) {
        if (!rest.empty() && rest.front() == '"') {
            return ParseTextData(rest, change, number);
        }
        if (rest.substr(0, 6) == "dword:") {
            std::uint32_t value = 0;
            if (!ParseHexNumber(rest.substr(6), value)) {
                return Fail(number, "dword: needs 1 to 8 hexadecimal digits");
            }
            change.type = kRegDword;
            change.data = Le32Bytes(value);
            return true;
        }
        if (rest.substr(0, 3) == "hex") {
            return ParseHexData(rest.substr(3), change, number);
        }
        return Fail(number, "unknown value form (expected \"text\", dword:, hex: or hex(N):)");
    }

    bool ParseTextData(std::string_view rest, RegChange& change, int number) {
        std::size_t pos = 0;
        std::string text;
        if (!ParseQuoted(rest, pos, text, number)) {
            return false;
        }
        if (!Trim(rest.substr(pos)).empty()) {
            return Fail(number, "unexpected characters after the text");
        }
        // Adds the terminator that PlainText requires and strips on export.
        change.type = kRegSz;
        change.data = Utf16LeWithTerminator(Utf8ToUtf16(text));
        return true;
    }

    // After "hex": an optional (N) type number, then ':' and the byte list.
    bool ParseHexData(std::string_view rest, RegChange& change, int number) {
        change.type = kRegBinary;
        if (!rest.empty() && rest.front() == '(') {
            // The number is hexadecimal, so hex(a): means type 10. Empty parentheses fail, because
            // ParseHexNumber wants at least one digit.
            std::size_t close = rest.find(')');
            if (close == std::string_view::npos ||
                !ParseHexNumber(rest.substr(1, close - 1), change.type)) {
                return Fail(number, "hex(N): needs a hexadecimal type number");
            }
            rest.remove_prefix(close + 1);
        }
        if (rest.empty() || rest.front() != ':') {
            return Fail(number, "expected ':' after hex");
        }
        rest.remove_prefix(1);
        if (!ParseHexList(rest, change.data, number)) {
            return false;
        }
        if (change.type == kRegDword && change.data.size() != 4) {
            return Fail(number, "a dword value must have 4 bytes");
        }
        return true;
    }

    // 1 to 8 hexadecimal digits and nothing else.
    static bool ParseHexNumber(std::string_view digits, std::uint32_t& value) {
        // Eight digits fill the 32 bits exactly, so the shifts below lose nothing. "1f" gives 1,
        // then 1 * 16 + 15 = 31.
        if (digits.empty() || digits.size() > 8) {
            return false;
        }
        value = 0;
        for (char c : digits) {
            int digit = HexDigitValue(c);
            if (digit < 0) {
                return false;
            }
            value = (value << 4) | static_cast<std::uint32_t>(digit);
        }
        return true;
    }

    bool ParseHexList(std::string_view list, std::vector<std::uint8_t>& out, int number) {
        list = Trim(list);
        // "hex:" with nothing after it is a value of zero bytes, the form HexList gives empty
        // data.
        if (list.empty())
            return true;
        std::size_t pos = 0;
        for (;;) {
            while (pos < list.size() && IsSpace(list[pos]))
                ++pos;
            // The length is tested first, so neither digit is read past the end. It also rejects a
            // trailing comma: after "01," no digits are left.
            if (pos + 2 > list.size() || HexDigitValue(list[pos]) < 0 || HexDigitValue(list[pos + 1]) < 0) {
                return Fail(number, "hex bytes must be two hexadecimal digits separated by commas");
            }
            out.push_back(
                static_cast<std::uint8_t>(HexDigitValue(list[pos]) * 16 + HexDigitValue(list[pos + 1])));
            pos += 2;
            while (pos < list.size() && IsSpace(list[pos]))
                ++pos;
            if (pos == list.size())
                return true;
            if (list[pos] != ',') {
                return Fail(number, "hex bytes must be two hexadecimal digits separated by commas");
            }
            ++pos;
        }
    }

    std::vector<RegChange>& changes_;
    std::string& error_;
    std::vector<Line> lines_;
    // Set by the first [key] line and never cleared; a value line before that has no key to go to.
    bool haveKey_ = false;
    // Follows the latest [key] line, so values are accepted again once a key that is not deleted
    // begins.
    bool keyDeleted_ = false;
    RegKey root_ = kRegNoKey;
    // The current key's path below root_, without the root's name; empty for the root itself.
    std::u16string path_;
};

}  // namespace

// Writes both roots into out and adds up their left-out subkeys. On false, out still holds the
// header and any root already written, so it is not a complete export.
bool ExportRegistryText(std::string& out, std::size_t& leftOut) {
    leftOut = 0;
    out = std::string(kHeader) + "\n\n";
    for (RegKey root : {kHkeyCurrentUser, kHkeyLocalMachine}) {
        std::u16string probe;
        // A root's enumeration fails only when the database cannot be opened.
        if (long rc = RegEnumKey(root, 0, &probe); rc != kRegOk && rc != kRegNoMoreItems) {
            return false;
        }
        ExportTree(root, out, leftOut);
    }
    return true;
}

// All or nothing: on failure changes is empty and error names the line; on success error is empty.
bool ParseRegistryText(std::string_view text, std::vector<RegChange>& changes, std::string& error) {
    changes.clear();
    error.clear();
    Parser parser(changes, error);
    if (!parser.Run(text)) {
        changes.clear();
        return false;
    }
    return true;
}

// Nothing is applied until the whole text has parsed, so a mistake in its last line leaves the
// registry as it was. The result code tells a bad text (kRegInvalidArgument) from a failed write,
// and error is filled in both cases.
long ImportRegistryText(std::string_view text, std::string& error) {
    std::vector<RegChange> changes;
    if (!ParseRegistryText(text, changes, error)) {
        return kRegInvalidArgument;
    }
    long rc = RegApplyChanges(changes);
    if (rc != kRegOk) {
        error = "the registry could not be written";
    }
    return rc;
}

}  // namespace ks
