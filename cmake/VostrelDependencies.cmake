# The Debian packages the programs call (scripts/install-deps installs them).
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(BOTAN REQUIRED IMPORTED_TARGET botan-2)
pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
find_package(SDL2 REQUIRED)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
# The model tool reads artists' files through Assimp.
pkg_check_modules(ASSIMP REQUIRED IMPORTED_TARGET assimp)
# The client's sound: OpenAL Soft plays, libsndfile decodes.
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)

# Debian builds AngelScript inside namespace AngelScript; the add-ons are a library of their own.
add_library(AngelScriptLibs INTERFACE)
target_compile_definitions(AngelScriptLibs INTERFACE AS_USE_NAMESPACE)
target_include_directories(AngelScriptLibs INTERFACE /usr/include/angelscript)
target_link_libraries(AngelScriptLibs INTERFACE angelscript angelscript-addon)

if(VOSTREL_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(VOSTREL_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
