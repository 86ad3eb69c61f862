#include "engine/Ref.h"

#include <algorithm>

namespace engine {

Ref::~Ref() {
    if (weakAnchor_) {
        *weakAnchor_ = nullptr;
    }
}

const std::shared_ptr<const Ref*>& Ref::weakAnchor() const {
    if (!weakAnchor_) {
        weakAnchor_ = std::make_shared<const Ref*>(this);
    }
    return weakAnchor_;
}

void Ref::release() {
    if (--references_ == 0) {
        delete this;
    }
}

Ref* Ref::autorelease() {
    AutoreleasePool::instance().add(this);
    return this;
}

AutoreleasePool& AutoreleasePool::instance() {
    // Never destroyed: objects may still be released while the program shuts down.
    static AutoreleasePool* pool = new AutoreleasePool();
    return *pool;
}

void AutoreleasePool::drain() {
    // Releasing may delete objects whose destructors autorelease others; those are released
    // in the same drain.
    while (!objects_.empty()) {
        draining_.swap(objects_);
        for (Ref* object : draining_) {
            object->release();
        }
        draining_.clear();
    }
}

bool AutoreleasePool::contains(const Ref* object) const {
    return std::find(objects_.begin(), objects_.end(), object) != objects_.end();
}

}  // namespace engine
