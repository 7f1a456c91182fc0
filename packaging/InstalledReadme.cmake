# The README as the package installs it beside the copyright file: links to what only the
# source tree holds point to where the installed system has it, or become plain text.
# usage: cmake -DSOURCE=README.md -DOUTPUT=... -P InstalledReadme.cmake
file(READ ${SOURCE} text)
string(REPLACE "[LICENSE](LICENSE)" "[LICENSE](/usr/share/common-licenses/GPL-3)" text "${text}")
foreach(source_only bench/README.md fuzz/README.md src/archive/README.md)
    string(REPLACE "[${source_only}](${source_only})" "`${source_only}` of the source tree"
        text "${text}")
endforeach()
file(WRITE ${OUTPUT} "${text}")
