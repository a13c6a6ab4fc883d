-- The render verdicts of wav.lua (wav.check_output, wav.max_difference) and motion.lua
-- (motion.judge) on deliberately broken outputs: each must be refused for its own reason, and a
-- sound output accepted. Run after wav.lua and motion.lua in one interpreter (wav-selftest.sh);
-- prints "result " lines and exits 1 on a wrong verdict.

local rate, frames, offset = 48000, 24000, 37
local function signal (channels, shape) -- shape(i) gives the sample of every channel
	local samples = {}
	for c = 1, channels do
		samples[c] = {}
		for i = 1, frames + offset do samples[c][i] = shape (i) end
	end
	return { rate = rate, channels = channels, frames = frames + offset, samples = samples }
end
local function bass (i) -- the input's frame i: 80 Hz and 200 Hz, peak 0.7
	return 0.5 * math.sin (2 * math.pi * 80 * i / rate) + 0.2 * math.sin (2 * math.pi * 200 * i / rate)
end
local input = signal (2, bass)
input.frames = frames
local function tanh (x) -- Lua 5.3 has no math.tanh
	local e = math.exp (2 * x)
	return (e - 1) / (e + 1)
end
local function delayed (f) -- the output's frame i is the input's frame i - offset
	return function (i) return i > offset and f (i - offset) or 0 end
end

local failures = 0
local function expect (what, ok, line, want_ok, reason)
	local right = ok == want_ok and (want_ok or line:find (reason, 1, true) ~= nil)
	print (string.format ("result %-34s %s: %s", what, right and "as expected" or "WRONG VERDICT", line))
	if not right then failures = failures + 1 end
end

-- A saturated output (tanh of three times the input, level matched) passes.
local saturated = signal (2, delayed (function (i) return tanh (3 * bass (i)) / 3 end))
local ok, line = wav.check_output (saturated, input, offset, 20, -20)
expect ("saturated output", ok, line, true)

-- A silent render, through a WAV file as an export arrives.
local path = os.tmpname ()
local silent = signal (2, function () return 0 end)
wav.write (path, rate, silent.samples)
ok, line = wav.check_output (wav.read (path), input, offset, 20, -20)
os.remove (path)
expect ("silent render", ok, line, false, "below the input")

-- The input copied through, delayed and at another gain: not saturated.
local copy = signal (2, delayed (function (i) return 0.5 * bass (i) end))
ok, line = wav.check_output (copy, input, offset, 20, -20)
expect ("copy of the input at -6 dB", ok, line, false, "closer to the input")

-- One channel where the input has two.
local mono = signal (1, delayed (function (i) return tanh (3 * bass (i)) / 3 end))
ok, line = wav.check_output (mono, input, offset, 20, -20)
expect ("mono output of a stereo input", ok, line, false, "channel")
ok, line = pcall (wav.max_difference, mono, input, offset)
expect ("max_difference, 1 and 2 channels", ok, tostring (line), false, "channel counts differ")

-- The motion verdict (motion.judge) on the sine it plays: an export equal to the still renderings
-- and in time passes; one sample late, with a click just after a change, or with a 2 ms dropout,
-- it fails, on the line for that fault.
local amplitude = 10 ^ (motion.level_db / 20)
local length = math.floor (motion.seconds * motion.rate)
local function sine (shift, edit)
	local samples = {}
	for i = 1, length + shift do
		local j = i - shift
		samples[i] = j >= 1 and amplitude * math.sin (2 * math.pi * motion.frequency * (j - 1) / motion.rate) or 0
	end
	if edit then edit (samples) end
	return { rate = motion.rate, channels = 2, frames = #samples, samples = { samples, samples } }
end
local still = sine (0)
local references = {}
for k = 1, #motion.segments () do references[k] = still end
local function judge (what, shift, edit, want_ok, reason)
	local failing = {}
	local verdict = motion.judge (sine (offset + shift, edit), offset, references,
		function (l) if l:find ("FAIL", 1, true) then failing[#failing + 1] = l end end)
	local line = #failing == 0 and "no line failed" or failing[1]:gsub ("^result +", "")
	for _, l in ipairs (failing) do
		if l:find (reason or "", 1, true) then line = l:gsub ("^result +", "") end
	end
	expect (what, verdict, line, want_ok, reason)
end
local at = math.floor (motion.changes[3].at * motion.rate) + offset
judge ("motion export in time", 0, nil, true)
judge ("motion export one sample late", 1, nil, false, "largest difference from the still rendering")
judge ("motion export with a click", 0, function (s) s[at + 240] = s[at + 240] + 0.05 end, false, motion.changes[3].name)
judge ("motion export with a 2 ms dropout", 0,
	function (s) for i = at + 4800, at + 4800 + 96 do s[i] = 0 end end, false, "below -80 dBFS")

print (failures == 0 and "result wav self-test: every verdict as expected"
	or string.format ("result wav self-test: %d wrong verdict(s)", failures))
os.exit (failures == 0 and 0 or 1)
