#pragma once

#include "engine/Node.h"

namespace engine {

// The first direct child of node that is a T, in child order; nullptr when there is none (or no
// node). A scene's screen is the first child of its type.
template <class T>
T* firstChildOf(Node* node) {
    if (node == nullptr) {
        return nullptr;
    }
    for (Node* child : node->getChildren()) {
        if (auto* found = dynamic_cast<T*>(child)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace engine
