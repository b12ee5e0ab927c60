// The state values the plug-in's window shows (the design's path and its kept bytes), handed
// from the thread that loads a design to the audio thread, which sends them to the window in
// pieces that fit the room left in each block's event output. A value too long for one block
// goes out as several pieces over several blocks: every piece but the last under the key
// "KEY_part" (the window collects them), the last under KEY itself. Nothing is ever logged.
//
// Threads: Publish on one loader thread at a time; Restart, Next and Advance on the audio
// thread only (they never allocate, lock or free).
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "plugin/engine/handoff.h"

// The piece of a value to send next.
struct StateOutboxPiece {
    const char* key; // KEY, or "KEY_part" for a piece that more pieces follow
    const char* data;
    size_t size; // bytes of data (no terminating NUL among them)
};

class StateOutbox {
  public:
    // Every piece's key is at most this long ("design_data_part"); callers keep room for it.
    static constexpr size_t kMaxKeyLength = 32;

    // Loader thread: these (key, value) pairs, in order, replace what was published before;
    // sending starts again from the first. Keys longer than kMaxKeyLength - 5 are dropped.
    // False when out of memory.
    bool Publish(const std::vector<std::pair<std::string, std::string>>& values);

    // Audio thread: sends the current values again from the first (a window has opened).
    void Restart();
    // Audio thread: the next piece whose data is at most `room` bytes. False when there is
    // nothing to send, or when the rest of a value does not fit and `room` is below
    // kMinPiece (the piece waits for a block with more room).
    bool Next(size_t room, StateOutboxPiece* piece);
    // Audio thread: the piece Next gave has been sent.
    void Advance(const StateOutboxPiece& piece);

    static constexpr size_t kMinPiece = 64;

  private:
    struct Entry {
        std::string key, part_key, value;
    };
    struct Values {
        std::vector<Entry> entries;
    };
    Handoff<Values> values_;
    size_t entry_ = 0;  // audio thread: the entry being sent
    size_t offset_ = 0; // audio thread: bytes of its value already sent
};
