// JSON form of a noise design (see design_json.h). Parsing is nlohmann::json's; the reader
// follows it with a check of every field that names the line the field stands on. The lines
// come from the characters the parser has consumed when each value ends, counted by the
// input iterator.
#include "engine/design/design_json.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/design/noise_file.h"
#include "engine/sources/data_descriptor.h"

namespace {

// Fields keep the order they are written in. Numbers with a fractional part are
// single-precision floats, like the design's: they are read with strtof and written with the
// fewest digits that give the same float back.
using Json = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool,
                                  std::int64_t, std::uint64_t, float>;

// The exact string the "format" field must hold; the reader refuses any other value.
constexpr const char* kFormatName = "murmelnoise-design";
// Checked against the file size before reading, and again against the number of bytes actually
// read.
constexpr size_t kMaxJsonBytes = 1 << 20; // far above any design's text

// ---------------------------------------------------------------------------------------------
// Writing

Json OscillatorJson(const NoiseOscillator& osc) {
    Json j = Json::object();
    // A type inside the table is written as its name. Any other number is written as a whole
    // number, which the reader takes back through Int, so the value survives a round trip.
    // Example: type 9 is written as "type": 9.
    if (osc.type >= 0 && osc.type < kNoiseWaveTypeCount)
        j["type"] = kNoiseWaveTypeNames[osc.type];
    else
        j["type"] = osc.type;
    j["frequency_hz"] = osc.frequency_hz;
    j["volume_pct"] = osc.volume_pct;
    j["offset_pct"] = osc.offset_pct;
    // reverse is an int; any nonzero value is written as true and read back as 1.
    j["reverse"] = osc.reverse != 0;
    return j;
}

// Called only when the design uses effects. The keys are appended after volume_osc, and the
// ordered map keeps them in that order.
void WriteUnitEffects(const NoiseUnit& unit, Json* j) {
    Json filter = Json::object();
    if (unit.filter.mode >= 0 && unit.filter.mode < kNoiseFilterModeCount)
        filter["mode"] = kNoiseFilterModeNames[unit.filter.mode];
    else
        filter["mode"] = unit.filter.mode;
    filter["cutoff_hz"] = unit.filter.cutoff_hz;
    filter["cutoff_end_hz"] = unit.filter.cutoff_end_hz;
    filter["sweep_ms"] = unit.filter.sweep_ms;
    filter["resonance_pct"] = unit.filter.resonance_pct;
    (*j)["filter"] = std::move(filter);
    (*j)["drive_pct"] = unit.drive_pct;
    (*j)["crush"] = {{"bits", unit.crush.bits}, {"rate_hz", unit.crush.rate_hz}};
}

void WriteDesignEffects(const NoiseDesign& design, Json* root) {
    Json jumps = Json::array();
    // A stray pitch_jump_count is clamped to 0..kNoiseMaxPitchJumps, so the loop never indexes
    // past the array.
    const int32_t count = std::clamp<int32_t>(design.pitch_jump_count, 0, kNoiseMaxPitchJumps);
    for (int32_t i = 0; i < count; ++i) {
        Json jump = Json::object();
        jump["time_ms"] = design.pitch_jumps[i].time_ms;
        // Tenths become semitones: 35 gives 3.5. The division is done in double, then narrowed to
        // the file's float type.
        jump["semitones"] = static_cast<float>(design.pitch_jumps[i].semitones_tenths / 10.0);
        jumps.push_back(std::move(jump));
    }
    (*root)["pitch_jumps"] = std::move(jumps);
    (*root)["repeat_ms"] = design.repeat_ms;
    Json flanger = Json::object();
    flanger["delay_ms"] = design.flanger.delay_ms;
    flanger["delay_end_ms"] = design.flanger.delay_end_ms;
    flanger["feedback_pct"] = design.flanger.feedback_pct;
    flanger["mix_pct"] = design.flanger.mix_pct;
    (*root)["flanger"] = std::move(flanger);
}

// ---------------------------------------------------------------------------------------------
// Reading: line positions

struct LineCounter {
    // Counts every '\n' the parser has consumed, including white space it reads past the end of a
    // value.
    int32_t newlines = 0;
    int32_t token_line = 1; // line of the last character consumed that is not white space
};

// A character iterator that counts the lines of what the parser consumes.
class CountingIterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* p, LineCounter* counter) : p_(p), counter_(counter) {}
    reference operator*() const { return *p_; }
    // Each character is counted as it is stepped over, so when a callback runs, the counter
    // reflects everything consumed so far. Since only visible characters move token_line, a
    // newline read after a number does not move it. Example: in "{\n \"pan\": 5\n}" the '5' sets
    // token_line to 2, and the following '\n' raises newlines to 2 while token_line stays 2.
    CountingIterator& operator++() {
        const char c = *p_;
        if (c == '\n')
            ++counter_->newlines;
        else if (c != ' ' && c != '\t' && c != '\r')
            counter_->token_line = counter_->newlines + 1;
        ++p_;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    // Iterators compare by position only; begin and end share one LineCounter, so every step
    // updates the same counts.
    bool operator==(const CountingIterator& other) const { return p_ == other.p_; }
    bool operator!=(const CountingIterator& other) const { return p_ != other.p_; }

  private:
    const char* p_;
    LineCounter* counter_;
};

// Builds the document as nlohmann's own DOM parser does and records the line of every value
// under its path ("units[0].pan").
class LineRecorder {
  public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    // The DOM parser is built with exceptions off, so syntax errors reach parse_error below
    // instead of being thrown.
    LineRecorder(Json* root, const LineCounter* counter, std::map<std::string, int32_t>* lines)
        : dom_(*root, false), counter_(counter), lines_(lines) {}

    bool null() { return Scalar(dom_.null()); }
    bool boolean(bool value) { return Scalar(dom_.boolean(value)); }
    bool number_integer(number_integer_t value) { return Scalar(dom_.number_integer(value)); }
    bool number_unsigned(number_unsigned_t value) { return Scalar(dom_.number_unsigned(value)); }
    bool number_float(number_float_t value, const string_t& text) {
        return Scalar(dom_.number_float(value, text));
    }
    bool string(string_t& value) { return Scalar(dom_.string(value)); }
    bool binary(binary_t& value) { return Scalar(dom_.binary(value)); }
    // The object's line is recorded under the path of whatever holds it (for example "units[0]"),
    // before its own frame is pushed. The root object is recorded under "".
    bool start_object(std::size_t size) {
        Record();
        frames_.push_back({false, 0, {}});
        return dom_.start_object(size);
    }
    // Sets the key of the innermost object; the value that follows is recorded under it.
    bool key(string_t& name) {
        frames_.back().key = name;
        return dom_.key(name);
    }
    bool end_object() {
        // The frame is popped first, so Next advances the index of the enclosing array, not of the
        // finished object.
        frames_.pop_back();
        Next();
        return dom_.end_object();
    }
    bool start_array(std::size_t size) {
        Record();
        frames_.push_back({true, 0, {}});
        return dom_.start_array(size);
    }
    bool end_array() {
        frames_.pop_back();
        Next();
        return dom_.end_array();
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        // "[json.exception.parse_error.101] parse error at line 2, column 7: ..." without the
        // bracketed id.
        // Errors other than syntax errors (a number beyond a float) carry no position: they
        // get the line and the field being read.
        error_ = e.what();
        // Strips everything up to "] " to remove the bracketed id, which leaves the library's own
        // text.
        const size_t close = error_.find("] ");
        if (close != std::string::npos) error_ = error_.substr(close + 2);
        if (error_.rfind("parse error at line", 0) != 0) {
            const std::string path = Path();
            error_ = "line " + std::to_string(counter_->token_line) + ": " +
                     (path.empty() ? "design" : path) + ": " + error_;
        }
        return false;
    }
    const std::string& Error() const { return error_; }

  private:
    struct Frame {
        bool array;
        size_t index;
        std::string key;
    };

    // Builds a dotted path from the open frames. Example: object key "units", array index 0,
    // object key "pan" gives "units[0].pan".
    std::string Path() const {
        std::string path;
        for (const Frame& frame : frames_) {
            if (frame.array) {
                path += "[" + std::to_string(frame.index) + "]";
            } else {
                if (!path.empty()) path += ".";
                path += frame.key;
            }
        }
        return path;
    }
    // A later value with the same path overwrites the earlier line.
    void Record() { (*lines_)[Path()] = counter_->token_line; }
    void Next() {
        // Array indexes advance only after a value has finished, so values nested inside element 0
        // are recorded with index 0.
        if (!frames_.empty() && frames_.back().array) ++frames_.back().index;
    }
    bool Scalar(bool result) {
        Record();
        Next();
        return result;
    }

    nlohmann::detail::json_sax_dom_parser<Json> dom_;
    const LineCounter* counter_;
    std::map<std::string, int32_t>* lines_;
    std::vector<Frame> frames_;
    std::string error_;
};

// ---------------------------------------------------------------------------------------------
// Reading: the fields

class FieldReader {
  public:
    explicit FieldReader(const std::map<std::string, int32_t>* lines) : lines_(lines) {}

    const std::string& Error() const { return error_; }

    // Fails with "line N: PATH: MESSAGE", the line of PATH's value (or of the nearest
    // enclosing value that has one).
    bool Fail(const std::string& path, const std::string& message) {
        std::string at = path;
        int32_t line = 0;
        for (;;) {
            const auto found = lines_->find(at);
            if (found != lines_->end()) {
                line = found->second;
                break;
            }
            const size_t cut = at.find_last_of(".[");
            if (cut == std::string::npos) {
                if (at.empty()) break;
                at.clear();
            } else {
                at = at.substr(0, cut);
            }
        }
        error_ = "line " + std::to_string(line) + ": " + (path.empty() ? "design" : path) + ": " +
                 message;
        return false;
    }

    // The object at path holds exactly the named fields.
    bool Fields(const Json& object, const std::string& path,
                const std::vector<const char*>& names) {
        // Missing fields are checked before unknown ones, so a file with both reports the missing
        // field. An unknown field's error names that field's own path and line.
        if (!object.is_object()) return Fail(path, "expected an object");
        for (const char* name : names) {
            if (!object.contains(name))
                return Fail(path, std::string("missing field \"") + name + "\"");
        }
        for (const auto& item : object.items()) {
            bool known = false;
            for (const char* name : names)
                known = known || item.key() == name;
            if (!known) return Fail(Join(path, item.key()), "unknown field");
        }
        return true;
    }

    bool Int(const Json& object, const std::string& path, const char* name, int32_t* value,
             int64_t lo = INT32_MIN, int64_t hi = INT32_MAX) {
        const Json& j = object.at(name);
        const std::string at = Join(path, name);
        // A number with a fraction, such as 3.0, is a float to the parser and is refused here.
        if (!j.is_number_integer()) return Fail(at, "expected a whole number");
        // Unsigned values above INT64_MAX saturate instead of wrapping, so the range check below
        // fails. Example: 18446744073709551615 becomes INT64_MAX, which is over hi and gives "must
        // be from -2147483648 to 2147483647".
        const bool negative =
            j.is_number_integer() && !j.is_number_unsigned() && j.get<int64_t>() < 0;
        const int64_t v = negative ? j.get<int64_t>()
                          : j.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)
                              ? INT64_MAX
                              : static_cast<int64_t>(j.get<uint64_t>());
        if (v < lo || v > hi)
            return Fail(at, "must be from " + std::to_string(lo) + " to " + std::to_string(hi));
        *value = static_cast<int32_t>(v);
        return true;
    }

    bool Float(const Json& object, const std::string& path, const char* name, float* value) {
        const Json& j = object.at(name);
        const std::string at = Join(path, name);
        if (!j.is_number()) return Fail(at, "expected a number");
        // Whole numbers are accepted too and converted to float. A value that does not become a
        // finite float is refused.
        const float v = j.get<float>();
        if (!std::isfinite(v)) return Fail(at, "out of the range of a float");
        *value = v;
        return true;
    }

    bool Bool(const Json& object, const std::string& path, const char* name, int32_t* value) {
        const Json& j = object.at(name);
        if (!j.is_boolean()) return Fail(Join(path, name), "expected true or false");
        *value = j.get<bool>() ? 1 : 0;
        return true;
    }

    bool Oscillator(const Json& unit, const std::string& unit_path, const char* name,
                    NoiseOscillator* osc) {
        const std::string path = Join(unit_path, name);
        const Json& j = unit.at(name);
        if (!Fields(j, path, {"type", "frequency_hz", "volume_pct", "offset_pct", "reverse"}))
            return false;
        const Json& type = j.at("type");
        // The type may be a name or a whole number. A number is checked only for int32 range,
        // which matches how OscillatorJson writes types outside the table.
        if (type.is_string()) {
            const std::string text = type.get<std::string>();
            int32_t found = -1;
            for (int32_t t = 0; t < kNoiseWaveTypeCount; ++t)
                if (text == kNoiseWaveTypeNames[t]) found = t;
            if (found < 0)
                return Fail(Join(path, "type"),
                            "unknown wave type '" + text +
                                "' (none, sine, saw, rect, random, saw2 or rect2)");
            osc->type = found;
        } else if (type.is_number_integer()) {
            if (!Int(j, path, "type", &osc->type)) return false;
        } else {
            return Fail(Join(path, "type"), "expected a wave name such as \"sine\"");
        }
        // Fields are read in order and stop at the first failure. What was filled in before it is
        // dropped when DesignJson_Read releases the design.
        return Float(j, path, "frequency_hz", &osc->frequency_hz) &&
               Float(j, path, "volume_pct", &osc->volume_pct) &&
               Float(j, path, "offset_pct", &osc->offset_pct) &&
               Bool(j, path, "reverse", &osc->reverse);
    }

    // The unit's field list, checked in Unit, already requires "filter", "drive_pct" and "crush"
    // when effects are on.
    bool UnitEffects(const Json& j, const std::string& path, NoiseUnit* unit) {
        const std::string filter_path = Join(path, "filter");
        const Json& filter = j.at("filter");
        if (!Fields(filter, filter_path,
                    {"mode", "cutoff_hz", "cutoff_end_hz", "sweep_ms", "resonance_pct"}))
            return false;
        const Json& mode = filter.at("mode");
        // The mode follows the same rule as the wave type: a known name, or a whole number within
        // int32.
        if (mode.is_string()) {
            const std::string text = mode.get<std::string>();
            int32_t found = -1;
            for (int32_t m = 0; m < kNoiseFilterModeCount; ++m)
                if (text == kNoiseFilterModeNames[m]) found = m;
            if (found < 0)
                return Fail(Join(filter_path, "mode"),
                            "unknown filter mode '" + text +
                                "' (off, lowpass, highpass or bandpass)");
            unit->filter.mode = found;
        } else if (mode.is_number_integer()) {
            if (!Int(filter, filter_path, "mode", &unit->filter.mode)) return false;
        } else {
            return Fail(Join(filter_path, "mode"), "expected a filter mode such as \"lowpass\"");
        }
        if (!Float(filter, filter_path, "cutoff_hz", &unit->filter.cutoff_hz) ||
            !Float(filter, filter_path, "cutoff_end_hz", &unit->filter.cutoff_end_hz) ||
            !Int(filter, filter_path, "sweep_ms", &unit->filter.sweep_ms) ||
            !Int(filter, filter_path, "resonance_pct", &unit->filter.resonance_pct))
            return false;
        if (!Int(j, path, "drive_pct", &unit->drive_pct)) return false;
        const std::string crush_path = Join(path, "crush");
        const Json& crush = j.at("crush");
        return Fields(crush, crush_path, {"bits", "rate_hz"}) &&
               Int(crush, crush_path, "bits", &unit->crush.bits) &&
               Int(crush, crush_path, "rate_hz", &unit->crush.rate_hz);
    }

    bool DesignEffects(const Json& root, NoiseDesign* design) {
        const Json& jumps = root.at("pitch_jumps");
        if (!jumps.is_array()) return Fail("pitch_jumps", "expected a list of pitch jumps");
        if (jumps.size() > static_cast<size_t>(kNoiseMaxPitchJumps))
            return Fail("pitch_jumps", "more than 2 pitch jumps");
        // The count is set before the jumps are checked; on failure the whole design is released
        // by the caller.
        design->pitch_jump_count = static_cast<int32_t>(jumps.size());
        for (size_t i = 0; i < jumps.size(); ++i) {
            // Built with explicit brackets, because Join would put a '.' between the name and the
            // index.
            const std::string path = "pitch_jumps[" + std::to_string(i) + "]";
            float semitones = 0.0f;
            if (!Fields(jumps[i], path, {"time_ms", "semitones"}) ||
                !Int(jumps[i], path, "time_ms", &design->pitch_jumps[i].time_ms) ||
                !Float(jumps[i], path, "semitones", &semitones))
                return false;
            design->pitch_jumps[i].semitones_tenths = NoiseFile_Tenths(semitones);
        }
        // The empty path makes errors name "repeat_ms" alone, with its own line.
        if (!Int(root, "", "repeat_ms", &design->repeat_ms)) return false;
        const Json& flanger = root.at("flanger");
        NoiseFlanger& f = design->flanger;
        return Fields(flanger, "flanger",
                      {"delay_ms", "delay_end_ms", "feedback_pct", "mix_pct"}) &&
               Float(flanger, "flanger", "delay_ms", &f.delay_ms) &&
               Float(flanger, "flanger", "delay_end_ms", &f.delay_end_ms) &&
               Int(flanger, "flanger", "feedback_pct", &f.feedback_pct) &&
               Int(flanger, "flanger", "mix_pct", &f.mix_pct);
    }

    bool Unit(const Json& j, const std::string& path, NoiseUnit* unit, bool effects) {
        if (effects) {
            // Which fields are allowed depends on the version. A plain file may not carry effect
            // fields, and an effects file must carry all of them.
            if (!Fields(j, path,
                        {"enabled", "pan", "envelope", "main_osc", "freq_osc", "volume_osc",
                         "filter", "drive_pct", "crush"}))
                return false;
        } else if (!Fields(j, path,
                           {"enabled", "pan", "envelope", "main_osc", "freq_osc", "volume_osc"})) {
            return false;
        }
        if (!Bool(j, path, "enabled", &unit->enabled) || !Int(j, path, "pan", &unit->pan))
            return false;
        const Json& envelope = j.at("envelope");
        const std::string envelope_path = Join(path, "envelope");
        if (!envelope.is_array()) return Fail(envelope_path, "expected a list of points");
        // Points are limited to kNoiseEditorPointCount, the room that Design allocates for each
        // unit.
        if (envelope.size() > static_cast<size_t>(kNoiseEditorPointCount))
            return Fail(envelope_path, "more than 3 points");
        // point_count comes from the list's length. Slots past it stay as the allocation left
        // them.
        unit->point_count = static_cast<int32_t>(envelope.size());
        for (size_t p = 0; p < envelope.size(); ++p) {
            const std::string point_path = envelope_path + "[" + std::to_string(p) + "]";
            const Json& point = envelope[p];
            if (!Fields(point, point_path, {"time_ms", "volume_pct"}) ||
                !Int(point, point_path, "time_ms", &unit->points[p].time_ms) ||
                !Int(point, point_path, "volume_pct", &unit->points[p].volume_pct))
                return false;
        }
        return Oscillator(j, path, "main_osc", &unit->main_osc) &&
               Oscillator(j, path, "freq_osc", &unit->freq_osc) &&
               Oscillator(j, path, "volume_osc", &unit->volume_osc) &&
               (!effects || UnitEffects(j, path, unit));
    }

    bool Design(const Json& root, NoiseDesign* design) {
        // The version decides the fields; it is checked before the fields are.
        if (!root.is_object()) return Fail("", "expected an object");
        // A version of 0 or below fails Int's range check with lo = 1.
        int32_t version = kDesignJsonPlainVersion;
        if (root.contains("version")) {
            if (!Int(root, "", "version", &version, 1, INT32_MAX)) return false;
            // A version newer than this reader is refused before the fields are checked, so new
            // fields cannot be reported as unknown.
            if (version > kDesignJsonVersion)
                return Fail("version", "written by a newer version (" + std::to_string(version) +
                                           "; this one reads " +
                                           std::to_string(kDesignJsonVersion) + ")");
        }
        // Version 2 and above add the per-unit filter, drive and crush, and the design's pitch
        // jumps, repeat and flanger.
        const bool effects = version >= 2;
        if (effects) {
            if (!Fields(root, "",
                        {"format", "version", "sample_count", "units", "pitch_jumps", "repeat_ms",
                         "flanger"}))
                return false;
        } else if (!Fields(root, "", {"format", "version", "sample_count", "units"})) {
            return false;
        }
        const Json& format = root.at("format");
        // Checked after the field set, so a missing "format" is reported as a missing field rather
        // than here.
        if (!format.is_string() || format.get<std::string>() != kFormatName)
            return Fail("format", std::string("expected \"") + kFormatName + "\"");
        int32_t sample_count = 0;
        // sample_count is only checked for int32 range.
        if (!Int(root, "", "sample_count", &sample_count)) return false;
        const Json& units = root.at("units");
        if (!units.is_array()) return Fail("units", "expected a list of units");
        if (units.size() > static_cast<size_t>(kNoiseEditorUnitCount))
            return Fail("units", "more than 4 units");
        // Allocates one slot per listed unit, each with room for kNoiseEditorPointCount points.
        if (!NoiseDesign_Allocate(design, static_cast<int32_t>(units.size()),
                                  kNoiseEditorPointCount))
            return Fail("", "out of memory");
        design->sample_count = sample_count;
        for (size_t u = 0; u < units.size(); ++u) {
            if (!Unit(units[u], "units[" + std::to_string(u) + "]", &design->units[u], effects))
                return false;
        }
        // Design-level effects are read after the units, so errors in the units are reported
        // first.
        return !effects || DesignEffects(root, design);
    }

  private:
    static std::string Join(const std::string& path, const std::string& name) {
        // Example: "" and "pan" give "pan"; "units[0]" and "pan" give "units[0].pan".
        return path.empty() ? name : path + "." + name;
    }

    const std::map<std::string, int32_t>* lines_;
    std::string error_;
};

} // namespace

bool DesignJson_Write(const NoiseDesign& design, std::string* text) {
    try {
        Json root = Json::object();
        const bool effects = NoiseDesign_UsesEffects(design);
        root["format"] = kFormatName;
        // A design without effects gets the plain version and none of the effect fields, matching
        // the field lists the reader requires for that version.
        root["version"] = effects ? kDesignJsonVersion : kDesignJsonPlainVersion;
        root["sample_count"] = design.sample_count;
        Json units = Json::array();
        for (const NoiseUnit& unit : design.units) {
            Json j = Json::object();
            j["enabled"] = unit.enabled != 0;
            j["pan"] = unit.pan;
            Json envelope = Json::array();
            // A negative point_count counts as 0, and the count never exceeds the points actually
            // stored.
            const size_t count =
                std::min<size_t>(unit.point_count > 0 ? static_cast<size_t>(unit.point_count) : 0,
                                 unit.points.size());
            for (size_t p = 0; p < count; ++p)
                envelope.push_back({{"time_ms", unit.points[p].time_ms},
                                    {"volume_pct", unit.points[p].volume_pct}});
            j["envelope"] = std::move(envelope);
            j["main_osc"] = OscillatorJson(unit.main_osc);
            j["freq_osc"] = OscillatorJson(unit.freq_osc);
            j["volume_osc"] = OscillatorJson(unit.volume_osc);
            if (effects) WriteUnitEffects(unit, &j);
            units.push_back(std::move(j));
        }
        root["units"] = std::move(units);
        if (effects) WriteDesignEffects(design, &root);
        *text = root.dump(2) + "\n";
        return true;
    } catch (...) {
        return false;
    }
}

bool DesignJson_Read(const char* text, size_t size, NoiseDesign* design, std::string* error) {
    // Released first so the design is empty on every failure path.
    NoiseDesign_Release(design);
    try {
        Json root;
        LineCounter counter;
        std::map<std::string, int32_t> lines;
        LineRecorder recorder(&root, &counter, &lines);
        // Both iterators share the counter that LineRecorder reads. sax_parse is strict by
        // default, so text after the document is an error.
        const bool parsed = Json::sax_parse(CountingIterator(text, &counter),
                                            CountingIterator(text + size, &counter), &recorder);
        if (!parsed) {
            *error = recorder.Error().empty() ? "not JSON" : recorder.Error();
            return false;
        }
        FieldReader reader(&lines);
        if (reader.Design(root, design)) return true;
        *error = reader.Error();
    } catch (const std::bad_alloc&) {
        *error = "out of memory";
    } catch (const std::exception& e) {
        *error = e.what();
    }
    // Reached only on failure; drops anything Design filled in before the error.
    NoiseDesign_Release(design);
    return false;
}

bool DesignJson_IsJsonPath(const std::string& path) {
    // Only ASCII letters are lowered. Example: "A.JSON" is JSON, and "json" (four characters) is
    // not.
    if (path.size() < 5) return false;
    std::string tail = path.substr(path.size() - 5);
    for (char& c : tail)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == ".json";
}

bool DesignJson_ReadFile(const std::string& path, NoiseDesign* design, std::string* error) {
    NoiseDesign_Release(design);
    struct stat info;
    // stat's errno becomes the message, for example for a missing file.
    if (stat(path.c_str(), &info) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        *error = std::strerror(EISDIR);
        return false;
    }
    if (DesignJson_IsJsonPath(path)) {
        // The size is checked before anything is read; the length is checked again after reading,
        // in case the file grew in between.
        if (static_cast<uint64_t>(info.st_size) > kMaxJsonBytes) {
            *error = "too large for a design (more than 1 MB)";
            return false;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            *error = std::strerror(errno != 0 ? errno : EIO);
            return false;
        }
        std::string text;
        try {
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } catch (...) {
            *error = "out of memory";
            return false;
        }
        // bad() marks a failure during reading; end of file alone does not set it.
        if (in.bad() || text.size() > kMaxJsonBytes) {
            *error = "could not be read";
            return false;
        }
        return DesignJson_Read(text.data(), text.size(), design, error);
    }
    // Any name not ending in ".json" is read as the binary form.
    bool newer_format = false;
    DataDescriptor descriptor;
    // Cleared so that a value left over from an earlier call is not reported.
    errno = 0;
    if (!DataDescriptor_OpenFile(&descriptor, path.c_str())) {
        *error = std::strerror(errno != 0 ? errno : EIO);
        DataDescriptor_Close(&descriptor);
        return false;
    }
    const bool loaded = NoiseFile_Read(&descriptor, design, &newer_format);
    DataDescriptor_Close(&descriptor);
    if (loaded) return true;
    *error = newer_format ? "written by a newer version" : "not a design file, or damaged";
    return false;
}
