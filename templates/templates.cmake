# The report templates that come with the program. Their sources are the
# unpacked XML trees templates/<name>.<docx|odt>.d/, kept readable in review;
# packtemplate packs each into its file, the same bytes every build, and the
# files go into the program's resources (:/templates/) and are installed
# under share/tessivar/templates.
add_executable(packtemplate tools/packtemplate/main.cpp)
target_link_libraries(packtemplate PRIVATE Qt6::Core QuaZip::QuaZip)
target_compile_options(packtemplate PRIVATE -Wall -Wextra)

set(SHIPPED_TEMPLATES)
foreach(name standard plain)
    foreach(format docx odt)
        set(tree ${CMAKE_CURRENT_SOURCE_DIR}/templates/${name}.${format}.d)
        set(packed ${PROJECT_BINARY_DIR}/templates/${name}.${format})
        file(GLOB_RECURSE tree_files CONFIGURE_DEPENDS ${tree}/*)
        add_custom_command(OUTPUT ${packed}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/templates
            COMMAND packtemplate ${tree} ${packed}
            DEPENDS packtemplate ${tree_files}
            COMMENT "Packing the report template ${name}.${format}"
            VERBATIM)
        list(APPEND SHIPPED_TEMPLATES ${packed})
    endforeach()
endforeach()
# Only the resource depends on the packed files: a second target listing them
# would run the packing twice, at the same time, in a parallel build.
set_source_files_properties(${SHIPPED_TEMPLATES} PROPERTIES GENERATED TRUE)
qt_add_resources(tessivar_core shipped_templates
    PREFIX /templates
    BASE ${PROJECT_BINARY_DIR}/templates
    FILES ${SHIPPED_TEMPLATES})
include(GNUInstallDirs)
install(FILES ${SHIPPED_TEMPLATES} DESTINATION ${CMAKE_INSTALL_DATADIR}/tessivar/templates)
