-- The change table (motion.lua) played as Ardour automation through a headless session, in two
-- runs of Ardour's Lua session tool (check-ardour.sh puts wav.lua, state.lua, motion.lua and
-- session.lua before this and defines `job`):
--   job.phase "build": a session with the check player and the plug-in (job.format "VST3" or
--     "LV2", job.plugin_id, job.lv2_uri) on a track, every changed parameter automated in Play
--     mode; saved and closed, for the plug-in's state to be put in it (state.put_in_session).
--   job.phase "play": the saved session loaded, the input (job.input) played and exported
--     (job.export_dir, job.name, job.export_preset) and judged (motion.judge) against
--     job.references (still renderings, one per segment), with the input landing at
--     job.base_offset plus the latency the plug-in reports, which must be job.latency.
-- job.session: the session folder.

io.stdout:setvbuf ("line")

if job.phase == "build" then
	assert (create_session (job.session, "check", motion.rate), "cannot create the session")
	local track = Session:new_audio_track (2, 2, nil, 1, "Check", ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, false, false):front ()
	local player = ARDOUR.LuaAPI.new_luaproc (Session, "QRV Check Player")
	assert (not player:isnil (), "the check player script was not found")
	assert (track:add_processor_by_index (player, 0, nil, true) == 0, "cannot add the player")
	local kind = job.format == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
	local plugin = ARDOUR.LuaAPI.new_plugin (Session, job.plugin_id, kind, "")
	assert (not plugin:isnil (), "cannot load the " .. job.format)
	assert (track:add_processor_by_index (plugin, 1, nil, true) == 0, "cannot add the " .. job.format)

	local automatable = plugin:to_automatable ()
	local controls = {}
	for param in automatable:all_automatable_params ():iter () do
		local control = automatable:automation_control (param, false)
		controls[control:name ()] = control
	end
	for name, points in pairs (motion.lanes (job.format, job.lv2_uri)) do
		local control = assert (controls[name], "no automatable control " .. name)
		local list = control:alist ()
		for _, point in ipairs (points) do
			list:add (Temporal.timepos_t (math.floor (point[1] * motion.rate + 0.5)), point[2], false, false)
		end
		control:set_automation_state (ARDOUR.AutoState.Play)
	end
	assert (Session:save_state ("", false, false, false, false, false) == 0, "cannot save the session")
	automatable, controls, plugin, player, track = nil, nil, nil, nil, nil
	collectgarbage ()
	close_session ()
	os.exit (0)
end

local input = wav.read (job.input)
assert (load_session (job.session, "check"), "cannot load the session")
local track = Session:route_by_name ("Check")
assert (not track:isnil (), "the session has no check track")
-- The player is the track's first plug-in, the one checked the second.
local player, plugin = track:nth_plugin (0), track:nth_plugin (1)
assert (not plugin:isnil (), "the session has no plug-in after the player")

session.feed (player, input)

assert (ARDOUR.LuaAPI.wait_for_process_callback (40, 60000), "the engine does not run")
local latency = plugin:to_insert ():signal_latency ()

session.export (job.name, job.export_dir, job.export_preset, input.frames + 4096)
-- Ardour 7.3 crashes at exit when a route the script still holds outlives its session.
player, plugin, track = nil, nil, nil
collectgarbage ()
close_session ()

local ok = latency == job.latency
print (string.format ("result automated %-5s latency %d (expected %d)  %s", job.format, latency, job.latency, ok and "ok" or "FAIL"))
local rendered = wav.read (job.export_dir .. "/" .. job.name .. ".wav")
local references = {}
for k, path in ipairs (job.references) do references[k] = wav.read (path) end
ok = motion.judge (rendered, job.base_offset + latency, references) and ok
if not ok then os.exit (1) end
