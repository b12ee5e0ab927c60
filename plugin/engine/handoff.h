// Hands objects made on a loader thread to the audio thread without a lock, and gets them
// freed off the audio thread: the loader publishes a new object, the audio thread takes the
// newest one at its next block and lets go of the one it held, and the loader frees what was
// let go at its next Publish (or the destructor does).
//
// Why two retired slots suffice: Publish empties both before it sets the pending object, and
// each object the audio thread lets go of replaces one that a Publish set; between two
// Publishes the audio thread takes at most the object of the previous Publish and that of the
// current one, so it never finds both slots full.
#pragma once

#include <atomic>

template <typename T> class Handoff {
  public:
    Handoff() = default;
    ~Handoff() {
        delete current_;
        delete leaked_;
        delete pending_.load();
        for (std::atomic<T*>& slot : retired_)
            delete slot.load();
    }
    Handoff(const Handoff&) = delete;
    Handoff& operator=(const Handoff&) = delete;

    // Loader thread, one at a time: `item` (owned from now on) replaces any object not yet
    // taken; objects the audio thread has let go of are freed here.
    void Publish(T* item) {
        for (std::atomic<T*>& slot : retired_)
            delete slot.exchange(nullptr);
        delete pending_.exchange(item);
    }

    // Audio thread: takes the newest published object, if any, as Current() and returns it;
    // the one it replaces goes to the loader to be freed. Never allocates or frees.
    T* Take() {
        T* taken = pending_.exchange(nullptr);
        if (taken == nullptr) return nullptr;
        T* old = current_;
        current_ = taken;
        if (old != nullptr) {
            for (std::atomic<T*>& slot : retired_) {
                T* expected = nullptr;
                if (slot.compare_exchange_strong(expected, old)) return taken;
            }
            // Unreachable (see the note at the top); keeping the object until the destructor
            // is safer than freeing it here.
            if (leaked_ == nullptr) leaked_ = old;
        }
        return taken;
    }

    // Audio thread: the object taken last (nullptr before the first).
    T* Current() const { return current_; }

  private:
    T* current_ = nullptr;
    T* leaked_ = nullptr;
    std::atomic<T*> pending_{nullptr};
    std::atomic<T*> retired_[2] = {nullptr, nullptr};
};
