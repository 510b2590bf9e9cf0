-- The template session: one stereo track with a recorded sine on it, no plug-ins.
-- Arguments: lib session_dir session_name record_seconds
dofile (arg[1])
local dir, name, record_seconds = arg[2], arg[3], tonumber (arg[4])
local rate = 48000

local track = soak_new_track (dir, name, rate)

soak_step ("record")
-- Requests are carried out by the process thread: wait for each to take effect.
local function wait_for (cond, what)
  for _ = 1, 200 do
    if cond () then return end
    ARDOUR.LuaAPI.usleep (25000)
  end
  soak_fail ("timed out waiting for " .. what)
end
track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
wait_for (function () return track:rec_enable_control ():get_value () > 0 end, "track record-enable")
Session:maybe_enable_record (false)
wait_for (function () return Session:record_status () ~= ARDOUR.Session.RecordState.Disabled end, "session record-enable")
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
wait_for (function () return Session:actively_recording () end, "recording to start")
ARDOUR.LuaAPI.usleep (math.floor (record_seconds * 1000000))
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
wait_for (function () return not Session:transport_rolling () end, "transport to stop")
wait_for (function () return soak_region_length (track) ~= nil end, "the recorded region")
track:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
Session:disable_record (false, false)
local length = soak_region_length (track)
soak_check (length ~= nil, "recording made no region")
soak_check (length > rate // 2, "recorded region too short: " .. tostring (length))

soak_save ()
track = nil
soak_finish ()
