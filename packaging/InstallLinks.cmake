# Run by `cmake --install` (and CPack) after the files: makes the links of PODESKA_LINKS and the
# gzip-compressed copies of PODESKA_COMPRESSED, each entry "DESTINATION=SOURCE" with DESTINATION
# below the install prefix.
# A link's target below the prefix becomes a relative link, as Debian wants within one top-level
# folder; @SYSCONFDIR@ is /etc for the prefix /usr, else the prefix's etc folder. Compression uses
# gzip -9n: the highest level, without a name or time stamp, so the package is the same each time.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(sysconfdir /etc)
else()
  set(sysconfdir ${CMAKE_INSTALL_PREFIX}/etc)
endif()

foreach(entry ${PODESKA_LINKS})
  string(REGEX REPLACE "=.*" "" path "${entry}")
  string(REGEX REPLACE "^[^=]*=" "" target "${entry}")
  string(REPLACE "@SYSCONFDIR@" "${sysconfdir}" target "${target}")
  set(path "${CMAKE_INSTALL_PREFIX}/${path}")
  if(NOT IS_ABSOLUTE "${target}")
    set(target "${CMAKE_INSTALL_PREFIX}/${target}")
  endif()
  string(FIND "${target}/" "${CMAKE_INSTALL_PREFIX}/" below_prefix)
  if(below_prefix EQUAL 0)
    get_filename_component(folder "${path}" DIRECTORY)
    file(RELATIVE_PATH target "${folder}" "${target}")
  endif()
  message(STATUS "Installing: $ENV{DESTDIR}${path} -> ${target}")
  get_filename_component(folder "$ENV{DESTDIR}${path}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(REMOVE "$ENV{DESTDIR}${path}")
  file(CREATE_LINK "${target}" "$ENV{DESTDIR}${path}" SYMBOLIC)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${path}")
endforeach()

foreach(entry ${PODESKA_COMPRESSED})
  string(REGEX REPLACE "=.*" "" path "${entry}")
  string(REGEX REPLACE "^[^=]*=" "" source "${entry}")
  set(path "${CMAKE_INSTALL_PREFIX}/${path}")
  message(STATUS "Installing: $ENV{DESTDIR}${path}")
  get_filename_component(folder "$ENV{DESTDIR}${path}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  execute_process(COMMAND gzip -9nc INPUT_FILE "${source}" OUTPUT_FILE "$ENV{DESTDIR}${path}"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${source}")
  endif()
  file(CHMOD "$ENV{DESTDIR}${path}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${path}")
endforeach()
