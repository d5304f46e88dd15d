# cmake -DPROGRAM=... -DVERSION=... -DHELP2MAN=... -DGZIP=... -DINCLUDE=... -DOUTPUT=... -P MakeManPage.cmake
# The page from the program's --help, with each command's own --help as a section, so the page
# says what the program says and cannot drift from it. The version is given, not asked: the
# program's --version names the module's path on the machine that built it.
get_filename_component(dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
set(include_file ${dir}/commands.h2m)
file(READ ${INCLUDE} written)
set(commands "[COMMANDS]\n")
foreach(command listen send record decode replay opentrackio)
  execute_process(COMMAND ${PROGRAM} ${command} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${command} --help failed")
  endif()
  # roff: a backslash and a leading dot or quote mean something there.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(APPEND commands ".SS ${command}\n.nf\n${help}.fi\n")
endforeach()
file(WRITE ${include_file} "${written}\n${commands}")
set(page ${dir}/virda2-livelink.1)
execute_process(COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section=1 --include=${include_file} "--version-string=${VERSION}"
    "--name=receive VIRDA 2 tracking datagrams as Live Link subjects" --output=${page} ${PROGRAM}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed on ${PROGRAM}")
endif()
execute_process(COMMAND ${GZIP} -9nf ${page} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${page}")
endif()
