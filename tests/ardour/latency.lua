-- The latency Ardour reads from each format at every oversampling choice, with the latency
-- following the choice (the plug-in's default): job.expected[choice] is what qrv-render reports
-- for it. job.session, job.vst3_id, job.lv2_uri.

io.stdout:setvbuf ("line")
assert (create_session (job.session, "check", 48000), "cannot create the session")
local track = Session:new_audio_track (2, 2, nil, 1, "Check", ARDOUR.PresentationInfo.max_order,
	ARDOUR.TrackMode.Normal, false, false):front ()

local ok = true
for _, format in ipairs ({ "VST3", "LV2" }) do
	local kind = format == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
	local plugin = ARDOUR.LuaAPI.new_plugin (Session, format == "VST3" and job.vst3_id or job.lv2_uri, kind, "")
	assert (not plugin:isnil (), "cannot load the " .. format)
	assert (track:add_processor_by_index (plugin, 0, nil, true) == 0, "cannot add the " .. format)
	local oversampling = nil
	if format == "LV2" then
		local automatable = plugin:to_automatable ()
		for param in automatable:all_automatable_params ():iter () do
			local control = automatable:automation_control (param, false)
			if control:name () == "property-" .. job.lv2_uri .. ":oversampling" then oversampling = control end
		end
		assert (oversampling, "no LV2 property oversampling")
	end
	for choice = 0, 3 do
		if format == "VST3" then
			assert (ARDOUR.LuaAPI.set_processor_param (plugin, 8, choice / 3), "cannot set the oversampling")
		else
			oversampling:set_value (choice, PBD.GroupControlDisposition.NoGroup)
		end
		assert (ARDOUR.LuaAPI.wait_for_process_callback (20, 60000), "the engine does not run")
		local latency = plugin:to_insert ():signal_latency ()
		local pass = latency == job.expected[choice]
		ok = ok and pass
		print (string.format ("result latency  %-5s %s: %d samples (qrv-render: %s)  %s", format,
			({ "1X", "2X", "4X", "8X" })[choice + 1], latency, tostring (job.expected[choice]), pass and "ok" or "FAIL"))
	end
	track:remove_processor (plugin, nil, true)
end
close_session ()
if not ok then os.exit (1) end
