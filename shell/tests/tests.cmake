# The asset and archive tests run over a fixture front end turned into an
# archive by the real build step, linked in like the program's own.
vlt_archive_sources(VLT_FIXTURE_ARCHIVE test_fixture "${CMAKE_CURRENT_SOURCE_DIR}/data/archive")
foreach(t archive_test assets_test)
  if(TARGET ${t})
    target_sources(${t} PRIVATE ${VLT_FIXTURE_ARCHIVE})
  endif()
endforeach()
