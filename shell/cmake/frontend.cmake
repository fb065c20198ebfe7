# The front-end build: npm run build in web/ writes dist/desktop. It runs on
# every build (Vite is quick when nothing changed) so that the executable
# always carries the current front end; the archive step depends on its stamp.
set(VLT_WEB_DIR "${CMAKE_CURRENT_SOURCE_DIR}/../web")
set(VLT_FRONTEND_STAMP "${CMAKE_CURRENT_BINARY_DIR}/frontend.stamp")
if(VLT_BUILD_FRONTEND)
  add_custom_target(vlt_frontend
    COMMAND npm run --silent build
    COMMAND ${CMAKE_COMMAND} -E touch ${VLT_FRONTEND_STAMP}
    WORKING_DIRECTORY ${VLT_WEB_DIR}
    BYPRODUCTS ${VLT_FRONTEND_STAMP}
    COMMENT "Building the front end (web/ -> dist/desktop)"
    VERBATIM)
else()
  add_custom_target(vlt_frontend
    COMMAND ${CMAKE_COMMAND} -E touch ${VLT_FRONTEND_STAMP}
    BYPRODUCTS ${VLT_FRONTEND_STAMP}
    VERBATIM)
endif()
