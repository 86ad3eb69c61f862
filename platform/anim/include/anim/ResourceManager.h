#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "anim/AnimationData.h"

namespace anim {

// The data sets of the animation files registered so far, found by name. Players keep a shared
// hold on the data set they use, so removing data never pulls it from under a playing animation.
class ResourceManager {
  public:
    static ResourceManager& instance();

    // Reads an animation file through the engine's file lookup (relative paths find packaged
    // content) and registers its data sets, replacing those of the same name. A missing or
    // malformed file registers nothing and returns false; `problems` (if given) says why.
    bool addData(const std::string& path, std::vector<Problem>* problems = nullptr);
    // The same for the text of a file already in memory.
    bool addDataFromText(std::string_view text, std::vector<Problem>* problems = nullptr);

    std::shared_ptr<const DataSet> find(std::string_view dataSetName) const;
    void removeAll();

  private:
    std::vector<std::shared_ptr<const DataSet>> dataSets_;
};

}  // namespace anim
