/*
 * Copies text into out one byte at a time, swapping five markup characters for entities; the bytes
 * of multi-byte UTF-8 characters match no case and pass through unchanged.
 */
#include "web/Html.h"

namespace server {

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
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
}

}  // namespace server
