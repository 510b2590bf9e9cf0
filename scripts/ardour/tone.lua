-- Puts the same sine into every recorded file of the template session, whatever the host recorded
-- (its test inputs give sines of changing frequency). No session is opened.
-- Arguments: lib session_dir session_name wav_file...
dofile (arg[1])

soak_step ("tone")
for i = 4, #arg do
  local ok, why = soak_write_tone (arg[i], 440.0, 0.125, 48000)
  soak_check (ok, why)
  local peak = soak_wav_levels (arg[i])
  soak_check (peak ~= nil and math.abs (peak - 0.125) < 0.001, "tone not written to " .. arg[i])
end
print ("SOAK done")
io.stdout:flush ()
quit ()
