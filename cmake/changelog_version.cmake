# The version is the newest release in CHANGELOG.md, the one place it is
# written: ORVANEL_VERSION (1.2.3) and ORVANEL_RELEASE_DATE (2026-12-31) from
# its newest heading, for project() and everything the builds make from it
# (the Debian package, the AppStream metadata, the Windows version resource).
# Included before project(), by the Linux build and the Windows build.
# One spelling of its path, so a build that names it again elsewhere
# (packaging/) names the same file.
get_filename_component(ORVANEL_CHANGELOG "${CMAKE_CURRENT_LIST_DIR}/../CHANGELOG.md" ABSOLUTE)
file(STRINGS "${ORVANEL_CHANGELOG}" ORVANEL_RELEASE REGEX "^## " LIMIT_COUNT 1)
if(NOT ORVANEL_RELEASE MATCHES "^## ([0-9]+\\.[0-9]+\\.[0-9]+) \\(([0-9]+-[0-9]+-[0-9]+)\\)$")
  message(FATAL_ERROR "CHANGELOG.md: the newest release heading must read like '## 1.2.3 (2026-12-31)', not '${ORVANEL_RELEASE}'")
endif()
set(ORVANEL_VERSION "${CMAKE_MATCH_1}")
set(ORVANEL_RELEASE_DATE "${CMAKE_MATCH_2}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ORVANEL_CHANGELOG}")
