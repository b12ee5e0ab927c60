// The preset table and the loading of a preset's bytes into the editor's design.
#include "design/design_presets.h"

#include "design/noise_file.h"
#include "sources/data_descriptor.h"

// Pairs each preset's name with its file name; the array holds exactly kDesignPresetCount entries.
const DesignPreset kDesignPresets[kDesignPresetCount] = {
    {"Hit", "hit.qvnoise"},   {"Laser", "laser.qvnoise"},
    {"Jump", "jump.qvnoise"}, {"Explosion", "explosion.qvnoise"},
    {"Wind", "wind.qvnoise"}, {"Engine", "engine.qvnoise"},
    {"Coin", "coin.qvnoise"}, {"Click", "click.qvnoise"},
    {"Rain", "rain.qvnoise"}, {"Alarm", "alarm.qvnoise"},
};

// Reads the bytes into a temporary design first, so the editor's design is only allocated once the
// read has succeeded. It is sized to the editor's fixed unit and point counts, and units beyond
// kNoiseEditorUnitCount are dropped.
bool DesignPreset_Load(const void* bytes, int32_t size, NoiseDesign* editor_design,
                       bool* newer_format) {
    DataDescriptor descriptor;
    NoiseDesign loaded;
    bool ok = DataDescriptor_OpenBlock(&descriptor, bytes, size) &&
              NoiseFile_Read(&descriptor, &loaded, newer_format);
    // Closed whether or not the open and the read succeeded.
    DataDescriptor_Close(&descriptor);
    if (ok) {
        ok = NoiseDesign_Allocate(editor_design, kNoiseEditorUnitCount, kNoiseEditorPointCount);
        if (ok) {
            editor_design->sample_count = loaded.sample_count;
            for (int32_t i = 0; i < loaded.unit_count && i < kNoiseEditorUnitCount; ++i)
                NoiseUnit_CopyInto(&editor_design->units[i], &loaded.units[i]);
        }
    }
    // The temporary design is released on every path, also when the allocation failed.
    NoiseDesign_Release(&loaded);
    return ok;
}
