-- What every check session does with Ardour's Lua API (check-ardour.sh puts this before each
-- session script): feed the check player and export the session.

session = {}

-- Writes the input (wav.read's table) into the check player's shared memory while it is inactive.
function session.feed (player, input)
	player:deactivate ()
	local shm = player:to_insert ():plugin (0):to_luaproc ():shmem ()
	shm:allocate (2 + input.channels * input.frames)
	for c = 1, input.channels do
		shm:to_float (2 + (c - 1) * input.frames):set_table (input.samples[c], input.frames)
	end
	shm:atomic_set_int (1, input.channels)
	shm:atomic_set_int (0, input.frames)
	player:activate ()
end

-- Exports `frames` samples from the start as <folder>/<name>.wav with the check's export preset.
function session.export (name, folder, preset, frames)
	local e = Session:simple_export ()
	e:set_name (name)
	e:set_folder (folder)
	e:set_range (0, frames)
	assert (e:set_preset (preset), "the export preset was not found")
	assert (e:check_outputs (), "nothing to export")
	assert (e:run_export (), "the export failed")
end
