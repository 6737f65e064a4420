// Images: buffers and X image records, BMP loading in the display's pixel format, the named-image
// registry, the image list, and the canvas's image drawing.
#include "draw/gfximage.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>

#include "core/stringlist.h"
#include "display/xdisplay.h"
#include "draw/bmpdecode.h"
#include "draw/gfxcanvas.h"
#include "draw/gfxcolor.h"
#include "draw/stdimages.h"

namespace {

// Builds client-side pictures from bitmap data and puts them on a canvas, with an optional 1-bit
// mask deciding which pixels show. Loading goes from file bytes through DecodeBMP into ImageData
// and MaskData, which the XImage records point into, so buffers and records have to be replaced
// together. Pictures are then found by name in a process-wide registry or by index in an image
// list that owns its items. Drawing trims the rectangle to the canvas's clip and sends masked
// images by way of a temporary pixmap.
size_t MonoRowBytes(int32_t width) { return (static_cast<size_t>(width) + 31) / 32 * 4; }

// The record borrows data without owning it, so it has to be set up anew whenever the vector
// behind it is reassigned. The byte order matches StoreColourPixel, which writes the lowest byte
// first.
void SetupColourRecord(XImage &img, int32_t width, int32_t height, uint8_t *data) {
  img = XImage{};
  img.width = width;
  img.height = height;
  img.format = ZPixmap;
  img.data = reinterpret_cast<char *>(data);
  img.byte_order = LSBFirst;
  img.bitmap_unit = 32;
  img.bitmap_bit_order = MSBFirst;
  img.bitmap_pad = 32;
  img.depth = GfxDefaultDepth;
  img.bytes_per_line = width * 4;
  img.bits_per_pixel = 32;
  img.red_mask = 0xFF;
  img.green_mask = 0xFF00;
  img.blue_mask = 0xFF0000;
  // XInitImage picks the pixel access functions from the fields above, so it has to come after
  // them.
  XInitImage(&img);
}

// Serves both monochrome pictures and masks. Rows are padded to 32 bits: a width of 33 takes (33 +
// 31) / 32 * 4 = 8 bytes, a width of 32 takes 4.
void SetupBitmapRecord(XImage &img, int32_t width, int32_t height, uint8_t *data) {
  img = XImage{};
  img.width = width;
  img.height = height;
  img.format = XYBitmap;
  img.data = reinterpret_cast<char *>(data);
  img.byte_order = LSBFirst;
  img.bitmap_unit = 8;
  img.bitmap_bit_order = MSBFirst;
  img.bitmap_pad = 32;
  img.depth = 1;
  img.bytes_per_line = static_cast<int>(MonoRowBytes(width));
  img.bits_per_pixel = 1;
  XInitImage(&img);
}

// The index is row * Width + column, which works because colour rows have no padding. The caller
// keeps it in range.
uint32_t ColourPixelAt(const TGFXIMAGE &image, size_t index) {
  const uint8_t *p = image.ImageData.data() + 4 * index;
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void StoreColourPixel(TGFXIMAGE &image, size_t index, uint32_t pixel) {
  uint8_t *p = image.ImageData.data() + 4 * index;
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<uint8_t>(pixel >> (8 * i));
}

// Palette entries and 24-bit pixels are kept as they are except on 16-bit displays.
uint32_t DisplayPixel(uint32_t rgb) {
  return GfxDefaultDepth == 16 ? static_cast<uint32_t>(ColorToPixel(rgb)) : rgb;
}

std::vector<char> ReadWholeFile(const std::string &fileName) {
  std::error_code error;
  if (!std::filesystem::exists(fileName, error))
    throw EGFXIMAGEFILE("File " + fileName + " does not exist!");
  std::ifstream in(fileName, std::ios::binary);
  const uintmax_t size = std::filesystem::file_size(fileName, error);
  if (!in || error)
    throw EGFXIMAGEFILE("File " + fileName + " cannot be read!");
  std::vector<char> buffer;
  try {
    buffer.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc &) {
    throw EGFXIMAGEFILE("Not enough Memory to load the image!");
  } catch (const std::length_error &) {
    // resize reports a size above max_size() with length_error instead of bad_alloc.
    throw EGFXIMAGEFILE("Not enough Memory to load the image!");
  }
  // A file that shrank after its size was taken gives a short read, which sets failbit and ends in
  // the exception.
  if (!in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())))
    throw EGFXIMAGEFILE("File " + fileName + " cannot be read!");
  return buffer;
}

} // namespace

TGFXIMAGE::TGFXIMAGE() : XImg(std::make_unique<XImage>()), XImgMask(std::make_unique<XImage>()) {}

TGFXIMAGE::~TGFXIMAGE() = default;

// The records are cleared along with the vectors because their data pointers refer to them.
void TGFXIMAGE::FreeImage() {
  ImageData = {};
  MaskData = {};
  *XImg = XImage{};
  *XImgMask = XImage{};
  Width = 0;
  Height = 0;
  Depth = 0;
  Masked = false;
}

// The size fields are set after the vector is allocated, so an allocation that throws leaves an
// empty image rather than one claiming pixels it lacks.
void TGFXIMAGE::AllocImage(int32_t width, int32_t height) {
  FreeImage();
  if (width < 1 || height < 1)
    return;
  ImageData.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  Width = width;
  Height = height;
  Depth = GfxDefaultDepth;
  SetupColourRecord(*XImg, width, height, ImageData.data());
}

void TGFXIMAGE::AllocImageMono(int32_t width, int32_t height) {
  FreeImage();
  if (width < 1 || height < 1)
    return;
  ImageData.assign(MonoRowBytes(width) * static_cast<size_t>(height), 0);
  Width = width;
  Height = height;
  Depth = 1;
  SetupBitmapRecord(*XImg, width, height, ImageData.data());
}

// The mask takes its size from the image, so the image has to be allocated first. With all bits 0,
// nothing is drawn until the caller sets some.
void TGFXIMAGE::AllocMask() {
  if (Width < 1 || Height < 1)
    return;
  Masked = true;
  MaskData.assign(MonoRowBytes(Width) * static_cast<size_t>(Height), 0);
  SetupBitmapRecord(*XImgMask, Width, Height, MaskData.data());
}

// Builds the mask from scratch by setting the bits of pixels that differ from the key pixel; an
// earlier mask is lost. A monochrome image returns before AllocMask and so keeps the mask it was
// loaded with.
void TGFXIMAGE::CreateMaskFromColor(int32_t x, int32_t y) {
  if (Depth == 1)
    return;
  AllocMask();
  // AllocMask does nothing for an empty image, and Width - 1 below would then give column -1.
  if (Width < 1 || Height < 1)
    return;
  // Outside the image counts as the last column or row, like the negative values.
  if (x < 0 || x >= Width)
    x = Width - 1;
  if (y < 0 || y >= Height)
    y = Height - 1;
  const size_t width = static_cast<size_t>(Width);
  const uint32_t key =
      ColourPixelAt(*this, static_cast<size_t>(y) * width + static_cast<size_t>(x));
  const size_t rowBytes = MonoRowBytes(Width);
  // Bits run from the left: column 10 falls in byte 10 / 8 = 1 with the bit 0x80 >> 2 = 0x20.
  for (size_t row = 0; row < static_cast<size_t>(Height); ++row)
    for (size_t col = 0; col < width; ++col)
      if (ColourPixelAt(*this, row * width + col) != key)
        MaskData[row * rowBytes + col / 8] |= static_cast<uint8_t>(0x80 >> (col % 8));
}

void TGFXIMAGE::Invert() {
  for (uint8_t &b : ImageData)
    b = static_cast<uint8_t>(~b);
  for (uint8_t &b : MaskData)
    b = static_cast<uint8_t>(~b);
}

void TGFXIMAGE::LoadFromBMPData(const void *data, size_t size) {
  FreeImage();
  TBMPPIXELS bmp;
  const TBMPRESULT result = DecodeBMP(static_cast<const uint8_t *>(data), size, bmp);
  if (result == TBMPRESULT::Rejected)
    return;
  // A 1-bit bitmap gets a mask of its own, while a deeper one has none until CreateMaskFromColor
  // is called. Allocating before the Unsupported check is what gives such a bitmap its blank
  // image.
  if (bmp.BitsPerPixel > 1) {
    AllocImage(bmp.Width, bmp.Height);
  } else {
    AllocImageMono(bmp.Width, bmp.Height);
    AllocMask();
  }
  if (result == TBMPRESULT::Unsupported) {
    std::puts("Unsupported BMP format!");
    return;
  }
  // The bits are copied whole, so the decoder's rows must have the MonoRowBytes layout. A source
  // byte of 0x7F becomes 0x80 in both buffers, so the leftmost of its eight pixels is drawn and
  // the other seven are left out.
  if (bmp.BitsPerPixel == 1) {
    // Index 0 becomes a set bit in both: drawn in the drawing colour; index 1 is transparent.
    std::copy(bmp.Bits.begin(), bmp.Bits.end(), ImageData.begin());
    std::copy(bmp.Bits.begin(), bmp.Bits.end(), MaskData.begin());
    Invert();
    return;
  }
  // Pixels must not hold more than Width * Height entries, as StoreColourPixel checks no bounds.
  for (size_t i = 0; i < bmp.Pixels.size(); ++i)
    StoreColourPixel(*this, i, DisplayPixel(bmp.Pixels[i]));
}

// The old picture is dropped before the file is read, so an exception leaves the image empty.
void TGFXIMAGE::LoadFromFile(const std::string &fileName) {
  FreeImage();
  const std::vector<char> buffer = ReadWholeFile(fileName);
  LoadFromBMPData(buffer.data(), buffer.size());
}

// The caller owns the result until it is handed to the registry or to an image list.
TGFXIMAGE *CreateImageFromBMP(const void *data, size_t size) {
  auto *image = new TGFXIMAGE;
  image->LoadFromBMPData(data, size);
  return image;
}

namespace {

// Never destroyed: its images live as long as the process.
TStringList &Registry() {
  static TStringList *registry = new TStringList;
  return *registry;
}

// RegisterImage stores names in this form, so a lookup can compare for equality: "stdimg.ok" is
// kept as "STDIMG.OK".
std::string RegistryName(const std::string &name) {
  std::string upper = name;
  for (char &c : upper)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

// Use the returned index at once, since adding or deleting entries may shift it.
int RegistryIndex(const std::string &name) {
  const std::string key = RegistryName(name);
  const TStringList &registry = Registry();
  for (int i = 0; i < registry.Count(); ++i)
    if (registry[i] == key)
      return i;
  return -1;
}

} // namespace

void InitImageRegistry() {
  TStringList &registry = Registry();
  // An image registered under several names is freed once.
  std::vector<TGFXIMAGE *> images;
  for (const TStringList::Item &item : registry.Items())
    images.push_back(static_cast<TGFXIMAGE *>(item.Object));
  // unique drops equal neighbours, so equal pointers have to be sorted together first.
  std::sort(images.begin(), images.end());
  images.erase(std::unique(images.begin(), images.end()), images.end());
  for (TGFXIMAGE *image : images)
    delete image;
  registry.Clear();
}

bool RegisterImage(const std::string &name, TGFXIMAGE *image) {
  const int index = RegistryIndex(name);
  if (index >= 0) {
    Registry().At(index).Object = image;
    return false;
  }
  Registry().Add(RegistryName(name), image);
  return true;
}

TGFXIMAGE *GetImage(const std::string &name) {
  const int index = RegistryIndex(name);
  return index < 0 ? nullptr : static_cast<TGFXIMAGE *>(Registry().At(index).Object);
}

// Without freeIt the image passes to the caller, who needs its pointer from GetImage beforehand.
// With freeIt the image must not be registered under a second name, since other entries are not
// searched.
bool DeleteImage(const std::string &name, bool freeIt) {
  const int index = RegistryIndex(name);
  if (index < 0)
    return false;
  if (freeIt)
    delete static_cast<TGFXIMAGE *>(Registry().At(index).Object);
  Registry().Delete(index);
  return true;
}

TGFXIMAGE *CreateNamedImage(const std::string &name, const void *data, size_t size) {
  TGFXIMAGE *image = CreateImageFromBMP(data, size);
  RegisterImage(name, image);
  return image;
}

TGFXIMAGE *CreateNamedMaskedImage(const std::string &name, const void *data, size_t size, int32_t x,
                                  int32_t y) {
  TGFXIMAGE *image = CreateNamedImage(name, data, size);
  // The registry holds the same pointer, so the mask made after registration is there for later
  // GetImage calls.
  image->CreateMaskFromColor(x, y);
  return image;
}

void RegisterStandardImages() {
  for (const TSTDIMAGE &std : StdImages)
    CreateNamedMaskedImage(std.Name, std.Data, std.Size, 0, 0);
}

// Detaching keeps Items from holding a pointer to a deleted item. The list frees its items with
// delete, so they have to be created with new.
TGFXIMAGEITEM::~TGFXIMAGEITEM() {
  if (ImageList != nullptr)
    ImageList->Detach(this);
}

void TGFXIMAGEITEM::SetIndex(uint16_t index) {
  if (ImageList != nullptr) {
    // Deleting the other item also takes it out of Items, through its destructor and Detach.
    TGFXIMAGEITEM *other = ImageList->GetItem(index);
    if (other != nullptr && other != this)
      delete other;
  }
  Index = index;
}

// With a null list the item ends up in no list and belongs to the caller.
void TGFXIMAGEITEM::SetImageList(TGFXIMAGELIST *list) {
  if (list == ImageList)
    return;
  if (ImageList != nullptr)
    ImageList->Detach(this);
  if (list != nullptr)
    list->AddItem(Index, this);
}

TGFXIMAGELIST::~TGFXIMAGELIST() {
  for (TGFXIMAGEITEM *item : Items) {
    // Clearing the pointer first keeps the item's destructor from calling Detach, which would
    // erase from Items while this loop walks it.
    item->ImageList = nullptr;
    delete item;
  }
}

TGFXIMAGEITEM *TGFXIMAGELIST::GetItem(uint16_t index) const {
  for (TGFXIMAGEITEM *item : Items)
    if (item->Index == index)
      return item;
  return nullptr;
}

// Deleting null does nothing, so an unknown index is harmless.
void TGFXIMAGELIST::DeleteItem(uint16_t index) { delete GetItem(index); }

// The item joins the list before SetIndex, because SetIndex finds the previous holder of the index
// through ImageList. That holder was added earlier, so GetItem meets it first even when the new
// item already carries the same index.
void TGFXIMAGELIST::AddItem(uint16_t index, TGFXIMAGEITEM *item) {
  if (item == nullptr || (item->ImageList == this && item->Index == index))
    return;
  if (item->ImageList != this) {
    if (item->ImageList != nullptr)
      item->ImageList->Detach(item);
    item->ImageList = this;
    Items.push_back(item);
  }
  item->SetIndex(index);
}

// An empty list and one whose highest index is 0 both give 0; check Items to tell them apart.
uint16_t TGFXIMAGELIST::MaxIndex() const {
  uint16_t max = 0;
  for (const TGFXIMAGEITEM *item : Items)
    max = std::max(max, item->Index);
  return max;
}

TGFXIMAGEITEM *TGFXIMAGELIST::AddImage(TGFXIMAGE *image, uint16_t index) {
  auto *item = new TGFXIMAGEITEM;
  item->Image.reset(image);
  if (image != nullptr)
    image->CreateMaskFromColor(0, 0);
  AddItem(index, item);
  return item;
}

TGFXIMAGEITEM *TGFXIMAGELIST::AddImageFile(const std::string &fileName, uint16_t index) {
  // The unique_ptr frees the item if loading throws, and lets go once the list owns it. Unlike
  // AddImage, no mask is made from the top-left pixel.
  auto item = std::make_unique<TGFXIMAGEITEM>();
  item->Image = std::make_unique<TGFXIMAGE>();
  item->Image->LoadFromFile(fileName);
  AddItem(index, item.get());
  return item.release();
}

void TGFXIMAGELIST::Detach(TGFXIMAGEITEM *item) {
  Items.erase(std::remove(Items.begin(), Items.end(), item), Items.end());
  item->ImageList = nullptr;
}

namespace {

// Only pixels inside both the mask and the canvas's clip region are written: the mask part goes
// through the clip region into a 1-bit pixmap that then serves as the clip mask of the put.
void PutMaskedImage(TGFXCANVAS &canvas, int x, int y, TGFXIMAGE &image, int xi, int yi, int w,
                    int h) {
  // Pixel (0, 0) of the pixmap stands for (x, y) on the target, even when the part drawn starts at
  // another (xi, yi).
  const Pixmap mask = XCreatePixmap(GfxDisplay, GfxRootWindow, static_cast<unsigned>(image.Width),
                                    static_cast<unsigned>(image.Height), 1);
  XGCValues values{};
  values.foreground = 0;
  values.background = 0;
  ::GC maskGC = XCreateGC(GfxDisplay, mask, GCForeground | GCBackground, &values);
  // A new pixmap has undefined contents, so it is cleared while the GC still has no clip region.
  XFillRectangle(GfxDisplay, mask, maskGC, 0, 0, static_cast<unsigned>(image.Width),
                 static_cast<unsigned>(image.Height));
  XSetForeground(GfxDisplay, maskGC, 1);
  // A region that was never set stands for the whole window.
  if (canvas.ClipRegionSet) {
    // The region is moved into pixmap coordinates: for an image at x = 30, a region edge at 40
    // lands on column 10. XSetRegion copies the region, so it can be moved back straight away.
    XOffsetRegion(canvas.ClipRegion, -x, -y);
    XSetRegion(GfxDisplay, maskGC, canvas.ClipRegion);
    XOffsetRegion(canvas.ClipRegion, x, y);
  }
  XPutImage(GfxDisplay, mask, maskGC, image.GetXImageMask(), xi, yi, 0, 0, static_cast<unsigned>(w),
            static_cast<unsigned>(h));
  ::GC imageGC = XCreateGC(GfxDisplay, canvas.Window, 0, nullptr);
  // A monochrome image draws its set bits in the canvas's drawing colour.
  XCopyGC(GfxDisplay, canvas.GC, GCForeground | GCBackground, imageGC);
  XSetClipMask(GfxDisplay, imageGC, mask);
  // Without this origin the mask would lie over the target's top-left corner instead of over the
  // image.
  XSetClipOrigin(GfxDisplay, imageGC, x, y);
  XPutImage(GfxDisplay, canvas.CurrentTarget(), imageGC, image.GetXImage(), xi, yi, x, y,
            static_cast<unsigned>(w), static_cast<unsigned>(h));
  XFreeGC(GfxDisplay, imageGC);
  XFreeGC(GfxDisplay, maskGC);
  XFreePixmap(GfxDisplay, mask);
}

} // namespace

void TGFXCANVAS::DrawImage(int x, int y, TGFXIMAGE *image) {
  if (image != nullptr)
    DrawImagePart(x, y, image, 0, 0, image->Width, image->Height);
}

void TGFXCANVAS::DrawImagePart(int x, int y, TGFXIMAGE *image, int xi, int yi, int w, int h) {
  if (image == nullptr || image->Width < 1 || image->Height < 1)
    return;
  // Cutting the left or top moves the source offset along with the position. With Left 10, Right()
  // 19, x = 7 and w = 20, xi grows by 3, w drops to 17 and x becomes 10; then 10 + 17 - 1 = 26
  // exceeds 19, so w ends as 10.
  if (CurrentClipSet()) {
    const TGfxRect &c = CurrentClip();
    if (y < c.Top) {
      yi += c.Top - y;
      h -= c.Top - y;
      y = c.Top;
    }
    if (x < c.Left) {
      xi += c.Left - x;
      w -= c.Left - x;
      x = c.Left;
    }
    if (x + w - 1 > c.Right())
      w = c.Right() - x + 1;
    if (y + h - 1 > c.Bottom())
      h = c.Bottom() - y + 1;
  }
  // A rectangle wholly outside the clip ends up here with a size below 1, which the casts to
  // unsigned would turn into a huge one.
  if (w < 1 || h < 1)
    return;
  if (image->Masked)
    PutMaskedImage(*this, x, y, *image, xi, yi, w, h);
  else
    XPutImage(GfxDisplay, CurrentTarget(), GC, image->GetXImage(), xi, yi, x, y,
              static_cast<unsigned>(w), static_cast<unsigned>(h));
}
