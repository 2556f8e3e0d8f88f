# The plug-in's public surface: the headers a user of the library includes, and
# those they include in turn. Only these are on the plug-in's public include
# path, linked into the build tree under their relative paths; the plug-in's
# own sources, and the tests of its private units (qorv_vd_command_internal),
# see the whole source tree and the generated directory.
#
# An entry is a path relative to the source tree or to the generated directory.
# '*' matches within one folder; an entry ending in '/' takes every header below
# that folder. A header that a public one includes must be public as well:
# vd_public_headers_check compiles every public header alone against the public
# include path.
set(VD_PUBLIC_HEADERS
  # The schema singleton, the load hooks, the failure messages and the
  # scripting packages a host registers.
  schema/Export.hpp
  schema/LoadHooks.hpp
  schema/MetaPackageQorvCommands.hpp
  schema/SchemaMembers*.inc
  schema/errors/
  schema/ki/*.hpp
  # The element classes, one header per class, and what they build on.
  commands/*.hpp
  commands/test/*.hpp
  commands/detail/BoxedValues.hpp
  commands/detail/ClassList.hpp
  commands/detail/CommandClass.hpp
  commands/detail/QueryTerms.hpp
  # The collections.
  collections/sequences/
  collections/sets/
  # The scripting classes.
  bindings/*Wrapper*.hpp
  bindings/Adapters.hpp
  bindings/ScriptClass.hpp)

set(VD_PUBLIC_INCLUDE_DIR ${CMAKE_BINARY_DIR}/include CACHE INTERNAL "")
set(vd_header_pattern "\\.(h|hpp|inc|ipp|tpp)$")

# A public entry as a regular expression over relative paths.
function(vd_public_entry_regex entry out)
  string(REPLACE "." "\\." re "${entry}")  # paths hold no other special character
  string(REPLACE "*" "[^/]*" re "${re}")
  if(re MATCHES "/$")
    set(re "${re}.*${vd_header_pattern}")
  endif()
  set(${out} "^${re}$" PARENT_SCOPE)
endfunction()

# Links every public header, from the source tree and from the generated files
# (VD_GENERATED_FILES, which exist only once the generator has run), into
# VD_PUBLIC_INCLUDE_DIR, and answers their relative paths in VD_PUBLIC_HEADER_PATHS.
# Symbolic links keep one file behind both paths, so a header reached through
# either is the same header to the compiler.
function(vd_stage_public_headers)
  file(REMOVE_RECURSE ${VD_PUBLIC_INCLUDE_DIR})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
       ${CMAKE_SOURCE_DIR}/schema/* ${CMAKE_SOURCE_DIR}/commands/* ${CMAKE_SOURCE_DIR}/collections/*
       ${CMAKE_SOURCE_DIR}/bindings/*)
  list(FILTER sources INCLUDE REGEX "${vd_header_pattern}")
  set(generated "")
  foreach(file IN LISTS VD_GENERATED_FILES)
    file(RELATIVE_PATH rel ${VD_GENERATED_DIR} ${file})
    list(APPEND generated ${rel})
  endforeach()
  list(FILTER generated INCLUDE REGEX "${vd_header_pattern}")

  set(staged "")
  foreach(entry IN LISTS VD_PUBLIC_HEADERS)
    vd_public_entry_regex("${entry}" re)
    foreach(tree IN ITEMS sources generated)
      foreach(rel IN LISTS ${tree})
        if(NOT rel MATCHES "${re}")
          continue()
        endif()
        if(tree STREQUAL "sources")
          set(target ${CMAKE_SOURCE_DIR}/${rel})
        else()
          set(target ${VD_GENERATED_DIR}/${rel})
        endif()
        set(link ${VD_PUBLIC_INCLUDE_DIR}/${rel})
        if(IS_SYMLINK ${link})
          file(READ_SYMLINK ${link} earlier)
          if(NOT earlier STREQUAL target)
            message(FATAL_ERROR "public header ${rel} is both ${earlier} and ${target}")
          endif()
          continue()
        endif()
        get_filename_component(dir ${link} DIRECTORY)
        file(MAKE_DIRECTORY ${dir})
        file(CREATE_LINK ${target} ${link} SYMBOLIC)
        list(APPEND staged ${rel})
      endforeach()
    endforeach()
  endforeach()
  list(SORT staged)
  set(VD_PUBLIC_HEADER_PATHS ${staged} CACHE INTERNAL "")
endfunction()

# vd_add_public_headers_check(<target>)
# An object library of one unit per public header, each including only that
# header (twice) against the plug-in's public include path: it fails to build
# when a public header needs a header that is not public, or is not
# self-contained.
function(vd_add_public_headers_check target)
  set(units "")
  foreach(rel IN LISTS VD_PUBLIC_HEADER_PATHS)
    if(rel MATCHES "\\.inc$")
      continue()  # a fragment read by a public header, not included on its own
    endif()
    string(MAKE_C_IDENTIFIER ${rel} name)
    set(unit ${CMAKE_CURRENT_BINARY_DIR}/${target}/${name}.cpp)
    set(text "// The public header ${rel} on its own: what it includes must be listed\n"
             "// in cmake/PublicHeaders.cmake.\n#include \"${rel}\"\n#include \"${rel}\"\n")
    string(JOIN "" text ${text})
    file(CONFIGURE OUTPUT ${unit} CONTENT "${text}")
    list(APPEND units ${unit})
  endforeach()
  add_library(${target} OBJECT ${units})
  target_link_libraries(${target} PRIVATE qorv_vd_command)
endfunction()
