/*
 * Parses a flat JSON object of strings in one pass, without building a general JSON tree. parse
 * drives a Reader over the text: the Reader moves a position forward and reports success or
 * failure, and parse turns each failure into a message and gives up. The fields gathered so far
 * are dropped with it, so the caller gets a complete body or none.
 */
#include "api/RequestBody.h"

#include <cstdint>

#include "rules/TextRules.h"

namespace server {

namespace {

// A cursor over text it does not own, so the text must outlive it. A failed read may leave the
// position in the middle of a token, hence parsing cannot resume after one.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    void skipSpace() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) {
            ++pos_;
        }
    }
    // Moves on only when the character matches, so parse can try '}' first and then ',' at the
    // same place.
    bool take(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool atEnd() const { return pos_ == text_.size(); }

    // A JSON string with every escape resolved to UTF-8; false on anything malformed.
    bool string(std::string& out) {
        if (!take('"')) {
            return false;
        }
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"') {
                // UTF-8 is checked once, at the closing quote, over raw bytes and resolved escapes
                // together. Since out is appended to and checked whole, it should be empty at the
                // start.
                return utf8Length(out).has_value();
            }
            // JSON allows control characters in a string only as escapes. The cast keeps bytes
            // from 0x80 up from looking negative where char is signed.
            if (static_cast<unsigned char>(c) < 0x20) {
                return false;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) {
                return false;
            }
            const char e = text_[pos_++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u':
                    if (!unicodeEscape(out)) {
                        return false;
                    }
                    break;
                default:
                    return false;
            }
        }
        // The text ended before a closing quote.
        return false;
    }

  private:
    // Reads exactly four hex digits, in either case, four bits at a time: 00e9 gives 0xE9. The
    // length is tested first, so the loop cannot run past the end.
    bool hex4(uint32_t& value) {
        if (pos_ + 4 > text_.size()) {
            return false;
        }
        value = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text_[pos_++];
            value <<= 4;
            if (c >= '0' && c <= '9') {
                value |= static_cast<uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                value |= static_cast<uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                value |= static_cast<uint32_t>(c - 'A' + 10);
            } else {
                return false;
            }
        }
        return true;
    }

    bool unicodeEscape(std::string& out) {
        uint32_t cp;
        if (!hex4(cp)) {
            return false;
        }
        if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;  // a low surrogate with no high one before it
        }
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t low;
            if (!take('\\') || !take('u') || !hex4(low) || low < 0xDC00 || low > 0xDFFF) {
                return false;
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        // Encodes the code point in one to four bytes of UTF-8, with six bits in each byte after
        // the first. 0xE9 takes the second branch and becomes C3 A9; 0x1F600 takes the last and
        // becomes F0 9F 98 80.
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
        return true;
    }

    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace

std::optional<RequestBody> RequestBody::parse(std::string_view text, std::string& error, size_t maxBytes) {
    if (text.size() > maxBytes) {
        error = "body too large";
        return std::nullopt;
    }
    RequestBody body;
    Reader in(text);
    in.skipSpace();
    if (!in.take('{')) {
        error = "body is not a JSON object";
        return std::nullopt;
    }
    in.skipSpace();
    // An empty object is accepted here; a handler then reports whichever field it misses.
    if (!in.take('}')) {
        for (;;) {
            std::string key, value;
            in.skipSpace();
            if (!in.string(key)) {
                error = "malformed key";
                return std::nullopt;
            }
            in.skipSpace();
            if (!in.take(':')) {
                error = "malformed object";
                return std::nullopt;
            }
            in.skipSpace();
            if (!in.string(value)) {
                error = "every value must be a string";
                return std::nullopt;
            }
            if (!body.fields_.emplace(std::move(key), std::move(value)).second) {
                error = "a key appears twice";
                return std::nullopt;
            }
            // Tested after the insertion, so 32 fields pass and the 33rd is refused.
            if (body.fields_.size() > kMaxFields) {
                error = "too many fields";
                return std::nullopt;
            }
            in.skipSpace();
            if (in.take('}')) {
                break;
            }
            // After a comma the loop demands another key, so a trailing comma as in {"a":"1",}
            // fails as a malformed key.
            if (!in.take(',')) {
                error = "malformed object";
                return std::nullopt;
            }
        }
    }
    in.skipSpace();
    if (!in.atEnd()) {
        error = "text after the object";
        return std::nullopt;
    }
    return body;
}

// The pointer refers to the stored value and is valid only while this body keeps it; null means
// the key was absent, which differs from an empty value.
const std::string* RequestBody::find(const std::string& key) const {
    const auto it = fields_.find(key);
    return it == fields_.end() ? nullptr : &it->second;
}

}  // namespace server
