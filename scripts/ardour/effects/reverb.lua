-- A stereo reverb mixed under the dry sound: it keeps sounding after the input stops.
return {
  root = "TonquillState",
  effectName = "Freeverb Room",
  request = "a small room reverb",
  source = [[import("stdfaust.lib");
wet = re.stereo_freeverb(0.9, 0.5, 0.3, 23) : *(0.06), *(0.06);
process = _, _ <: (*(0.7), *(0.7)), wet :> _, _;
]],
  check = { kind = "tail" },
}
