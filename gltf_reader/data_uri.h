// URIs of glTF buffers and images: "data:" URIs with their bytes in base64,
// and relative references to files beside the .gltf, with %XX escapes.
#pragma once

#include <string>
#include <string_view>

namespace ketrel2 {

namespace gltf {

bool IsDataUri(std::string_view uri);

// The media type of a data URI ("image/png"; empty when it names none).
std::string DataUriMediaType(std::string_view uri);

// The bytes of a base64 data URI. Raises "glTF PLACE: ..." for a URI that is
// not base64 or whose text is not valid base64 (naming the character).
std::string DecodeDataUri(std::string_view uri, const std::string& place);

// The size DecodeDataUri will give, at most (charged before decoding).
size_t DecodedDataUriSize(std::string_view uri);

// A relative URI as a file name: %XX decoded, "/" kept. Raises for an
// absolute URI, one with a scheme (http:, file:) and for a bad escape.
std::string RelativeUriToPath(std::string_view uri, const std::string& place);

}  // namespace gltf

}  // namespace ketrel2
