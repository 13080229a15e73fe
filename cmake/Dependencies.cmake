find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

find_package(EXPAT REQUIRED)
find_package(Imath CONFIG REQUIRED)
find_package(JPEG REQUIRED)
find_package(PNG 1.6 REQUIRED)
find_package(TIFF 4.5 REQUIRED)
find_package(GDAL CONFIG REQUIRED)
pkg_check_modules(Highway REQUIRED libhwy)
# The vector bodies take Highway's headers alone: which of their instruction sets the processor runs is answered
# in runtime/SimdTargets.cpp, so that Highway's shared library, which times its clock as it loads, is not loaded.
add_library(Highway::Headers INTERFACE IMPORTED)
set_target_properties(Highway::Headers PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${Highway_INCLUDE_DIRS}")
pkg_check_modules(OpenJPEG REQUIRED IMPORTED_TARGET libopenjp2>=2.5)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)

# libgeotiff ships neither a CMake package nor a pkg-config file.
find_path(GEOTIFF_INCLUDE_DIR geotiffio.h PATH_SUFFIXES geotiff libgeotiff REQUIRED)
find_library(GEOTIFF_LIBRARY geotiff REQUIRED)
add_library(GeoTIFF::GeoTIFF UNKNOWN IMPORTED)
set_target_properties(GeoTIFF::GeoTIFF PROPERTIES
    IMPORTED_LOCATION ${GEOTIFF_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${GEOTIFF_INCLUDE_DIR}
    INTERFACE_LINK_LIBRARIES TIFF::TIFF)
# The library loads libgeotiff when it first reads or writes GeoTIFF keys, by its shared-object name.
execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${GEOTIFF_LIBRARY} OUTPUT_VARIABLE geotiff_headers ERROR_QUIET)
string(REGEX MATCH "SONAME +([^ \n]+)" geotiff_soname "${geotiff_headers}")
if(NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "The name that ${GEOTIFF_LIBRARY} is loaded by was not found")
endif()
add_library(GeoTIFF::Headers INTERFACE IMPORTED)
set_target_properties(GeoTIFF::Headers PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${GEOTIFF_INCLUDE_DIR}
    INTERFACE_COMPILE_DEFINITIONS "OVIN_GEOTIFF_LIBRARY=\"${CMAKE_MATCH_1}\""
    INTERFACE_LINK_LIBRARIES "TIFF::TIFF;${CMAKE_DL_LIBS}")
