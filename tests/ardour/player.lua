ardour {
	["type"]    = "dsp",
	name        = "QRV Check Player",
	category    = "Utility",
	author      = "Tovrinel Audio",
	description = [[Plays the audio a session script put in its shared memory, at the transport position, so a headless session can render a file without importing it.]]
}

-- Shared memory layout (4-byte cells): [0] frames, [1] channels, then each channel's frames
-- one after the other as floats.

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

function dsp_init (rate)
	self:shmem ():allocate (2)
	self:shmem ():atomic_set_int (0, 0)
	self:shmem ():atomic_set_int (1, 0)
end

function dsp_run (ins, outs, n_samples)
	local shm = self:shmem ()
	local frames = shm:atomic_get_int (0)
	local channels = shm:atomic_get_int (1)
	local pos = Session:transport_sample ()
	for c = 1, #outs do
		ARDOUR.DSP.memset (outs[c], 0, n_samples)
		if Session:transport_rolling () and pos >= 0 and pos < frames then
			local n = math.min (n_samples, frames - pos)
			local source = math.min (c, channels) - 1
			ARDOUR.DSP.copy_vector (outs[c], shm:to_float (2 + source * frames + pos), n)
		end
	end
end
