# Adds an LV2 plug-in class to the plug-in's description in a generated dsp.ttl: JUCE 7.0.5
# writes every effect as a plain lv2:Plugin. Run as a script:
#   cmake -DTTL=<bundle>/dsp.ttl -DPLUGIN_CLASS=lv2:DistortionPlugin -P Lv2PluginClass.cmake

file(READ "${TTL}" ttl)
string(REPLACE "\ta lv2:Plugin ;\n\tdoap:name" "\ta lv2:Plugin , ${PLUGIN_CLASS} ;\n\tdoap:name" patched "${ttl}")
if(patched STREQUAL ttl AND NOT ttl MATCHES "${PLUGIN_CLASS}")
    message(FATAL_ERROR "${TTL}: no plug-in description to add ${PLUGIN_CLASS} to")
endif()
file(WRITE "${TTL}" "${patched}")
