# Gives the "page" parameter's scale points their plain values in a generated dsp.ttl. JUCE 7.0.5
# writes a choice parameter's points as normalised values (0, 0.5, 1) while its range and the
# values it accepts from the host are plain (0..2), so a host offering "Well" would set Medium.
# Run as a script:
#   cmake -DTTL=<bundle>/dsp.ttl -P Lv2ChoiceValues.cmake

file(READ "${TTL}" ttl)
string(FIND "${ttl}" "plug:page\n" start)
if(start EQUAL -1)
    message(FATAL_ERROR "${TTL}: no description of the page parameter")
endif()
string(SUBSTRING "${ttl}" ${start} -1 rest)
string(FIND "${rest}" "] .\n" length)
if(length EQUAL -1)
    message(FATAL_ERROR "${TTL}: the page parameter's scale points do not end")
endif()
string(SUBSTRING "${ttl}" 0 ${start} before)
string(SUBSTRING "${rest}" 0 ${length} block)
string(SUBSTRING "${rest}" ${length} -1 after)

if(block MATCHES "rdf:value 2 ;")
    return() # already plain
endif()
if(NOT block MATCHES "rdf:value 0\\.5 ;" OR NOT block MATCHES "rdf:value 1 ;")
    message(FATAL_ERROR "${TTL}: unexpected scale points for the page parameter")
endif()
string(REPLACE "rdf:value 1 ;" "rdf:value 2 ;" block "${block}")
string(REPLACE "rdf:value 0.5 ;" "rdf:value 1 ;" block "${block}")
file(WRITE "${TTL}" "${before}${block}${after}")
