// Windows' own picture codecs (WIC) behind the JPEG, PNG and BMP readers and
// the PNG writer of Windows builds. The callers keep the format checks, the
// limits and the error texts; this layer reports what the codec found.
#pragma once

#ifndef _WIN32
#error "wic_picture.h is for Windows builds only"
#endif

#include <cstdint>
#include <string>

#include "ketrel2/image/decoded_picture.h"

namespace ketrel2 {

enum class TWicContainer { Jpeg, Png, Bmp };

struct TWicDecoded {
  enum class TStatus { Done, Failed, NotColour, TooLarge } Status = TStatus::Failed;
  TPicture Picture;       // Done: rows top first, RGB or RGBA
  uint32_t Width = 0;     // the frame's size (also for TooLarge)
  uint32_t Height = 0;
  std::string Reason;     // Failed: what the codec said
};

// Decodes the first frame of `bytes`. The frame's size is checked against
// `maxSide` and `maxPixels` before any pixel is decoded. `keepAlpha`: an
// RGBA picture when the frame carries transparency (else RGB); grey
// frames count as NotColour when `greyIsNotColour`, else become RGB.
TWicDecoded DecodeWithWic(const std::string& bytes, TWicContainer container, uint64_t maxSide, uint64_t maxPixels,
                          bool keepAlpha, bool greyIsNotColour);

// The bytes of a PNG file holding the picture (8-bit RGB or RGBA, rows top
// first). Empty with `reason` set when the encoder refuses.
std::string EncodePngWithWic(const TPicture& picture, std::string& reason);

}  // namespace ketrel2
