/*
 * Moves an unreadable file out of the way by renaming it to a time-stamped name in the same
 * folder, so its contents survive and the original name becomes free.
 */
#include "shared/BrokenFile.h"

#include <ctime>
#include <filesystem>
#include <system_error>

namespace {

std::string freeName(const std::string& file) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = file + ".broken-" + stamp;
    std::error_code ec;
    // The first try carries no number and later ones end in -2, -3 and so on; a failed existence
    // check counts as taken.
    for (int n = 1; n <= BrokenFile::kMaxSameSecond; ++n) {
        const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
        if (!std::filesystem::exists(name, ec) && !ec) {
            return name;
        }
    }
    return {};
}

}  // namespace

std::optional<std::string> BrokenFile::keepAside(const std::string& file, std::string* error) {
    const std::string kept = freeName(file);
    if (kept.empty()) {
        if (error) {
            *error = "no free name";
        }
        return std::nullopt;
    }
    std::error_code ec;
    std::filesystem::rename(file, kept, ec);
    if (ec) {
        if (error) {
            *error = ec.message();
        }
        return std::nullopt;
    }
    return kept;
}
