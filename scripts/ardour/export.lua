-- One session exported with the plug-in, as a new user would: a new session with a stereo track
-- whose "ACE Noise" generator at -12 dB feeds the plug-in (no effect loaded yet), Ardour's simple
-- export of the first seconds with its default format preset, save, close. export-effect.lua exports
-- it again once the saved state holds an effect.
-- Arguments: lib session_dir session_name plugin_name seconds
dofile (arg[1])
local dir, name, plugin_name, seconds = arg[2], arg[3], arg[4], tonumber (arg[5])
local rate = 48000

local track = soak_new_track (dir, name, rate)

soak_step ("add-noise")
local noise = ARDOUR.LuaAPI.new_plugin (Session, "ACE Noise", ARDOUR.PluginType.Lua, "")
soak_check (not noise:isnil (), "no ACE Noise generator")
soak_check (track:add_processor_by_index (noise, 0, nil, true) == 0, "cannot add the generator")
soak_check (ARDOUR.LuaAPI.set_processor_param (noise, 0, -12), "cannot set the noise level")
noise:activate ()

soak_step ("add-plugin")
local proc = ARDOUR.LuaAPI.new_plugin (Session, plugin_name, ARDOUR.PluginType.VST3, "")
soak_check (not proc:isnil (), "plug-in not found: " .. plugin_name)
soak_check (track:add_processor_by_index (proc, 1, nil, true) == 0, "cannot add the plug-in")
proc:activate ()

soak_export (dir .. "/export", "export", math.floor (seconds * rate))

soak_save ()
track, noise, proc = nil, nil, nil
soak_finish ()
