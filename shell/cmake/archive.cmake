# The built-in web archive. vlt_mkarchive compresses a front-end folder into a
# blob that an assembler file pulls in with .incbin, plus a small index source:
# no giant C array, so even a 70 MB front end compiles in seconds.
#
# Quality 9 with the largest standard window: within a few percent of quality
# 11 for text, several times faster to build.
set(VLT_ARCHIVE_QUALITY 9 CACHE STRING "Brotli quality of the built-in web archive (0..11)")
set(VLT_ARCHIVE_WINDOW 24 CACHE STRING "Brotli window bits of the built-in web archive (10..24)")

# vlt_archive_sources(<out_var> <name> <frontend_dir> [DEPENDS <targets or files>...])
#
# Sets <out_var> to the generated sources that define vlt::builtin_archive()
# for one executable; <name> keeps the files of several archives apart. Call it
# in the directory that creates the executable (custom command outputs are only
# seen there). The sources are rebuilt when a file of the folder changes, when
# the tool changes, and, for VLT_FRONTEND_DIST, after every front-end build;
# the tool leaves them untouched when nothing they depend on changed.
function(vlt_archive_sources out_var name frontend_dir)
  cmake_parse_arguments(PARSE_ARGV 3 ARG "" "" "DEPENDS")
  get_filename_component(frontend_dir "${frontend_dir}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(dist "${VLT_FRONTEND_DIST}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
  set(out "${CMAKE_BINARY_DIR}/generated/archive")
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS "${frontend_dir}/*")
  set(deps ${inputs} ${ARG_DEPENDS})
  if(frontend_dir STREQUAL dist)
    list(APPEND deps "${VLT_FRONTEND_STAMP}")
  endif()
  add_custom_command(
    OUTPUT "${out}/${name}.cpp" "${out}/${name}.S"
    BYPRODUCTS "${out}/${name}.blob" "${out}/${name}.inputs"
    COMMAND vlt_mkarchive --quality ${VLT_ARCHIVE_QUALITY} --window ${VLT_ARCHIVE_WINDOW}
            "${frontend_dir}" "${out}" ${name}
    DEPENDS vlt_mkarchive ${deps}
    COMMENT "Building web archive ${name} from ${frontend_dir}"
    VERBATIM)
  # The assembler does not report .incbin files as dependencies.
  set_source_files_properties("${out}/${name}.S" PROPERTIES OBJECT_DEPENDS "${out}/${name}.blob")
  set(${out_var} "${out}/${name}.cpp" "${out}/${name}.S" PARENT_SCOPE)
endfunction()

