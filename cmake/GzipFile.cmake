# walkthrough_gzip(SOURCE OUTPUT): a build rule that compresses SOURCE into
# OUTPUT, without a time stamp, as Debian wants manual pages and changelogs.
function(walkthrough_gzip source output)
  add_custom_command(OUTPUT "${output}"
    COMMAND gzip -9n -c "${source}" > "${output}"
    DEPENDS "${source}")
endfunction()
