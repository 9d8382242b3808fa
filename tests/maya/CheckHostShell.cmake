# maya-host run from a shell: list a sample file's materials and representations, draw a preview.
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${SAMPLES} ${WORK} RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "orv-make-samples failed")
endif()
execute_process(COMMAND ${HOST} --plugin ${PLUGIN} getOrvMaterials ${WORK}/ward_fabric.orv
                OUTPUT_VARIABLE materials RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR materials STREQUAL "")
  message(FATAL_ERROR "getOrvMaterials: rc ${rc}, output '${materials}'")
endif()
execute_process(COMMAND ${HOST} --plugin ${PLUGIN} getOrvRepresentations ${WORK}/ward_fabric.orv 0
                OUTPUT_VARIABLE representations RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT representations MATCHES "\n0\n$")
  message(FATAL_ERROR "getOrvRepresentations: rc ${rc}, output '${representations}'")
endif()
execute_process(COMMAND ${HOST} --plugin ${PLUGIN} getOrvRepresentations ${WORK}/ward_fabric.orv
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(rc EQUAL 0)
  message(FATAL_ERROR "getOrvRepresentations with one argument succeeded")
endif()
file(REMOVE ${WORK}/preview.png)
execute_process(COMMAND ${HOST} --plugin ${PLUGIN} preview ${WORK}/ward_fabric.orv ${WORK}/preview.png sphere 48
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT EXISTS ${WORK}/preview.png)
  message(FATAL_ERROR "preview: rc ${rc}")
endif()
