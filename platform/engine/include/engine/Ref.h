#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

// Intrusive reference counting for everything the scene graph holds. A new object starts with
// one reference, owned by whoever called `new`. `autorelease()` hands that reference to the
// director's pool, which gives it up at the end of the frame: an object nobody retained by then
// is deleted. Whatever holds another object (a parent its children, the action manager the
// running actions, the event dispatcher its listeners) holds it in a RefPtr; a raw pointer only
// looks at an object that someone else keeps alive.
class Ref {
  public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref();

    void retain() { ++references_; }
    // Deletes the object when the last reference goes.
    void release();
    // Gives one reference to the autorelease pool; returns this for chaining.
    Ref* autorelease();
    int referenceCount() const { return references_; }

  private:
    template <class T>
    friend class WeakRef;
    // Shared with every WeakRef to this object; it is cleared when the object is deleted.
    const std::shared_ptr<const Ref*>& weakAnchor() const;

    int references_ = 1;
    mutable std::shared_ptr<const Ref*> weakAnchor_;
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

// An owning pointer to a Ref: it holds one reference for as long as it points at the object.
// Constructing from a raw pointer retains (the object is someone else's too, a node of the tree
// or one in the pool); `adopt` takes over a reference the caller already has, the one `new`
// gives, without adding another.
template <class T>
class RefPtr {
  public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}  // NOLINT: implicit on purpose, like a raw pointer
    RefPtr(T* p) : p_(p) {     // NOLINT: implicit on purpose, like a raw pointer
        if (p_) {
            p_->retain();
        }
    }
    RefPtr(const RefPtr& o) : RefPtr(o.p_) {}
    RefPtr(RefPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    // From a pointer to a derived class, as a raw pointer converts.
    template <class U>
    requires std::is_convertible_v<U*, T*> RefPtr(const RefPtr<U>& o)
        : RefPtr(o.get()) {}  // NOLINT: implicit on purpose
    template <class U>
    requires std::is_convertible_v<U*, T*> RefPtr(RefPtr<U>&& o)
    noexcept : p_(o.leak()) {}  // NOLINT: implicit on purpose
    RefPtr& operator=(RefPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~RefPtr() {
        if (p_) {
            p_->release();
        }
    }

    // Takes over the caller's reference to p (fresh from `new`, count 1): no retain.
    [[nodiscard]] static RefPtr adopt(T* p) {
        RefPtr r;
        r.p_ = p;
        return r;
    }
    // Gives the held reference back to the caller, who must release it; the pointer is empty.
    [[nodiscard]] T* leak() { return std::exchange(p_, nullptr); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    operator T*() const { return p_; }  // NOLINT: reads like the raw pointer it replaces
    void reset() { RefPtr().swap(*this); }
    void swap(RefPtr& o) noexcept { std::swap(p_, o.p_); }

  private:
    T* p_ = nullptr;
};

// Takes over the reference that `new` gave: `auto node = engine::adopt(new Node())`.
template <class T>
[[nodiscard]] RefPtr<T> adopt(T* p) {
    return RefPtr<T>::adopt(p);
}

// Constructs T and calls its init(args...), owned by the RefPtr alone (not in the pool); empty
// when init fails.
template <class T, class... Args>
RefPtr<T> makeRef(Args&&... args) {
    RefPtr<T> object = adopt(new T());
    if (!object->init(std::forward<Args>(args)...)) {
        return nullptr;
    }
    return object;
}

// Constructs T, calls its init(args...) and hands it to the pool; nullptr when init fails.
template <class T, class... Args>
T* makeAutoreleased(Args&&... args) {
    T* object = makeRef<T>(std::forward<Args>(args)...).leak();
    if (object) {
        object->autorelease();
    }
    return object;
}

// A reference that does not keep its object alive: get() is nullptr once the object has been
// deleted. For callbacks that may outlive their owner (a network reply for a screen that has gone).
// Made, read and dropped on the main thread, like the object itself.
template <class T>
class WeakRef {
  public:
    WeakRef() = default;
    WeakRef(T* p)  // NOLINT: implicit on purpose, like a raw pointer
        : p_(p), anchor_(p ? p->weakAnchor() : nullptr) {}
    T* get() const { return anchor_ && *anchor_ ? p_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    // True when it was made from an object, alive or not.
    bool wasSet() const { return anchor_ != nullptr; }

  private:
    T* p_ = nullptr;
    std::shared_ptr<const Ref*> anchor_;
};

}  // namespace engine

// Declares the usual `static T* create()` of a class that has a `bool init()`.
#define ENGINE_CREATE_FUNC(T)                   \
    static T* create() {                        \
        return ::engine::makeAutoreleased<T>(); \
    }
