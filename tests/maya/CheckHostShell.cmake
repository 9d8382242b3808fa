# maya-host run from a shell: list a file's materials and representations, draw a preview.
file(MAKE_DIRECTORY ${WORK})
set(material ${WORK}/shell.orv)
execute_process(COMMAND ${WRITER} ${material} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "write_shell_fixture failed")
endif()

function(expect_output expected)
  execute_process(COMMAND ${HOST} --plugin ${PLUGIN} ${ARGN} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL expected)
    message(FATAL_ERROR "maya-host ${ARGN}: rc ${rc}, output '${out}', expected '${expected}'")
  endif()
endfunction()

expect_output("Shell Fixture\n" getOrvMaterials ${material})
expect_output("future kind\nGGX fixture\n1\n" getOrvRepresentations ${material} 0)
expect_output("-1\n" getOrvRepresentations ${WORK}/missing.orv 0)

execute_process(COMMAND ${HOST} --plugin ${PLUGIN} getOrvRepresentations ${material}
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(rc EQUAL 0)
  message(FATAL_ERROR "getOrvRepresentations with one argument succeeded")
endif()

# Host lines from a script: the node's colour at a texel, after the plug-in's own console line.
file(WRITE ${WORK}/lines.txt "createNode OrvMaterial m\nsetAttr m.OrvFilename ${material}\ngetAttr m.outColor\n")
expect_output("m\nLoading Orv file ${material}\n0.2 0.4 0.6\n" script ${WORK}/lines.txt)

file(REMOVE ${WORK}/preview.png)
execute_process(COMMAND ${HOST} --plugin ${PLUGIN} preview ${material} ${WORK}/preview.png sphere 32
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT EXISTS ${WORK}/preview.png)
  message(FATAL_ERROR "preview: rc ${rc}")
endif()

# A script that is not a regular file is refused at once: a directory used to read as an empty
# script (exit 0), a FIFO waited for a writer.
file(REMOVE_RECURSE ${WORK}/special)
file(MAKE_DIRECTORY ${WORK}/special/script.dir)
execute_process(COMMAND mkfifo ${WORK}/special/script.fifo RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "mkfifo failed")
endif()
foreach(script IN ITEMS ${WORK}/special/script.dir ${WORK}/special/script.fifo)
  execute_process(COMMAND ${HOST} --plugin ${PLUGIN} script ${script}
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err TIMEOUT 60)
  if(NOT rc EQUAL 1 OR NOT err STREQUAL "cannot read ${script}: not a regular file\n")
    message(FATAL_ERROR "script ${script}: rc ${rc}, errors '${err}'")
  endif()
endforeach()

# A preview of a material the plug-in cannot load: the plug-in's line tells why, and maya-host
# writes no image and exits 3 (it used to write the red error picture and exit 0).
string(RANDOM LENGTH 3000 junk)
file(WRITE ${WORK}/special/junk.orv "${junk}")
foreach(case IN ITEMS missing.orv junk.orv)
  set(input ${WORK}/special/${case})
  file(REMOVE ${WORK}/special/failed.png)
  execute_process(COMMAND ${HOST} --plugin ${PLUGIN} preview ${input} ${WORK}/special/failed.png plane 16
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 3 OR EXISTS ${WORK}/special/failed.png OR NOT out MATCHES "^Error loading Orv file ${input}: "
     OR NOT err MATCHES "no image written")
    message(FATAL_ERROR "preview of ${case}: rc ${rc}, output '${out}', errors '${err}'")
  endif()
endforeach()
execute_process(COMMAND ${HOST} --help RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE usage)
if(NOT usage MATCHES "3 when the plug-in could not load the material of a preview")
  message(FATAL_ERROR "the usage does not tell the exit status of a failed preview: '${usage}'")
endif()
