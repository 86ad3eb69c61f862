/*
 * Reads XML property lists into Variant trees and writes such trees back as text. PlistReader is a
 * recursive descent reader with one position and one error: readValue looks at a start tag and
 * picks the method for that element, and arrays and dictionaries call readValue again for their
 * contents. A failure is stored once and moves the position to the end, so callers test ok()
 * instead of unwinding by exceptions. writeValue walks a tree the other way. The list functions
 * add file access and put the path into the messages.
 */
#include "engine/PropertyList.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/FileUtils.h"

namespace engine {

namespace {

// Nesting deeper than this is refused, so a hostile file cannot exhaust the stack.
constexpr int kMaxDepth = 256;

// One piece of markup between '<' and '>'. Attributes are dropped, so <plist version="1.0"> is
// kept as the name plist alone.
struct Tag {
    std::string name;
    bool closing = false;
    bool selfClosing = false;
};

// A reader over the document text. Every failure sets `error` once and makes the rest fail fast.
class PlistReader {
  public:
    // The reader keeps a view, so the text must outlive it; the values it returns hold their own
    // copies.
    explicit PlistReader(std::string_view text) : text_(text) {}

    // Expects a prolog, one <plist> with exactly one value in it, and nothing but spaces, comments
    // and processing instructions after it. Where readTag has already failed, its more exact
    // message stands, as the later fail keeps the first.
    Variant readDocument() {
        skipProlog();
        Tag plist;
        if (!readTag(plist) || plist.closing || plist.name != "plist") {
            return fail("no <plist> element");
        }
        if (plist.selfClosing) {
            return fail("empty <plist> element");
        }
        Variant root = readValue(0);
        if (!ok()) {
            return {};
        }
        Tag end;
        if (!readTag(end) || !end.closing || end.name != "plist") {
            return fail("expected </plist> after the root value");
        }
        skipMisc();
        if (pos_ != text_.size()) {
            return fail("text after </plist>");
        }
        return root;
    }

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

  private:
    // Keeps the first message, since later ones are mostly results of it. The byte offset has to
    // be taken before the position moves to the end. The empty Variant lets callers write return
    // fail(...).
    Variant fail(const std::string& message) {
        if (error_.empty()) {
            error_ = message + " (at byte " + std::to_string(pos_) + ")";
        }
        pos_ = text_.size();
        return {};
    }

    // substr would throw for a position beyond the text, so pos_ must stay at or below
    // text_.size().
    bool startsWith(std::string_view s) const { return text_.substr(pos_).starts_with(s); }

    void skipSpace() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) {
            ++pos_;
        }
    }

    // Moves behind the terminator, or fails and leaves nothing more to read.
    bool skipPast(std::string_view end) {
        const size_t found = text_.find(end, pos_);
        if (found == std::string_view::npos) {
            fail("unterminated markup");
            return false;
        }
        pos_ = found + end.size();
        return true;
    }

    // Spaces, comments and processing instructions.
    void skipMisc() {
        for (;;) {
            skipSpace();
            if (startsWith("<!--")) {
                if (!skipPast("-->")) {
                    return;
                }
            } else if (startsWith("<?")) {
                if (!skipPast("?>")) {
                    return;
                }
            } else {
                return;
            }
        }
    }

    void skipProlog() {
        // These three bytes are the UTF-8 byte order mark, which may stand only at the very start.
        if (startsWith("\xEF\xBB\xBF")) {
            pos_ += 3;
        }
        for (;;) {
            skipMisc();
            if (startsWith("<!DOCTYPE")) {
                // A plist DOCTYPE has no internal subset; a '[' would open one we do not read.
                const size_t end = text_.find('>', pos_);
                if (end == std::string_view::npos ||
                    text_.substr(pos_, end - pos_).find('[') != std::string_view::npos) {
                    fail("unsupported DOCTYPE");
                    return;
                }
                pos_ = end + 1;
            } else {
                return;
            }
        }
    }

    // Skips spaces and comments, then takes everything up to the next '>' as one tag. <key> gives
    // the name key, </key> sets closing and <key/> sets selfClosing. Callers must check which kind
    // they got, as any of them counts as success.
    bool readTag(Tag& tag) {
        skipMisc();
        // The ok() test matters after an earlier failure, where pos_ may have been moved on again.
        if (!ok() || pos_ >= text_.size() || text_[pos_] != '<') {
            fail("expected an element");
            return false;
        }
        const size_t end = text_.find('>', pos_);
        if (end == std::string_view::npos) {
            fail("unterminated element");
            return false;
        }
        std::string_view inner = text_.substr(pos_ + 1, end - pos_ - 1);
        pos_ = end + 1;
        tag = Tag{};
        if (!inner.empty() && inner.front() == '/') {
            tag.closing = true;
            inner.remove_prefix(1);
        }
        if (!inner.empty() && inner.back() == '/') {
            tag.selfClosing = true;
            inner.remove_suffix(1);
        }
        // Without a space find_first_of returns npos, and substr then takes the whole rest as the
        // name.
        const size_t nameEnd = inner.find_first_of(" \t\r\n");
        tag.name = std::string(inner.substr(0, nameEnd));
        if (tag.name.empty() || (tag.closing && tag.selfClosing)) {
            fail("malformed element");
            return false;
        }
        return true;
    }

    // Lead byte first, then six bits in each following byte. 0x20AC falls in the three-byte range
    // and gives E2 82 AC. The caller has already excluded surrogates and values above 0x10FFFF.
    static void appendUtf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

    // Takes the reference without '&' and ';'. Handles the five names that XML predefines and
    // numeric forms such as #65 or #x41, which both append A. Names that a DOCTYPE might declare
    // are unknown here and fail.
    bool decodeEntity(std::string_view entity, std::string& out) {
        static constexpr std::pair<std::string_view, char> kNamed[] = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        for (const auto& [name, ch] : kNamed) {
            if (entity == name) {
                out.push_back(ch);
                return true;
            }
        }
        if (entity.size() >= 2 && entity[0] == '#') {
            const bool hex = entity[1] == 'x' || entity[1] == 'X';
            const std::string_view digits = entity.substr(hex ? 2 : 1);
            uint32_t cp = 0;
            const auto [ptr, ec] =
                std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
            // The whole of digits must be consumed, so #65x is refused. Zero, surrogates and
            // values past the end of Unicode are no valid characters.
            if (ec == std::errc() && ptr == digits.data() + digits.size() && !digits.empty() && cp != 0 &&
                cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
                appendUtf8(out, cp);
                return true;
            }
        }
        fail("unknown character reference &" + std::string(entity) + ";");
        return false;
    }

    // Character data up to the next '<', with references decoded and CDATA sections taken as is.
    std::string readText() {
        std::string out;
        // Ends at the next tag without consuming it, so the caller can check that tag itself.
        // Comments inside the text vanish and the parts around them join up.
        while (ok() && pos_ < text_.size()) {
            if (startsWith("<![CDATA[")) {
                // 9 is the length of the opening marker. Entities inside the section stay
                // undecoded, and a '<' there does not end the text.
                const size_t end = text_.find("]]>", pos_ + 9);
                if (end == std::string_view::npos) {
                    fail("unterminated CDATA");
                    break;
                }
                out.append(text_.substr(pos_ + 9, end - pos_ - 9));
                pos_ = end + 3;
            } else if (startsWith("<!--")) {
                skipPast("-->");
            } else if (text_[pos_] == '<') {
                break;
            } else if (text_[pos_] == '&') {
                const size_t end = text_.find(';', pos_);
                // The limit keeps a stray '&' from swallowing text up to some distant ';'. The
                // longest usual form, &#x10FFFF;, has its ';' 9 places after the '&'.
                if (end == std::string_view::npos || end - pos_ > 12) {
                    fail("unterminated character reference");
                    break;
                }
                decodeEntity(text_.substr(pos_ + 1, end - pos_ - 1), out);
                pos_ = end + 1;
            } else {
                out.push_back(text_[pos_++]);
            }
        }
        return out;
    }

    // The text of a simple element whose start tag has been read, and its end tag.
    std::string readElementText(const Tag& open) {
        // A self-closing element has no end tag to read. Its empty text is a valid string, but
        // readInteger and readReal reject it.
        if (open.selfClosing) {
            return {};
        }
        std::string text = readText();
        Tag close;
        // The names must match, so a nested element inside simple text is an error.
        if (ok() && (!readTag(close) || !close.closing || close.name != open.name)) {
            fail("expected </" + open.name + ">");
        }
        return text;
    }

    // Returns a view into the argument, so the callers keep the text in a local variable while
    // they use it. The cast avoids undefined behaviour of isspace for negative char values.
    static std::string_view trimmed(std::string_view s) {
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) {
            s.remove_prefix(1);
        }
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) {
            s.remove_suffix(1);
        }
        return s;
    }

    Variant readInteger(const Tag& open) {
        const std::string text = readElementText(open);
        std::string_view digits = trimmed(text);
        // std::from_chars accepts a minus sign but no plus.
        if (!digits.empty() && digits.front() == '+') {
            digits.remove_prefix(1);
        }
        int64_t value = 0;
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // Trailing characters and values outside int64_t fail instead of being cut. The message
        // quotes at most 40 characters of the text.
        if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size()) {
            return fail("bad <integer> \"" + text.substr(0, 40) + "\"");
        }
        return Variant(value);
    }

    Variant readReal(const Tag& open) {
        const std::string text = readElementText(open);
        // strtod needs a terminated string, so the view is copied. Comparing end with the end of
        // the copy rejects trailing characters such as the x in 1.5x.
        const std::string number(trimmed(text));
        char* end = nullptr;
        const double value = std::strtod(number.c_str(), &end);
        if (number.empty() || end != number.c_str() + number.size()) {
            return fail("bad <real> \"" + text.substr(0, 40) + "\"");
        }
        return Variant(value);
    }

    // Decodes base64 into a byte string and returns it in the same form as text, so the value does
    // not show that it came from <data>.
    Variant readData(const Tag& open) {
        const std::string text = readElementText(open);
        std::string bytes;
        uint32_t buffer = 0;
        int bits = 0;
        for (const char c : text) {
            int v;
            if (c >= 'A' && c <= 'Z') {
                v = c - 'A';
            } else if (c >= 'a' && c <= 'z') {
                v = c - 'a' + 26;
            } else if (c >= '0' && c <= '9') {
                v = c - '0' + 52;
            } else if (c == '+') {
                v = 62;
            } else if (c == '/') {
                v = 63;
            } else if (c == '=' || std::isspace(static_cast<unsigned char>(c))) {
                continue;
            } else {
                return fail("bad <data>");
            }
            // Each character adds six bits, and a byte leaves as soon as eight are there. For QQ==
            // the values 16 and 16 make 1040, and 1040 >> 4 = 65 is the single byte; the four bits
            // left over are dropped. Old high bits shift out of the unsigned buffer harmlessly.
            buffer = (buffer << 6) | static_cast<uint32_t>(v);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                bytes.push_back(static_cast<char>((buffer >> bits) & 0xFF));
            }
        }
        return Variant(std::move(bytes));
    }

    Variant readArray(const Tag& open, int depth) {
        VariantList list;
        if (open.selfClosing) {
            return Variant(std::move(list));
        }
        while (ok()) {
            // The tag is read once just to see whether it closes the array. If not, the position
            // goes back, because readValue reads the start tag itself.
            const size_t mark = pos_;
            Tag next;
            if (!readTag(next)) {
                break;
            }
            if (next.closing) {
                if (next.name != "array") {
                    return fail("expected </array>");
                }
                return Variant(std::move(list));
            }
            pos_ = mark;
            // After a failed value the loop ends at ok(), and the list gathered so far is
            // discarded.
            list.push_back(readValue(depth + 1));
        }
        return {};
    }

    Variant readDict(const Tag& open, int depth) {
        VariantMap map;
        if (open.selfClosing) {
            return Variant(std::move(map));
        }
        while (ok()) {
            // Keys and values alternate. A key without a value makes readValue meet </dict> and
            // fail there.
            Tag key;
            if (!readTag(key)) {
                break;
            }
            if (key.closing) {
                if (key.name != "dict") {
                    return fail("expected </dict>");
                }
                return Variant(std::move(map));
            }
            if (key.name != "key") {
                return fail("expected <key> in <dict>");
            }
            std::string name = readElementText(key);
            Variant value = readValue(depth + 1);
            if (ok()) {
                // A repeated key replaces the earlier value, so the last one in the document wins.
                map.insert_or_assign(std::move(name), std::move(value));
            }
        }
        return {};
    }

    Variant readValue(int depth) {
        // The root has depth 0 and each container adds one, so a value at depth 256 is still read
        // and one at 257 is refused.
        if (depth > kMaxDepth) {
            return fail("nesting too deep");
        }
        Tag open;
        if (!readTag(open)) {
            return {};
        }
        if (open.closing) {
            return fail("unexpected </" + open.name + ">");
        }
        const std::string& n = open.name;
        if (n == "dict") {
            return readDict(open, depth);
        }
        if (n == "array") {
            return readArray(open, depth);
        }
        // Dates stay plain text, so the writer will put them out as <string>.
        if (n == "string" || n == "date") {
            return Variant(readElementText(open));
        }
        if (n == "integer") {
            return readInteger(open);
        }
        if (n == "real") {
            return readReal(open);
        }
        if (n == "true" || n == "false") {
            // <true></true> is accepted as well; any text inside is read past and dropped.
            if (!open.selfClosing) {
                readElementText(open);
            }
            return Variant(n == "true");
        }
        if (n == "data") {
            return readData(open);
        }
        return fail("unknown element <" + n + ">");
    }

    std::string_view text_;
    size_t pos_ = 0;
    std::string error_;
};

// Quotes can stay as they are, because this text goes between tags and not into attributes.
void appendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out.push_back(c);
        }
    }
}

// The shortest text that reads back as the same value (of the float's own precision for a float).
std::string formatReal(double v, bool single) {
    if (std::isnan(v)) {
        return "nan";
    }
    if (std::isinf(v)) {
        return v > 0 ? "inf" : "-inf";
    }
    char buffer[40];
    // Tries more digits until the value survives the round trip; 17 suffice for any double. The
    // float nearest to 0.1 is written as 0.1 when single is set, but as a double it would need
    // 0.10000000149011612. The longest result has 24 characters and fits the buffer.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, v);
        const double back = std::strtod(buffer, nullptr);
        if (single ? static_cast<float>(back) == static_cast<float>(v) : back == v) {
            break;
        }
    }
    return buffer;
}

// Appends one value with its line break, indented by tabs; containers call it again with one tab
// more.
void writeValue(std::string& out, const Variant& value, int indent) {
    const std::string pad(static_cast<size_t>(indent), '\t');
    switch (value.type()) {
        // Null has no element in this format, so nothing is written.
        case Variant::Type::Null:
            return;
        case Variant::Type::Integer:
            out += pad + "<integer>" + std::to_string(value.asInt64()) + "</integer>\n";
            return;
        case Variant::Type::Float:
            out += pad + "<real>" + formatReal(value.asFloat(), true) + "</real>\n";
            return;
        case Variant::Type::Double:
            out += pad + "<real>" + formatReal(value.asDouble(), false) + "</real>\n";
            return;
        case Variant::Type::Boolean:
            out += pad + (value.asBool() ? "<true/>\n" : "<false/>\n");
            return;
        case Variant::Type::String:
            out += pad + "<string>";
            appendEscaped(out, value.asString());
            out += "</string>\n";
            return;
        case Variant::Type::List:
            if (value.asList().empty()) {
                out += pad + "<array/>\n";
                return;
            }
            out += pad + "<array>\n";
            for (const Variant& item : value.asList()) {
                writeValue(out, item, indent + 1);
            }
            out += pad + "</array>\n";
            return;
        case Variant::Type::Map: {
            // Sorted keys: the same data always gives the same file.
            std::vector<const VariantMap::value_type*> entries;
            for (const auto& entry : value.asMap()) {
                // An entry with a null value is left out together with its key, since a <key>
                // without a value could not be read back. This is also why emptiness is tested
                // after the filter.
                if (!entry.second.isNull()) {
                    entries.push_back(&entry);
                }
            }
            // Sorting pointers avoids copying the values; they stay valid because the map is not
            // changed meanwhile.
            std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
            if (entries.empty()) {
                out += pad + "<dict/>\n";
                return;
            }
            out += pad + "<dict>\n";
            for (const auto* entry : entries) {
                out += pad + "\t<key>";
                appendEscaped(out, entry->first);
                out += "</key>\n";
                writeValue(out, entry->second, indent + 1);
            }
            out += pad + "</dict>\n";
            return;
        }
    }
}

}  // namespace

// On success error is set to an empty string, so a caller can test it alone. After a failure the
// result is a null Variant, never a partly read tree.
Variant PropertyList::parse(std::string_view xml, std::string* error) {
    PlistReader reader(xml);
    Variant root = reader.readDocument();
    if (error) {
        *error = reader.error();
    }
    return reader.ok() ? root : Variant();
}

std::string PropertyList::serialize(const Variant& root) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    // A <plist> needs one value to be readable again, so a null root is written as an empty array.
    writeValue(out, root.isNull() ? Variant(VariantList{}) : root, 0);
    out += "</plist>\n";
    return out;
}

// Returns an empty list both for an empty array and for a failure; only error tells them apart.
// Passing null for it gives up that distinction.
VariantList PropertyList::readList(const std::string& path, std::string* error) {
    std::string problem;
    VariantList list;
    const std::string full = FileUtils::instance().fullPathFor(path);
    if (full.empty()) {
        problem = "no such file: " + path;
    } else {
        Variant root = parse(FileUtils::instance().readText(full), &problem);
        // The root type is checked only after a clean parse, since a failed one returns null and
        // would hide the real cause. asList is then called on a value known to be a list.
        if (problem.empty() && root.type() != Variant::Type::List) {
            problem = "the root of " + path + " is not a list";
        } else if (problem.empty()) {
            list = std::move(root.asList());
        } else {
            problem = path + ": " + problem;
        }
    }
    if (error) {
        *error = problem;
    }
    return list;
}

bool PropertyList::writeList(const std::string& absolutePath, const VariantList& list) {
    // The whole text is built in memory before any file access, and the result of the write is
    // passed on to the caller.
    return FileUtils::instance().writeFileAtomically(absolutePath, serialize(Variant(list)));
}

}  // namespace engine
