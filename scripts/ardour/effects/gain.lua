-- Halves the level of both channels. The texts need XML escaping in the saved state.
return {
  root = "TonquillState",
  effectName = "Half & \"Half\"",
  request = "make it <half> as loud\nand nothing else",
  source = 'import("stdfaust.lib");\nprocess = par(i, 2, *(0.5));',
  check = { kind = "gain", gain = 0.5 },
}
