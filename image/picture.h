// Decoded pictures, without OpenGL: the texture image object, the tools and
// the exporters read TGA, JPEG and BMP files (and PNG where a caller asks
// for it) into one plain picture type.
#pragma once

#include <string>

#include "ketrel2/image/decoded_picture.h"

namespace ketrel2 {

// Which formats a read accepts. The demo's textures come in TGA, JPEG and
// BMP; the viewer and the exporters also take PNG.
enum class TPictureFormats { TgaJpegBmp, WithPng };

// Reads one picture through the reading layer's case-tolerant open and
// decodes it by content (TGA, JPEG, BMP, then PNG when accepted). Raises
// "Cannot open file %s", "TglBitmap.LoadFromStream - Couldn't load Stream.
// It's possible to be an unknow Streamtype." (unknown, truncated or corrupt
// content), "TglBitmap2D.AssignFromBitmap - Only Bitmaps with 24 or 32 bit
// are Supported. Set the pixelformat." (a JPEG that is not colour),
// "JPEG error #%d" (libjpeg's message number), "JPEG picture of W x H pixels
// is too large: ..." (a JPEG beyond 16384 pixels a side or 8192 x 8192
// pixels in all, refused once its header is read) or "PNG error: ..."
// (libpng's message).
TPicture ReadPicture(const std::string& fileName, TPictureFormats formats = TPictureFormats::TgaJpegBmp);

// The same decoding over bytes already in memory.
TPicture DecodePicture(const std::string& bytes, TPictureFormats formats = TPictureFormats::TgaJpegBmp);

}  // namespace ketrel2
