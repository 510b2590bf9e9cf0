-- Puts an effect into the plug-in's state saved in a session file, as if the plug-in had been playing
-- it when the session was saved, and reads it back. No session is opened.
-- Arguments: lib session_dir session_name plugin_name effect_file
dofile (arg[1])
local dir, name, plugin_name, effect = arg[2], arg[3], arg[4], dofile (arg[5])
local path = dir .. "/" .. name .. ".ardour"

soak_step ("inject")
local state, why = soak_read_plugin_state (path, plugin_name)
soak_check (state ~= nil, "state before: " .. tostring (why))
soak_check (soak_xml_root_name (state.xml) == effect.root, "state before: root element " .. tostring (soak_xml_root_name (state.xml)))
soak_check (soak_xml_root_attr (state.xml, "source") == "", "the saved state already holds an effect")
local xml = state.xml
for _, key in ipairs (soak_effect_keys) do
  xml = soak_xml_set_root_attr (xml, key, effect[key])
  soak_check (xml ~= nil, "no attribute " .. key .. " in the saved state")
end
xml = soak_xml_add_root_attr (xml, soak_injected_mark, "1")
soak_check (soak_write_plugin_state (state, xml), "cannot write " .. path)
soak_check_plugin_state (path, plugin_name, effect, "after inject", true)
print ("SOAK done")
io.stdout:flush ()
quit ()
