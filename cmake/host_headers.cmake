# fmt, spdlog, nlohmann-json and CLI11 from Debian's /usr/include for a cross build. Only their
# own folders are laid beside each other, so the target's C library headers are never shadowed
# by the build machine's.
set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${host_headers})
foreach(dir fmt spdlog nlohmann CLI asio asio.hpp)
  if(EXISTS /usr/include/${dir} AND NOT EXISTS ${host_headers}/${dir})
    file(CREATE_LINK /usr/include/${dir} ${host_headers}/${dir} SYMBOLIC)
  endif()
endforeach()

add_library(zv_host_fmt INTERFACE)
target_include_directories(zv_host_fmt SYSTEM INTERFACE ${host_headers})
target_compile_definitions(zv_host_fmt INTERFACE FMT_HEADER_ONLY)
add_library(fmt::fmt ALIAS zv_host_fmt)

add_library(zv_host_spdlog INTERFACE)
target_compile_definitions(zv_host_spdlog INTERFACE SPDLOG_HEADER_ONLY SPDLOG_FMT_EXTERNAL)
target_link_libraries(zv_host_spdlog INTERFACE zv_host_fmt)
add_library(spdlog::spdlog ALIAS zv_host_spdlog)

# Asio's headers are found beside the others; Windows 10 is the oldest system it is built for.
add_compile_definitions(_WIN32_WINNT=0x0A00)

add_library(zv_host_json INTERFACE)
target_include_directories(zv_host_json SYSTEM INTERFACE ${host_headers})
add_library(nlohmann_json::nlohmann_json ALIAS zv_host_json)

# CLI11's own package file would put the build machine's /usr/include on the path: an empty one
# stands in for it, the headers come from the same folder as the others.
add_library(zv_host_cli11 INTERFACE)
target_include_directories(zv_host_cli11 SYSTEM INTERFACE ${host_headers})
add_library(CLI11::CLI11 ALIAS zv_host_cli11)
file(WRITE ${CMAKE_BINARY_DIR}/host-packages/CLI11Config.cmake "# CLI11::CLI11 is defined already.\n")
set(CLI11_DIR ${CMAKE_BINARY_DIR}/host-packages CACHE PATH "" FORCE)

# GoogleTest from Debian's sources, built for the target.
if(ZV_BUILD_TESTS AND EXISTS /usr/src/googletest/CMakeLists.txt)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
