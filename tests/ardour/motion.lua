-- Changes while a session plays (plain Lua 5.3, no Ardour API): the table of changes an engineer
-- automates, what it means for each plug-in format's automation lanes and for qrv-render, and the
-- verdicts on an export of it. Needs wav.lua.
--
-- The signal is a steady 100 Hz sine at -10 dBFS with mix 100 % and auto gain off, so any click,
-- gap or shift in time stands out against the signal's own slope.

motion = {}

motion.rate = 48000
motion.seconds = 5.6
motion.frequency = 100
motion.level_db = -10

-- The settings at the start, in the parameters' own units (choices by index, switches 0/1).
motion.start = { drive = 4, mix = 1, mode = 0, oversampling = 2, auto_gain = 0, presence = 0, tone = 0, bypass = 0 }

-- Each change lands at `at` seconds (a ramp ends `ramp` seconds later). `limit`: how much larger
-- than the steady signal's own a step may be around it.
motion.changes = {
	{ name = "presence +6 dB", at = 1.0, set = { presence = 6 }, limit = 2 },
	{ name = "tone -6 dB", at = 1.5, set = { tone = -6 }, limit = 2 },
	{ name = "WARM to CRUSH", at = 2.0, set = { mode = 2 }, limit = 2 },
	{ name = "4X to 8X", at = 2.5, set = { oversampling = 3 }, limit = 4 },
	{ name = "8X to 2X", at = 3.0, set = { oversampling = 1 }, limit = 4 },
	{ name = "bypass on", at = 3.5, set = { bypass = 1 }, limit = 2 },
	{ name = "bypass off", at = 4.0, set = { bypass = 0 }, limit = 2 },
	{ name = "drive ramp 4x to 8x", at = 4.5, ramp = 0.5, set = { drive = 8 }, limit = 2 },
}

-- Time a change takes to settle (glides, crossfades, a new path's warm-up) before the output is
-- compared with a still rendering of the new settings, and the margin kept before the next one.
motion.settle = 0.25
motion.margin = 0.05

-- How the host sees each parameter. VST3: index and normalised value (the skew of drive's
-- range: normalised = proportion ^ 0.4); LV2: the property's symbol, in own units.
local vst3 = {
	drive = { index = 0, normalise = function (v) return ((v - 1) / 9) ^ 0.4 end },
	mix = { index = 1, normalise = function (v) return v end },
	mode = { index = 4, normalise = function (v) return v / 2 end },
	tone = { index = 6, normalise = function (v) return (v + 12) / 24 end },
	presence = { index = 7, normalise = function (v) return (v + 12) / 24 end },
	oversampling = { index = 8, normalise = function (v) return v / 3 end },
	auto_gain = { index = 9, normalise = function (v) return v end },
	bypass = { index = 10, normalise = function (v) return v end },
}
local vst3_names = { drive = "Drive", mix = "Mix", mode = "Mode", tone = "Tone", presence = "Presence",
	oversampling = "Oversampling", auto_gain = "Auto Gain", bypass = "Bypass" }

-- qrv-render's words for the settings.
local function render_value (id, v)
	if id == "mode" then return ({ "WARM", "GRIT", "CRUSH" })[v + 1] end
	if id == "oversampling" then return ({ "1X", "2X", "4X", "8X" })[v + 1] end
	if id == "auto_gain" or id == "bypass" then return v == 1 and "on" or "off" end
	return string.format ("%g", v)
end

-- The still stretches: the settings in effect from one change (or its ramp's end) to the next,
-- with the window [from, to] (seconds) where the output has settled on them.
function motion.segments ()
	local segments = {}
	local settings = {}
	for id, v in pairs (motion.start) do settings[id] = v end
	local begins = 0.5
	for i = 0, #motion.changes do
		if i > 0 then
			local change = motion.changes[i]
			settings = {}
			for id, v in pairs (segments[i].settings) do settings[id] = v end
			for id, v in pairs (change.set) do settings[id] = v end
			begins = change.at + (change.ramp or 0) + motion.settle
		end
		local ends = i < #motion.changes and motion.changes[i + 1].at - motion.margin or motion.seconds - motion.margin
		segments[i + 1] = { settings = settings, from = begins, to = ends }
	end
	return segments
end

-- qrv-render's options for a segment's settings (the latency fixed, as in the sessions).
function motion.render_options (settings)
	local ids = {}
	for id in pairs (settings) do ids[#ids + 1] = id end
	table.sort (ids)
	local words = { "--latency fixed" }
	for _, id in ipairs (ids) do
		words[#words + 1] = "--set " .. id .. "=" .. render_value (id, settings[id])
	end
	return table.concat (words, " ")
end

-- A step in a lane holds the old value until this long before it. Ardour keeps plug-in automation
-- in musical time, whose ticks are 12.5 samples long in these sessions (120 bpm, 1920 ticks a
-- beat): a hold one sample before the step falls on the step's own tick and is dropped, which
-- turns the step into a ramp from the previous point.
motion.hold = 0.001

-- The automation lanes for a format: control name -> points { seconds, value }. A step holds the
-- old value until motion.hold before it; a ramp runs from the old value to the new.
function motion.lanes (format, lv2_uri)
	local lanes = {}
	local current = {}
	local function lane (id)
		local name = format == "VST3" and vst3_names[id] or ("property-" .. lv2_uri .. ":" .. id)
		local value = function (v) return format == "VST3" and vst3[id].normalise (v) or v end
		if not lanes[name] then
			lanes[name] = { { 0, value (motion.start[id]) } }
			current[id] = motion.start[id]
		end
		return lanes[name], value
	end
	for id in pairs (motion.start) do lane (id) end
	for _, change in ipairs (motion.changes) do
		for id, v in pairs (change.set) do
			local points, value = lane (id)
			if change.ramp then
				points[#points + 1] = { change.at, value (current[id]) }
				points[#points + 1] = { change.at + change.ramp, value (v) }
			else
				points[#points + 1] = { change.at - motion.hold, value (current[id]) }
				points[#points + 1] = { change.at, value (v) }
			end
			current[id] = v
		end
	end
	return lanes
end

-- The input: the sine on two channels, faded in over 10 ms.
function motion.write_input (path)
	local amplitude = 10 ^ (motion.level_db / 20)
	local frames = math.floor (motion.seconds * motion.rate)
	local fade = math.floor (0.01 * motion.rate)
	local channel = {}
	for i = 1, frames do
		local gain = math.min (1, (i - 1) / fade)
		channel[i] = gain * amplitude * math.sin (2 * math.pi * motion.frequency * (i - 1) / motion.rate)
	end
	wav.write (path, motion.rate, { channel, channel })
end

local function frame (seconds) return math.floor (seconds * motion.rate) end

-- The largest sample-to-sample step of out[i + offset] over input frames [from, to] (seconds).
local function largest_step (out, offset, from, to)
	local largest = 0
	for c = 1, out.channels do
		local s = out.samples[c]
		for i = frame (from) + 1, frame (to) do
			local a, b = s[i + offset] or 0, s[i + offset - 1] or 0
			largest = math.max (largest, math.abs (a - b))
		end
	end
	return largest
end

-- The verdicts on an export (`out`, the input landing at `offset`) against still renderings of
-- each segment's settings (`references`, aligned with the input). Prints a line per finding and
-- returns true when all pass: every change's steps within its limit times the steady signal's
-- (the larger of the segments either side), no gap (1 ms or more below -80 dBFS anywhere while
-- the sine plays) and, on every segment, the output equal to the still rendering of its settings
-- to within a quarter of its steady step (a shift by one sample misses that by four times).
-- `report` (default: print) takes each line.
function motion.judge (out, offset, references, report)
	local print = report or print
	local ok = true
	local segments = motion.segments ()
	local steady = {}
	for k, segment in ipairs (segments) do
		steady[k] = largest_step (out, offset, segment.from, segment.to)
		local difference = 0
		local ref = references[k]
		for c = 1, out.channels do
			for i = frame (segment.from) + 1, frame (segment.to) do
				difference = math.max (difference, math.abs ((out.samples[c][i + offset] or 0) - ref.samples[c][i]))
			end
		end
		local pass = difference <= 0.25 * steady[k]
		ok = ok and pass
		print (string.format ("result   segment %d (%.2f-%.2f s): steady step %.4f, largest difference from the still rendering %.3g  %s",
			k, segment.from, segment.to, steady[k], difference, pass and "ok" or "FAIL"))
	end
	for k, change in ipairs (motion.changes) do
		local reference = math.max (steady[k], steady[k + 1])
		local step = largest_step (out, offset, change.at - 0.03, change.at + (change.ramp or 0) + motion.settle)
		local pass = step <= change.limit * reference
		ok = ok and pass
		print (string.format ("result   %-20s largest step %.4f = %.2fx the steady signal's (limit %gx)  %s",
			change.name, step, step / reference, change.limit, pass and "ok" or "FAIL"))
	end
	local quiet, longest = 10 ^ (-80 / 20), 0
	local run = 0
	for i = frame (0.02) + 1, frame (motion.seconds - motion.margin) do
		local silent = true
		for c = 1, out.channels do
			if math.abs (out.samples[c][i + offset] or 0) >= quiet then silent = false end
		end
		run = silent and run + 1 or 0
		longest = math.max (longest, run)
	end
	local gapless = longest < frame (0.001)
	ok = ok and gapless
	print (string.format ("result   longest stretch below -80 dBFS: %d samples  %s", longest, gapless and "ok" or "FAIL"))
	return ok
end
