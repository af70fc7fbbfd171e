# cmake -DTO=FOLDER -DFILES="a;b" -P stage.cmake: copies the files into FOLDER,
# each with its time cut to whole seconds (touch -t, POSIX).
file(MAKE_DIRECTORY ${TO})
foreach(file ${FILES})
    get_filename_component(name ${file} NAME)
    file(COPY ${file} DESTINATION ${TO})
    file(TIMESTAMP ${file} time "%Y%m%d%H%M.%S")
    execute_process(COMMAND touch -t ${time} ${TO}/${name} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "cannot set the time of ${TO}/${name}")
    endif()
endforeach()
