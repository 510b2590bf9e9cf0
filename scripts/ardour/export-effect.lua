-- Reopens a session saved by export.lua whose plug-in state has since been given an effect
-- (inject.lua): the state must hold it before the session opens; Ardour's simple export of the first
-- seconds then carries the effect; after a save the session file must still hold it. The default
-- export preset normalises each file to full scale, so the effect is told by how it treats one
-- channel against the other, measured against export.lua's export from a quarter second on (the
-- effect fades in): an effect must halve or keep its channels apart ("gain" per channel) or leave
-- them as they are ("none").
-- Arguments: lib session_dir session_name plugin_name seconds effect_file
dofile (arg[1])
local dir, name, plugin_name, seconds = arg[2], arg[3], arg[4], tonumber (arg[5])
local effect = dofile (arg[6])
local path = dir .. "/" .. name .. ".ardour"
local check = effect.check
soak_check (check.kind == "none" or (check.kind == "gain" and type (check.gain) == "table"),
            "the normalised export can't tell this effect: give its gain per channel")

soak_step ("read-state")
soak_check_plugin_state (path, plugin_name, effect, "before opening", true)

local track = soak_load_track (dir, name)

soak_step ("find-plugin")
local proc = soak_find_plugin (track, plugin_name)
soak_check (proc ~= nil, "plug-in missing after reopen")
soak_check (proc:active (), "plug-in inactive after reopen")

local rate = Session:nominal_sample_rate ()
local samples = math.floor (seconds * rate)
local file = soak_export (dir .. "/export", "effect", samples)

-- Left against right, in the export with the effect and in the dry one.
local function balance (wav)
  local _, left = soak_wav_levels (wav, rate // 4, samples, 0)
  local _, right = soak_wav_levels (wav, rate // 4, samples, 1)
  soak_check (left ~= nil and right ~= nil and right > 0.001, "export unreadable or silent: " .. wav)
  return left / right
end

local ratio = balance (file) / balance (dir .. "/export/export.wav")
local expected = check.kind == "gain" and soak_channel_gain (check, 1) / soak_channel_gain (check, 2) or 1.0
print (string.format ("SOAK levels balance=%.4f", ratio))
soak_check (math.abs (ratio - expected) < 0.05 * expected, "left against right " .. ratio .. ", expected " .. expected)

soak_save ()
soak_check_plugin_state (path, plugin_name, effect, "after saving", false)
track, proc = nil, nil
soak_finish ()
