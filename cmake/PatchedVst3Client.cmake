# The plug-in compiles a patched copy of JUCE's VST3 client in place of the installed source:
# juce-vst3-client.patch (beside this file) says why. The client includes a patched copy of one
# header, juce_VST3Common.h, put beside it: juce-vst3-common.patch says why; and BlockSlice.h, ours,
# also put beside it. Nothing else of JUCE is copied. Configuring stops when a patch does not apply to the installed JUCE as it is, so that a
# JUCE update is looked at rather than built with the fault or with a half-applied change.

# Applies patch_file to original and writes the result to patched, rewriting it only when it
# changed, so that only a changed result rebuilds the client.
function(quarimel_apply_patch original patch_file patched)
    execute_process(
        COMMAND "${QUARIMEL_PATCH_PROGRAM}" --batch --forward --fuzz=0 --reject-file=- --silent
                --output=${patched}.new "${original}" "${patch_file}"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)

    if(NOT result EQUAL 0)
        file(REMOVE "${patched}.new")
        message(FATAL_ERROR "${patch_file} does not apply to the installed JUCE (${original}):\n${output}\n"
                            "Check whether this JUCE still needs the change and update the patch.")
    endif()

    file(COPY_FILE "${patched}.new" "${patched}" ONLY_IF_DIFFERENT)
    file(REMOVE "${patched}.new")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}" "${original}")
endfunction()

function(quarimel_use_patched_vst3_client)
    set(client juce_audio_plugin_client_VST3)
    set(patch_file "${PROJECT_SOURCE_DIR}/cmake/juce-vst3-client.patch")

    get_target_property(sources ${client} INTERFACE_SOURCES)
    set(entry ${sources})
    list(FILTER entry INCLUDE REGEX "/juce_audio_plugin_client_VST3\\.cpp$")
    list(LENGTH entry count)

    if(NOT count EQUAL 1)
        message(FATAL_ERROR "JUCE's target ${client} no longer lists juce_audio_plugin_client_VST3.cpp "
                            "among its sources; ${patch_file} cannot replace it.")
    endif()

    get_filename_component(client_dir "${entry}" DIRECTORY)
    set(original "${client_dir}/VST3/juce_VST3_Wrapper.cpp")
    set(patched_dir "${CMAKE_BINARY_DIR}/juce_vst3_client")
    set(patched "${patched_dir}/juce_VST3_Wrapper.cpp")

    find_program(QUARIMEL_PATCH_PROGRAM patch)

    if(NOT QUARIMEL_PATCH_PROGRAM)
        message(FATAL_ERROR "The program patch (Debian package patch) is needed to apply ${patch_file}.")
    endif()

    get_filename_component(modules_dir "${client_dir}" DIRECTORY)
    file(MAKE_DIRECTORY "${patched_dir}")
    quarimel_apply_patch("${original}" "${patch_file}" "${patched}")
    quarimel_apply_patch("${modules_dir}/juce_audio_processors/format_types/juce_VST3Common.h"
                         "${PROJECT_SOURCE_DIR}/cmake/juce-vst3-common.patch"
                         "${patched_dir}/juce_VST3Common.h")
    # The client cuts long blocks into slices with a small header of ours, included from beside it.
    configure_file("${PROJECT_SOURCE_DIR}/cmake/BlockSlice.h" "${patched_dir}/BlockSlice.h" COPYONLY)

    list(FIND sources "${entry}" index)
    list(REMOVE_AT sources ${index})
    list(INSERT sources ${index} "${patched}")
    set_property(TARGET ${client} PROPERTY INTERFACE_SOURCES "${sources}")
    # The copy includes the client's other files relative to its own folder ("../utility/...").
    target_include_directories(${client} INTERFACE "${client_dir}/VST3")
endfunction()
