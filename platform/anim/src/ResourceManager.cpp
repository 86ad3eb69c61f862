/*
 * Keeps the parsed animation data sets of the whole process in one list, looked up by name. Text
 * is parsed completely before the list is touched, so a faulty file adds nothing.
 */
#include "anim/ResourceManager.h"

#include "engine/FileUtils.h"

namespace anim {

ResourceManager& ResourceManager::instance() {
    static ResourceManager manager;
    return manager;
}

bool ResourceManager::addData(const std::string& path, std::vector<Problem>* problems) {
    auto& files = engine::FileUtils::instance();
    if (!files.exists(path)) {
        if (problems) {
            *problems = {{0, "cannot find " + path}};
        }
        return false;
    }
    return addDataFromText(files.readText(path), problems);
}

// A given problems list is overwritten even on success, when it becomes empty.
bool ResourceManager::addDataFromText(std::string_view text, std::vector<Problem>* problems) {
    std::vector<Problem> found;
    AnimationFile file = parseAnimationText(text, found);
    if (problems) {
        *problems = found;
    }
    if (!found.empty()) {
        return false;
    }
    for (auto& set : file.dataSets) {
        bool replaced = false;
        for (auto& held : dataSets_) {
            if (held->name == set->name) {
                // Swaps only the shared pointer: a holder of the old set keeps it alive and
                // unchanged until it calls find() again.
                held = set;
                replaced = true;
            }
        }
        if (!replaced) {
            dataSets_.push_back(set);
        }
    }
    return true;
}

std::shared_ptr<const DataSet> ResourceManager::find(std::string_view dataSetName) const {
    for (const auto& set : dataSets_) {
        if (set->name == dataSetName) {
            return set;
        }
    }
    return nullptr;
}

// Sets still held elsewhere outlive this call.
void ResourceManager::removeAll() {
    dataSets_.clear();
}

}  // namespace anim
