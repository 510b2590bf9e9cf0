-- A source that does not build (an unknown function): the plug-in plays the dry sound and must keep the
-- effect in the state it saves.
return {
  root = "TonquillState",
  effectName = "Not Built",
  request = "uses a function this build lacks",
  source = 'import("stdfaust.lib");\nprocess = par(i, 2, *(ba.no_such_function(0.5)));',
  check = { kind = "none" },
}
