#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace engine {

// Intrusive reference counting for everything the scene graph holds. A new object starts with
// one reference, owned by whoever called `new`. `autorelease()` hands that reference to the
// director's pool, which gives it up at the end of the frame: an object nobody retained by then
// is deleted. Containers (a parent for its children, the action manager for running actions,
// the event dispatcher for listeners) retain what they hold and release it when they let go.
class Ref {
  public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref() = default;

    void retain() { ++references_; }
    // Deletes the object when the last reference goes.
    void release();
    // Gives one reference to the autorelease pool; returns this for chaining.
    Ref* autorelease();
    int referenceCount() const { return references_; }

  private:
    int references_ = 1;
};

// The pool that the director drains at the end of every frame.
class AutoreleasePool {
  public:
    static AutoreleasePool& instance();

    void add(Ref* object) { objects_.push_back(object); }
    // Releases every object once, also those autoreleased while draining.
    void drain();
    bool contains(const Ref* object) const;
    std::size_t size() const { return objects_.size(); }

  private:
    std::vector<Ref*> objects_;
    std::vector<Ref*> draining_;
};

// Constructs T, calls its init(args...) and hands it to the pool; nullptr when init fails.
template <class T, class... Args>
T* makeAutoreleased(Args&&... args) {
    T* object = new T();
    if (!object->init(std::forward<Args>(args)...)) {
        delete object;
        return nullptr;
    }
    object->autorelease();
    return object;
}

// A retaining pointer, for code that keeps a Ref outside the scene graph.
template <class T>
class RefPtr {
  public:
    RefPtr() = default;
    RefPtr(T* p) : p_(p) {  // NOLINT: implicit on purpose, like a raw pointer
        if (p_) {
            p_->retain();
        }
    }
    RefPtr(const RefPtr& o) : RefPtr(o.p_) {}
    RefPtr(RefPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    RefPtr& operator=(RefPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~RefPtr() {
        if (p_) {
            p_->release();
        }
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset() { RefPtr().swap(*this); }
    void swap(RefPtr& o) noexcept { std::swap(p_, o.p_); }

  private:
    T* p_ = nullptr;
};

}  // namespace engine

// Declares the usual `static T* create()` of a class that has a `bool init()`.
#define ENGINE_CREATE_FUNC(T)                   \
    static T* create() {                        \
        return ::engine::makeAutoreleased<T>(); \
    }
