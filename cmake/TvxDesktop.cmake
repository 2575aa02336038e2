# Shared by the MPRIS service and the install rules: the media types the player opens, read from
# resources/desktop/mime-types.txt (one a line, "#" starts a comment line).
function(tvx_read_mime_types out)
  file(STRINGS ${PROJECT_SOURCE_DIR}/resources/desktop/mime-types.txt _lines REGEX "^[a-z]")
  set(${out} ${_lines} PARENT_SCOPE)
endfunction()
