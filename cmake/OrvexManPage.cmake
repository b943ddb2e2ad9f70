# Installs the hand-written man page `source` (NAME.SECTION.in) with the project's version
# filled in, compressed as Debian's policy has man pages; gzip -n keeps the time and name
# out of it, so the same sources give the same package.
function(orvex_install_man_page source)
  get_filename_component(page ${source} NAME)
  string(REGEX REPLACE "\\.in$" "" page ${page})          # orvex-cli.1
  string(REGEX MATCH "[0-9]+$" section ${page})           # 1
  set(text ${CMAKE_CURRENT_BINARY_DIR}/${page})
  configure_file(${source} ${text} @ONLY)
  add_custom_command(OUTPUT ${text}.gz
                     COMMAND gzip -9nkf ${text}
                     DEPENDS ${text}
                     VERBATIM)
  add_custom_target(man_page_${page} ALL DEPENDS ${text}.gz)
  install(FILES ${text}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
