-- The plug-in's state in the forms Ardour keeps it in a saved session (plain Lua 5.3, no Ardour
-- API), for settings that travel only in the state, such as the project's latency choice. Ardour
-- 7.3 cannot load a VST3 preset file of this plug-in (it deadlocks in the plug-in's restart
-- request), so the state goes into a saved session, which it restores.

state = {}

-- The framework's binary form of an XML state: magic, text length, the text, a terminating zero.
function state.blob (xml)
	return string.pack ("<I4I4", 0x21324356, #xml) .. xml .. "\0"
end

-- A VST3 preset holding the component state: header ("VST3", version 1, class id, offset of the
-- chunk list), the state, then the chunk list naming it "Comp". Ardour keeps this in a session.
function state.vstpreset (class_id, blob)
	assert (#class_id == 32, "a class id is 32 hex digits")
	local header_size = 4 + 4 + 32 + 8
	return "VST3" .. string.pack ("<i4", 1) .. class_id .. string.pack ("<i8", header_size + #blob) .. blob
		.. "List" .. string.pack ("<i4", 1) .. "Comp" .. string.pack ("<i8i8", header_size, #blob)
end

-- Standard base 64 (RFC 4648, padded): how Ardour writes a VST3 chunk into the session file.
function state.base64 (bytes)
	local alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
	local out = {}
	for i = 1, #bytes, 3 do
		local a, b, c = bytes:byte (i, i + 2)
		local n = (a << 16) | ((b or 0) << 8) | (c or 0)
		for k = 0, 3 do
			if k <= 1 or (k == 2 and b) or (k == 3 and c) then
				local v = (n >> (18 - 6 * k)) & 63
				out[#out + 1] = alphabet:sub (v + 1, v + 1)
			else
				out[#out + 1] = "="
			end
		end
	end
	return table.concat (out)
end

-- The framework's own base-64 text (MemoryBlock::toBase64Encoding), which its LV2 state holds:
-- the byte count, a dot, then 6-bit groups taken from the bytes' bits in little-endian order.
function state.juce_base64 (bytes)
	local alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
	local out = { tostring (#bytes), "." }
	for i = 0, (#bytes * 8 + 5) // 6 - 1 do
		local value = 0
		for b = 0, 5 do
			local bit = i * 6 + b
			local byte = bit // 8
			if byte < #bytes and (bytes:byte (byte + 1) >> (bit % 8)) & 1 == 1 then
				value = value | (1 << b)
			end
		end
		out[#out + 1] = alphabet:sub (value + 1, value + 1)
	end
	return table.concat (out)
end

local function read_file (path)
	local f = assert (io.open (path, "rb"))
	local text = f:read ("a")
	f:close ()
	return text
end

local function write_file (path, text)
	local f = assert (io.open (path, "wb"))
	f:write (text)
	f:close ()
end

-- Puts `xml` as the state of every instance of the plug-in in a saved session (closed): the VST3
-- chunks in the session file, the LV2 states in the session's plugins folder (state_files: the
-- state.ttl paths). Returns how many states were replaced.
function state.put_in_session (session_file, state_files, xml, vst3_class, lv2_uri)
	local blob = state.blob (xml)
	local count = 0
	local text, n = read_file (session_file):gsub ("<chunk>[^<]*</chunk>",
		"<chunk>" .. state.base64 (state.vstpreset (vst3_class, blob)) .. "</chunk>")
	write_file (session_file, text)
	count = count + n
	local key = "<" .. lv2_uri .. ":StateString>"
	for _, path in ipairs (state_files) do
		local ttl, m = read_file (path):gsub (key:gsub ("%p", "%%%0") .. ' "[^"]*"', key .. ' "' .. state.juce_base64 (blob) .. '"')
		write_file (path, ttl)
		count = count + m
	end
	return count
end
