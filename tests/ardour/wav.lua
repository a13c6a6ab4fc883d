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
-- a count as 0), over all channels (a and b must have as many); stops early once it reaches
-- give_up (if given).
function wav.max_difference (a, b, offset, give_up)
	local worst = 0
	give_up = give_up or math.huge
	assert (a.channels == b.channels,
		string.format ("channel counts differ: %d and %d", a.channels, b.channels))
	for c = 1, a.channels do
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

-- RMS level in dBFS of f[i + offset] for i = 1 .. frames, over all channels.
function wav.level (f, offset, frames)
	local sum = 0
	for c = 1, f.channels do
		local x = f.samples[c]
		for i = 1, frames do sum = sum + (x[i + offset] or 0) ^ 2 end
	end
	return wav.decibels (math.sqrt (sum / (frames * f.channels)))
end

-- How far output[i + offset] is from being the input: per channel, the energy of the output left
-- after subtracting the input at the gain that matches it best (least squares), relative to the
-- output's energy, in dB over all channels. A copy of the input at any gain gives -inf (or the
-- float rounding floor), a saturated signal its distortion and filtering.
function wav.departure (output, input, offset)
	assert (output.channels == input.channels,
		string.format ("channel counts differ: %d and %d", output.channels, input.channels))
	local residual, energy = 0, 0
	for c = 1, input.channels do
		local x, y = input.samples[c], output.samples[c]
		local xy, xx, yy = 0, 0, 0
		for i = 1, input.frames do
			local a, b = x[i], y[i + offset] or 0
			xy, xx, yy = xy + a * b, xx + a * a, yy + b * b
		end
		local gain = xx > 0 and xy / xx or 0
		residual = residual + math.max (yy - gain * xy, 0)
		energy = energy + yy
	end
	if energy <= 0 then return -math.huge end
	return 10 * math.log (residual / energy, 10)
end

-- The output of a plug-in render, output[i + offset] against the input it was given: it must have
-- the input's channels, be no more than quieter_db below the input's level, and (when
-- min_departure_db is given) depart from the input by at least that much (wav.departure).
-- Returns ok and a line describing the verdict.
function wav.check_output (output, input, offset, quieter_db, min_departure_db)
	if output.channels ~= input.channels then
		return false, string.format ("%d channel(s), the input has %d", output.channels, input.channels)
	end
	local level_in, level_out = wav.level (input, 0, input.frames), wav.level (output, offset, input.frames)
	local departure = wav.departure (output, input, offset)
	local line = string.format ("level %.1f dBFS (input %.1f), departure from the input %.1f dB",
		level_out, level_in, departure)
	if level_out < level_in - quieter_db then
		return false, line .. string.format (": more than %g dB below the input (silent?)", quieter_db)
	end
	if min_departure_db and departure < min_departure_db then
		return false, line .. string.format (": closer to the input than %g dB (not saturated?)", min_departure_db)
	end
	return true, line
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
