// The plug-in's identity and features for DPF. Hosts store the URI, the CLAP id, the VST3 id
// (from the unique id in murmel_plugin.cpp) and the parameter symbols in their projects: they
// never change.
#pragma once

#define DISTRHO_PLUGIN_NAME "murmel Noise"
#define DISTRHO_PLUGIN_URI "urn:murmelnoise:instrument"
#define DISTRHO_PLUGIN_CLAP_ID "org.murmelnoise.instrument"

#define DISTRHO_PLUGIN_HAS_UI 1
#define DISTRHO_PLUGIN_IS_RT_SAFE 1
#define DISTRHO_PLUGIN_IS_SYNTH 1
#define DISTRHO_PLUGIN_NUM_INPUTS 0
#define DISTRHO_PLUGIN_NUM_OUTPUTS 2
#define DISTRHO_PLUGIN_WANT_MIDI_INPUT 1
#define DISTRHO_PLUGIN_WANT_STATE 1
#define DISTRHO_PLUGIN_WANT_FULL_STATE 1
// The factory presets are programs in VST3, CLAP and JACK. The LV2 build offers them as LV2
// presets of its own (plugin/lv2_presets_main.cpp): DPF's LV2 programs write Turtle that
// does not validate, and its programs interface may be called on the audio thread.
#ifdef DISTRHO_PLUGIN_TARGET_LV2
#define DISTRHO_PLUGIN_WANT_PROGRAMS 0
#else
#define DISTRHO_PLUGIN_WANT_PROGRAMS 1
#endif
#define DISTRHO_PLUGIN_WANT_TIMEPOS 0

#define DISTRHO_PLUGIN_LV2_CATEGORY "lv2:InstrumentPlugin"
#define DISTRHO_PLUGIN_VST3_CATEGORIES "Instrument|Synth"
#define DISTRHO_PLUGIN_CLAP_FEATURES "instrument", "synthesizer", "stereo"

#define DISTRHO_UI_USE_CAIRO 1
#define DISTRHO_UI_USE_NANOVG 0
#define DISTRHO_UI_FILE_BROWSER 1
#define DISTRHO_UI_USER_RESIZABLE 0
#define DISTRHO_UI_DEFAULT_WIDTH 520
#define DISTRHO_UI_DEFAULT_HEIGHT 300

// Parameter indexes (the LV2 symbols are in brackets).
enum MurmelParameter {
    kParamRoot = 0,  // root
    kParamMode,      // mode
    kParamGain,      // gain
    kParamVariation, // variation
    kParamLoadError, // load_error (output: 1 while the last design file could not be read)
    kParamBendRange, // bend_range (semitones, 0..24; added last so saved projects keep theirs)
    kParamCount
};

// State keys: the design file (a path the host's file browser sets) and the design's bytes kept
// with the project ("PATH\nBASE64").
enum MurmelState { kStateDesign = 0, kStateDesignData, kStateCount };
