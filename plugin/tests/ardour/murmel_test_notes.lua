ardour {
    ["type"]    = "dsp",
    name        = "Murmel Test Notes",
    category    = "Utility",
    license     = "ISC",
    author      = "murmel Noise",
    description = [[The notes of plugin/tests/ardour_export.sh: once the transport rolls, A4
        (the instrument's root note) at once and E5 (a fifth up) half a second later, each
        released after a quarter of a second.]]
}

function dsp_ioconfig ()
    return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 }, }
end

-- The frame each message is sent at, counted from the first block the transport rolls in.
local messages = {
    { at = 0, data = { 0x90, 69, 127 } },
    { at = 12000, data = { 0x80, 69, 0 } },
    { at = 24000, data = { 0x90, 76, 127 } },
    { at = 36000, data = { 0x80, 76, 0 } },
}
local rolled = -1
local next_message = 1

function dsp_run (_, _, n_samples)
    local count = 1
    if not Session:transport_rolling () then return end
    if rolled < 0 then rolled = 0 end
    while next_message <= #messages and messages[next_message].at < rolled + n_samples do
        local m = messages[next_message]
        local offset = m.at - rolled
        if offset < 0 then offset = 0 end
        midiout[count] = { ["time"] = offset + 1, ["data"] = m.data }
        count = count + 1
        next_message = next_message + 1
    end
    rolled = rolled + n_samples
end
