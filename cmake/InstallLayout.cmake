# Where `cmake --install` puts things. The program and everything it starts live together in one
# private folder, as they do in the build's bin folder; the commands users type are linked onto
# the PATH; architecture-independent data goes under the data folder.
include(GNUInstallDirs)
set(PODESKA_INSTALL_PROGRAM_DIR "lib/podeska")
set(PODESKA_INSTALL_DATA_DIR "${CMAKE_INSTALL_DATADIR}/podeska")
set(PODESKA_INSTALL_TRANSLATIONS_DIR "${PODESKA_INSTALL_DATA_DIR}/translations")
