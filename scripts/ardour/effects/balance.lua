-- Halves the level of the left channel only: heard also in an export normalised to full scale.
return {
  root = "TonquillState",
  effectName = "Lean <Right> & \"Away\"",
  request = "make the left side half as loud",
  source = 'process = *(0.5), _;',
  check = { kind = "gain", gain = { 0.5, 1.0 } },
}
