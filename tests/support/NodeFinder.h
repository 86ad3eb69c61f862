#pragma once

#include <vector>

#include "engine/Node.h"

// Finding nodes of a type in a scene graph, depth first in child order, the node itself first.
namespace testsupport {

template <class T>
T* findFirst(engine::Node* node) {
    if (node == nullptr) {
        return nullptr;
    }
    if (auto* found = dynamic_cast<T*>(node)) {
        return found;
    }
    for (engine::Node* child : node->getChildren()) {
        if (T* found = findFirst<T>(child)) {
            return found;
        }
    }
    return nullptr;
}

template <class T>
void collect(engine::Node* node, std::vector<T*>& out) {
    if (node == nullptr) {
        return;
    }
    if (auto* found = dynamic_cast<T*>(node)) {
        out.push_back(found);
    }
    for (engine::Node* child : node->getChildren()) {
        collect<T>(child, out);
    }
}

template <class T>
std::vector<T*> findAll(engine::Node* node) {
    std::vector<T*> out;
    collect<T>(node, out);
    return out;
}

template <class T>
int countOf(engine::Node* node) {
    return static_cast<int>(findAll<T>(node).size());
}

}  // namespace testsupport
