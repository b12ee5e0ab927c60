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
    const float v = static_cast<float>(std::clamp(velocity, 0, 127)) / 127.0f;
    return v * v;
}

float Instrument_ControlValue(float value, float lo, float hi, float fallback) {
    if (std::isnan(value)) return fallback;
    return std::clamp(value, lo, hi);
}

int32_t Instrument_ControlInt(float value, int32_t lo, int32_t hi, int32_t fallback) {
    const float v = Instrument_ControlValue(value, static_cast<float>(lo), static_cast<float>(hi),
                                            static_cast<float>(fallback));
    return std::clamp(static_cast<int32_t>(std::floor(v + 0.5f)), lo, hi);
}

double Instrument_PitchRatio(double semitones) {
    // 2^x = 2^k * e^(f ln 2) with k whole and f in [0, 1); the series of e^y for y < 0.7
    // has converged to double precision after 20 terms.
    const double x = std::clamp(semitones, -48.0, 48.0) / 12.0;
    int32_t k = static_cast<int32_t>(x);
    if (static_cast<double>(k) > x) --k;
    const double y = (x - k) * 0.69314718055994530942;
    double term = 1.0, sum = 1.0;
    for (int32_t n = 1; n <= 20; ++n) {
        term = term * y / n;
        sum = sum + term;
    }
    for (; k > 0; --k)
        sum = sum * 2.0;
    for (; k < 0; ++k)
        sum = sum / 2.0;
    return sum;
}

Instrument::Instrument() {
    NoiseDesign start;
    if (NoiseDesign_Allocate(&start, kNoiseEditorUnitCount, kNoiseEditorPointCount)) {
        NoiseDesign_SetDefaults(&start);
        Publish(start);
        TakePublished();
    }
}

Instrument::~Instrument() = default;

bool Instrument::SetRate(int32_t rate) {
    const bool ok = rate >= kInstrumentRateMin && rate <= kInstrumentRateMax;
    rate_ = ok ? rate : 0;
    for (Slot& s : voices_)
        s.active = false;
    for (Slot& s : fading_)
        s.active = false;
    return ok;
}

void Instrument::SetBendRange(int32_t semitones) {
    bend_range_ = std::clamp(semitones, 0, kInstrumentBendRangeMax);
}

bool Instrument::Publish(const NoiseDesign& design) {
    Prepared* prepared = new (std::nothrow) Prepared;
    if (prepared == nullptr) return false;
    try {
        prepared->base = design;
        NoiseDesign_Clamp(&prepared->base);
        prepared->variant = prepared->base;
    } catch (const std::bad_alloc&) {
        delete prepared;
        return false;
    }
    designs_.Publish(prepared);
    return true;
}

void Instrument::TakePublished() {
    if (designs_.Take() != nullptr) notes_played_ = 0;
}

void Instrument::SetGainDb(float db) {
    db = Instrument_ControlValue(db, -60.0f, 12.0f, 0.0f);
    gain_ = static_cast<float>(std::pow(10.0, db / 20.0));
}

void Instrument::Reset() {
    for (Slot& s : voices_)
        s.active = false;
    for (Slot& s : fading_)
        s.active = false;
    notes_played_ = 0;
    bend_position_ = bend_now_ = 0.0;
    mod_position_ = mod_now_ = 0.0;
    vibrato_phase_ = 0.0;
    ratio_ = 1.0;
    sustain_ = false;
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
    Prepared* current = designs_.Current();
    if (current == nullptr || rate_ == 0) return;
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
    const NoiseDesign* design = &current->base;
    if (variation_ > 0) {
        CopyValues(current->base, &current->variant);
        DesignRandom random;
        DesignRandom_Seed(&random, (static_cast<uint64_t>(variation_) << 32) +
                                       static_cast<uint64_t>(notes_played_));
        DesignRandom_Mutate(&random, &current->variant);
        design = &current->variant;
    }
    ++notes_played_;
    *slot = Slot();
    if (!NoiseVoice_Start(&slot->voice, *design, rate_, note - root_)) return;
    slot->active = true;
    slot->note = note;
    slot->age = ++age_counter_;
    slot->level = Instrument_VelocityLevel(velocity);
    for (int32_t i = 0; i < slot->voice.unit_count; ++i)
        slot->base_step[i] = slot->voice.units[i].main.step;
    slot->ratio = 1.0; // the bend of the moment applies from the next chunk on
}

void Instrument::NoteOff(int32_t note) {
    if (mode_ != INSTRUMENT_GATE) return; // one-shot: the sound plays to its end
    for (Slot& s : voices_) {
        if (s.active && s.note == note && !s.released) {
            if (sustain_) {
                s.sustained = true;
            } else {
                s.released = true;
                s.release_counter = 0;
            }
        }
    }
}

void Instrument::Controller(int32_t number, int32_t value) {
    if (number == 1) {
        mod_position_ = static_cast<double>(value) / 127.0;
    } else if (number == 64) {
        sustain_ = value >= 64;
        if (sustain_) return;
        for (Slot& s : voices_) {
            if (s.active && s.sustained && !s.released) {
                s.sustained = false;
                s.released = true;
                s.release_counter = 0;
            }
        }
    } else if (number == 123) {
        // All notes off: in gate mode every held note is released, pedal or not.
        const bool pedal = sustain_;
        sustain_ = false;
        for (Slot& s : voices_)
            if (s.active) NoteOff(s.note);
        sustain_ = pedal;
    } else if (number == 120) {
        // All sound off: every voice fades out as a stolen one does.
        for (Slot& s : voices_) {
            if (!s.active) continue;
            s.fade_total = std::max(1, rate_ * kInstrumentStealMs / 1000);
            s.fade_left = s.fade_total;
        }
    }
}

// Moves bend and vibrato depth on by `frames` and sets ratio_ for the chunk that follows.
// A glide ends exactly on its target, so a wheel back at rest gives a ratio of exactly 1 and
// voices play exactly as rendered again.
void Instrument::UpdatePitch(uint32_t frames) {
    const double step = std::min(1.0, static_cast<double>(frames) * 1000.0 /
                                          (kInstrumentGlideMs * static_cast<double>(rate_)));
    const double bend_target = bend_position_ * bend_range_;
    bend_now_ += (bend_target - bend_now_) * step;
    if (std::fabs(bend_target - bend_now_) < 1e-4) bend_now_ = bend_target;
    mod_now_ += (mod_position_ - mod_now_) * step;
    if (std::fabs(mod_position_ - mod_now_) < 1e-4) mod_now_ = mod_position_;
    double semitones = bend_now_;
    if (mod_now_ > 0.0) {
        vibrato_phase_ += static_cast<double>(frames) * kInstrumentVibratoHz / rate_;
        vibrato_phase_ -= static_cast<double>(static_cast<int32_t>(vibrato_phase_));
        // A triangle from 0 up to 1, down to -1 and back to 0 over a cycle.
        const double p = vibrato_phase_;
        const double triangle = p < 0.25 ? 4.0 * p : (p < 0.75 ? 2.0 - 4.0 * p : 4.0 * p - 4.0);
        semitones += triangle * mod_now_ * kInstrumentVibratoSemitones;
    } else {
        vibrato_phase_ = 0.0;
    }
    ratio_ = semitones == 0.0 ? 1.0 : Instrument_PitchRatio(semitones);
}

// Re-tunes a sounding voice's main oscillators to ratio_: their steps (the phase stays, so the
// wave goes on without a jump) and the frequency modulation's steps made from them.
void Instrument::ApplyPitch(Slot* slot) const {
    if (slot->ratio == ratio_) return;
    const double scale = ratio_ / slot->ratio;
    for (int32_t i = 0; i < slot->voice.unit_count; ++i) {
        NoiseUnitState& u = slot->voice.units[i];
        u.main.step = slot->base_step[i] * ratio_;
        if ((!u.freq.random && !u.freq.silent) || u.freq.slow_random) {
            for (double& amount : u.amount_by_position)
                amount *= scale;
        }
    }
    slot->ratio = ratio_;
}

void Instrument::RenderSlot(Slot* slot, float* left, float* right, uint32_t frames) {
    float l[kMixFrames], r[kMixFrames];
    const int32_t release_frames = rate_ * kInstrumentReleaseMs / 1000;
    const int32_t release_fade = std::max(1, rate_ / 100);
    uint32_t done = 0;
    while (done < frames && slot->active) {
        const int32_t want = static_cast<int32_t>(std::min<uint32_t>(kMixFrames, frames - done));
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
                factor *=
                    static_cast<float>(slot->fade_left) / static_cast<float>(slot->fade_total);
                --slot->fade_left;
            }
            left[done + f] += l[f] * level * factor;
            right[done + f] += r[f] * level * factor;
            if ((slot->released && slot->release_counter >= release_frames) ||
                (slot->fade_total > 0 && slot->fade_left <= 0)) {
                slot->active = false;
                break;
            }
        }
        if (got < want) slot->active = false; // the design has ended
        done += static_cast<uint32_t>(want);
    }
}

void Instrument::Mix(float* left, float* right, uint32_t frames) {
    if (rate_ == 0) return; // no rate: nothing sounds
    for (uint32_t done = 0; done < frames;) {
        const uint32_t chunk = std::min(kMixFrames, frames - done);
        UpdatePitch(chunk);
        for (Slot* group : {voices_, fading_}) {
            for (int32_t v = 0; v < kInstrumentVoices; ++v) {
                Slot& s = group[v];
                if (!s.active) continue;
                ApplyPitch(&s);
                RenderSlot(&s, left + done, right + done, chunk);
            }
        }
        done += chunk;
    }
}

void Instrument::Run(float* left, float* right, uint32_t frames, const InstrumentEvent* events,
                     uint32_t count) {
    TakePublished();
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    uint32_t at = 0;
    for (uint32_t i = 0; i <= count; ++i) {
        const uint32_t until = i < count ? std::min(events[i].frame, frames) : frames;
        if (until > at) {
            Mix(left + at, right + at, until - at);
            at = until;
        }
        if (i == count) break;
        const uint8_t status = events[i].data[0] & 0xF0;
        const int32_t data1 = events[i].data[1] & 0x7F;
        const int32_t data2 = events[i].data[2] & 0x7F;
        if (status == 0x90 && data2 > 0) {
            NoteOn(data1, data2);
        } else if (status == 0x80 || status == 0x90) {
            NoteOff(data1);
        } else if (status == 0xB0) {
            Controller(data1, data2);
        } else if (status == 0xE0) {
            // 14 bits, 8192 at rest; both ends reach the whole range.
            const int32_t value = (data2 << 7 | data1) - 8192;
            bend_position_ = value >= 0 ? value / 8191.0 : value / 8192.0;
        }
    }
}
