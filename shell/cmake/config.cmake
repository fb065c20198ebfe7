# The configuration record and the permission tables, written into C++ by
# tools/gen_config.py from shell/config/, and the default window icon, whose
# six PNG sizes are linked into vlt_lib (decoded behind the window shell).
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(VLT_CONFIG_DIR "${CMAKE_CURRENT_SOURCE_DIR}/config")
set(VLT_GEN_CONFIG "${CMAKE_CURRENT_SOURCE_DIR}/tools/gen_config.py")
set(VLT_ICON_DIR "${CMAKE_CURRENT_SOURCE_DIR}/../src/branding/desktop/icons")

# --- the default window icon: the Linux stand-in for the icon-group resource.
set(icon_asm "/* Written by cmake/config.cmake: the application icon in six sizes. */\n")
string(APPEND icon_asm "    .section .rodata.vlt_icons,\"a\",@progbits\n")
set(icon_files "")
foreach(size 16 24 32 48 64 256)
  set(png "${VLT_ICON_DIR}/icon-${size}.png")
  list(APPEND icon_files "${png}")
  string(APPEND icon_asm
    "    .globl vlt_icon_png_${size}\n    .globl vlt_icon_png_${size}_end\n"
    "    .hidden vlt_icon_png_${size}\n    .hidden vlt_icon_png_${size}_end\n"
    "vlt_icon_png_${size}:\n    .incbin \"${png}\"\nvlt_icon_png_${size}_end:\n")
endforeach()
string(APPEND icon_asm "    .section .note.GNU-stack,\"\",@progbits\n")
file(WRITE "${VLT_GEN}/window_icons.S.new" "${icon_asm}")
configure_file("${VLT_GEN}/window_icons.S.new" "${VLT_GEN}/window_icons.S" COPYONLY)
# The assembler does not report .incbin files as dependencies.
set_source_files_properties("${VLT_GEN}/window_icons.S" PROPERTIES OBJECT_DEPENDS "${icon_files}")
target_sources(vlt_lib PRIVATE "${VLT_GEN}/window_icons.S")

# vlt_context_sources(<out_var> <name> <release_endpoint>
#                     [UPDATE_KEY <minisign public-key file>] [UPDATE_CA <PEM file>])
#
# Sets <out_var> to the generated source that defines vlt::generated_context
# for one executable; <name> keeps the files of several programs apart. An
# empty <release_endpoint> keeps the configured release address; UPDATE_KEY
# replaces the configured update key and UPDATE_CA makes the updater trust
# that authority alone (test programs). Call it in the directory that
# creates the executable (custom command outputs are only seen there).
function(vlt_context_sources out_var name release_endpoint)
  cmake_parse_arguments(ARG "" "UPDATE_KEY;UPDATE_CA" "" ${ARGN})
  set(out "${CMAKE_BINARY_DIR}/generated/context/${name}.cpp")
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS "${VLT_CONFIG_DIR}/*.json")
  set(extra)
  if(ARG_UPDATE_KEY)
    list(APPEND extra "--update-pubkey-file=${ARG_UPDATE_KEY}")
  endif()
  if(ARG_UPDATE_CA)
    list(APPEND extra "--update-ca=${ARG_UPDATE_CA}")
  endif()
  add_custom_command(
    OUTPUT "${out}"
    COMMAND "${Python3_EXECUTABLE}" "${VLT_GEN_CONFIG}" --config "${VLT_CONFIG_DIR}" --output "${out}"
            "--release-endpoint=${release_endpoint}" ${extra}
    DEPENDS "${VLT_GEN_CONFIG}" ${inputs} ${ARG_UPDATE_KEY}
    COMMENT "Generating the application context ${name}"
    VERBATIM)
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

# --- the tests' own context: the real configuration around a tiny front end,
# with a loopback release address; linked into the tests that check it.
if(VLT_TESTS AND COMMAND vlt_archive_sources)
  set(VLT_CONFIG_TEST_ENDPOINT "http://127.0.0.1:47613/install/latest.json")
  vlt_context_sources(config_test_context config-test "${VLT_CONFIG_TEST_ENDPOINT}")
  vlt_archive_sources(config_test_archive config-test "${CMAKE_CURRENT_SOURCE_DIR}/tests/data/config/front")
  add_library(vlt_config_test_context STATIC ${config_test_context} ${config_test_archive})
  target_link_libraries(vlt_config_test_context PUBLIC vlt_lib)

  # The test executables are made in tests/, after this file: link them at
  # the end of this directory.
  function(vlt_link_config_tests)
    foreach(test config_test acl_test context_test)
      if(TARGET ${test})
        target_link_libraries(${test} PRIVATE vlt_config_test_context)
        target_compile_definitions(${test} PRIVATE
          VLT_PYTHON="${Python3_EXECUTABLE}" VLT_GEN_CONFIG="${VLT_GEN_CONFIG}"
          VLT_CONFIG_DIR="${VLT_CONFIG_DIR}" VLT_CONFIG_TEST_ENDPOINT="${VLT_CONFIG_TEST_ENDPOINT}")
      endif()
    endforeach()
  endfunction()
  cmake_language(DEFER CALL vlt_link_config_tests)
endif()
