// The texture image object: the pictures come from the image module's
// decoders; this file merges, flips and uploads them.
#include "ketrel2/render/glbitmap.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "ketrel2/image/picture.h"

namespace ketrel2 {

TglBitmap2D::TglBitmap2D() = default;

// The texture name belongs to the material; it is not deleted here.
TglBitmap2D::~TglBitmap2D() = default;

void TglBitmap2D::LoadFromFile(const std::string& fileName) {
  TPicture picture = ReadPicture(fileName, formats_);
  width_ = picture.Width;
  height_ = picture.Height;
  hasAlpha_ = picture.HasAlpha;
  pixels_ = std::move(picture.Pixels);
}

void TglBitmap2D::LoadFromBytes(const std::string& bytes) {
  TPicture picture = DecodePicture(bytes, formats_);
  width_ = picture.Width;
  height_ = picture.Height;
  hasAlpha_ = picture.HasAlpha;
  pixels_ = std::move(picture.Pixels);
}

void TglBitmap2D::MakeWhite(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  hasAlpha_ = false;
  pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 3, 255);
}

void TglBitmap2D::AddAlphaFromFile(const std::string& fileName) {
  TPicture mask = ReadPicture(fileName, formats_);
  if (mask.Width != width_ || mask.Height != height_) return;
  const size_t count = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  const size_t maskStep = mask.HasAlpha ? 4 : 3;
  const uint8_t* m = mask.Pixels.data();
  if (hasAlpha_) {
    for (size_t i = 0; i < count; ++i, m += maskStep) pixels_[4 * i + 3] = static_cast<uint8_t>((m[0] + m[1] + m[2]) / 3);
    return;
  }
  // Widen to four bytes a pixel and set the alpha in one pass.
  std::vector<uint8_t> merged(count * 4);
  const uint8_t* in = pixels_.data();
  uint8_t* out = merged.data();
  for (size_t i = 0; i < count; ++i, in += 3, out += 4, m += maskStep) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    out[3] = static_cast<uint8_t>((m[0] + m[1] + m[2]) / 3);
  }
  pixels_ = std::move(merged);
  hasAlpha_ = true;
}

void TglBitmap2D::InvertAlpha() {
  if (!hasAlpha_) return;
  for (size_t i = 3; i < pixels_.size(); i += 4) pixels_[i] = static_cast<uint8_t>(255 - pixels_[i]);
}

void TglBitmap2D::FlipVertically() {
  if (height_ < 2 || pixels_.empty()) return;
  const size_t stride = static_cast<size_t>(width_) * (hasAlpha_ ? 4 : 3);
  for (size_t top = 0, bottom = static_cast<size_t>(height_) - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(pixels_.begin() + static_cast<std::ptrdiff_t>(top * stride),
                     pixels_.begin() + static_cast<std::ptrdiff_t>((top + 1) * stride),
                     pixels_.begin() + static_cast<std::ptrdiff_t>(bottom * stride));
}

// A 2D texture has no r coordinate: its wrap mode is taken and not used.
void TglBitmap2D::SetTextureWrap(GLenum s, GLenum t, GLenum /*r*/) {
  wrapS_ = s;
  wrapT_ = t;
}

void TglBitmap2D::GenTexture() {
  gl.GenTextures(1, &textureName_);
  gl.BindTexture(GL_TEXTURE_2D, textureName_);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrapS_));
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrapT_));
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  if (width_ > 0 && height_ > 0 && !pixels_.empty()) {
    const GLenum format = hasAlpha_ ? GL_RGBA : GL_RGB;
    const size_t stride = static_cast<size_t>(width_) * (hasAlpha_ ? 4 : 3);
    // Rows are packed without padding; GL's default unpack alignment of 4
    // would read past the end of RGB rows whose length is not a multiple
    // of 4. The previous alignment is put back afterwards.
    GLint savedAlignment = 4;
    gl.GetIntegerv(GL_UNPACK_ALIGNMENT, &savedAlignment);
    if (savedAlignment != 1 && savedAlignment != 2 && savedAlignment != 4 && savedAlignment != 8) savedAlignment = 4;
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, stride % 4 == 0 ? 4 : 1);
    if (mipMap_)
      glu.Build2DMipmaps(GL_TEXTURE_2D, static_cast<GLint>(format), width_, height_, format, GL_UNSIGNED_BYTE,
                         pixels_.data());
    else
      gl.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width_, height_, 0, format, GL_UNSIGNED_BYTE,
                    pixels_.data());
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, savedAlignment);
  }
  // The texture holds the picture now; the object keeps only its name.
  std::vector<uint8_t>().swap(pixels_);
}

void TglBitmap2D::Bind(bool enable) {
  if (enable) gl.Enable(GL_TEXTURE_2D);
  if (textureName_ != 0) gl.BindTexture(GL_TEXTURE_2D, textureName_);
}

}  // namespace ketrel2
