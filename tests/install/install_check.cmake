# cmake --install --strip (as the README installs) into a fresh prefix lays out the program folder,
# the commands, the menu entry and the icons; the programs carry no debugging data, and the menu
# entry passes desktop-file-validate.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} --strip RESULT_VARIABLE result
    OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${err}")
endif()
foreach(path lib/LumoCreditCard/LumoCreditCard lib/LumoCreditCard/lumocard lib/LumoCreditCard/LumoUpdate
             lib/LumoCreditCard/LumoCreditCardNull.mdb lib/LumoCreditCard/LumoCreditCard_Help.pdf
             lib/LumoCreditCard/LumoCreditCard_Help.md
             bin/LumoCreditCard bin/lumocard share/applications/lumocreditcard.desktop
             share/icons/hicolor/16x16/apps/lumocreditcard.png share/icons/hicolor/48x48/apps/lumocreditcard.png
             share/icons/hicolor/256x256/apps/lumocreditcard.png)
    if(NOT EXISTS ${PREFIX}/${path})
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()
foreach(program LumoCreditCard lumocard LumoUpdate)
    execute_process(COMMAND readelf -S ${PREFIX}/lib/LumoCreditCard/${program} OUTPUT_VARIABLE sections
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0 OR sections MATCHES "\\.debug_info|\\.symtab")
        message(FATAL_ERROR "${program} is installed unstripped")
    endif()
endforeach()
file(READ ${PREFIX}/share/applications/lumocreditcard.desktop entry)
if(NOT entry MATCHES "Name\\[zh_CN\\]=卢摩信用卡管理软件" OR NOT entry MATCHES "Categories=Office;Finance;")
    message(FATAL_ERROR "desktop entry lacks the Chinese name or the categories:\n${entry}")
endif()
execute_process(COMMAND desktop-file-validate ${PREFIX}/share/applications/lumocreditcard.desktop
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR out MATCHES "error" OR err MATCHES "error")
    message(FATAL_ERROR "desktop-file-validate: ${out}${err}")
endif()
# The command on the PATH reaches the installed program folder: it creates a database from the
# installed template.
execute_process(COMMAND ${PREFIX}/bin/lumocard --folder ${PREFIX}/data init RESULT_VARIABLE result ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT EXISTS ${PREFIX}/data/LumoCreditCard.mdb)
    message(FATAL_ERROR "the installed lumocard could not create a database: ${err}")
endif()
# Without --folder the installed program keeps its data in the per-user data folder.
set(ENV{HOME} ${PREFIX}/home)
unset(ENV{LUMOCARD_FOLDER})
unset(ENV{XDG_DATA_HOME})
execute_process(COMMAND ${PREFIX}/bin/lumocard init RESULT_VARIABLE result ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT EXISTS ${PREFIX}/home/.local/share/LumoCreditCard/LumoCreditCard.mdb)
    message(FATAL_ERROR "the installed lumocard did not use the per-user data folder: ${err}")
endif()
