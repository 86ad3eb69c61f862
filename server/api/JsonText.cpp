/*
 * Builds JSON text by appending to a string; jsonError relies on appendJsonString, so a message
 * may contain quotes or line breaks without breaking the reply.
 */
#include "api/JsonText.h"

#include <cstdio>

namespace server {

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

std::string jsonError(std::string_view message) {
    std::string out = "{\"error\":";
    appendJsonString(out, message);
    out += '}';
    return out;
}

}  // namespace server
