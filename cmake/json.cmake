# JSON is read with nlohmann-json (header-only, Debian's nlohmann-json3-dev,
# so the Windows cross build takes the same headers): the glTF reader's
# documents, and the pictures an earlier .gltf names (the writer reads them
# with its SAX parser). Only sources include it, so the public headers do
# not need it. Its package file checks the version where there is one; the
# headers are found by path.
find_package(nlohmann_json 3.11 CONFIG QUIET)
find_path(KETREL_NLOHMANN_JSON_INCLUDE nlohmann/json.hpp REQUIRED)
