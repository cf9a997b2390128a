// Stand-in until the image reader is written: every load fails.
#include "platform/glbitmap.h"

#include "platform/errors.h"

TglBitmap2D::TglBitmap2D() = default;
TglBitmap2D::~TglBitmap2D() = default;

void TglBitmap2D::LoadFromFile(const std::string&) {
  throw TException("TglBitmap.LoadFromStream - Couldn't load Stream. It's possible to be an unknow Streamtype.");
}
void TglBitmap2D::MakeWhite(int width, int height) {
  width_ = width;
  height_ = height;
  hasAlpha_ = false;
  pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 255);
}
void TglBitmap2D::AddAlphaFromFile(const std::string& fileName) { LoadFromFile(fileName); }
void TglBitmap2D::InvertAlpha() {}
void TglBitmap2D::FlipVertically() {}
void TglBitmap2D::SetTextureWrap(GLenum s, GLenum t, GLenum r) {
  wrapS_ = s;
  wrapT_ = t;
  wrapR_ = r;
}
void TglBitmap2D::GenTexture() {}
void TglBitmap2D::Bind(bool) {}
