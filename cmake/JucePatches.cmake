# Mends faults of the system's JUCE without forking it: the modules that the patches in
# cmake/juce-patches/ touch are copied into the build folder and patched there; the other modules
# are linked in beside them, and every JUCE target is pointed at that folder, so each target of
# the build compiles the patched copies. Configure fails when a patch no longer applies (a newer
# JUCE), naming the patch.
#
# Include after find_package(JUCE) and before juce_add_plugin.

set(CHARREL_JUCE_PATCHES_DIR ${CMAKE_CURRENT_LIST_DIR}/juce-patches)
set(CHARREL_JUCE_MODULES_DIR ${CMAKE_BINARY_DIR}/juce-modules)

find_program(CHARREL_PATCH_PROGRAM patch REQUIRED)

file(GLOB charrelJucePatches ${CHARREL_JUCE_PATCHES_DIR}/*.patch)
list(SORT charrelJucePatches)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${charrelJucePatches})

# The modules the patches touch, from their "+++ b/<module>/..." lines.
set(charrelPatchedModules)
foreach(patchFile IN LISTS charrelJucePatches)
    file(STRINGS ${patchFile} targetLines REGEX "^\\+\\+\\+ b/")
    foreach(line IN LISTS targetLines)
        string(REGEX REPLACE "^\\+\\+\\+ b/([^/]+)/.*" "\\1" module "${line}")
        list(APPEND charrelPatchedModules ${module})
    endforeach()
endforeach()
list(REMOVE_DUPLICATES charrelPatchedModules)

# The folder is made again only when JUCE or a patch changed, so that a reconfigure does not
# touch the copies (and rebuild everything that includes them).
set(stampText "${JUCE_MODULES_DIR}\n${JUCE_VERSION}\n")
foreach(patchFile IN LISTS charrelJucePatches)
    file(SHA256 ${patchFile} patchHash)
    string(APPEND stampText "${patchFile} ${patchHash}\n")
endforeach()
set(stampFile ${CHARREL_JUCE_MODULES_DIR}/.patched)
set(existingStamp "")
if(EXISTS ${stampFile})
    file(READ ${stampFile} existingStamp)
endif()

if(NOT existingStamp STREQUAL stampText)
    message(STATUS "Patching a copy of JUCE's modules in ${CHARREL_JUCE_MODULES_DIR}")
    file(REMOVE_RECURSE ${CHARREL_JUCE_MODULES_DIR})
    file(MAKE_DIRECTORY ${CHARREL_JUCE_MODULES_DIR})
    file(GLOB systemModules LIST_DIRECTORIES true RELATIVE ${JUCE_MODULES_DIR} ${JUCE_MODULES_DIR}/*)
    foreach(module IN LISTS systemModules)
        if(module IN_LIST charrelPatchedModules)
            file(COPY ${JUCE_MODULES_DIR}/${module} DESTINATION ${CHARREL_JUCE_MODULES_DIR})
        else()
            file(CREATE_LINK ${JUCE_MODULES_DIR}/${module} ${CHARREL_JUCE_MODULES_DIR}/${module} SYMBOLIC)
        endif()
    endforeach()

    foreach(patchFile IN LISTS charrelJucePatches)
        execute_process(
            COMMAND ${CHARREL_PATCH_PROGRAM} -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch
                    -d ${CHARREL_JUCE_MODULES_DIR} -i ${patchFile}
            RESULT_VARIABLE patchResult
            OUTPUT_VARIABLE patchOutput
            ERROR_VARIABLE patchOutput)
        if(NOT patchResult EQUAL 0)
            file(REMOVE_RECURSE ${CHARREL_JUCE_MODULES_DIR})
            message(FATAL_ERROR "The JUCE patch ${patchFile} does not apply to the JUCE in "
                                "${JUCE_MODULES_DIR} (version ${JUCE_VERSION}). Check whether that "
                                "JUCE still has the fault; then update or remove the patch.\n${patchOutput}")
        endif()
    endforeach()
    file(WRITE ${stampFile} "${stampText}")
endif()

# Every JUCE target made by find_package(JUCE) so far lives in this folder: its sources, include
# folders and module path go from the system's modules to the patched folder.
get_property(jucePathTargets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
foreach(target IN LISTS jucePathTargets)
    foreach(property INTERFACE_SOURCES INTERFACE_INCLUDE_DIRECTORIES INTERFACE_JUCE_MODULE_PATH
                     INTERFACE_JUCE_MODULE_SOURCES INTERFACE_JUCE_MODULE_HEADERS)
        get_target_property(value ${target} ${property})
        if(value)
            string(REPLACE "${JUCE_MODULES_DIR}" "${CHARREL_JUCE_MODULES_DIR}" patchedValue "${value}")
            if(NOT patchedValue STREQUAL value)
                set_target_properties(${target} PROPERTIES ${property} "${patchedValue}")
            endif()
        endif()
    endforeach()
endforeach()
