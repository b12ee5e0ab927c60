/*
 * Plays the current design on MIDI notes. Run splits each block at the frames of its events, mixes
 * every active slot up to each event and then applies that event. Designs arrive through Publish,
 * which builds a Prepared copy off the audio thread, and through TakePublished, which swaps it in
 * at the start of a block. pending_, retired_ and retire_later_ pass the objects so the audio
 * thread never frees one. Each note takes a slot in voices_; when every slot is busy, the oldest
 * is copied into fading_ and faded out while the new note reuses its slot.
 */
#include "plugin/engine/instrument.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/design/design_random.h"

// A design made ready off the audio thread: the design itself and a second copy of the same
// shape, into which a note's variation is copied and mutated without allocating.
struct Instrument::Prepared {
    NoiseDesign base;
    NoiseDesign variant;
};

namespace {

// Chunk length for RenderSlot's stack buffers, so rendering needs no heap.
constexpr uint32_t kMixFrames = 64;

// Copies the values of `from` into `to`, a design of the same shape (no allocation).
void CopyValues(const NoiseDesign& from, NoiseDesign* to) {
    to->sample_count = from.sample_count;
    for (size_t u = 0; u < from.units.size(); ++u) {
        const NoiseUnit& a = from.units[u];
        NoiseUnit& b = to->units[u];
        b.enabled = a.enabled;
        b.point_count = a.point_count;
        std::copy(a.points.begin(), a.points.end(), b.points.begin());
        b.pan = a.pan;
        b.main_osc = a.main_osc;
        b.freq_osc = a.freq_osc;
        b.volume_osc = a.volume_osc;
    }
}

} // namespace

float Instrument_VelocityLevel(int32_t velocity) {
    // Example: velocity 64 gives 64/127 = 0.504, squared 0.254, about -12 dB.
    const float v = static_cast<float>(std::clamp(velocity, 0, 127)) / 127.0f;
    return v * v;
}

Instrument::Instrument() {
    NoiseDesign start;
    // If allocation fails, current_ stays null and NoteOn ignores every note until a design is
    // published.
    if (NoiseDesign_Allocate(&start, kNoiseEditorUnitCount, kNoiseEditorPointCount)) {
        NoiseDesign_SetDefaults(&start);
        Publish(start);
        TakePublished();
    }
}

Instrument::~Instrument() {
    delete current_;
    delete pending_.load();
    delete retired_.load();
    delete retire_later_;
}

void Instrument::SetRate(int32_t rate) {
    rate_ = std::clamp(rate, 8000, 192000);
    // Every voice is dropped because each was started at the old rate.
    for (Slot& s : voices_)
        s.active = false;
    for (Slot& s : fading_)
        s.active = false;
}

bool Instrument::Publish(const NoiseDesign& design) {
    Prepared* prepared = new (std::nothrow) Prepared;
    if (prepared == nullptr) return false;
    try {
        prepared->base = design;
        NoiseDesign_Clamp(&prepared->base);
        // The variant gets base's shape here, off the audio thread, so NoteOn can fill it with
        // CopyValues without allocating.
        prepared->variant = prepared->base;
    } catch (const std::bad_alloc&) {
        delete prepared;
        return false;
    }
    // Frees what the audio thread let go of since the last Publish, then replaces any design that
    // was never taken.
    delete retired_.exchange(nullptr);
    delete pending_.exchange(prepared); // one the audio thread never took
    return true;
}

void Instrument::TakePublished() {
    // Moves an object that could not be retired earlier into retired_ once the loader has emptied
    // it.
    if (retire_later_ != nullptr) {
        Prepared* expected = nullptr;
        if (retired_.compare_exchange_strong(expected, retire_later_)) retire_later_ = nullptr;
    }
    Prepared* taken = pending_.exchange(nullptr);
    if (taken == nullptr) return;
    Prepared* old = current_;
    current_ = taken;
    // Variation seeds restart with each new design.
    notes_played_ = 0;
    if (old == nullptr) return;
    Prepared* expected = nullptr;
    if (!retired_.compare_exchange_strong(expected, old)) {
        // The loader has not freed the previous one yet; this only happens when two designs
        // arrive within one block, and then retire_later_ is empty.
        if (retire_later_ == nullptr) retire_later_ = old;
    }
}

void Instrument::SetGainDb(float db) {
    db = std::clamp(db, -60.0f, 12.0f);
    // Example: -6 dB gives 10^(-0.3) = 0.501.
    gain_ = static_cast<float>(std::pow(10.0, db / 20.0));
}

void Instrument::Reset() {
    for (Slot& s : voices_)
        s.active = false;
    for (Slot& s : fading_)
        s.active = false;
    notes_played_ = 0;
}

int32_t Instrument::SoundingVoices() const {
    int32_t n = 0;
    for (const Slot& s : voices_)
        n += s.active ? 1 : 0;
    for (const Slot& s : fading_)
        n += s.active ? 1 : 0;
    return n;
}

void Instrument::NoteOn(int32_t note, int32_t velocity) {
    if (current_ == nullptr) return;
    Slot* slot = nullptr;
    for (Slot& s : voices_) {
        if (!s.active) {
            slot = &s;
            break;
        }
    }
    if (slot == nullptr) {
        // Steal the oldest voice: it fades out in a slot of its own while the new note starts.
        slot = &voices_[0];
        for (Slot& s : voices_)
            if (s.age < slot->age) slot = &s;
        Slot* fade = &fading_[0];
        for (Slot& s : fading_) {
            if (!s.active) {
                fade = &s;
                break;
            }
            if (s.fade_left < fade->fade_left) fade = &s; // all busy: the nearest to silence
        }
        *fade = *slot;
        fade->fade_total = std::max(1, rate_ * kInstrumentStealMs / 1000);
        fade->fade_left = fade->fade_total;
    }
    const NoiseDesign* design = &current_->base;
    if (variation_ > 0) {
        CopyValues(current_->base, &current_->variant);
        DesignRandom random;
        // The seed combines variation and note count. With variation 3 and the fifth note, it is
        // 3*2^32+4, so the same order of notes repeats the same variations.
        DesignRandom_Seed(&random, (static_cast<uint64_t>(variation_) << 32) +
                                       static_cast<uint64_t>(notes_played_));
        DesignRandom_Mutate(&random, &current_->variant);
        design = &current_->variant;
    }
    // Counted before the start can fail, so a failed note still moves later seeds on.
    ++notes_played_;
    // The slot's fields start afresh; its voice (and the voice's delay lines) stays, and
    // NoiseVoice_Start sets it up anew.
    slot->active = false;
    slot->note = 0;
    slot->age = 0;
    slot->level = 1.0f;
    slot->released = false;
    slot->release_counter = 0;
    slot->fade_left = 0;
    slot->fade_total = 0;
    // Transposes by the distance from root: note 72 with root 69 plays 3 semitones up. On failure
    // the slot stays inactive.
    if (!NoiseVoice_Start(&slot->voice, *design, rate_, note - root_)) return;
    slot->active = true;
    slot->note = note;
    slot->age = ++age_counter_;
    slot->level = Instrument_VelocityLevel(velocity);
}

void Instrument::NoteOff(int32_t note) {
    if (mode_ != INSTRUMENT_GATE) return; // one-shot: the sound plays to its end
    for (Slot& s : voices_) {
        // Every held voice on this note is released, including repeated notes.
        if (s.active && s.note == note && !s.released) {
            s.released = true;
            s.release_counter = 0;
        }
    }
}

void Instrument::RenderSlot(Slot* slot, float* left, float* right, uint32_t frames) {
    float l[kMixFrames], r[kMixFrames];
    // At 44100 Hz the release lasts 4410 frames, and the last 441 of them ramp from 1 to 0, since
    // factor = (4410 - counter) / 441 once counter > 3969.
    const int32_t release_frames = rate_ * kInstrumentReleaseMs / 1000;
    const int32_t release_fade = std::max(1, rate_ / 100);
    uint32_t done = 0;
    while (done < frames && slot->active) {
        const int32_t want = static_cast<int32_t>(std::min<uint32_t>(kMixFrames, frames - done));
        // Returns fewer frames than asked once the design ends.
        const int32_t got = NoiseVoice_Render(&slot->voice, l, r, want);
        const float level = slot->level * gain_;
        for (int32_t f = 0; f < got; ++f) {
            float factor = 1.0f;
            if (slot->released) {
                if (slot->release_counter > release_frames - release_fade)
                    factor = static_cast<float>(release_frames - slot->release_counter) /
                             static_cast<float>(release_fade);
                ++slot->release_counter;
            }
            if (slot->fade_total > 0) {
                // The steal fade multiplies the release factor, so a released note that is also
                // stolen takes both.
                factor *=
                    static_cast<float>(slot->fade_left) / static_cast<float>(slot->fade_total);
                --slot->fade_left;
            }
            left[done + f] += l[f] * level * factor;
            right[done + f] += r[f] * level * factor;
            // Stops the slot on the frame its release or fade ends; the rest of the chunk stays
            // untouched.
            if ((slot->released && slot->release_counter >= release_frames) ||
                (slot->fade_total > 0 && slot->fade_left <= 0)) {
                slot->active = false;
                break;
            }
        }
        if (got < want) slot->active = false; // the design has ended
        // Advances by want even after an early end; the loop then exits because the slot is
        // inactive.
        done += static_cast<uint32_t>(want);
    }
}

void Instrument::Mix(float* left, float* right, uint32_t frames) {
    for (Slot& s : voices_)
        if (s.active) RenderSlot(&s, left, right, frames);
    for (Slot& s : fading_)
        if (s.active) RenderSlot(&s, left, right, frames);
}

void Instrument::Run(float* left, float* right, uint32_t frames, const InstrumentEvent* events,
                     uint32_t count) {
    // Taken before anything renders, so notes from this block on use a newly published design.
    TakePublished();
    // Zeroed first because each slot adds into the buffers.
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    uint32_t at = 0;
    for (uint32_t i = 0; i <= count; ++i) {
        // The loop runs count+1 times; the last pass renders the tail up to frames. An event past
        // the block is applied after all audio, and one earlier than `at` is applied at the
        // current position.
        const uint32_t until = i < count ? std::min(events[i].frame, frames) : frames;
        if (until > at) {
            Mix(left + at, right + at, until - at);
            at = until;
        }
        if (i == count) break;
        const uint8_t status = events[i].data[0] & 0xF0;
        const int32_t note = events[i].data[1] & 0x7F;
        const int32_t velocity = events[i].data[2] & 0x7F;
        // A note-on with velocity 0 counts as a note-off.
        if (status == 0x90 && velocity > 0) {
            NoteOn(note, velocity);
        } else if (status == 0x80 || status == 0x90) {
            NoteOff(note);
        } else if (status == 0xB0 && note == 123) {
            // All notes off: in gate mode every held note is released.
            for (Slot& s : voices_)
                if (s.active) NoteOff(s.note);
        } else if (status == 0xB0 && note == 120) {
            // All sound off: every voice fades out as a stolen one does.
            for (Slot& s : voices_) {
                if (!s.active) continue;
                // Example at 44100 Hz: each voice fades over 220 frames.
                s.fade_total = std::max(1, rate_ * kInstrumentStealMs / 1000);
                s.fade_left = s.fade_total;
            }
        }
    }
}
