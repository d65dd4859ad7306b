-- Runs in Ardour's headless Lua session tool (ardour7-lua) on the JACK server the calling script
-- started. A stereo track carries Ardour's sine generator (1 kHz, -18 dBFS) into the VST3
-- plug-in; the track's peak meter, after the fader at 0 dB, reads the plug-in's output.
--
-- Usage: ardour7-lua -- ardour_vst3.lua create SESSION_FOLDER LATENCY
--        ardour7-lua -- ardour_vst3.lua reload SESSION_FOLDER DEFAULT_LEVEL SAVED_LEVEL
-- "create" makes the session, checks the plug-in (LATENCY: the samples it must report), saves the
-- session and prints the levels at the
-- defaults and at the saved values ("levels: DEFAULT SAVED"); "reload", in a new process, loads the
-- saved session and checks it against them. Each prints one line per check and, last,
-- "RESULT: PASS" or "RESULT: FAIL".

local mode, sessionFolder = arg[1], arg[2]
local sessionName = "charrel"
local failures = 0

local function check (condition, text)
	print ((condition and "ok:   " or "FAIL: ") .. text)
	if not condition then failures = failures + 1 end
	return condition
end

-- The tool closes a session still open when the script ends.
local function finish ()
	print (failures == 0 and "RESULT: PASS" or "RESULT: FAIL")
end

-- The larger of the two channels' peak levels in dB, averaged over half a second.
local function level (track)
	local sum, readings = 0, 5
	for _ = 1, readings do
		sleep (0.1)
		local meter = track:peak_meter ()
		sum = sum + math.max (meter:meter_level (0, ARDOUR.MeterType.MeterPeak),
		                      meter:meter_level (1, ARDOUR.MeterType.MeterPeak))
	end
	return sum / readings
end

-- The level once the parameter ramps, the circuits' loudness learning and the meter's fall have
-- settled: half-second averages until two in a row agree within `closeness` dB (0.03 unless
-- given), for at most `seconds` (8 unless given).
local function settled_level (track, seconds, closeness)
	sleep (0.5)
	local previous, current = level (track), level (track)
	local trace = { previous, current }
	for _ = 1, 2 * ((seconds or 8) - 1.5) do
		if math.abs (current - previous) < (closeness or 0.03) then return current end
		previous, current = current, level (track)
		trace[#trace + 1] = current
	end
	for i, value in ipairs (trace) do trace[i] = string.format ("%.2f", value) end
	print ("the level did not settle: " .. table.concat (trace, " "))
	return current
end

-- The plug-in's parameters, in the host's normalised values (0..1).
local driveIndex, blendIndex, pageIndex, bypassIndex = 0, 1, 2, 3
local pageWell = 1.0

-- The values saved with the session: all three differ from the defaults.
local saved = { [driveIndex] = 0.3, [blendIndex] = 0.7, [pageIndex] = pageWell }

local function set (plugin, index, value) ARDOUR.LuaAPI.set_processor_param (plugin, index, value) end
local function get (plugin, index) return ARDOUR.LuaAPI.get_processor_param (plugin, index) end

local function create (latency)
	if not check (create_session (sessionFolder, sessionName, 48000), "a session on the JACK backend") then return end

	local track = Session:new_audio_track (2, 2, nil, 1, "Charrel", ARDOUR.PresentationInfo.max_order,
	                                       ARDOUR.TrackMode.Normal, true):front ()
	local generator = ARDOUR.LuaAPI.new_luaproc (Session, "SinGen")
	local plugin = ARDOUR.LuaAPI.new_plugin (Session, "Charrel", ARDOUR.PluginType.VST3, "")
	if not check (not generator:isnil () and not plugin:isnil (), "the sine generator and the VST3 plug-in instantiate")
		or not check (track:add_processor_by_index (generator, 0, nil, true) == 0
		              and track:add_processor_by_index (plugin, 1, nil, true) == 0, "both go onto the track") then
		return
	end

	-- Three parameters and the host's bypass, as the plug-in declares them.
	local vst3 = plugin:to_insert ():plugin (0)
	check (vst3:name () == "Charrel", "the plug-in calls itself " .. vst3:name ())
	check (vst3:parameter_count () == 4, "it has " .. vst3:parameter_count () .. " parameters (expected 4)")
	local expected = { { "Drive", 0.0, false }, { "Blend", 1.0, false }, { "Page", 0.0, false }, { "Bypass", 0.0, true } }
	for i, e in ipairs (expected) do
		local index = i - 1
		local _, t = vst3:get_parameter_descriptor (index, ARDOUR.ParameterDescriptor ())
		local d = t[2]
		local label = vst3:parameter_label (index)
		check (label == e[1] and vst3:parameter_is_input (index) and d.toggled == e[3]
		       and math.abs (d.normal - e[2]) < 1e-6,
		       string.format ("parameter %d is %s, an input, default %.3f, toggled %s", index, label, d.normal,
		                      tostring (d.toggled)))
	end

	local reported = plugin:to_insert ():signal_latency ()
	check (reported == latency, string.format ("it reports a latency of %d samples (expected %d)", reported, latency))

	local atDefaults = settled_level (track)
	print (string.format ("output at the defaults (Rare, Drive 0, Blend 100): %.2f dBFS peak", atDefaults))
	check (atDefaults > -30 and atDefaults < -10, "the sine comes through the plug-in")

	-- Drive moves on the Well page, whose circuit changes the sine's peak most at a steady loudness.
	set (plugin, pageIndex, pageWell)
	local driveZero = settled_level (track)
	set (plugin, driveIndex, 0.3)
	local driveThirty = settled_level (track)
	set (plugin, driveIndex, 0.0)
	local driveZeroAgain = settled_level (track)
	print (string.format ("Well: Drive 0 %.2f dBFS, Drive 30 %.2f dBFS, Drive 0 again %.2f dBFS", driveZero,
	                      driveThirty, driveZeroAgain))
	check (math.abs (driveThirty - driveZero) >= 0.5, "a Drive move changes the metered output")
	check (math.abs (driveZeroAgain - driveZero) <= 0.25, "moving the Drive back restores it")

	-- The host's bypass, the parameter JUCE's wrapper adds: bypassed blocks pass the input
	-- through, delayed as the processed ones are.
	set (plugin, driveIndex, 0.3)
	settled_level (track)
	set (plugin, bypassIndex, 1.0)
	local bypassed = settled_level (track)
	set (plugin, bypassIndex, 0.0)
	local backOn = settled_level (track)
	print (string.format ("bypassed %.2f dBFS, back on %.2f dBFS", bypassed, backOn))
	check (math.abs (bypassed - (-18.0)) <= 0.1, "bypassed, the sine passes unchanged")
	check (math.abs (backOn - driveThirty) <= 0.25, "back on, the plug-in processes again")

	for index, value in pairs (saved) do set (plugin, index, value) end
	local beforeSaving = settled_level (track)
	print (string.format ("Drive 30, Blend 70, Well: %.2f dBFS", beforeSaving))
	check (math.abs (beforeSaving - atDefaults) >= 1.0, "the values to save sound unlike the defaults")
	check (Session:save_state ("", false, false, false, false, false) == 0, "the session saves")
	print (string.format ("levels: %.3f %.3f", atDefaults, beforeSaving))
end

local function reload (atDefaults, beforeSaving)
	if not check (load_session (sessionFolder, sessionName), "the saved session loads") then return end

	local track = Session:route_by_name ("Charrel")
	local plugin = track:isnil () and ARDOUR.Processor () or track:nth_plugin (1)
	if not check (not plugin:isnil () and plugin:display_name () == "Charrel", "the track holds the plug-in again") then
		return
	end
	for index, value in pairs (saved) do
		local restored = get (plugin, index)
		check (math.abs (restored - value) < 1e-3,
		       string.format ("parameter %d restored as %.4f (saved %.4f)", index, restored, value))
	end
	check (get (plugin, bypassIndex) < 0.5, "restored not bypassed")

	-- The circuits learn their loudness afresh after loading, which takes some seconds.
	local afterLoading = settled_level (track, 30, 0.01)
	print (string.format ("after loading: %.2f dBFS (saved at %.2f, defaults %.2f)", afterLoading, beforeSaving,
	                      atDefaults))
	check (math.abs (afterLoading - beforeSaving) <= 0.25, "the restored plug-in sounds as it did when saved")
end

AudioEngine:set_backend ("JACK", "", "")
if mode == "create" and tonumber (arg[3]) then
	create (tonumber (arg[3]))
elseif mode == "reload" and tonumber (arg[3]) and tonumber (arg[4]) then
	reload (tonumber (arg[3]), tonumber (arg[4]))
else
	check (false, "usage: ardour_vst3.lua create FOLDER LATENCY | reload FOLDER DEFAULT_LEVEL SAVED_LEVEL")
end
finish ()
