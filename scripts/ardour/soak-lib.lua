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

-- Starts the engine, creates a new session at the rate and returns its new stereo track.
function soak_new_track (dir, name, rate)
  soak_step ("engine")
  soak_start_engine ()

  soak_step ("create")
  soak_check (create_session (dir, name, rate) ~= nil, "cannot create session")
  local track = Session:new_audio_track (2, 2, nil, 1, "Audio", -1, ARDOUR.TrackMode.Normal, true):front ()
  soak_check (track ~= nil and not track:isnil (), "cannot add a track")
  return track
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

-- Closes the session and ends a good run. The script sets its own references to the session's objects
-- to nil first: Lua would otherwise free them when the process ends, after the engine they unregister
-- from is gone.
function soak_finish ()
  soak_step ("close")
  collectgarbage ()
  collectgarbage ()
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

-- The longest region at the start of the track's playlist (the recorded one), or nil.
function soak_track_region (track)
  local found = nil
  for r in track:playlist ():region_list ():iter () do
    if r:position ():samples () == 0 and (found == nil or r:length ():samples () > found:length ():samples ()) then
      found = r
    end
  end
  return found
end

function soak_param_labels (proc)
  local plugin = proc:to_insert ():plugin (0)
  local labels = {}
  for i = 0, plugin:parameter_count () - 1 do
    if plugin:parameter_is_input (i) then labels[#labels + 1] = plugin:parameter_label (i) end
  end
  return table.concat (labels, ", ")
end

-- Where a PCM or float WAV file's samples lie in its bytes: the first and last byte of the data
-- chunk, the string.pack format and scale of one sample, its size in bytes, the channel count and
-- the sample rate; or nil and a reason.
function soak_wav_data (data)
  if data:sub (1, 4) ~= "RIFF" or data:sub (9, 12) ~= "WAVE" then return nil, "not a WAV file" end
  local pos, fmt, bits, channels, rate = 13, nil, nil, nil, nil
  while pos + 8 <= #data do
    local id, size = data:sub (pos, pos + 3), string.unpack ("<I4", data, pos + 4)
    if id == "fmt " then
      fmt = string.unpack ("<I2", data, pos + 8)
      channels = string.unpack ("<I2", data, pos + 10)
      rate = string.unpack ("<I4", data, pos + 12)
      bits = string.unpack ("<I2", data, pos + 22)
      if fmt == 0xFFFE then fmt = string.unpack ("<I2", data, pos + 32) end
    elseif id == "data" then
      local spec, scale
      if fmt == 1 and bits == 16 then spec, scale = "<i2", 32768.0
      elseif fmt == 1 and bits == 24 then spec, scale = "<i3", 8388608.0
      elseif fmt == 1 and bits == 32 then spec, scale = "<i4", 2147483648.0
      elseif fmt == 3 and bits == 32 then spec, scale = "<f", 1.0
      else return nil, "unsupported WAV format " .. tostring (fmt) .. "/" .. tostring (bits) end
      return { first = pos + 8, last = math.min (#data, pos + 7 + size), spec = spec, scale = scale,
               step = bits // 8, channels = channels, rate = rate }
    end
    pos = pos + 8 + size + (size % 2)
  end
  return nil, "no data chunk"
end

-- Peak and RMS of a PCM or float WAV file (all channels, or the one counted from 0 if given), over
-- frames [first, last) if given, or nil and a reason.
function soak_wav_levels (path, first, last, channel)
  local data = soak_read_file (path)
  if not data then return nil, "no file " .. path end
  local wav, why = soak_wav_data (data)
  if not wav then return nil, why end
  local frame = wav.step * wav.channels
  local start = wav.first + frame * (first or 0)
  local stop = wav.last
  if last then stop = math.min (stop, wav.first - 1 + frame * last) end
  local stride = wav.step
  if channel then
    if channel >= wav.channels then return nil, "no channel " .. channel end
    start, stride = start + wav.step * channel, frame
  end
  local peak, sum, n = 0.0, 0.0, 0
  for p = start, stop - wav.step + 1, stride do
    local x = string.unpack (wav.spec, data, p) / wav.scale
    if x ~= x then return nil, "NaN in export" end
    local a = math.abs (x)
    if a > peak then peak = a end
    sum = sum + x * x
    n = n + 1
  end
  if n == 0 then return nil, "empty export" end
  return peak, math.sqrt (sum / n)
end

-- Replaces the samples of a WAV file, in place and at their length, with a sine of hz at the given
-- amplitude and rate on every channel: the same sound in every template, whatever the host recorded.
function soak_write_tone (path, hz, amplitude, rate)
  local data = soak_read_file (path)
  if not data then return false, "no file " .. path end
  local wav, why = soak_wav_data (data)
  if not wav then return false, why end
  local frames = (wav.last - wav.first + 1) // (wav.step * wav.channels)
  local samples = {}
  for i = 0, frames - 1 do
    local x = amplitude * math.sin (2.0 * math.pi * hz * i / rate)
    local value = wav.scale == 1.0 and x or math.floor (x * (wav.scale - 1) + 0.5)
    local packed = string.pack (wav.spec, value)
    for _ = 1, wav.channels do samples[#samples + 1] = packed end
  end
  local body = table.concat (samples)
  local file = io.open (path, "wb")
  if not file then return false, "cannot write " .. path end
  local ok = file:write (data:sub (1, wav.first - 1), body, data:sub (wav.first + #body))
  return file:close () and ok ~= nil, "cannot write " .. path
end

-- Renders [0, samples) of the track through its plug-ins into new files (Ardour's bounce) and checks they carry sound.
function soak_bounce (track, samples, name)
  local peak, rms = 0.0, 0.0
  for _, path in ipairs (soak_render (track, samples, name)) do
    local p, r = soak_wav_levels (path)
    soak_check (p ~= nil, "bounce unreadable: " .. tostring (r))
    peak = math.max (peak, p)
    rms = math.max (rms, r)
  end
  print (string.format ("SOAK levels peak=%.4f rms=%.4f", peak, rms))
  soak_check (peak > 0.001 and peak <= 4.0, "bounce has no sound or is out of range")
end

-- Ardour's own simple export of [0, samples) with its default format preset into folder/name.wav;
-- checks the file is as long as the range and carries sound, and returns its path.
function soak_export (folder, name, samples)
  soak_step ("export")
  local e = Session:simple_export ()
  e:set_name (name)
  e:set_folder (folder)
  e:set_range (0, samples)
  local ok = e:run_export ()
  e = nil
  soak_check (ok, "export failed")
  local path = folder .. "/" .. name .. ".wav"
  local data = soak_read_file (path)
  soak_check (data ~= nil, "no export file " .. path)
  local wav, why = soak_wav_data (data)
  soak_check (wav ~= nil, "export unreadable: " .. tostring (why))
  local frames = (wav.last - wav.first + 1) // (wav.step * wav.channels)
  local expected = samples * wav.rate / Session:nominal_sample_rate ()
  soak_check (math.abs (frames - expected) <= 0.01 * expected, string.format ("export has %d frames, expected %d", frames, math.floor (expected)))
  local peak, rms = soak_wav_levels (path)
  soak_check (peak ~= nil, "export unreadable: " .. tostring (rms))
  print (string.format ("SOAK export peak=%.4f rms=%.4f", peak, rms))
  soak_check (peak > 0.001 and peak <= 4.0, "export has no sound or is out of range")
  return path
end

-- Levels of a region's channel as recorded in its source file, over [first, last) of the region.
function soak_region_levels (region, channel, first, last)
  local offset = region:start ():samples ()
  return soak_wav_levels (region:source (channel):to_filesource ():path (), offset + first, offset + last)
end

-- Renders [0, samples) of the track through its plug-ins into new files (Ardour's bounce); returns their paths.
function soak_render (track, samples, name)
  soak_step ("bounce")
  local region = track:bounce_range (0, samples, ARDOUR.InterThreadInfo (), track:main_outs (), false, name, false)
  soak_check (not region:isnil (), "bounce made no region")
  soak_check (region:length ():samples () == samples, "bounce has the wrong length")
  local paths = {}
  for c = 0, region:to_audioregion ():n_channels () - 1 do
    paths[#paths + 1] = region:source (c):to_filesource ():path ()
  end
  return paths
end

-- The gain of an effect's "gain" check on channel c (counted from 1): one for all, or one per channel.
function soak_channel_gain (check, c)
  return type (check.gain) == "table" and check.gain[c] or check.gain
end

-- Renders the track's region and tail_seconds after it through the plug-in and checks what it did,
-- channel by channel, against the dry recording: check.kind "none" (sound unchanged, silence after),
-- "gain" (scaled by check.gain, one for all or one per channel, silence after) or "tail" (still
-- sounding after the region ends).
-- The first quarter second is left out of the comparison: an effect may still be fading in.
function soak_check_effect (track, region, check, tail_seconds, name)
  local rate = Session:nominal_sample_rate ()
  local length = region:length ():samples ()
  local tail = math.floor (tail_seconds * rate)
  local skip, quiet_from = rate // 4, length + rate // 5
  soak_check (length > skip and tail > rate // 5, "region or tail too short to check the effect")
  local paths = soak_render (track, length + tail, name)
  local channels = region:to_audioregion ():n_channels ()
  for c, path in ipairs (paths) do
    local _, dry = soak_region_levels (region, (c - 1) % channels, skip, length)
    soak_check (dry ~= nil and dry > 0.001, "dry recording unreadable or silent")
    local peak, wet = soak_wav_levels (path, skip, length)
    soak_check (peak ~= nil, "bounce unreadable: " .. tostring (wet))
    local _, after = soak_wav_levels (path, quiet_from, length + tail)
    soak_check (after ~= nil, "bounce tail unreadable")
    local ratio = wet / dry
    print (string.format ("SOAK levels ch%d peak=%.4f ratio=%.4f tail=%.2e", c, peak, ratio, after))
    soak_check (peak <= 4.0, "bounce out of range")
    if check.kind == "none" then
      soak_check (math.abs (ratio - 1.0) < 0.01, "sound changed with no effect: level ratio " .. ratio)
      soak_check (after < 1e-5, "sound after the region with no effect")
    elseif check.kind == "gain" then
      local gain = soak_channel_gain (check, c)
      soak_check (math.abs (ratio - gain) < 0.01 * gain, "level ratio " .. ratio .. ", expected " .. gain)
      soak_check (after < 1e-5, "sound after the region with a gain effect")
    elseif check.kind == "tail" then
      soak_check (wet > 0.1 * dry, "effect nearly silent: level ratio " .. ratio)
      soak_check (after > 0.01 * dry, "no tail after the region")
    else
      soak_fail ("unknown check " .. tostring (check.kind))
    end
  end
end

--------------------------------------------------------------------------------
-- A VST3 plug-in's state in an Ardour session file: the content of <chunk> inside the plug-in's
-- <Processor>, in base64. Decoded: "VST3", a version (int32), the class id (32 characters), the offset
-- of the chunk list (int64), the chunks, then "List", a count (int32) and for each chunk its id
-- (4 characters, "Comp" for the component's state), offset and size (int64 each), all little-endian.
-- A JUCE plug-in's component state is "VC2!", the length of its XML text (uint32), the text, a zero
-- byte, then JUCE's own trailer.

local b64_chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
local b64_value = {}
for i = 1, 64 do b64_value[b64_chars:byte (i)] = i - 1 end

function soak_base64_encode (data)
  local out = {}
  for i = 1, #data, 3 do
    local a, b, c = data:byte (i, i + 2)
    local n = a << 16 | (b or 0) << 8 | (c or 0)
    local quad = { n >> 18, n >> 12 & 63, n >> 6 & 63, n & 63 }
    local keep = b == nil and 2 or (c == nil and 3 or 4)
    local s = {}
    for k = 1, 4 do s[k] = k <= keep and b64_chars:sub (quad[k] + 1, quad[k] + 1) or "=" end
    out[#out + 1] = table.concat (s)
  end
  return table.concat (out)
end

function soak_base64_decode (text)
  text = text:gsub ("%s", "")
  if #text % 4 ~= 0 then return nil end
  local out = {}
  for i = 1, #text, 4 do
    local pad = (text:byte (i + 2) == 61 and 1 or 0) + (text:byte (i + 3) == 61 and 1 or 0)
    if pad > 0 and i + 3 ~= #text then return nil end
    local n = 0
    for k = 0, 3 - pad do
      local v = b64_value[text:byte (i + k)]
      if v == nil then return nil end
      n = n | v << (18 - 6 * k)
    end
    local bytes = string.char (n >> 16, n >> 8 & 255, n & 255)
    out[#out + 1] = bytes:sub (1, 3 - pad)
  end
  return table.concat (out)
end

function soak_vst3_chunks (data)
  if #data < 48 or data:sub (1, 4) ~= "VST3" then return nil, "not a VST3 state" end
  local list = string.unpack ("<i8", data, 41) + 1
  if list < 49 or list + 7 > #data or data:sub (list, list + 3) ~= "List" then return nil, "no chunk list" end
  local chunks = { header = data:sub (1, 40), order = {} }
  for k = 0, string.unpack ("<i4", data, list + 4) - 1 do
    local e = list + 8 + 20 * k
    if e + 19 > #data then return nil, "chunk list cut short" end
    local id, offset, size = data:sub (e, e + 3), string.unpack ("<i8", data, e + 4), string.unpack ("<i8", data, e + 12)
    if offset < 48 or size < 0 or offset + size > list - 1 then return nil, "chunk " .. id .. " out of range" end
    chunks.order[#chunks.order + 1] = id
    chunks[id] = data:sub (offset + 1, offset + size)
  end
  return chunks
end

function soak_vst3_state (chunks)
  local body, entries, offset = {}, {}, 48
  for _, id in ipairs (chunks.order) do
    body[#body + 1] = chunks[id]
    entries[#entries + 1] = id .. string.pack ("<i8<i8", offset, #chunks[id])
    offset = offset + #chunks[id]
  end
  return chunks.header .. string.pack ("<i8", offset) .. table.concat (body)
    .. "List" .. string.pack ("<i4", #entries) .. table.concat (entries)
end

function soak_juce_state_split (comp)
  if comp == nil or #comp < 9 or comp:sub (1, 4) ~= "VC2!" then return nil end
  local size = string.unpack ("<I4", comp, 5)
  if 9 + size > #comp or comp:byte (9 + size) ~= 0 then return nil end
  return comp:sub (9, 8 + size), comp:sub (10 + size)
end

function soak_juce_state_join (xml, trailer)
  return "VC2!" .. string.pack ("<I4", #xml) .. xml .. "\0" .. trailer
end

local xml_entities = { amp = "&", quot = '"', apos = "'", lt = "<", gt = ">" }

function soak_xml_unescape (s)
  return (s:gsub ("&(#?x?)(%w+);", function (kind, body)
    if kind == "" then return xml_entities[body] end
    local n = tonumber (body, kind == "#x" and 16 or 10)
    return n and utf8.char (n)
  end))
end

function soak_xml_escape (s)
  return (s:gsub ('[&"<>%c]', function (ch)
    local named = { ["&"] = "&amp;", ['"'] = "&quot;", ["<"] = "&lt;", [">"] = "&gt;" }
    return named[ch] or string.format ("&#%d;", ch:byte ())
  end))
end

-- Start and end of the root element's start tag, and its name.
local function xml_root_tag (xml)
  local pos = 1
  while true do
    local s, e, name = xml:find ("<([%w_:]+)[^>]*>", pos)
    if s == nil then return nil end
    if xml:sub (s + 1, s + 1) ~= "?" then return s, e, name end
    pos = e + 1
  end
end

function soak_xml_root_name (xml)
  local _, _, name = xml_root_tag (xml)
  return name
end

-- An attribute of the root element, unescaped (nil when absent).
function soak_xml_root_attr (xml, key)
  local s, e = xml_root_tag (xml)
  if s == nil then return nil end
  local value = xml:sub (s, e):match ("%s" .. key .. '="([^"]*)"')
  return value and soak_xml_unescape (value)
end

-- The XML text with a new attribute first on the root element.
function soak_xml_add_root_attr (xml, key, value)
  local s, _, name = xml_root_tag (xml)
  if s == nil then return nil end
  local at = s + 1 + #name
  return xml:sub (1, at - 1) .. " " .. key .. '="' .. soak_xml_escape (value) .. '"' .. xml:sub (at)
end

-- The XML text with an existing attribute of the root element set to value.
function soak_xml_set_root_attr (xml, key, value)
  local s, e = xml_root_tag (xml)
  if s == nil then return nil end
  local escaped = soak_xml_escape (value):gsub ("%%", "%%%%")
  local tag, n = xml:sub (s, e):gsub ("(%s" .. key .. '=")[^"]*"', "%1" .. escaped .. '"', 1)
  if n ~= 1 then return nil end
  return xml:sub (1, s - 1) .. tag .. xml:sub (e + 1)
end

function soak_read_file (path)
  local f = io.open (path, "rb")
  if not f then return nil end
  local data = f:read ("a")
  f:close ()
  return data
end

-- Writes beside the file, then renames into place.
function soak_write_file (path, data)
  local f = io.open (path .. ".tmp", "wb")
  if not f then return false end
  local ok = f:write (data) and f:close ()
  return ok and os.rename (path .. ".tmp", path) or false
end

-- The state of the only plug-in called plugin_name in an Ardour session file: the plug-in's own XML
-- text (state.xml) and what is needed to write it back, or nil and a reason.
function soak_read_plugin_state (path, plugin_name)
  local text = soak_read_file (path)
  if text == nil then return nil, "cannot read " .. path end
  local name = plugin_name:gsub ("%p", "%%%0")
  local found, first, last, pos = 0, nil, nil, 1
  while true do
    local _, e = text:find ('<Processor [^>]*name="' .. name .. '"[^>]*type="vst3"[^>]*>', pos)
    if e == nil then break end
    local close = text:find ("</Processor>", e, true) or #text
    local _, open_end = text:find ("<chunk>", e, true)
    local chunk_end = text:find ("</chunk>", e, true)
    if open_end and chunk_end and chunk_end < close then
      found, first, last = found + 1, open_end + 1, chunk_end - 1
    end
    pos = e + 1
  end
  if found ~= 1 then return nil, found .. " saved states of " .. plugin_name end
  local chunks, why = soak_vst3_chunks (soak_base64_decode (text:sub (first, last)) or "")
  if chunks == nil then return nil, why end
  local xml, trailer = soak_juce_state_split (chunks.Comp)
  if xml == nil then return nil, "no JUCE state in the component chunk" end
  return { path = path, text = text, first = first, last = last, chunks = chunks, xml = xml, trailer = trailer }
end

function soak_write_plugin_state (state, xml)
  state.chunks.Comp = soak_juce_state_join (xml, state.trailer)
  local encoded = soak_base64_encode (soak_vst3_state (state.chunks))
  return soak_write_file (state.path, state.text:sub (1, state.first - 1) .. encoded .. state.text:sub (state.last + 1))
end

-- The effect's attributes kept in the plug-in's state; an effect file sets them all.
soak_effect_keys = { "source", "request", "effectName" }

-- An attribute the injection adds and the plug-in does not keep: gone once the plug-in has saved its state.
soak_injected_mark = "soakInjected"

-- Checks the plug-in's state saved in the session file holds the effect; injected: whether it must be
-- the injected text (true) or one the plug-in wrote (false).
function soak_check_plugin_state (path, plugin_name, effect, when, injected)
  local state, why = soak_read_plugin_state (path, plugin_name)
  soak_check (state ~= nil, "state " .. when .. ": " .. tostring (why))
  soak_check (soak_xml_root_name (state.xml) == effect.root, "state " .. when .. ": root element " .. tostring (soak_xml_root_name (state.xml)))
  for _, key in ipairs (soak_effect_keys) do
    local value = soak_xml_root_attr (state.xml, key)
    soak_check (value == effect[key], string.format ("state %s: %s is %q", when, key, tostring (value)))
  end
  local marked = soak_xml_root_attr (state.xml, soak_injected_mark) ~= nil
  soak_check (marked == injected, "state " .. when .. (injected and ": not the injected one" or ": not written by the plug-in"))
end
