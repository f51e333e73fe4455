# The program's libraries and the rule that keeps their layers apart.
#
# What each layer may link. A library naming anything else fails the
# configure step: this is what keeps the arrows pointing one way
# (app -> shell, vault, desktop -> json, base) and keeps GLib out of the
# lower layers.
set(TISKO_MAY_LINK_base "simdjson::simdjson")
set(TISKO_MAY_LINK_json "tisko_base")
set(TISKO_MAY_LINK_vault "tisko_json;tisko_base;OpenSSL::Crypto;ICU::uc")
set(TISKO_MAY_LINK_desktop "tisko_base;PkgConfig::GIO")
set(TISKO_MAY_LINK_shell_assets "tisko_asset_format;tisko_base;PkgConfig::BROTLI")
set(TISKO_MAY_LINK_shell "tisko_shell_assets;tisko_base;PkgConfig::WEBKIT")
set(TISKO_MAY_LINK_commands "tisko_vault;tisko_desktop;tisko_json;tisko_base")
set(TISKO_MAY_LINK_app "tisko_shell;tisko_commands;tisko_vault;tisko_desktop;tisko_json;tisko_base;tisko_assets")
set(TISKO_MAY_LINK_assets "tisko_asset_format")

define_property(GLOBAL PROPERTY TISKO_LIBRARIES BRIEF_DOCS "the program's libraries" FULL_DOCS "checked by tisko_check_layers")

function(tisko_check_links name layer)
  foreach(item IN LISTS ARGN)
    if(item STREQUAL "tisko_fuzz_instrumentation")
      continue()
    endif()
    if(NOT item IN_LIST TISKO_MAY_LINK_${layer})
      message(FATAL_ERROR "${name} (layer ${layer}) may not link ${item}; it may link: ${TISKO_MAY_LINK_${layer}}")
    endif()
  endforeach()
endfunction()

# tisko_add_library(<name> LAYER <layer> SOURCES <files...>
#                   [INCLUDES <public include roots...>] [PUBLIC <links...>] [PRIVATE <links...>])
# A static library of one layer. Its public include roots (by default its
# folder's include/) travel with it to whatever links it; its own folder is
# its private include root. <name>_internals lends that private root to the
# library's own tests, fuzz targets and benchmarks, and to nothing else.
function(tisko_add_library name)
  cmake_parse_arguments(L "" "LAYER" "SOURCES;INCLUDES;PUBLIC;PRIVATE" ${ARGN})
  if(NOT L_LAYER OR NOT DEFINED TISKO_MAY_LINK_${L_LAYER})
    message(FATAL_ERROR "${name}: no such layer '${L_LAYER}'")
  endif()
  if(NOT L_INCLUDES)
    set(L_INCLUDES "${CMAKE_CURRENT_SOURCE_DIR}/include")
  endif()
  tisko_check_links(${name} ${L_LAYER} ${L_PUBLIC} ${L_PRIVATE})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${L_INCLUDES} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON TISKO_LAYER ${L_LAYER})
  if(TARGET tisko_fuzz_instrumentation)
    target_link_libraries(${name} PRIVATE tisko_fuzz_instrumentation)
  endif()
  add_library(${name}_internals INTERFACE)
  target_include_directories(${name}_internals INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${name}_internals INTERFACE ${name})
  set_property(GLOBAL APPEND PROPERTY TISKO_LIBRARIES ${name})
endfunction()

define_property(TARGET PROPERTY TISKO_LAYER BRIEF_DOCS "the library's layer" FULL_DOCS "see TISKO_MAY_LINK_<layer>")

# Walks every library's links once more at the end, so that a
# target_link_libraries written after tisko_add_library is checked too.
function(tisko_check_layers)
  get_property(libraries GLOBAL PROPERTY TISKO_LIBRARIES)
  foreach(name IN LISTS libraries)
    get_target_property(layer ${name} TISKO_LAYER)
    get_target_property(links ${name} LINK_LIBRARIES)
    if(links)
      tisko_check_links(${name} ${layer} ${links})
    endif()
  endforeach()
endfunction()

# Coverage and sanitizer instrumentation for every library of a fuzz tree;
# the build-time generator and the generated tables stay plain.
function(tisko_fuzz_instrumentation)
  add_library(tisko_fuzz_instrumentation INTERFACE)
  set(sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(tisko_fuzz_instrumentation INTERFACE -fsanitize=fuzzer-no-link ${sanitize})
  target_link_options(tisko_fuzz_instrumentation INTERFACE ${sanitize})
endfunction()
