/*
 * Keeps a queue of pictures to take, earliest first, and turns its front entry into a numbered
 * file path when asked. A screen or view change replaces the whole queue, while a marked moment is
 * sorted into it. Names are built from a small set of characters, so the cleanup can recognise a
 * run's pictures by file name alone.
 */
#include "Screenshots.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>
#include <typeinfo>

#include "engine/Scene.h"

std::string Screenshots::screenName(const engine::Scene* scene) {
    if (!scene || scene->getChildren().empty()) {
        return "Scene";
    }
    // Only the first child is looked at; typeid on the reference gives the class of the object
    // itself, not just Node.
    const engine::Node& screen = *scene->getChildren().front();
    int status = 0;
    // The demangler returns a malloc'd buffer, hence std::free as the deleter; on failure the name
    // falls back to "Screen".
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(typeid(screen).name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : "Screen";
    // Only the class itself, as a file name: no namespaces or characters a file name should not have.
    if (const size_t colons = name.rfind("::"); colons != std::string::npos) {
        // Skips both colons: "game::SongList" becomes "SongList".
        name = name.substr(colons + 2);
    }
    std::string clean;
    for (const char c : name) {
        const bool plain =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        clean.push_back(plain ? c : '_');
    }
    return clean.empty() ? "Screen" : clean;
}

bool Screenshots::isScreenshotName(const std::string& fileName) {
    constexpr std::string_view kSuffix = ".png";
    size_t i = 0;
    while (i < fileName.size() && fileName[i] >= '0' && fileName[i] <= '9') {
        ++i;
    }
    // At least two digits, as takePath pads to two; "100-A.png" passes too. "07-.png" fails, its 7
    // characters being no more than 2 + 1 + 4, which also keeps the length below from wrapping
    // round.
    if (i < 2 || i >= fileName.size() || fileName[i] != '-' || fileName.size() <= i + 1 + kSuffix.size() ||
        !fileName.ends_with(kSuffix)) {
        return false;
    }
    const std::string_view name(fileName.data() + i + 1, fileName.size() - i - 1 - kSuffix.size());
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-';
    });
}

int Screenshots::clearEarlierRuns() const {
    std::error_code error;
    int removed = 0;
    // A folder that cannot be opened gives an empty loop and a count of 0; subfolders are not
    // entered.
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(dir_, error)) {
        std::error_code ignored;
        if (entry.is_regular_file(ignored) && isScreenshotName(entry.path().filename().string()) &&
            std::filesystem::remove(entry.path(), ignored)) {
            ++removed;
        }
    }
    return removed;
}

void Screenshots::screenChanged(const engine::Scene* scene, double now) {
    viewChanged(screenName(scene), now);
}

void Screenshots::viewChanged(const std::string& name, double now) {
    screen_ = name;
    // One second on from now, and the only entry left: a second change within that second drops
    // the first one's picture.
    pending_.assign(1, Shot{now + 1.0, screen_});
}

void Screenshots::moment(const std::string& what, double dueTime) {
    // The name is fixed when the moment is marked, not when its picture is taken.
    std::string name = screen_.empty() ? "Scene" : screen_;
    name.push_back('-');
    for (const char c : what) {
        const bool plain =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        name.push_back(plain ? c : '_');
    }
    // Goes before the first strictly later shot, so equal times keep the order they were marked
    // in; dueAt and takePath look only at the front and rely on this order.
    const auto later = std::find_if(pending_.begin(), pending_.end(),
                                    [dueTime](const Shot& shot) { return shot.dueTime > dueTime; });
    pending_.insert(later, Shot{dueTime, std::move(name)});
}

std::string Screenshots::takePath() {
    if (pending_.empty()) {
        // An empty queue gives an empty path and uses no number.
        return {};
    }
    const std::string name = std::move(pending_.front().name);
    pending_.erase(pending_.begin());
    ++order_;
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d-", order_);
    // The folder is joined as it stands, so dir_ must already end with a slash.
    return dir_ + prefix + name + ".png";
}
