# add_arm_program(NAME SOURCE...): a flat, position-independent program, NAME.bin in the build folder.
# It is entered at its .entry section, may use the image's libraries, and must call
# bind_libfdt_guard before libfdt.
function(add_arm_program name)
  set(script ${PROJECT_SOURCE_DIR}/cmake/flat_program.ld)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE quarn ${LIBFDT_ARCHIVE} quarn)
  target_link_options(${name} PRIVATE -nostdlib -T${script}
                      LINKER:--gc-sections,--no-warn-rwx-segments,-z,noexecstack,--fatal-warnings)
  set_target_properties(${name} PROPERTIES SUFFIX .elf RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}
                        LINK_DEPENDS ${script})
  add_custom_command(
    TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${name}> ${PROJECT_BINARY_DIR}/${name}.bin
    BYPRODUCTS ${PROJECT_BINARY_DIR}/${name}.bin
    VERBATIM)
endfunction()
