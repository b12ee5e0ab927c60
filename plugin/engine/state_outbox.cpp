/*
 * Publish builds a fresh list of entries off the audio thread and passes it to the audio thread
 * through values_. There, Next and Advance form a pair: entry_ and offset_ track the position in
 * the current list. Each value goes out whole when it fits, or in room-sized pieces under its part
 * key when it does not.
 */
#include "plugin/engine/state_outbox.h"

#include <algorithm>
#include <new>

bool StateOutbox::Publish(const std::vector<std::pair<std::string, std::string>>& values) {
    Values* made = new (std::nothrow) Values;
    if (made == nullptr) return false;
    try {
        for (const auto& [key, value] : values) {
            // 5 is the length of "_part", so every part_key stays within kMaxKeyLength.
            if (key.size() + 5 > kMaxKeyLength) continue;
            made->entries.push_back({key, key + "_part", value});
        }
    } catch (const std::bad_alloc&) {
        delete made;
        return false;
    }
    values_.Publish(made);
    return true;
}

void StateOutbox::Restart() {
    entry_ = 0;
    offset_ = 0;
}

bool StateOutbox::Next(size_t room, StateOutboxPiece* piece) {
    // Whenever Take yields a list, sending starts again from its first entry, so an old position
    // never points into the new values.
    if (values_.Take() != nullptr) Restart();
    const Values* values = values_.Current();
    if (values == nullptr || entry_ >= values->entries.size()) return false;
    const Entry& entry = values->entries[entry_];
    const size_t rest = entry.value.size() - offset_;
    // An empty value has rest 0, which always fits, so it goes out as one empty piece under KEY.
    if (rest <= room) {
        *piece = {entry.key.c_str(), entry.value.data() + offset_, rest};
        return true;
    }
    // For example, with rest 1000: room 40 returns false and the piece waits; room 500 returns 500
    // bytes under the part key.
    if (room < kMinPiece) return false;
    *piece = {entry.part_key.c_str(), entry.value.data() + offset_, room};
    return true;
}

void StateOutbox::Advance(const StateOutboxPiece& piece) {
    const Values* values = values_.Current();
    if (values == nullptr || entry_ >= values->entries.size()) return;
    const Entry& entry = values->entries[entry_];
    offset_ += piece.size;
    // The last piece is recognised by pointer identity with the key's own buffer, which Next
    // handed out. For example, a 1000-byte value sent as 600 then 400: the first piece only moves
    // offset_, and the second moves on to the next entry.
    if (piece.key == entry.key.c_str() || offset_ >= entry.value.size()) {
        ++entry_;
        offset_ = 0;
    }
}
