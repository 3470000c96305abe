# Compiles the help pages (SOURCE) into OUTPUT with chmcmd, in a copy of them
# (STAGE) so that nothing is written into the sources. A warning of chmcmd (a link
# or picture that is not there) is an error.
#
# The pages are UTF-8 and say so. The project, contents and index files are read by
# the viewers in the code page of the file's language (Chinese, PRC: GBK), so they
# are kept in UTF-8 here and turned into GBK in the copy.
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/images)
file(GLOB pages ${SOURCE}/*.html ${SOURCE}/*.css)
file(GLOB pictures ${SOURCE}/images/*.png)
file(COPY ${pages} DESTINATION ${STAGE})
file(COPY ${pictures} DESTINATION ${STAGE}/images)
foreach(name help.hhp toc.hhc index.hhk)
  execute_process(COMMAND iconv -f UTF-8 -t GBK ${SOURCE}/${name} -o ${STAGE}/${name}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name}: not convertible to GBK")
  endif()
endforeach()
execute_process(COMMAND ${CHMCMD} help.hhp
  WORKING_DIRECTORY ${STAGE}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR out MATCHES "Warning|Error" OR err MATCHES "Warning|Error|exception")
  message(FATAL_ERROR "chmcmd failed (${status}):\n${out}\n${err}")
endif()
file(RENAME ${STAGE}/help.chm ${OUTPUT})
