-- One session with the plug-in: open a copy of the template, add the plug-in on the track with
-- audio on it, set a parameter, render through it, save, close.
-- With check_tail > 0, the render also covers that many seconds after the region and must be the
-- dry sound, unchanged, followed by silence (the plug-in has no effect yet).
-- Arguments: lib session_dir session_name plugin_name param_label param_value check_tail
dofile (arg[1])
local dir, name, plugin_name, param_label = arg[2], arg[3], arg[4], arg[5]
local param_value, check_tail = tonumber (arg[6]), tonumber (arg[7] or "0")

local track = soak_load_track (dir, name)
local region = soak_track_region (track)
soak_check (region ~= nil, "region missing")
local length = region:length ():samples ()

soak_step ("add-plugin")
local proc = ARDOUR.LuaAPI.new_plugin (Session, plugin_name, ARDOUR.PluginType.VST3, "")
soak_check (not proc:isnil (), "plug-in not found: " .. plugin_name)
soak_check (track:add_processor_by_index (proc, 0, nil, true) == 0, "cannot add the plug-in")
proc:activate ()

if param_label ~= "" then
  soak_step ("set-param")
  local index, label = soak_find_param (proc, param_label)
  soak_check (index ~= nil, "no parameter '" .. param_label .. "' (has: " .. soak_param_labels (proc) .. ")")
  print ("SOAK param " .. label)
  soak_check (ARDOUR.LuaAPI.set_processor_param (proc, index, param_value), "cannot set the parameter")
  local got = ARDOUR.LuaAPI.get_processor_param (proc, index, true)
  soak_check (math.abs (got - param_value) < 1e-3, "parameter reads back " .. tostring (got))
end

if check_tail > 0 then
  soak_check_effect (track, region, { kind = "none" }, check_tail, "create")
else
  soak_bounce (track, length, "create")
end

soak_save ()
track, region, proc = nil, nil, nil
soak_finish ()
