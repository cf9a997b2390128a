// The texture image object: reads one TGA, JPEG or BMP picture (recognised
// by content, not by the file name), merges a second picture's grey level in
// as alpha, inverts alpha, flips rows, and uploads a mipmapped texture. Its
// operations are the ones the materials use, nothing more.
//
// Reading needs no OpenGL; only GenTexture and Bind call GL. The object does
// not own the texture name it generates: the material that keeps the object
// deletes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ketrel2/image/picture.h"
#include "ketrel2/render/gl.h"

namespace ketrel2 {

class TglBitmap2D {
 public:
  TglBitmap2D();
  ~TglBitmap2D();
  TglBitmap2D(const TglBitmap2D&) = delete;
  TglBitmap2D& operator=(const TglBitmap2D&) = delete;

  // Reads one picture through the reading layer's case-tolerant open.
  // Raises "Cannot open file %s", "TglBitmap.LoadFromStream - Couldn't load
  // Stream. It's possible to be an unknow Streamtype." (unknown, truncated or
  // corrupt content), "TglBitmap2D.AssignFromBitmap - Only Bitmaps with 24 or
  // 32 bit are Supported. Set the pixelformat." (a JPEG that is not colour)
  // or "JPEG error #%d" (libjpeg's message number).
  void LoadFromFile(const std::string& fileName);
  // The same decoding over a picture's bytes (one the model file held).
  void LoadFromBytes(const std::string& bytes);
  // The formats LoadFromFile and AddAlphaFromFile accept: TGA, JPEG and BMP
  // unless asked for more.
  void SetPictureFormats(TPictureFormats formats) { formats_ = formats; }
  // Replaces the pixels by a white picture of that size without alpha.
  void MakeWhite(int width, int height);
  // Alpha := grey level (r + g + b) div 3 of the second picture, when its
  // size equals this one's; otherwise nothing changes. Read errors as for
  // LoadFromFile.
  void AddAlphaFromFile(const std::string& fileName);
  // a := 255 - a on every pixel; no change without alpha.
  void InvertAlpha();
  // Reverses the row order.
  void FlipVertically();
  // The wrap modes GenTexture sets (a 2D texture uses s and t).
  void SetTextureWrap(GLenum s, GLenum t, GLenum r);
  // On: GenTexture builds the full mipmap chain; off: level 0 only.
  void SetMipMap(bool on) { mipMap_ = on; }
  // Generates a texture name, binds it, sets wrap and magnification
  // (GL_LINEAR; minification stays at GL's default), uploads the pixels as
  // unsigned bytes (GL_RGBA with alpha, GL_RGB without) and releases them.
  void GenTexture();
  // glEnable(GL_TEXTURE_2D) when asked, then binds the texture (when not 0).
  void Bind(bool enable);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool HasAlpha() const { return hasAlpha_; }
  GLuint TextureName() const { return textureName_; }
  // Pixels in rows of Width() * (3 or 4) bytes, red first; the first row is
  // the top of a JPEG or BMP picture and the first stored row of a TGA
  // (until FlipVertically). Empty after GenTexture.
  const std::vector<uint8_t>& Pixels() const { return pixels_; }

 private:
  int width_ = 0;
  int height_ = 0;
  bool hasAlpha_ = false;
  bool mipMap_ = false;
  TPictureFormats formats_ = TPictureFormats::TgaJpegBmp;
  GLenum wrapS_ = GL_REPEAT;
  GLenum wrapT_ = GL_REPEAT;
  GLuint textureName_ = 0;
  std::vector<uint8_t> pixels_;
};

}  // namespace ketrel2
