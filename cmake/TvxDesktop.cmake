# Shared by the MPRIS service and the install rules: the media types the player opens, read from
# resources/desktop/mime-types.txt (one a line, "#" starts a comment line).
function(tvx_read_mime_types out)
  file(STRINGS ${PROJECT_SOURCE_DIR}/resources/desktop/mime-types.txt _lines REGEX "^[a-z]")
  set(${out} ${_lines} PARENT_SCOPE)
endfunction()

# The application icon: resources/desktop/tvx.svg rendered to PNGs at these sizes into
# TVX_ICON_BUILD_DIR/<n>x<n>/tvx.png when the program is built (src/platform/desktop builds them
# into the program; the install rules put them into the hicolor theme).
set(TVX_ICON_SIZES 16 22 24 32 48 64 128 256)
set(TVX_ICON_BUILD_DIR ${CMAKE_BINARY_DIR}/desktop/icons)
