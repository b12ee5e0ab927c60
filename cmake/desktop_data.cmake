# What a desktop and a distribution need beside the programs: the application id, the
# AppStream metadata, the manual pages and the shell completions of murmelnoise-cli.
#
# The application id is the homepage's host name reversed (https://murmelnoise.example.org ->
# org.example.murmelnoise); the desktop entry is installed under it, as AppStream wants, and
# the metainfo file names it. The homepage itself is project(HOMEPAGE_URL) in CMakeLists.txt.
include(GNUInstallDirs)

set(MURMEL_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
string(REGEX REPLACE "^https://([^/]+).*$" "\\1" murmel_host "${MURMEL_HOMEPAGE}")
string(REPLACE "." ";" murmel_host_parts "${murmel_host}")
list(REVERSE murmel_host_parts)
string(REPLACE ";" "." MURMEL_APP_ID "${murmel_host_parts}")

configure_file(${CMAKE_SOURCE_DIR}/data/murmelnoise.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/data/${MURMEL_APP_ID}.metainfo.xml @ONLY)
set(MURMEL_METAINFO ${CMAKE_BINARY_DIR}/data/${MURMEL_APP_ID}.metainfo.xml)

# bash-completion's own folder for completions, below this prefix (its pkg-config file names
# it; the usual place when bash-completion is not installed).
set(MURMEL_BASH_COMPLETIONS_DIR "${CMAKE_INSTALL_DATADIR}/bash-completion/completions")
find_program(MURMEL_PKG_CONFIG pkg-config)
if(MURMEL_PKG_CONFIG)
  execute_process(COMMAND ${MURMEL_PKG_CONFIG} --define-variable=prefix=@PREFIX@
    --define-variable=datadir=@PREFIX@/${CMAKE_INSTALL_DATADIR} --variable=completionsdir
    bash-completion OUTPUT_VARIABLE murmel_completions OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE murmel_result ERROR_QUIET)
  if(murmel_result EQUAL 0 AND murmel_completions MATCHES "^@PREFIX@/(.+)$")
    set(MURMEL_BASH_COMPLETIONS_DIR "${CMAKE_MATCH_1}")
  endif()
endif()

# The installs of these files follow the programs' targets: murmel_install_desktop_data(),
# called once both front ends are defined.
macro(murmel_install_desktop_data)
  if(TARGET murmelnoise-cli)
    install(FILES ${CMAKE_SOURCE_DIR}/doc/murmelnoise-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${CMAKE_SOURCE_DIR}/completions/murmelnoise-cli.bash
      DESTINATION ${MURMEL_BASH_COMPLETIONS_DIR} RENAME murmelnoise-cli)
    install(FILES ${CMAKE_SOURCE_DIR}/completions/_murmelnoise-cli
      DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
    install(FILES ${CMAKE_SOURCE_DIR}/completions/murmelnoise-cli.fish
      DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
  endif()
  if(TARGET murmelnoise)
    install(FILES ${CMAKE_SOURCE_DIR}/doc/murmelnoise.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${MURMEL_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  endif()
endmacro()
