-- Run by plugin/tests/ardour_export.sh in ardour7-lua: a session at 48000 Hz on Ardour's
-- Dummy back-end with one MIDI track that plays the instrument (LV2 or VST3, from the
-- environment), fed by the "Murmel Test Notes" script, exported as one second of CD audio.
--   MURMEL_PLUGIN_TYPE  LV2 or VST3
--   MURMEL_PLUGIN_ID    the plug-in's id in Ardour (the LV2 URI, the VST3 class id)
--   MURMEL_SESSION      a folder for the session (must not exist)
--   MURMEL_EXPORT_DIR   where murmel.wav is written
--   MURMEL_PRESET       a factory preset to load ("Laser"), or empty for the starting design
local function need (name)
    local value = os.getenv (name)
    assert (value ~= nil and value ~= "", name .. " is not set")
    return value
end
local plugin_type = ARDOUR.PluginType[need ("MURMEL_PLUGIN_TYPE")]
local plugin_id = need ("MURMEL_PLUGIN_ID")
local session_dir = need ("MURMEL_SESSION")
local export_dir = need ("MURMEL_EXPORT_DIR")
local preset = os.getenv ("MURMEL_PRESET") or ""

AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_sample_rate (48000)
assert (AudioEngine:start (false) == 0, "the Dummy back-end does not start")
local s = create_session (session_dir, "murmel", 48000)
assert (s, "no session")

local info = ARDOUR.LuaAPI.new_plugin_info (plugin_id, plugin_type)
assert (not info:isnil (), "Ardour does not know " .. plugin_id)
local midi = ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1)
local audio = ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2)
local tracks = s:new_midi_track (midi, audio, true, info, nil, nil, 1, "Noise",
    ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
assert (tracks:size () == 1, "no MIDI track")
local track = tracks:front ()
if preset ~= "" then
    local plugin = track:nth_plugin (0):to_insert ():plugin (0)
    local record = plugin:preset_by_label (preset)
    assert (record ~= nil and record.valid, "no preset " .. preset)
    assert (plugin:load_preset (record), "the preset " .. preset .. " does not load")
end
local notes = ARDOUR.LuaAPI.new_luaproc (s, "Murmel Test Notes")
assert (not notes:isnil (), "no Murmel Test Notes script")
assert (track:add_processor_by_index (notes, 0, nil, true) == 0)

local export = s:simple_export ()
export:set_name ("murmel")
export:set_folder (export_dir)
export:set_range (0, 48000)
-- "CD (Red Book)": 44100 Hz, 16-bit stereo WAV.
assert (export:set_preset ("df340c53-88b5-4342-a1c8-58e0704872ea"), "no CD export preset")
assert (export:check_outputs (), "nothing to export")
assert (export:run_export (), "the export failed")
print ("exported " .. export_dir .. "/murmel.wav")
close_session ()
