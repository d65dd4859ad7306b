-- Runs in Ardour's headless Lua session tool (ardour7-lua) on the JACK server the calling script
-- started. A stereo track carries Ardour's sine generator (1 kHz, -18 dBFS) into the VST3
-- plug-in; the track's peak meter, after the fader at 0 dB, reads the plug-in's output.
--
-- Usage: ardour7-lua ardour_vst3.lua SESSION_FOLDER
-- Prints one line per check and, last, "RESULT: PASS" or "RESULT: FAIL".

local sessionFolder = arg[1]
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

-- The largest of the two channels' peak levels in dB, averaged over a few readings once the
-- parameter ramps, the circuits' loudness learning and the meter's fall have settled.
local function settled_level (track)
	sleep (1.5)
	local sum, readings = 0, 8
	for _ = 1, readings do
		sleep (0.1)
		local meter = track:peak_meter ()
		sum = sum + math.max (meter:meter_level (0, ARDOUR.MeterType.MeterPeak),
		                      meter:meter_level (1, ARDOUR.MeterType.MeterPeak))
	end
	return sum / readings
end

-- The plug-in's parameters, in the host's normalised values (0..1).
local driveIndex, blendIndex, pageIndex, bypassIndex = 0, 1, 2, 3
local pageWell, pageMedium = 1.0, 0.5

AudioEngine:set_backend ("JACK", "", "")
if not check (create_session (sessionFolder, sessionName, 48000), "a session on the JACK backend") then
	finish ()
	return
end

local track = Session:new_audio_track (2, 2, nil, 1, "Charrel", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true):front ()
local generator = ARDOUR.LuaAPI.new_luaproc (Session, "SinGen")
local plugin = ARDOUR.LuaAPI.new_plugin (Session, "Charrel", ARDOUR.PluginType.VST3, "")
if not check (not generator:isnil () and not plugin:isnil (), "the sine generator and the VST3 plug-in instantiate")
	or not check (track:add_processor_by_index (generator, 0, nil, true) == 0
	              and track:add_processor_by_index (plugin, 1, nil, true) == 0, "both go onto the track") then
	finish ()
	return
end

-- Three parameters and the host's bypass, as the plug-in declares them.
local vst3 = plugin:to_insert ():plugin (0)
check (vst3:name () == "Charrel", "the plug-in calls itself " .. vst3:name ())
check (vst3:parameter_count () == 4, "it has " .. vst3:parameter_count () .. " parameters (expected 4)")
local expected = { { "Drive", 0.0, false }, { "Blend", 1.0, false }, { "Page", 0.0, false }, { "Bypass", 0.0, true } }
for i, e in ipairs (expected) do
	local index = i - 1
	local descriptor = ARDOUR.ParameterDescriptor ()
	local _, t = vst3:get_parameter_descriptor (index, descriptor)
	local d = t[2]
	local label = vst3:parameter_label (index)
	check (label == e[1] and vst3:parameter_is_input (index) and d.toggled == e[3]
	       and math.abs (d.normal - e[2]) < 1e-6,
	       string.format ("parameter %d is %s, an input, default %.3f, toggled %s", index, label, d.normal,
	                      tostring (d.toggled)))
end

local function set (index, value) ARDOUR.LuaAPI.set_processor_param (plugin, index, value) end
local function get (index) return ARDOUR.LuaAPI.get_processor_param (plugin, index) end

local atDefaults = settled_level (track)
print (string.format ("output at the defaults (Rare, Drive 0, Blend 100): %.2f dBFS peak", atDefaults))
check (atDefaults > -30 and atDefaults < -10, "the sine comes through the plug-in")

-- Drive moves on the Well page, whose circuit changes the sine's peak most at a steady loudness.
set (pageIndex, pageWell)
local driveZero = settled_level (track)
set (driveIndex, 0.3)
local driveThirty = settled_level (track)
set (driveIndex, 0.0)
local driveZeroAgain = settled_level (track)
print (string.format ("Well: Drive 0 %.2f dBFS, Drive 30 %.2f dBFS, Drive 0 again %.2f dBFS", driveZero, driveThirty,
                      driveZeroAgain))
check (math.abs (driveThirty - driveZero) >= 0.5, "a Drive move changes the metered output")
check (math.abs (driveZeroAgain - driveZero) <= 0.25, "moving the Drive back restores it")

-- The host's bypass, the parameter JUCE's wrapper adds: bypassed blocks pass the input through,
-- delayed as the processed ones are.
set (driveIndex, 0.3)
settled_level (track)
set (bypassIndex, 1.0)
local bypassed = settled_level (track)
set (bypassIndex, 0.0)
local backOn = settled_level (track)
print (string.format ("bypassed %.2f dBFS, back on %.2f dBFS", bypassed, backOn))
check (math.abs (bypassed - (-18.0)) <= 0.1, "bypassed, the sine passes unchanged")
check (math.abs (backOn - driveThirty) <= 0.25, "back on, the plug-in processes again")

-- A saved session brings the values back.
local saved = { [driveIndex] = 0.3, [blendIndex] = 0.7, [pageIndex] = pageWell }
for index, value in pairs (saved) do set (index, value) end
local beforeSaving = settled_level (track)
print (string.format ("Drive 30, Blend 70, Well: %.2f dBFS", beforeSaving))
check (Session:save_state ("", false, false, false, false, false) == 0, "the session saves")
close_session ()

if not check (load_session (sessionFolder, sessionName), "the saved session loads") then
	finish ()
	return
end
track = Session:route_by_name ("Charrel")
plugin = track:isnil () and ARDOUR.Processor () or track:nth_plugin (1)
if not check (not plugin:isnil () and plugin:display_name () == "Charrel", "the track holds the plug-in again") then
	finish ()
	return
end
for index, value in pairs (saved) do
	check (math.abs (get (index) - value) < 1e-3,
	       string.format ("parameter %d restored as %.4f (saved %.4f)", index, get (index), value))
end
check (get (bypassIndex) < 0.5, "restored not bypassed")
local afterLoading = settled_level (track)
print (string.format ("after loading: %.2f dBFS", afterLoading))
check (math.abs (afterLoading - beforeSaving) <= 0.5 and math.abs (afterLoading - atDefaults) >= 1.0,
       "the restored plug-in sounds as it did when saved, not as at its defaults")

finish ()
