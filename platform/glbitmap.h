// The texture image object: reads one TGA, JPEG or BMP picture (recognised
// by content), merges a second picture's grey level in as alpha, inverts
// alpha, flips rows, and uploads a mipmapped texture. Its operations are the
// ones the materials use, nothing more.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gl.h"

class TglBitmap2D {
 public:
  TglBitmap2D();
  ~TglBitmap2D();
  TglBitmap2D(const TglBitmap2D&) = delete;
  TglBitmap2D& operator=(const TglBitmap2D&) = delete;

  // Reads one picture; raises the image errors (see glbitmap.cpp).
  void LoadFromFile(const std::string& fileName);
  // Replaces the pixels by a white picture of that size without alpha.
  void MakeWhite(int width, int height);
  // Alpha := grey level (r + g + b) div 3 of the second picture, when its
  // size equals this one's; otherwise nothing changes.
  void AddAlphaFromFile(const std::string& fileName);
  // a := 255 - a on every pixel; no change without alpha.
  void InvertAlpha();
  void FlipVertically();
  void SetTextureWrap(GLenum s, GLenum t, GLenum r);
  void SetMipMap(bool on) { mipMap_ = on; }
  // Generates a texture name, sets wrap and magnification, uploads with
  // gluBuild2DMipmaps and releases the pixels.
  void GenTexture();
  // glEnable(GL_TEXTURE_2D) when asked, then binds the texture (when not 0).
  void Bind(bool enable);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool HasAlpha() const { return hasAlpha_; }
  GLuint TextureName() const { return textureName_; }
  // Pixels in rows of Width() * (3 or 4) bytes, red first, first row the top
  // row of the picture (until FlipVertically). Empty after GenTexture.
  const std::vector<uint8_t>& Pixels() const { return pixels_; }

 private:
  int width_ = 0;
  int height_ = 0;
  bool hasAlpha_ = false;
  bool mipMap_ = false;
  GLenum wrapS_ = GL_REPEAT;
  GLenum wrapT_ = GL_REPEAT;
  GLenum wrapR_ = GL_REPEAT;
  GLuint textureName_ = 0;
  std::vector<uint8_t> pixels_;
};
