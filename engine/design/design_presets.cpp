// The preset table and the loading of a preset's bytes into the editor's design.
#include "engine/design/design_presets.h"

#include "engine/design/noise_file.h"
#include "engine/sources/data_descriptor.h"

const DesignPreset kDesignPresets[kDesignPresetCount] = {
    {"Hit", "hit.qvnoise"},
    {"Laser", "laser.qvnoise"},
    {"Jump", "jump.qvnoise"},
    {"Explosion", "explosion.qvnoise"},
    {"Wind", "wind.qvnoise"},
    {"Engine", "engine.qvnoise"},
    {"Coin", "coin.qvnoise"},
    {"Click", "click.qvnoise"},
    {"Rain", "rain.qvnoise"},
    {"Alarm", "alarm.qvnoise"},
    // Made with the effect stages.
    {"Whoosh", "whoosh.qvnoise"},
    {"Power-up", "powerup.qvnoise"},
    {"Retro hit", "retrohit.qvnoise"},
    {"Thunder", "thunder.qvnoise"},
    {"Resonant zap", "zap.qvnoise"},
    {"Flanged jet", "jet.qvnoise"},
};

bool DesignPreset_Load(const void* bytes, int32_t size, NoiseDesign* editor_design,
                       bool* newer_format) {
    DataDescriptor descriptor;
    const bool ok = DataDescriptor_OpenBlock(&descriptor, bytes, size) &&
                    NoiseFile_ReadIntoEditor(&descriptor, editor_design, newer_format);
    DataDescriptor_Close(&descriptor);
    return ok;
}
