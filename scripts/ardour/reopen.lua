-- Reopens a session saved by create.lua: the plug-in must be there with its parameter, and must render sound.
-- With an effect file (see effects/), the saved state must hold that effect before the session opens,
-- the render must show the effect playing, and after a save the session file must still hold it.
-- Arguments: lib session_dir session_name plugin_name param_label param_value
--            [effect_file check_tail save(0/1) saved_before(0/1)]
dofile (arg[1])
local dir, name, plugin_name, param_label = arg[2], arg[3], arg[4], arg[5]
local param_value = tonumber (arg[6])
local effect = (arg[7] or "") ~= "" and dofile (arg[7]) or nil
local check_tail, save, saved_before = tonumber (arg[8] or "0"), arg[9] == "1", arg[10] == "1"
local path = dir .. "/" .. name .. ".ardour"

if effect then
  soak_step ("read-state")
  -- The first reopen finds the injected state, later ones the state the plug-in saved.
  soak_check_plugin_state (path, plugin_name, effect, "before opening", not saved_before)
end

local track = soak_load_track (dir, name)
local region = soak_track_region (track)
soak_check (region ~= nil, "region missing")
local length = region:length ():samples ()

soak_step ("find-plugin")
local proc = soak_find_plugin (track, plugin_name)
soak_check (proc ~= nil, "plug-in missing after reopen")
soak_check (proc:active (), "plug-in inactive after reopen")

if param_label ~= "" then
  soak_step ("check-param")
  local index = soak_find_param (proc, param_label)
  soak_check (index ~= nil, "no parameter '" .. param_label .. "' after reopen")
  local got = ARDOUR.LuaAPI.get_processor_param (proc, index, true)
  soak_check (math.abs (got - param_value) < 1e-3, "parameter came back as " .. tostring (got))
end

if effect then
  soak_check_effect (track, region, effect.check, check_tail, "reopen")
else
  soak_bounce (track, length, "reopen")
end

if save then
  soak_save ()
  if effect then soak_check_plugin_state (path, plugin_name, effect, "after saving", false) end
end

track, region, proc = nil, nil, nil
soak_finish ()
