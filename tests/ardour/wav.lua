-- Minimal WAV reader and comparison helpers (plain Lua 5.3, no Ardour API): reads integer PCM
-- (16, 24, 32 bit) and 32-bit float files, plain or WAVE_FORMAT_EXTENSIBLE, into one table of
-- samples per channel.

wav = {}

function wav.read (path)
	local f = assert (io.open (path, "rb"), "cannot open " .. path)
	local data = f:read ("a")
	f:close ()
	assert (data:sub (1, 4) == "RIFF" and data:sub (9, 12) == "WAVE", path .. ": not a WAV file")
	local pos, format, channels, rate, bits = 13, nil, nil, nil, nil
	local body, body_size
	while pos + 8 <= #data do
		local id, size = data:sub (pos, pos + 3), string.unpack ("<I4", data, pos + 4)
		if id == "fmt " then
			format, channels, rate = string.unpack ("<I2I2I4", data, pos + 8)
			bits = string.unpack ("<I2", data, pos + 22)
			if format == 0xFFFE then format = string.unpack ("<I2", data, pos + 32) end
		elseif id == "data" then
			body, body_size = pos + 8, math.min (size, #data - pos - 7)
		end
		pos = pos + 8 + size + (size % 2)
	end
	assert (format and body, path .. ": no fmt or data chunk")
	local unpackers = {
		[1] = { [16] = { "<i2", 1 / 32768 }, [24] = { "<i3", 1 / 8388608 }, [32] = { "<i4", 1 / 2147483648 } },
		[3] = { [32] = { "<f", 1 } },
	}
	local u = assert ((unpackers[format] or {})[bits], path .. ": unsupported sample format")
	local width = bits // 8
	local frames = body_size // (width * channels)
	local samples = {}
	for c = 1, channels do samples[c] = {} end
	local p = body
	for i = 1, frames do
		for c = 1, channels do
			samples[c][i] = string.unpack (u[1], data, p) * u[2]
			p = p + width
		end
	end
	return { rate = rate, channels = channels, frames = frames, samples = samples }
end

-- Largest absolute difference between a[i + offset] and b[i] over b's frames (missing samples of
-- a count as 0), over all channels; stops early once it reaches give_up (if given).
function wav.max_difference (a, b, offset, give_up)
	local worst = 0
	give_up = give_up or math.huge
	for c = 1, math.min (a.channels, b.channels) do
		local x, y = a.samples[c], b.samples[c]
		for i = 1, b.frames do
			local d = math.abs ((x[i + offset] or 0) - y[i])
			if d > worst then
				worst = d
				if worst >= give_up then return worst end
			end
		end
	end
	return worst
end

-- The offset in [0, limit] at which a best matches b (by the largest difference over b's first
-- frames), and that difference.
function wav.best_offset (a, b, limit)
	local probe = { channels = b.channels, frames = math.min (b.frames, 16384), samples = b.samples }
	local best, best_difference = 0, math.huge
	for offset = 0, limit do
		local d = wav.max_difference (a, probe, offset, best_difference)
		if d < best_difference then best, best_difference = offset, d end
	end
	return best, best_difference
end

function wav.decibels (x)
	if x <= 0 then return -math.huge end
	return 20 * math.log (x, 10)
end

-- Writes 32-bit float samples (one table per channel, equal lengths) as a WAV file.
function wav.write (path, rate, samples)
	local channels, frames = #samples, #samples[1]
	local parts = {}
	for i = 1, frames do
		for c = 1, channels do parts[#parts + 1] = string.pack ("<f", samples[c][i]) end
	end
	local body = table.concat (parts)
	local f = assert (io.open (path, "wb"), "cannot write " .. path)
	f:write ("RIFF", string.pack ("<I4", 36 + #body), "WAVE",
		"fmt ", string.pack ("<I4I2I2I4I4I2I2", 16, 3, channels, rate, rate * channels * 4, channels * 4, 32),
		"data", string.pack ("<I4", #body), body)
	f:close ()
end
