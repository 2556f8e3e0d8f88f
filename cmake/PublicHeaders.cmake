# The plug-in's public surface: the headers a user of the library includes, and
# those they include in turn. Only these are on the plug-in's public include
# path, linked into the build tree under their relative paths at build time
# (stage_public_headers.py); the plug-in's own sources, and the tests of its
# private units (qorv_vd_command_internal), see the whole source tree and the
# generated directory.
#
# An entry is a path relative to the source tree or to the generated directory.
# '*' matches within one folder; an entry ending in '/' takes every header below
# that folder. What an entry's headers include is public without being listed.
# vd_public_headers_check compiles each header an entry names on its own
# against the public include path.
set(VD_PUBLIC_HEADERS
  # The schema singleton, the load hooks, the failure messages and the
  # scripting packages a host registers.
  schema/Export.hpp
  schema/LoadHooks.hpp
  schema/MetaPackageQorvCommands.hpp
  schema/errors/Messages.hpp
  schema/ki/*.hpp
  # The element classes, one header per class, and the boxed values of their
  # properties.
  commands/*.hpp
  commands/test/*.hpp
  commands/detail/BoxedValues.hpp
  # The collections.
  collections/sequences/
  collections/sets/
  # The scripting classes.
  bindings/*Wrapper*.hpp
  bindings/Adapters.hpp
  bindings/ScriptClass.hpp
  bindings/ValueConversion.hpp)

set(VD_PUBLIC_INCLUDE_DIR ${CMAKE_BINARY_DIR}/include CACHE INTERNAL "")
set(vd_stage_script ${CMAKE_CURRENT_LIST_DIR}/stage_public_headers.py)
# The generated files by their paths relative to the generated directory.
set(vd_generated_names ${CMAKE_BINARY_DIR}/generated_files.txt)
set(vd_names "")
foreach(file IN LISTS VD_GENERATED_FILES)
  file(RELATIVE_PATH rel ${VD_GENERATED_DIR} ${file})
  string(APPEND vd_names "${rel}\n")
endforeach()
file(CONFIGURE OUTPUT ${vd_generated_names} CONTENT "${vd_names}")
set(vd_stage_trees --source ${CMAKE_SOURCE_DIR} --generated ${VD_GENERATED_DIR} --names ${vd_generated_names})

# The target vd_public_headers keeps VD_PUBLIC_INCLUDE_DIR in step with the
# headers and the generated files; `target` waits for it.
function(vd_stage_public_headers target)
  file(MAKE_DIRECTORY ${VD_PUBLIC_INCLUDE_DIR})
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/schema/*.*pp ${CMAKE_SOURCE_DIR}/schema/*.inc
       ${CMAKE_SOURCE_DIR}/commands/*.*pp ${CMAKE_SOURCE_DIR}/commands/*.inc
       ${CMAKE_SOURCE_DIR}/collections/*.*pp ${CMAKE_SOURCE_DIR}/collections/*.inc
       ${CMAKE_SOURCE_DIR}/bindings/*.*pp ${CMAKE_SOURCE_DIR}/bindings/*.inc)
  set(stamp ${CMAKE_BINARY_DIR}/public_headers.txt)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${Python3_EXECUTABLE} ${vd_stage_script} --out ${VD_PUBLIC_INCLUDE_DIR} --stamp ${stamp}
            ${vd_stage_trees} ${VD_PUBLIC_HEADERS}
    DEPENDS ${vd_stage_script} ${vd_generated_names} ${headers} ${VD_GENERATED_FILES}
    COMMENT "Linking the public headers into ${VD_PUBLIC_INCLUDE_DIR}"
    VERBATIM)
  add_custom_target(vd_public_headers DEPENDS ${stamp})
  add_dependencies(vd_public_headers vd_codegen)
  add_dependencies(${target} vd_public_headers)
endfunction()

# vd_add_public_headers_check(<target>)
# An object library of one unit per header an entry names, each including only
# that header (twice) against the plug-in's public include path: it fails to
# build when a public header is not self-contained.
function(vd_add_public_headers_check target)
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${vd_stage_script} --list ${vd_stage_trees} ${VD_PUBLIC_HEADERS}
    OUTPUT_VARIABLE named
    OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" named "${named}")
  set(units "")
  foreach(rel IN LISTS named)
    if(rel MATCHES "\\.inc$")
      continue()  # a fragment read by a public header, not included on its own
    endif()
    string(MAKE_C_IDENTIFIER ${rel} name)
    set(unit ${CMAKE_CURRENT_BINARY_DIR}/${target}/${name}.cpp)
    file(CONFIGURE OUTPUT ${unit} CONTENT "// The public header ${rel} on its own.\n#include \"${rel}\"\n#include \"${rel}\"\n")
    list(APPEND units ${unit})
  endforeach()
  add_library(${target} OBJECT ${units})
  target_link_libraries(${target} PRIVATE qorv_vd_command)
endfunction()
