/*
 * Appends JSON to one string as the calls come, so the calls must follow the nesting of the
 * document. Values, opening brackets and names pass through separate(), which decides on the comma
 * from a stack with one flag for each open container. indent() is a second pass over finished text
 * and shares no state with the writer.
 */
#include "JsonWriter.h"

#include <charconv>
#include <cmath>

// After a key it only clears the flag, as the colon is already there; otherwise it writes a comma
// unless the container is still empty. In {"a":1,"b":2} the comma comes from the call made for
// "b". At top level the stack is empty and nothing is written.
void JsonWriter::separate() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) {
            out_.push_back(',');
        }
        first_.back() = false;
    }
}

JsonWriter& JsonWriter::beginObject() {
    separate();
    out_.push_back('{');
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endObject() {
    out_.push_back('}');
    // The parent's flag counts again; it was cleared when this object opened, so a sibling gets
    // its comma. An object must be open here, as pop_back() on an empty vector is undefined.
    first_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::beginArray() {
    separate();
    out_.push_back('[');
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    out_.push_back(']');
    first_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    value(name);
    out_.push_back(':');
    // Set only now, because value() above would have used the flag up.
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(int64_t number) {
    separate();
    // The longest number, -9223372036854775808, takes 20 characters.
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
    out_.append(digits, static_cast<size_t>(end - digits));
    return *this;
}

JsonWriter& JsonWriter::value(double number) {
    // Comes before separate(), since null() makes that call itself.
    if (!std::isfinite(number)) {
        return null();
    }
    separate();
    char digits[40];
    double whole = 0;
    // Below the bound the fixed form has at most 16 digits and a sign, which fits the buffer;
    // 1e300 would need 301 digits. 0.1 takes the other form and gives 0.10000000000000001.
    const bool integral = std::fabs(number) < 9007199254740992.0 && std::modf(number, &whole) == 0;
    const auto [end, error] =
        integral ? std::to_chars(digits, digits + sizeof digits, number, std::chars_format::fixed, 0)
                 : std::to_chars(digits, digits + sizeof digits, number, std::chars_format::general, 17);
    out_.append(digits, static_cast<size_t>(end - digits));
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
    separate();
    static constexpr char kHex[] = "0123456789abcdef";
    out_.push_back('"');
    // Names and most texts need no escape: they go in whole.
    const auto plain = [](char c) {
        // Without the cast, bytes from 0x80 up, as in UTF-8, would be negative where char is
        // signed and pass for control characters.
        return static_cast<unsigned char>(c) >= 0x20 && c != 0x7f && c != '"' && c != '\\' && c != '/';
    };
    size_t clean = 0;
    while (clean < text.size() && plain(text[clean])) {
        ++clean;
    }
    out_.append(text.data(), clean);
    for (const char c : text.substr(clean)) {
        switch (c) {
            case '"':
                out_ += "\\\"";
                break;
            case '\\':
                out_ += "\\\\";
                break;
            case '/':
                out_ += "\\/";
                break;
            case '\b':
                out_ += "\\b";
                break;
            case '\f':
                out_ += "\\f";
                break;
            case '\n':
                out_ += "\\n";
                break;
            case '\r':
                out_ += "\\r";
                break;
            case '\t':
                out_ += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                    const auto byte = static_cast<unsigned char>(c);
                    out_ += "\\u00";
                    out_.push_back(kHex[byte >> 4]);
                    out_.push_back(kHex[byte & 15]);
                } else {
                    out_.push_back(c);
                }
                break;
        }
    }
    out_.push_back('"');
    return *this;
}

JsonWriter& JsonWriter::null() {
    separate();
    out_ += "null";
    return *this;
}

std::string JsonWriter::indent(std::string_view compact) {
    std::string out;
    out.reserve(compact.size() * 2);
    int depth = 0;
    bool inText = false;
    const auto newline = [&out, &depth] {
        out.push_back('\n');
        out.append(static_cast<size_t>(depth) * 2, ' ');
    };
    for (size_t i = 0; i < compact.size(); ++i) {
        const char c = compact[i];
        if (inText) {
            out.push_back(c);
            // The escaped character is copied along with its backslash, so the quote in \" does
            // not end the text.
            if (c == '\\' && i + 1 < compact.size()) {
                out.push_back(compact[++i]);
            } else if (c == '"') {
                inText = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                inText = true;
                out.push_back(c);
                break;
            case '{':
            case '[':
                out.push_back(c);
                if (i + 1 < compact.size() && (compact[i + 1] == '}' || compact[i + 1] == ']')) {
                    out.push_back(compact[++i]);
                    break;
                }
                ++depth;
                newline();
                break;
            case '}':
            case ']':
                // Lowered before the line break, so the bracket lines up with the line that opened
                // it. Brackets must balance: a negative depth would become a huge count of spaces.
                --depth;
                newline();
                out.push_back(c);
                break;
            case ',':
                out.push_back(c);
                newline();
                break;
            case ':':
                out.append(": ");
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}
