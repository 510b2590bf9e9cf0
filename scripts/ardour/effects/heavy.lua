-- A compressor into a mix of the dry sound and a stereo reverb, with controls on the plug-in's knobs.
return {
  root = "TonquillState",
  effectName = "Squeezed Hall é",
  request = "compress it, then a long hall",
  source = [[import("stdfaust.lib");
threshold = hslider("[1]Threshold [unit:dB]", -20, -30, 0, 0.1);
ratio = hslider("[2]Ratio", 4, 1, 8, 0.1);
mix = hslider("[3]Mix", 0.4, 0.2, 1, 0.01) : si.smoo;
comp = co.compressor_stereo(ratio, threshold, 0.005, 0.1);
hall = re.zita_rev1_stereo(20, 200, 6000, 3, 2.5, 48000);
process = comp <: (*(1 - mix), *(1 - mix)), (hall : *(mix), *(mix)) :> _, _;
]],
  check = { kind = "tail" },
}
