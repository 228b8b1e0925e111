# What cmake --install puts where, below the prefix:
#   bin/                          the programs
#   share/chromatin-mc/           the model data (as data/ of the sources), where
#                                 the programs find it; tools/plot_run.py and the
#                                 workflow beside it
#   share/man/man1/               a manual page per program, made from its --help
#                                 by help2man (without help2man, the --help texts
#                                 in share/doc/chromatin-mc/help/)
#   share/doc/chromatin-mc/       the README and docs/
#   lib/python3/dist-packages/chromatin_mc/
#                                 the Python module (MC_PYTHON_INSTALL_DIR), when built
# and what the Debian package (cpack -G DEB) declares.
include(GNUInstallDirs)
set(MC_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/chromatin-mc)
set(MC_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/chromatin-mc)

install(TARGETS ${MC_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/ DESTINATION ${MC_SHARE_DIR})
install(PROGRAMS ${CMAKE_SOURCE_DIR}/tools/plot_run.py DESTINATION ${MC_SHARE_DIR}/tools)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/workflow DESTINATION ${MC_SHARE_DIR}
        USE_SOURCE_PERMISSIONS PATTERN "__pycache__" EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${MC_DOC_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs DESTINATION ${MC_DOC_DIR})

# A manual page per program from its --help and --version.
set(MC_MAN_NAMES
    "fibreprep=set up a chromatin fibre system for fibresim"
    "fibresim=Metropolis Monte Carlo simulation of a chromatin fibre"
    "fibresim_early=the short fixed fibre run that records its overlap flags"
    "fibreanalyze=observables, equilibration and errors of a fibre run"
    "chainsim=Monte Carlo of a bare DNA chain and its all-atom model"
    "helixrebuild=build a double-helix model from step or helical parameters"
    "helixanalyze=measure the geometry of a double-helical DNA structure")
find_program(HELP2MAN help2man)
set(MC_HELP_PAGES "")
foreach(entry ${MC_MAN_NAMES})
    string(REPLACE "=" ";" parts "${entry}")
    list(GET parts 0 program)
    list(GET parts 1 summary)
    if(HELP2MAN)
        set(page ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
        add_custom_command(OUTPUT ${page}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
            COMMAND ${HELP2MAN} --no-info --no-discard-stderr --name=${summary}
                    --output=${CMAKE_BINARY_DIR}/man/${program}.1 $<TARGET_FILE:${program}>
            COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/man/${program}.1
            DEPENDS ${program}
            COMMENT "Manual page of ${program}" VERBATIM)
    else()
        set(page ${CMAKE_BINARY_DIR}/help/${program}.txt)
        add_custom_command(OUTPUT ${page}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/help
            COMMAND sh -c "\"$1\" --help > \"$2\"" sh $<TARGET_FILE:${program}> ${page}
            DEPENDS ${program}
            COMMENT "The --help text of ${program}" VERBATIM)
    endif()
    list(APPEND MC_HELP_PAGES ${page})
endforeach()
add_custom_target(mc_help_pages ALL DEPENDS ${MC_HELP_PAGES})
if(HELP2MAN)
    install(FILES ${MC_HELP_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
    message(STATUS "help2man not found: the --help texts are installed in place of manual pages")
    install(FILES ${MC_HELP_PAGES} DESTINATION ${MC_DOC_DIR}/help)
endif()

# The Debian package: the shared libraries the programs link (the C and C++
# run-time, the GROMACS library when the build found it) found by
# dpkg-shlibdeps; Python and its plotting modules for the plot script; with
# the Python module, numpy and the Python version it was built for.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME chromatin-mc)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "chromatin-mc developers <chromatin-mc@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Monte Carlo simulation of DNA and chromatin fibres at base-pair-step resolution")
set(CPACK_PACKAGE_DESCRIPTION
    "Metropolis Monte Carlo of bare DNA chains and chromatin fibres (linker DNA
carrying rigid nucleosome cores) on a sequence-dependent elastic model with
excluded volume, Lennard-Jones and Debye-Hueckel terms, the analysis of the
runs, and a library that rebuilds and analyses double-helix structures.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(MC_BUILD_PYTHON)
    math(EXPR MC_PYTHON_NEXT_MINOR "${Python_VERSION_MINOR} + 1")
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
        "python3 (>= ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}), python3 (<< ${Python_VERSION_MAJOR}.${MC_PYTHON_NEXT_MINOR}), python3-numpy")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3-matplotlib, python3-pandas")
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3-matplotlib, python3-numpy")
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "snakemake, python3-mdanalysis, rasmol")
include(CPack)
