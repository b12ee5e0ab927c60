// The plug-in's window (DPF with its Cairo back-end): the design's file name and state, its
// waveform at the root note, a button that asks for a design file (the host's file browser
// where the format has one, DPF's own dialog otherwise), and the four parameters as sliders.
//
// The window reads the design file itself, the same way the DSP side does, so it shows the
// same waveform and the same error when the file cannot be read. UI thread only.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DistrhoUI.hpp"
#include "engine/design/noise_builder.h"
#include "plugin/engine/design_source.h"
#include "plugin/engine/instrument_presets.h"

START_NAMESPACE_DISTRHO

namespace {

// A rectangle in the window's unscaled layout units. Contains is half-open: the left and top edges
// count as inside and the right and bottom edges do not, so two slider rows that touch never both
// claim a point.
struct Box {
    double x, y, w, h;
    bool Contains(double px, double py) const {
        return px >= x && px < x + w && py >= y && py < y + h;
    }
};

// The whole layout is drawn in units of the default width. onCairoDisplay and the mouse handlers
// divide by getWidth() / kWidth, so the layout scales with the window. The load button ends 8
// units from the right edge: kWidth - 128 + 120 = kWidth - 8.
constexpr double kWidth = DISTRHO_UI_DEFAULT_WIDTH;
const Box kLoadButton{kWidth - 128, 8, 120, 26};
const Box kWave{8, 62, kWidth - 16, 132};
// Slider row i starts at kSliderTop + i * kSliderRow; the last row, i = 3, starts at 204 + 72 =
// 276.
constexpr double kSliderTop = 204;
constexpr double kSliderRow = 24;
constexpr double kSliderLeft = 110;
constexpr double kSliderWidth = 300;

// A slider's label and the range its bar spans.
struct ParamView {
    const char* label;
    float min, max;
};
// The entries are indexed by the same numbers as values_ and the parameter indices kParamRoot,
// kParamMode, kParamGain and kParamVariation, so their order must match. Variation's bar spans
// only 0..64; a larger value fills the whole bar, but its text still shows the real number.
const ParamView kParams[4] = {
    {"Root note", 0, 127}, {"Mode", 0, 1}, {"Gain", -60, 12}, {"Variation", 0, 64}};

// Indexed by a MIDI note modulo 12, with C at 0.
const char* const kNoteNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                    "F#", "G",  "G#", "A",  "A#", "B"};

} // namespace

class MurmelUI : public UI {
  public:
    // values_ start at the DSP side's defaults. The built-in starting design is drawn until a
    // state arrives. If allocation fails, peaks_ stays empty and units_ and seconds_ stay 0, but
    // name_ is still set.
    MurmelUI() : UI(DISTRHO_UI_DEFAULT_WIDTH, DISTRHO_UI_DEFAULT_HEIGHT) {
        values_[kParamRoot] = 69;
        values_[kParamMode] = 0;
        values_[kParamGain] = 0;
        values_[kParamVariation] = 0;
        NoiseDesign start;
        if (NoiseDesign_Allocate(&start, kNoiseEditorUnitCount, kNoiseEditorPointCount)) {
            NoiseDesign_SetDefaults(&start);
            Show(start);
        }
        name_ = "(starting design: 440 Hz sine, 1 s)";
    }

  protected:
    // Indices 0..3 are the four sliders. The design-file error is a boolean output that arrives as
    // a float, so 0.5 splits it.
    void parameterChanged(uint32_t index, float value) override {
        if (index < 4) {
            values_[index] = value;
            repaint();
        } else if (index == kParamLoadError) {
            dsp_error_ = value >= 0.5f;
            repaint();
        }
    }

#if DISTRHO_PLUGIN_WANT_PROGRAMS
    // A factory preset: the window shows its built-in design.
    void programLoaded(uint32_t index) override {
        // If the preset's bytes do not parse, the window keeps what it shows. Otherwise from_file_
        // is cleared, so a later design_data copy is not turned away as if a file had been read.
        const int32_t preset = static_cast<int32_t>(index);
        NoiseDesign design;
        if (!DesignSource_Parse(InstrumentPreset_Bytes(preset), &design, nullptr)) return;
        path_.clear();
        error_.clear();
        from_file_ = false;
        name_ = InstrumentPreset_FileName(preset);
        Show(design);
        repaint();
    }
#endif

    // A long value may come in pieces (the LV2 shell sends "KEY_part" pieces, then the last
    // under KEY); they are put together here.
    void stateChanged(const char* key, const char* value) override {
        // For "design", the window reads the file itself. On failure, DesignSource_ReadFile fills
        // error_, the name still changes to the new file's, and the old waveform stays. from_file_
        // is then false, so the design_data copy that follows is drawn instead.
        std::string text = value != nullptr ? value : "";
        if (std::strcmp(key, "design_data_part") == 0) {
            data_parts_ += text;
            return;
        }
        if (std::strcmp(key, "design") == 0) {
            if (text.empty()) return;
            path_ = text;
            name_ = DesignSource_FileName(text);
            std::string bytes;
            NoiseDesign design;
            if (DesignSource_ReadFile(text, &bytes, &design, &error_)) {
                error_.clear();
                from_file_ = true;
                Show(design);
            } else {
                from_file_ = false;
            }
        } else if (std::strcmp(key, "design_data") == 0) {
            // The collected pieces go in front of this last piece, and they are cleared even on
            // the early returns below, so the next value starts empty. rfind takes the last
            // newline: base64 holds none, so the path before it may. When the file was already
            // read, that file wins over the copy, as on the DSP side.
            text = data_parts_ + text;
            data_parts_.clear();
            const size_t newline = text.rfind('\n');
            if (newline == std::string::npos || from_file_) return;
            std::string bytes;
            NoiseDesign design;
            if (Base64_Decode(text.substr(newline + 1), &bytes) &&
                DesignSource_Parse(bytes, &design, nullptr)) {
                // A name already shown (from the design key, a preset or the constructor) is kept;
                // the copy's path names the design only when nothing else did.
                if (name_.empty()) name_ = DesignSource_FileName(text.substr(0, newline));
                Show(design);
            }
        }
        repaint();
    }

    // scale maps layout units to pixels; a window 1.5 times the default width gives scale 1.5. The
    // background is h / scale tall, so it covers the full height after scaling.
    void onCairoDisplay(const CairoGraphicsContext& context) override {
        cairo_t* cr = context.handle;
        const double w = getWidth(), h = getHeight();
        const double scale = w / kWidth;
        cairo_save(cr);
        cairo_scale(cr, scale, scale);
        cairo_set_source_rgb(cr, 0.13, 0.14, 0.16);
        cairo_rectangle(cr, 0, 0, kWidth, h / scale);
        cairo_fill(cr);
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);

        // File name and the load button.
        cairo_set_font_size(cr, 15);
        cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
        cairo_move_to(cr, 10, 27);
        cairo_show_text(cr, name_.c_str());
        // The button is drawn lighter while it is held.
        cairo_set_source_rgb(cr, pressed_ == kPressLoad ? 0.35 : 0.26,
                             pressed_ == kPressLoad ? 0.45 : 0.36, 0.55);
        cairo_rectangle(cr, kLoadButton.x, kLoadButton.y, kLoadButton.w, kLoadButton.h);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_set_font_size(cr, 13);
        cairo_move_to(cr, kLoadButton.x + 12, kLoadButton.y + 18);
        cairo_show_text(cr, "Load design...");

        // State line: the error, or the design's length.
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 12);
        std::string line;
        // The window's own read error comes first, then the DSP's load_error output, and only then
        // the design's length and its count of enabled units.
        if (!error_.empty()) {
            cairo_set_source_rgb(cr, 1.0, 0.45, 0.4);
            line = error_ + " - the last good design plays";
        } else if (dsp_error_) {
            cairo_set_source_rgb(cr, 1.0, 0.45, 0.4);
            line = "the design file could not be read - the last good design plays";
        } else {
            cairo_set_source_rgb(cr, 0.7, 0.75, 0.8);
            char text[96];
            std::snprintf(text, sizeof text, "%.3f s at the root note, %d unit%s", seconds_, units_,
                          units_ == 1 ? "" : "s");
            line = text;
        }
        cairo_move_to(cr, 10, 52);
        cairo_show_text(cr, line.c_str());

        // Waveform: the lowest and highest sample of each column, both channels.
        cairo_set_source_rgb(cr, 0.07, 0.08, 0.09);
        cairo_rectangle(cr, kWave.x, kWave.y, kWave.w, kWave.h);
        cairo_fill(cr);
        // The +0.5 puts the one-pixel middle line on a pixel centre. Each column c draws a
        // vertical line from its highest sample down to its lowest, with ±1 mapped to ±(h / 2 -
        // 2). The +1 keeps a silent column visible as a one-pixel dot. Every column goes into one
        // path that is stroked once.
        const double mid = kWave.y + kWave.h / 2;
        cairo_set_source_rgb(cr, 0.3, 0.32, 0.35);
        cairo_move_to(cr, kWave.x, mid + 0.5);
        cairo_line_to(cr, kWave.x + kWave.w, mid + 0.5);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.45, 0.85, 0.55);
        for (size_t c = 0; c < peaks_.size(); ++c) {
            const double x = kWave.x + c + 0.5;
            cairo_move_to(cr, x, mid - peaks_[c].second * (kWave.h / 2 - 2));
            cairo_line_to(cr, x, mid - peaks_[c].first * (kWave.h / 2 - 2) + 1);
        }
        cairo_stroke(cr);

        // Parameters.
        for (int i = 0; i < 4; ++i) {
            const double y = kSliderTop + i * kSliderRow;
            cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
            cairo_move_to(cr, 10, y + 14);
            cairo_show_text(cr, kParams[i].label);
            cairo_set_source_rgb(cr, 0.25, 0.27, 0.3);
            cairo_rectangle(cr, kSliderLeft, y + 4, kSliderWidth, 12);
            cairo_fill(cr);
            // t is the value's share of its range; for example, root 69 gives 69 / 127 ≈ 0.54,
            // about 163 of 300 units. The clamp keeps values outside the range inside the bar.
            const double t = (values_[i] - kParams[i].min) / (kParams[i].max - kParams[i].min);
            cairo_set_source_rgb(cr, 0.35, 0.6, 0.85);
            cairo_rectangle(cr, kSliderLeft, y + 4, kSliderWidth * std::clamp(t, 0.0, 1.0), 12);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
            cairo_move_to(cr, kSliderLeft + kSliderWidth + 10, y + 14);
            cairo_show_text(cr, ValueText(i).c_str());
        }
        cairo_restore(cr);
    }

    bool onMouse(const MouseEvent& ev) override {
        // Only button 1 is handled. Positions are turned into layout units before any hit test.
        if (ev.button != 1) return false;
        const double scale = getWidth() / kWidth;
        const double x = ev.pos.getX() / scale, y = ev.pos.getY() / scale;
        if (ev.press) {
            // A press only marks the button. The file request waits for a release that is still
            // inside it, so dragging off the button cancels the request.
            if (kLoadButton.Contains(x, y)) {
                pressed_ = kPressLoad;
                repaint();
                return true;
            }
            for (int i = 0; i < 4; ++i) {
                // The hit area is the whole row, kSliderRow tall, not just the 12-unit bar. Mode
                // toggles at once as a single edit. The other sliders open a gesture that stays
                // open until release, with pressed_ naming the slider for onMotion.
                const Box row{kSliderLeft, kSliderTop + i * kSliderRow, kSliderWidth, kSliderRow};
                if (!row.Contains(x, y)) continue;
                if (i == kParamMode) {
                    Change(i, values_[i] >= 0.5f ? 0.0f : 1.0f, true);
                    return true;
                }
                pressed_ = i;
                editParameter(i, true);
                Change(i, ValueAt(i, x), false);
                return true;
            }
            return false;
        }
        if (pressed_ == kPressLoad) {
            pressed_ = kPressNone;
            repaint();
            // Asks the host or DPF for a file for the "design" state key.
            if (kLoadButton.Contains(x, y)) requestStateFile("design");
            return true;
        }
        if (pressed_ >= 0) {
            editParameter(pressed_, false);
            pressed_ = kPressNone;
            return true;
        }
        return false;
    }

    bool onMotion(const MotionEvent& ev) override {
        // Only a held slider moves; kPressNone and kPressLoad are both negative. Only x counts, so
        // the drag keeps working above or below the row.
        if (pressed_ < 0) return false;
        const double scale = getWidth() / kWidth;
        Change(pressed_, ValueAt(pressed_, ev.pos.getX() / scale), false);
        return true;
    }

  private:
    // Both are negative, so neither can equal a slider index 0..3.
    enum { kPressNone = -1, kPressLoad = -2 };

    // Turns an x position into a value. Integer parameters round to whole numbers and gain to 0.1
    // dB. For example, x = 260 gives t = 0.5, so root is 63.5, rounded to 64, and gain is -60 + 36
    // = -24.0.
    float ValueAt(int i, double x) const {
        const double t = std::clamp((x - kSliderLeft) / kSliderWidth, 0.0, 1.0);
        double v = kParams[i].min + t * (kParams[i].max - kParams[i].min);
        if (i != kParamGain)
            v = std::round(v);
        else
            v = std::round(v * 10.0) / 10.0;
        return static_cast<float>(v);
    }

    // single wraps one change in its own begin and end edit, as the mode toggle needs; a drag
    // already sits inside the gesture opened on press. values_ changes here, so the bar redraws
    // without waiting for parameterChanged.
    void Change(int i, float value, bool single) {
        if (single) editParameter(i, true);
        values_[i] = value;
        setParameterValue(i, value);
        if (single) editParameter(i, false);
        repaint();
    }

    std::string ValueText(int i) const {
        char text[48];
        // Root shows a note name and octave, with 60 as C4: 60 % 12 = 0 gives C, and 60 / 12 - 1 =
        // 4. The double modulo keeps the index 0..11 even for negative values. Gain prints the
        // unrounded float; the default case is variation.
        const int v = static_cast<int>(std::lround(values_[i]));
        switch (i) {
        case kParamRoot:
            std::snprintf(text, sizeof text, "%d (%s%d)", v, kNoteNames[((v % 12) + 12) % 12],
                          v / 12 - 1);
            break;
        case kParamMode:
            std::snprintf(text, sizeof text, "%s", v ? "gate" : "one-shot");
            break;
        case kParamGain:
            std::snprintf(text, sizeof text, "%.1f dB", values_[i]);
            break;
        default:
            if (v == 0)
                std::snprintf(text, sizeof text, "off");
            else
                std::snprintf(text, sizeof text, "seed %d", v);
        }
        return text;
    }

    // Renders the design at the root note (as built) and keeps the peaks of each column.
    void Show(NoiseDesign& design) {
        // The caller's design is clamped in place. It is rendered at a fixed 44100 Hz, whatever
        // the host's rate. peaks_ is reset to zeros before rendering, so a failed allocation or
        // render leaves a flat line, not the previous waveform.
        NoiseDesign_Clamp(&design);
        units_ = 0;
        for (const NoiseUnit& u : design.units)
            units_ += u.enabled ? 1 : 0;
        const int32_t rate = 44100;
        const int64_t frames = NoiseBuilder_RenderFrames(design.sample_count, rate);
        seconds_ = static_cast<double>(frames) / rate;
        const size_t columns = static_cast<size_t>(kWave.w);
        peaks_.assign(columns, {0.0f, 0.0f});
        if (frames <= 0) return;
        std::vector<float> pcm;
        try {
            pcm.resize(static_cast<size_t>(frames) * 2);
        } catch (const std::bad_alloc&) {
            return;
        }
        if (!NoiseBuilder_Render(design, 2, rate, 32, pcm.data())) return;
        for (size_t c = 0; c < columns; ++c) {
            // Column c covers frames c * frames / columns up to (c + 1) * frames / columns. With
            // 44100 frames over 500 columns, column 0 covers frames 0..87. When there are fewer
            // frames than columns, each column takes at least one frame. lo and hi start at 0, so
            // every column's line reaches the middle.
            const int64_t from = static_cast<int64_t>(c) * frames / static_cast<int64_t>(columns);
            int64_t to = static_cast<int64_t>(c + 1) * frames / static_cast<int64_t>(columns);
            to = std::max(to, from + 1);
            float lo = 0.0f, hi = 0.0f;
            for (int64_t f = from; f < to && f < frames; ++f) {
                for (int k = 0; k < 2; ++k) {
                    lo = std::min(lo, pcm[2 * f + k]);
                    hi = std::max(hi, pcm[2 * f + k]);
                }
            }
            peaks_[c] = {lo, hi};
        }
    }

    // values_ uses the slider and parameter indices. error_ is the window's own read error text.
    // from_file_ is true while the file named by "design" was read, which turns away design_data.
    // pressed_ is a slider index, kPressLoad or kPressNone.
    float values_[4] = {};
    bool dsp_error_ = false;
    std::string path_, name_, error_;
    bool from_file_ = false;
    std::string data_parts_; // pieces of design_data still coming
    double seconds_ = 0.0;
    int units_ = 0;
    std::vector<std::pair<float, float>> peaks_;
    int pressed_ = kPressNone;

    DISTRHO_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MurmelUI)
};

UI* createUI() {
    return new MurmelUI();
}

END_NAMESPACE_DISTRHO
