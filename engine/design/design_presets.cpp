// The preset table and the loading of a preset's bytes into the editor's design.
#include "engine/design/design_presets.h"

#include "engine/design/design_file.h"

const DesignPreset kDesignPresets[kDesignPresetCount] = {
    {"Hit", "hit.qvnoise"},   {"Laser", "laser.qvnoise"},
    {"Jump", "jump.qvnoise"}, {"Explosion", "explosion.qvnoise"},
    {"Wind", "wind.qvnoise"}, {"Engine", "engine.qvnoise"},
    {"Coin", "coin.qvnoise"}, {"Click", "click.qvnoise"},
    {"Rain", "rain.qvnoise"}, {"Alarm", "alarm.qvnoise"},
};

bool DesignPreset_Load(const void* bytes, int32_t size, NoiseDesign* editor_design,
                       bool* newer_format) {
    FileError error;
    if (size >= 0 &&
        DesignFile_ReadBytesIntoEditor(bytes, static_cast<size_t>(size), editor_design, &error))
        return true;
    if (error.kind == FileErrorKind::kNewerVersion && newer_format != nullptr) *newer_format = true;
    return false;
}
