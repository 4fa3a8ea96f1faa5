# Runs lupdate on a copy of each committed .ts and fails when the copy changes (the committed file
# is missing a text of the program or still holds one the program no longer has) or when lupdate
# cannot tell which context a text belongs to.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(stale "")
foreach(ts IN LISTS TS_FILES)
  get_filename_component(name ${ts} NAME)
  file(COPY ${ts} DESTINATION ${WORK})
  execute_process(COMMAND ${LUPDATE} ${OPTIONS} ${SOURCES} -ts ${WORK}/${name}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lupdate failed on ${name}:\n${out}")
  endif()
  # A tr() lupdate cannot place is missing from every translation, or filed under a context the
  # program never asks for.
  if(out MATCHES "cannot be called without context|lacks Q_OBJECT macro")
    message(FATAL_ERROR "lupdate cannot tell the context of some texts:\n${out}"
                        "Call tr() inside a class with Q_OBJECT or Q_DECLARE_TR_FUNCTIONS, or "
                        "QCoreApplication::translate(\"<context>\", \"<text>\").")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${ts} ${WORK}/${name} RESULT_VARIABLE differs)
  if(differs)
    execute_process(COMMAND diff -u ${ts} ${WORK}/${name} OUTPUT_VARIABLE diff)
    string(APPEND stale "${name} is out of date:\n${diff}\n")
  endif()
endforeach()
if(stale)
  message(FATAL_ERROR "${stale}The program's texts changed: build the target `update_translations` "
                      "(cmake --build <build> --target update_translations) and commit the .ts files.")
endif()
message(STATUS "Every .ts is up to date (${TS_FILES})")
