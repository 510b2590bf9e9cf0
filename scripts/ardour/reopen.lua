-- Reopens a session saved by create.lua: the plug-in must be there with its parameter, and must render sound.
-- Arguments: lib session_dir session_name plugin_name param_label param_value export(0/1)
dofile (arg[1])
local dir, name, plugin_name, param_label = arg[2], arg[3], arg[4], arg[5]
local param_value, export = tonumber (arg[6]), arg[7] == "1"

local track = soak_load_track (dir, name)
local length = nil
for r in track:playlist ():region_list ():iter () do
  if r:position ():samples () == 0 and (length == nil or r:length ():samples () > length) then length = r:length ():samples () end
end
soak_check (length ~= nil, "region missing")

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

soak_bounce (track, length, "reopen")
if export then soak_export (dir .. "/soak-export", "reopen", length) end

soak_finish ()
