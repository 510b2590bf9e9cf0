-- Helpers shared by the headless session scripts. Every step prints "SOAK step NAME" so
-- that the driver can tell where a process died; "SOAK done" is the last line of a good run.

function soak_step (name)
  print ("SOAK step " .. name)
  io.stdout:flush ()
end

function soak_fail (msg)
  print ("SOAK fail " .. msg)
  io.stdout:flush ()
  error (msg)
end

function soak_check (cond, msg)
  if not cond then soak_fail (msg) end
end

function soak_start_engine ()
  soak_check (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy audio backend")
  -- The dummy backend feeds its inputs with a generated sine.
  soak_check (AudioEngine:set_device_name ("Sine Wave") == 0, "cannot select the dummy sine input")
end

-- Starts the engine, loads the session and returns its track "Audio 1".
function soak_load_track (dir, name)
  soak_step ("engine")
  soak_start_engine ()

  soak_step ("load")
  soak_check (load_session (dir, name) ~= nil, "cannot load session")
  local route = Session:route_by_name ("Audio 1")
  soak_check (not route:isnil (), "track missing")
  local track = route:to_track ()
  soak_check (not track:isnil (), "track missing")
  return track
end

function soak_save ()
  soak_step ("save")
  soak_check (Session:save_state ("", false, false, false, false, false) == 0, "save failed")
end

-- Closes the session and ends a good run.
function soak_finish ()
  soak_step ("close")
  close_session ()
  print ("SOAK done")
  io.stdout:flush ()
  quit ()
end

-- The first plug-in insert on the route whose plug-in is called name, or nil.
function soak_find_plugin (route, name)
  local i = 0
  while true do
    local proc = route:nth_plugin (i)
    if proc:isnil () then return nil end
    local pi = proc:to_insert ()
    if not pi:isnil () and pi:plugin (0):name () == name then return proc end
    i = i + 1
  end
end

-- Index and label of the input parameter labelled label ("*": the first one other than Bypass), or nil.
function soak_find_param (proc, label)
  local plugin = proc:to_insert ():plugin (0)
  for i = 0, plugin:parameter_count () - 1 do
    local l = plugin:parameter_label (i)
    if plugin:parameter_is_input (i) and (l == label or (label == "*" and l ~= "Bypass")) then return i, l end
  end
  return nil
end

-- Length in samples of the track's only region, or nil.
function soak_region_length (track)
  local n, length = 0, nil
  for r in track:playlist ():region_list ():iter () do
    n = n + 1
    length = r:length ():samples ()
  end
  if n ~= 1 then return nil end
  return length
end

function soak_param_labels (proc)
  local plugin = proc:to_insert ():plugin (0)
  local labels = {}
  for i = 0, plugin:parameter_count () - 1 do
    if plugin:parameter_is_input (i) then labels[#labels + 1] = plugin:parameter_label (i) end
  end
  return table.concat (labels, ", ")
end

-- Peak and RMS of a PCM or float WAV file (all channels), or nil and a reason.
function soak_wav_levels (path)
  local f = io.open (path, "rb")
  if not f then return nil, "no file " .. path end
  local data = f:read ("a")
  f:close ()
  if data:sub (1, 4) ~= "RIFF" or data:sub (9, 12) ~= "WAVE" then return nil, "not a WAV file" end
  local pos, fmt, bits = 13, nil, nil
  while pos + 8 <= #data do
    local id, size = data:sub (pos, pos + 3), string.unpack ("<I4", data, pos + 4)
    if id == "fmt " then
      fmt = string.unpack ("<I2", data, pos + 8)
      bits = string.unpack ("<I2", data, pos + 22)
      if fmt == 0xFFFE then fmt = string.unpack ("<I2", data, pos + 32) end
    elseif id == "data" then
      local spec, scale
      if fmt == 1 and bits == 16 then spec, scale = "<i2", 32768.0
      elseif fmt == 1 and bits == 24 then spec, scale = "<i3", 8388608.0
      elseif fmt == 1 and bits == 32 then spec, scale = "<i4", 2147483648.0
      elseif fmt == 3 and bits == 32 then spec, scale = "<f", 1.0
      else return nil, "unsupported WAV format " .. tostring (fmt) .. "/" .. tostring (bits) end
      local step = bits // 8
      local peak, sum, n = 0.0, 0.0, 0
      local last = math.min (#data, pos + 7 + size) - step + 1
      for p = pos + 8, last, step do
        local x = string.unpack (spec, data, p) / scale
        if x ~= x then return nil, "NaN in export" end
        local a = math.abs (x)
        if a > peak then peak = a end
        sum = sum + x * x
        n = n + 1
      end
      if n == 0 then return nil, "empty export" end
      return peak, math.sqrt (sum / n)
    end
    pos = pos + 8 + size + (size % 2)
  end
  return nil, "no data chunk"
end

-- Renders [0, samples) of the track through its plug-ins into new files (Ardour's bounce) and checks they carry sound.
function soak_bounce (track, samples, name)
  soak_step ("bounce")
  local region = track:bounce_range (0, samples, ARDOUR.InterThreadInfo (), track:main_outs (), false, name, false)
  soak_check (not region:isnil (), "bounce made no region")
  soak_check (region:length ():samples () == samples, "bounce has the wrong length")
  local peak, rms = 0.0, 0.0
  for c = 0, region:to_audioregion ():n_channels () - 1 do
    local p, r = soak_wav_levels (region:source (c):to_filesource ():path ())
    soak_check (p ~= nil, "bounce unreadable: " .. tostring (r))
    peak = math.max (peak, p)
    rms = math.max (rms, r)
  end
  print (string.format ("SOAK levels peak=%.4f rms=%.4f", peak, rms))
  soak_check (peak > 0.001 and peak <= 4.0, "bounce has no sound or is out of range")
end

-- Ardour's own export of [0, samples) to folder/name.wav. In Ardour 7.3 destroying its
-- export object after an export corrupts the heap on its own: for reproducing that only.
function soak_export (folder, name, samples)
  soak_step ("export")
  local e = Session:simple_export ()
  e:set_name (name)
  e:set_folder (folder)
  e:set_range (0, samples)
  soak_check (e:set_preset ("75969a1c-3133-4694-864b-a1fa50e43348"), "no WAV export preset")
  soak_check (e:run_export (), "export failed")
  local peak, rms = soak_wav_levels (folder .. "/" .. name .. ".wav")
  soak_check (peak ~= nil, "export unreadable: " .. tostring (rms))
  print (string.format ("SOAK export peak=%.4f rms=%.4f", peak, rms))
  soak_check (peak > 0.001 and peak <= 4.0, "export has no sound or is out of range")
end
