-- One render of a file through a headless Ardour session (dummy backend): a track plays the file
-- (the check player, fed through its shared memory) into the plug-in, the session is exported
-- as 32-bit float WAV, and the export is compared with qrv-render's rendering of the same file.
-- check-ardour.sh runs this once per render (Ardour 7.3 cannot release a second exporter in one
-- process) after defining `wav`, `session` and `job`:
--   job.input, job.session, job.export_dir, job.name, job.export_preset
--   job.format: nil (the player alone), "VST3" or "LV2"; job.plugin_id
--   job.settings: VST3 { [parameter index] = normalised value }, LV2 { [symbol] = value }
--   job.reference, job.base_offset, job.tolerance (when a plug-in is on the track)
--   job.quieter_db and job.min_departure_db (may be nil): what the export must be beside the
--     input (wav.check_output): no more than quieter_db below it, and departing from it by at
--     least min_departure_db, so that neither silence nor a copy of the input passes as a render
--   job.is_input: the export must be the input itself, delayed by the latency (bypass)

io.stdout:setvbuf ("line")
local input = wav.read (job.input)
assert (input.channels <= 2, "the check plays mono or stereo files")
assert (create_session (job.session, "check", input.rate), "cannot create the session")

local track = Session:new_audio_track (2, 2, nil, 1, "Check", ARDOUR.PresentationInfo.max_order,
	ARDOUR.TrackMode.Normal, false, false):front ()

-- The player, with the input written to its shared memory while it is inactive.
local player = ARDOUR.LuaAPI.new_luaproc (Session, "QRV Check Player")
assert (not player:isnil (), "the check player script was not found")
assert (track:add_processor_by_index (player, 0, nil, true) == 0, "cannot add the player")
session.feed (player, input)

local plugin = nil
if job.format then
	local kind = job.format == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
	local p = ARDOUR.LuaAPI.new_plugin (Session, job.plugin_id, kind, "")
	assert (not p:isnil (), "cannot load the " .. job.format)
	plugin = p
	assert (track:add_processor_by_index (p, 1, nil, true) == 0, "cannot add the " .. job.format)
	if job.format == "VST3" then
		for index, value in pairs (job.settings) do
			assert (ARDOUR.LuaAPI.set_processor_param (p, index, value), "cannot set parameter " .. index)
		end
	else
		-- The LV2 parameters are properties (patch:writable), which Ardour names by their URI.
		local a = p:to_automatable ()
		for symbol, value in pairs (job.settings) do
			local found = false
			for param in a:all_automatable_params ():iter () do
				local control = a:automation_control (param, false)
				if control:name () == "property-" .. job.plugin_id .. ":" .. symbol then
					control:set_value (value, PBD.GroupControlDisposition.NoGroup)
					found = true
				end
			end
			assert (found, "no LV2 property " .. symbol)
		end
	end
end

-- Let the engine run 40 cycles (about 0.85 s of audio at 48 kHz, however busy the machine):
-- parameter glides, an oversampling change and the latency it reports settle in well under that.
assert (ARDOUR.LuaAPI.wait_for_process_callback (40, 60000), "the engine does not run")
local latency = plugin and plugin:to_insert ():signal_latency () or 0

session.export (job.name, job.export_dir, job.export_preset, input.frames + 4096)
close_session ()

local rendered = wav.read (job.export_dir .. "/" .. job.name .. ".wav")
if not job.format then
	-- Where the player's output lands in an export: every render adds the plug-in's latency to it.
	local offset, difference = wav.best_offset (rendered, input, 4096)
	print (string.format ("result player   alone latency   0  offset %4d  largest difference %.3g  %s",
		offset, difference, difference == 0 and "ok" or "FAIL"))
	print ("result base_offset=" .. offset)
	os.exit (difference == 0 and 0 or 1)
end

local reference = wav.read (job.reference)
local offset = job.base_offset + latency
local difference = wav.max_difference (rendered, reference, offset)
local ok = difference <= job.tolerance
print (string.format ("result %-8s %-5s latency %3d  offset %4d  largest difference %.3g (%.1f dBFS)  %s",
	job.case, job.format, latency, offset, difference, wav.decibels (difference), ok and "ok" or "FAIL"))
local output_ok, verdict = wav.check_output (rendered, input, offset, job.quieter_db, job.min_departure_db)
print (string.format ("result %-8s %-5s %s  %s", job.case, job.format, verdict, output_ok and "ok" or "FAIL"))
if not output_ok then os.exit (1) end
if job.is_input then
	local from_input = wav.max_difference (rendered, input, offset)
	print (string.format ("result %-8s %-5s largest difference from the input delayed by the latency %.3g  %s",
		job.case, job.format, from_input, from_input == 0 and "ok" or "FAIL"))
	if from_input ~= 0 then os.exit (1) end
end
if not ok then
	local best, d = wav.best_offset (rendered, reference, offset + 4096)
	print (string.format ("result          best match instead at offset %d: largest difference %.3g", best, d))
	os.exit (1)
end
