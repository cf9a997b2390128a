// JPEG, PNG and BMP through the Windows Imaging Component. Every call makes
// its own imaging factory on the calling thread (COM is initialised once for
// a thread that has not done so), so the codecs can be used from any
// thread. Pixels are fetched as 32-bit BGRA, the format every WIC converter
// offers, and turned into RGB(A) rows top first.
#ifdef _WIN32

#include "ketrel2/image/wic_picture.h"

#include "ketrel2/io/windows_api.h"
#include <objbase.h>   // CoInitializeEx, CoCreateInstance, CreateStreamOnHGlobal
#include <wincodec.h>  // IWICImagingFactory and the codecs

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace ketrel2 {

namespace {

// Holds one COM interface pointer and releases it.
template <typename T>
class TComPtr {
 public:
  TComPtr() = default;
  ~TComPtr() {
    if (p_) p_->Release();
  }
  TComPtr(const TComPtr&) = delete;
  TComPtr& operator=(const TComPtr&) = delete;
  T** Out() { return &p_; }
  T* operator->() const { return p_; }
  T* Get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// COM on the calling thread, from its first picture on, for the rest of
// the thread's life: set up and torn down around every call instead, the
// apartment would be made and unmade once per picture. A thread that
// already has COM keeps its own.
void UseComOnThisThread() {
  thread_local const HRESULT result = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  (void)result;
}

class TComScope {
 public:
  TComScope() { UseComOnThisThread(); }
};

std::string DescribeResult(const char* step, HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  std::string text = std::string(step) + " failed (" + code;
  char* message = nullptr;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(result), 0, reinterpret_cast<char*>(&message), 0, nullptr);
  if (length > 0 && message) {
    std::string said(message, length);
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' ' || said.back() == '.'))
      said.pop_back();
    if (!said.empty()) text += ": " + said;
  }
  if (message) ::LocalFree(message);
  return text + ")";
}

bool SameFormat(const WICPixelFormatGUID& a, const WICPixelFormatGUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool IsGrey(const WICPixelFormatGUID& format) {
  return SameFormat(format, GUID_WICPixelFormatBlackWhite) || SameFormat(format, GUID_WICPixelFormat2bppGray) ||
         SameFormat(format, GUID_WICPixelFormat4bppGray) || SameFormat(format, GUID_WICPixelFormat8bppGray) ||
         SameFormat(format, GUID_WICPixelFormat16bppGray);
}

bool IsIndexed(const WICPixelFormatGUID& format) {
  return SameFormat(format, GUID_WICPixelFormat1bppIndexed) || SameFormat(format, GUID_WICPixelFormat2bppIndexed) ||
         SameFormat(format, GUID_WICPixelFormat4bppIndexed) || SameFormat(format, GUID_WICPixelFormat8bppIndexed);
}

// Whether the frame carries transparency: an indexed frame by its palette,
// any other by its pixel format.
bool FrameHasAlpha(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, const WICPixelFormatGUID& format) {
  if (IsIndexed(format)) {
    TComPtr<IWICPalette> palette;
    BOOL alpha = FALSE;
    if (FAILED(factory->CreatePalette(palette.Out())) || FAILED(frame->CopyPalette(palette.Get())) ||
        FAILED(palette->HasAlpha(&alpha)))
      return false;
    return alpha != FALSE;
  }
  TComPtr<IWICComponentInfo> info;
  if (FAILED(factory->CreateComponentInfo(format, info.Out()))) return false;
  TComPtr<IWICPixelFormatInfo2> pixelInfo;
  if (FAILED(info->QueryInterface(IID_IWICPixelFormatInfo2, reinterpret_cast<void**>(pixelInfo.Out())))) return false;
  BOOL transparency = FALSE;
  if (FAILED(pixelInfo->SupportsTransparency(&transparency))) return false;
  return transparency != FALSE;
}

const GUID& ContainerGuid(TWicContainer container) {
  switch (container) {
    case TWicContainer::Jpeg: return GUID_ContainerFormatJpeg;
    case TWicContainer::Png: return GUID_ContainerFormatPng;
    case TWicContainer::Bmp: break;
  }
  return GUID_ContainerFormatBmp;
}

TWicDecoded Failed(std::string reason) {
  TWicDecoded result;
  result.Status = TWicDecoded::TStatus::Failed;
  result.Reason = std::move(reason);
  return result;
}

}  // namespace

TWicDecoded DecodeWithWic(const std::string& bytes, TWicContainer container, uint64_t maxSide, uint64_t maxPixels,
                          bool keepAlpha, bool greyIsNotColour) {
  if (bytes.size() > 0x7FFFFFFFu) return Failed("the file is larger than 2 GiB");
  TComScope com;
  TComPtr<IWICImagingFactory> factory;
  HRESULT hr = ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                  reinterpret_cast<void**>(factory.Out()));
  if (FAILED(hr)) return Failed(DescribeResult("starting the imaging component", hr));
  TComPtr<IWICStream> stream;
  if (FAILED(hr = factory->CreateStream(stream.Out())) ||
      FAILED(hr = stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                               static_cast<DWORD>(bytes.size()))))
    return Failed(DescribeResult("reading the file's bytes", hr));
  TComPtr<IWICBitmapDecoder> decoder;
  if (FAILED(hr = factory->CreateDecoder(ContainerGuid(container), nullptr, decoder.Out())) ||
      FAILED(hr = decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand)))
    return Failed(DescribeResult("reading the header", hr));
  TComPtr<IWICBitmapFrameDecode> frame;
  if (FAILED(hr = decoder->GetFrame(0, frame.Out()))) return Failed(DescribeResult("reading the first frame", hr));

  UINT width = 0, height = 0;
  if (FAILED(hr = frame->GetSize(&width, &height))) return Failed(DescribeResult("reading the frame's size", hr));
  TWicDecoded result;
  result.Width = width;
  result.Height = height;
  if (width == 0 || height == 0) return Failed("the picture has no pixels");
  if (width > maxSide || height > maxSide || uint64_t{width} * height > maxPixels) {
    result.Status = TWicDecoded::TStatus::TooLarge;
    return result;
  }
  WICPixelFormatGUID format{};
  if (FAILED(hr = frame->GetPixelFormat(&format))) return Failed(DescribeResult("reading the pixel format", hr));
  if (greyIsNotColour && IsGrey(format)) {
    result.Status = TWicDecoded::TStatus::NotColour;
    return result;
  }
  const bool alpha = keepAlpha && FrameHasAlpha(factory.Get(), frame.Get(), format);
  // Every source format converts to 32-bit BGRA (Wine's converter turns
  // palette, grey and 16-bit frames into nothing else); alpha is dropped
  // afterwards where the picture has none.
  TComPtr<IWICFormatConverter> converter;
  if (FAILED(hr = factory->CreateFormatConverter(converter.Out())) ||
      FAILED(hr = converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr,
                                        0.0, WICBitmapPaletteTypeCustom)))
    return Failed(DescribeResult("converting the pixels", hr));
  TPicture& picture = result.Picture;
  picture.Width = static_cast<int>(width);
  picture.Height = static_cast<int>(height);
  picture.HasAlpha = alpha;
  // One row at a time, so that no more than one row of BGRA is held beside
  // the picture.
  const size_t pixelBytes = alpha ? 4 : 3;
  picture.Pixels.resize(static_cast<size_t>(width) * height * pixelBytes);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
  for (UINT y = 0; y < height; ++y) {
    const WICRect line{0, static_cast<INT>(y), static_cast<INT>(width), 1};
    if (FAILED(hr = converter->CopyPixels(&line, width * 4, static_cast<UINT>(row.size()), row.data())))
      return Failed(DescribeResult("decoding the pixels", hr));
    uint8_t* out = picture.Pixels.data() + static_cast<size_t>(y) * width * pixelBytes;
    // Blue, green, red, alpha to red, green, blue (, alpha).
    for (size_t x = 0; x < width; ++x, out += pixelBytes) {
      out[0] = row[4 * x + 2];
      out[1] = row[4 * x + 1];
      out[2] = row[4 * x];
      if (alpha) out[3] = row[4 * x + 3];
    }
  }
  result.Status = TWicDecoded::TStatus::Done;
  return result;
}

std::string EncodePngWithWic(const TPicture& picture, std::string& reason) {
  const size_t bytesPerPixel = picture.HasAlpha ? 4 : 3;
  if (picture.Width <= 0 || picture.Height <= 0 ||
      picture.Pixels.size() != static_cast<size_t>(picture.Width) * static_cast<size_t>(picture.Height) * bytesPerPixel) {
    reason = "the picture's pixels do not match its size";
    return {};
  }
  TComScope com;
  TComPtr<IWICImagingFactory> factory;
  HRESULT hr = ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                  reinterpret_cast<void**>(factory.Out()));
  if (FAILED(hr)) {
    reason = DescribeResult("starting the imaging component", hr);
    return {};
  }
  TComPtr<IStream> memory;
  TComPtr<IWICBitmapEncoder> encoder;
  TComPtr<IWICBitmapFrameEncode> frame;
  TComPtr<IPropertyBag2> options;
  if (FAILED(hr = ::CreateStreamOnHGlobal(nullptr, TRUE, memory.Out())) ||
      FAILED(hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Out())) ||
      FAILED(hr = encoder->Initialize(memory.Get(), WICBitmapEncoderNoCache)) ||
      FAILED(hr = encoder->CreateNewFrame(frame.Out(), options.Out())) || FAILED(hr = frame->Initialize(options.Get())) ||
      FAILED(hr = frame->SetSize(static_cast<UINT>(picture.Width), static_cast<UINT>(picture.Height)))) {
    reason = DescribeResult("starting the PNG encoder", hr);
    return {};
  }
  const WICPixelFormatGUID wanted = picture.HasAlpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
  WICPixelFormatGUID format = wanted;
  if (FAILED(hr = frame->SetPixelFormat(&format)) || !SameFormat(format, wanted)) {
    reason = FAILED(hr) ? DescribeResult("choosing the pixel format", hr) : "the PNG encoder takes no 8-bit RGB(A)";
    return {};
  }
  // The encoder takes blue first.
  std::vector<uint8_t> rows(picture.Pixels);
  for (size_t i = 0; i + 2 < rows.size(); i += bytesPerPixel) std::swap(rows[i], rows[i + 2]);
  const UINT stride = static_cast<UINT>(static_cast<size_t>(picture.Width) * bytesPerPixel);
  if (FAILED(hr = frame->WritePixels(static_cast<UINT>(picture.Height), stride, static_cast<UINT>(rows.size()),
                                     rows.data())) ||
      FAILED(hr = frame->Commit()) || FAILED(hr = encoder->Commit())) {
    reason = DescribeResult("encoding the pixels", hr);
    return {};
  }
  HGLOBAL global = nullptr;
  ULARGE_INTEGER end{};
  LARGE_INTEGER zero{};
  if (FAILED(hr = memory->Seek(zero, STREAM_SEEK_END, &end)) || FAILED(hr = ::GetHGlobalFromStream(memory.Get(), &global))) {
    reason = DescribeResult("collecting the PNG bytes", hr);
    return {};
  }
  const void* data = ::GlobalLock(global);
  if (!data) {
    reason = "collecting the PNG bytes failed";
    return {};
  }
  std::string out(static_cast<const char*>(data), static_cast<size_t>(end.QuadPart));
  ::GlobalUnlock(global);
  return out;
}

}  // namespace ketrel2

#endif  // _WIN32
