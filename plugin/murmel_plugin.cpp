// The DSP side of the instrument plug-in (LV2, CLAP, VST3 and JACK from one source through DPF):
// parameters, the design state and the audio callback over plugin/engine/instrument.h.
//
// Threads: run() is the audio thread. setState() and getState() come from the host's other
// threads (the LV2 worker, the main thread when a project loads or saves), even at the same
// time. setState reads and parses files outside any lock, then, under state_mutex_ (which the
// audio thread never takes), keeps the design's bytes in the plug-in's own storage, hands the
// design to the audio thread through Instrument::Publish and the window's values to the LV2
// shell's outbox.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "DistrhoPlugin.hpp"
#include "plugin/engine/design_source.h"
#include "plugin/engine/instrument.h"
#include "plugin/engine/instrument_presets.h"
#include "plugin/lv2_shell.h"

namespace {
thread_local Lv2ShellPlugin* g_created = nullptr;
}

Lv2ShellPlugin* Lv2Shell_TakeCreated() {
    Lv2ShellPlugin* created = g_created;
    g_created = nullptr;
    return created;
}

START_NAMESPACE_DISTRHO

namespace {
constexpr uint32_t kMaxEvents = 512; // MIDI events taken per block; more are dropped
}

class MurmelPlugin : public Plugin, public Lv2ShellPlugin {
  public:
    MurmelPlugin()
        : Plugin(kParamCount, DISTRHO_PLUGIN_WANT_PROGRAMS ? InstrumentPreset_Count() : 0,
                 kStateCount) {
        SetRate(getSampleRate());
        instrument_.SetBendRange(bend_range_);
    }

    std::string SavedState(const char* key) override {
        const String value = getState(key);
        return std::string(value.buffer(), value.length());
    }
    void RestoreState(const char* key, const char* value) override { setState(key, value); }
    void UseOutbox() override { use_outbox_ = true; }
    StateOutbox* Outbox() override { return &outbox_; }

  protected:
    const char* getLabel() const override { return "murmelnoise"; }
    const char* getDescription() const override {
        return "Plays a murmel Noise design (.qvnoise or JSON) on MIDI notes, synthesised live "
               "at every note's pitch.";
    }
    const char* getMaker() const override { return "murmel Noise"; }
    const char* getLicense() const override { return "ISC"; }
    uint32_t getVersion() const override { return d_version(0, 7, 1); }
    int64_t getUniqueId() const override { return d_cconst('m', 'm', 'N', 'z'); }

    void initAudioPort(bool input, uint32_t index, AudioPort& port) override {
        port.groupId = kPortGroupStereo;
        Plugin::initAudioPort(input, index, port);
    }

    void initParameter(uint32_t index, Parameter& p) override {
        p.hints = kParameterIsAutomatable;
        switch (index) {
        case kParamRoot:
            p.hints |= kParameterIsInteger;
            p.name = "Root note";
            p.symbol = "root";
            p.description = "The MIDI note at which the design plays exactly as built";
            p.ranges = ParameterRanges(69, 0, 127);
            break;
        case kParamMode: {
            p.hints |= kParameterIsInteger;
            p.name = "Mode";
            p.symbol = "mode";
            p.description = "One-shot plays every note to its end; gate releases it over 100 ms";
            p.ranges = ParameterRanges(0, 0, 1);
            p.enumValues.count = 2;
            p.enumValues.restrictedMode = true;
            ParameterEnumerationValue* values = new ParameterEnumerationValue[2];
            values[0].label = "one-shot";
            values[0].value = 0;
            values[1].label = "gate";
            values[1].value = 1;
            p.enumValues.values = values;
            break;
        }
        case kParamGain:
            p.name = "Gain";
            p.symbol = "gain";
            p.unit = "dB";
            p.ranges = ParameterRanges(0.0f, -60.0f, 12.0f);
            break;
        case kParamVariation:
            p.hints |= kParameterIsInteger;
            p.name = "Variation";
            p.symbol = "variation";
            p.description = "0: off; N: every note plays a variation of the design seeded by N "
                            "and the note's count";
            p.ranges = ParameterRanges(0, 0, 1000000);
            break;
        case kParamLoadError:
            p.hints = kParameterIsOutput | kParameterIsBoolean | kParameterIsInteger;
            p.name = "Design file error";
            p.symbol = "load_error";
            p.ranges = ParameterRanges(0, 0, 1);
            break;
        case kParamBendRange:
            p.hints |= kParameterIsInteger;
            p.name = "Bend range";
            p.symbol = "bend_range";
            p.unit = "semitones";
            p.description = "How far the pitch bend wheel moves sounding notes, either way";
            p.ranges = ParameterRanges(kInstrumentBendRangeDefault, 0, kInstrumentBendRangeMax);
            break;
        }
    }

    // Both states are only for the DSP as far as DPF's LV2 wrapper is concerned: the LV2 shell
    // sends the window their values itself (in pieces of any size), so DPF never reads its
    // state map on the audio thread. CLAP and VST3 ignore the hint.
    void initState(uint32_t index, State& state) override {
        if (index == kStateDesign) {
            state.hints = kStateIsFilenamePath | kStateIsOnlyForDSP;
            state.key = "design";
            state.label = "Design";
            state.description = "A murmel Noise design file (.qvnoise or .json)";
        } else if (index == kStateDesignData) {
            state.hints = kStateIsOnlyForDSP;
            state.key = "design_data";
            state.label = "Design data";
        }
        state.defaultValue = "";
    }

    float getParameterValue(uint32_t index) const override {
        switch (index) {
        case kParamRoot:
            return static_cast<float>(root_);
        case kParamMode:
            return static_cast<float>(mode_);
        case kParamGain:
            return gain_db_;
        case kParamVariation:
            return static_cast<float>(variation_);
        case kParamLoadError:
            return load_error_out_;
        case kParamBendRange:
            return static_cast<float>(bend_range_);
        }
        return 0.0f;
    }

    // Every value is limited to its range (NaN gives the default) before it becomes an integer.
    void setParameterValue(uint32_t index, float value) override {
        switch (index) {
        case kParamRoot:
            root_ = Instrument_ControlInt(value, 0, 127, 69);
            instrument_.SetRoot(root_);
            break;
        case kParamMode:
            mode_ = Instrument_ControlInt(value, 0, 1, 0);
            instrument_.SetMode(mode_);
            break;
        case kParamGain:
            gain_db_ = Instrument_ControlValue(value, -60.0f, 12.0f, 0.0f);
            instrument_.SetGainDb(gain_db_);
            break;
        case kParamVariation:
            variation_ = Instrument_ControlInt(value, 0, 1000000, 0);
            instrument_.SetVariation(variation_);
            break;
        case kParamBendRange:
            bend_range_ = Instrument_ControlInt(value, 0, kInstrumentBendRangeMax,
                                                kInstrumentBendRangeDefault);
            instrument_.SetBendRange(bend_range_);
            break;
        }
    }

#if DISTRHO_PLUGIN_WANT_PROGRAMS
    void initProgramName(uint32_t index, String& name) override {
        name = InstrumentPreset_Name(static_cast<int32_t>(index));
    }

    // A factory preset: its design plays from the bytes built in, and the project keeps them
    // as it keeps a moved file's (the design file is cleared). Host threads, as setState.
    void loadProgram(uint32_t index) override {
        const int32_t preset = static_cast<int32_t>(index);
        const std::string bytes = InstrumentPreset_Bytes(preset);
        FileError error;
        NoiseDesign design;
        const bool parsed = DesignSource_Parse(bytes, &design, &error);
        std::lock_guard<std::mutex> lock(state_mutex_);
        if (!parsed) {
            Report(std::string("preset ") + InstrumentPreset_Name(preset) + ": " +
                   FileError_Text(error));
            return;
        }
        if (!instrument_.Publish(design)) {
            Report(std::string("preset ") + InstrumentPreset_Name(preset) + ": out of memory");
            return;
        }
        path_.clear();
        bytes_ = bytes;
        loaded_path_ = InstrumentPreset_FileName(preset);
        loaded_from_file_ = false;
        load_ok_ = true;
        error_ = false;
        PublishToWindow();
    }
#endif

    String getState(const char* key) const override {
        std::lock_guard<std::mutex> lock(state_mutex_);
        if (std::strcmp(key, "design") == 0) return String(path_.c_str());
        if (std::strcmp(key, "design_data") == 0) {
            if (bytes_.empty()) return String();
            return String((loaded_path_ + "\n" + Base64_Encode(bytes_)).c_str());
        }
        return String();
    }

    // Host threads (LV2 worker, main thread); never the audio thread. Files are read and
    // parsed before the lock is taken.
    void setState(const char* key, const char* value) override {
        const std::string text = value != nullptr ? value : "";
        if (std::strcmp(key, "design") == 0) {
            std::string bytes, error;
            NoiseDesign design;
            const bool read = !text.empty() && DesignSource_ReadFile(text, &bytes, &design, &error);
            std::lock_guard<std::mutex> lock(state_mutex_);
            path_ = text;
            if (text.empty()) return;
            if (read) {
                Take(design, bytes, text);
            } else {
                Report(error);
            }
            PublishToWindow();
        } else if (std::strcmp(key, "design_data") == 0) {
            // "PATH\nBASE64": the design as it was when the project was saved. The file wins
            // when it was read from that path; otherwise (moved, deleted, unreadable) this copy
            // plays.
            const size_t newline = text.rfind('\n');
            if (newline == std::string::npos) return;
            const std::string from = text.substr(0, newline);
            std::string bytes;
            FileError error;
            NoiseDesign design;
            const bool decoded = Base64_Decode(text.substr(newline + 1), &bytes);
            const bool parsed = decoded && DesignSource_Parse(bytes, &design, &error);
            std::lock_guard<std::mutex> lock(state_mutex_);
            if (load_ok_ && from == loaded_path_ && loaded_from_file_) return;
            if (!parsed) {
                Report("design kept in the project: " +
                       (decoded ? FileError_Text(error) : std::string("not base64")));
                return;
            }
            const bool file_failed = !load_ok_;
            if (!instrument_.Publish(design)) {
                Report("design kept in the project: out of memory");
                return;
            }
            bytes_ = std::move(bytes);
            loaded_path_ = from;
            loaded_from_file_ = false;
            if (!file_failed) error_ = false;
            PublishToWindow();
        }
    }

    void activate() override {
        instrument_.Reset();
    }

    void sampleRateChanged(double rate) override {
        SetRate(rate);
    }

    void run(const float**, float** outputs, uint32_t frames, const MidiEvent* midi,
             uint32_t count) override {
        InstrumentEvent events[kMaxEvents];
        uint32_t n = 0;
        for (uint32_t i = 0; i < count && n < kMaxEvents; ++i) {
            if (midi[i].size > 3 || midi[i].size == 0) continue;
            events[n].frame = midi[i].frame;
            events[n].data[0] = midi[i].data[0];
            events[n].data[1] = midi[i].size > 1 ? midi[i].data[1] : 0;
            events[n].data[2] = midi[i].size > 2 ? midi[i].data[2] : 0;
            ++n;
        }
        instrument_.Run(outputs[0], outputs[1], frames, events, n);
        load_error_out_ = error_.load(std::memory_order_relaxed) ? 1.0f : 0.0f;
    }

  private:
    // A rate outside what the instrument plays leaves it silent, and the host's log says so.
    void SetRate(double rate) {
        const double limited = rate > 0 && rate < 1e9 ? rate : 0;
        if (!instrument_.SetRate(static_cast<int32_t>(limited + 0.5))) {
            std::fprintf(stderr,
                         "murmel Noise: the host's rate of %.0f Hz is outside %d..%d Hz; the "
                         "instrument stays silent\n",
                         rate, kInstrumentRateMin, kInstrumentRateMax);
            std::fflush(stderr);
        }
    }

    // The window's values: the design file as set, and the bytes that play. Under state_mutex_.
    void PublishToWindow() {
        if (!use_outbox_) return;
        const std::string data =
            bytes_.empty() ? std::string() : loaded_path_ + "\n" + Base64_Encode(bytes_);
        outbox_.Publish({{"design", path_}, {"design_data", data}});
    }

    void Take(const NoiseDesign& design, const std::string& bytes, const std::string& path) {
        if (!instrument_.Publish(design)) {
            Report(path + ": out of memory");
            return;
        }
        bytes_ = bytes;
        loaded_path_ = path;
        loaded_from_file_ = true;
        load_ok_ = true;
        error_ = false;
    }

    // The design that played before stays; the host's log gets the reason.
    void Report(const std::string& error) {
        load_ok_ = false;
        error_ = true;
        std::fprintf(stderr, "murmel Noise: %s (the last good design keeps playing)\n",
                     error.c_str());
        std::fflush(stderr);
    }

    Instrument instrument_;
    int32_t root_ = 69;
    int32_t mode_ = 0;
    float gain_db_ = 0.0f;
    int32_t variation_ = 0;
    int32_t bend_range_ = kInstrumentBendRangeDefault;
    float load_error_out_ = 0.0f;
    std::atomic<bool> error_{false};

    mutable std::mutex state_mutex_;
    std::string path_;        // the design file as the host last set it
    std::string bytes_;       // the bytes of the design that plays
    std::string loaded_path_; // where those bytes came from
    bool loaded_from_file_ = false;
    bool load_ok_ = false; // the last file asked for was read
    std::atomic<bool> use_outbox_{false};
    StateOutbox outbox_;

    DISTRHO_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MurmelPlugin)
};

Plugin* createPlugin() {
    MurmelPlugin* plugin = new MurmelPlugin();
    g_created = plugin;
    return plugin;
}

END_NAMESPACE_DISTRHO
