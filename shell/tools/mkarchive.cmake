# The archive step's host tool (see mkarchive.cpp).
add_executable(vlt_mkarchive ${CMAKE_CURRENT_LIST_DIR}/mkarchive.cpp)
target_link_libraries(vlt_mkarchive PRIVATE PkgConfig::BROTLI PkgConfig::SODIUM Threads::Threads)
target_include_directories(vlt_mkarchive PRIVATE ${PROJECT_SOURCE_DIR}/src)
