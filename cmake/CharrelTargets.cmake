# Helpers for the targets that reuse the plug-in's shared code library (tests, benchmarks, tools,
# the host-description layer). JUCE's modules are compiled once, into the library `Charrel`;
# these targets take its include paths and definitions and link it, without compiling JUCE again.

set(CHARREL_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wunused -Wcast-align
    -Wnull-dereference -Wno-missing-field-initializers)

# Turns our warnings on for the given source files (JUCE's own sources keep their defaults).
function(charrel_add_warnings)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${CHARREL_WARNINGS}")
endfunction()

# Lets `target` use our code and JUCE through the shared code library.
function(charrel_use_shared_code target)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Charrel,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Charrel,COMPILE_DEFINITIONS>)
    target_compile_options(${target} PRIVATE ${CHARREL_WARNINGS})
    target_link_libraries(${target} PRIVATE Charrel)
endfunction()
